// What a branch says about its own signal: the scatter of a point, and the steps that the
// instrument put into it.
//
// A step in the signal (the push rod slipping, a contact settling) moves every later point by the
// same amount between two neighbouring points, or across the two or three points that an import
// averaged it into, while the curve on either side runs on with the same slope. A transformation
// never does that: it bends the curve, and at any spacing it spreads over more than a few points.
// So a step is a jump that two parallel lines, one on either side, explain down to the noise, and
// that a broken line (one line bending into another at the same place) does not.
#include <algorithm>
#include <cmath>

#include "base/statistics.h"
#include "methods/methods.h"
#include "methods/region.h"

namespace zk::methods {
namespace {

// A step stands out from the scatter of a point by this many times: with four points on either
// side the jump between two parallel lines scatters by less than one, so noise never makes one.
constexpr double kJumpSigmas = 8;
// Both sides lie on their parallel lines within this many times the scatter.
constexpr double kStraightSigmas = 3;
// And a broken line through the same points leaves at least this many times the residual.
constexpr double kKinkRatio = 2;
// Each side holds at least this many points, over this many degrees or five point spacings.
constexpr std::size_t kSidePoints = 4;
constexpr double kSideWidth = 20;
// A step averaged into at most this many points between its two sides.
constexpr std::size_t kMaxInnerPoints = 2;
// At most this many steps are taken out of one branch.
constexpr int kMaxSteps = 64;

double MedianSpacing(const Branch& branch) {
  std::vector<double> steps;
  for (std::size_t j = 1; j < branch.size(); ++j) {
    steps.push_back(std::fabs(branch.T[j] - branch.T[j - 1]));
  }
  return Median(steps);
}

struct StepFit {
  double jump = 0;
  double rms = 0;      // of the two parallel lines
  double kinkRms = 0;  // of the broken line
};

// Running sums over the points of a branch, in temperatures and dilatations taken relative to the
// branch's means so that the differences of sums keep their digits.
class RunningSums {
 public:
  explicit RunningSums(const Branch& b) {
    const std::size_t n = b.size();
    for (std::size_t j = 0; j < n; ++j) {
      tc_ += b.T[j] / static_cast<double>(n);
      yc_ += b.Y[j] / static_cast<double>(n);
    }
    t_.assign(n + 1, 0);
    y_.assign(n + 1, 0);
    tt_.assign(n + 1, 0);
    ty_.assign(n + 1, 0);
    yy_.assign(n + 1, 0);
    for (std::size_t j = 0; j < n; ++j) {
      const double t = b.T[j] - tc_, y = b.Y[j] - yc_;
      t_[j + 1] = t_[j] + t;
      y_[j + 1] = y_[j] + y;
      tt_[j + 1] = tt_[j] + t * t;
      ty_[j + 1] = ty_[j] + t * y;
      yy_[j + 1] = yy_[j] + y * y;
    }
  }
  // The sums over points first..last, temperatures relative to `origin`.
  struct Sums {
    double n, t, y, tt, ty, yy;
  };
  Sums Over(std::size_t first, std::size_t last, double origin) const {
    Sums s;
    s.n = static_cast<double>(last - first + 1);
    const double t = t_[last + 1] - t_[first];
    const double tt = tt_[last + 1] - tt_[first];
    const double ty = ty_[last + 1] - ty_[first];
    const double shift = origin - tc_;
    s.y = y_[last + 1] - y_[first];
    s.yy = yy_[last + 1] - yy_[first];
    s.t = t - s.n * shift;
    s.tt = tt - 2 * shift * t + s.n * shift * shift;
    s.ty = ty - shift * s.y;
    return s;
  }

 private:
  double tc_ = 0, yc_ = 0;
  std::vector<double> t_, y_, tt_, ty_, yy_;
};

// The two sides of the gap between points `before` and `after`: the points before it back to
// `side` degrees from `before`, and after it up to `side` degrees from `after`, in point order.
std::optional<StepFit> FitAcross(const Branch& b, const RunningSums& sums, std::size_t before,
                                 std::size_t after, double side) {
  std::size_t leftFirst = before;
  while (leftFirst > 0 && std::fabs(b.T[leftFirst - 1] - b.T[before]) <= side) --leftFirst;
  std::size_t rightLast = after;
  while (rightLast + 1 < b.size() && std::fabs(b.T[rightLast + 1] - b.T[after]) <= side) {
    ++rightLast;
  }
  if (before - leftFirst + 1 < kSidePoints || rightLast - after + 1 < kSidePoints) {
    return std::nullopt;
  }
  // Temperatures relative to the middle of the gap.
  const double tm = (b.T[before] + b.T[after]) / 2;
  const RunningSums::Sums l = sums.Over(leftFirst, before, tm);
  const RunningSums::Sums r = sums.Over(after, rightLast, tm);
  const double lStt = l.tt - l.t * l.t / l.n, lSty = l.ty - l.t * l.y / l.n;
  const double rStt = r.tt - r.t * r.t / r.n, rSty = r.ty - r.t * r.y / r.n;
  const double lSyy = l.yy - l.y * l.y / l.n, rSyy = r.yy - r.y * r.y / r.n;
  if (!(lStt > 0 && rStt > 0)) return std::nullopt;
  StepFit fit;
  // Parallel lines: one slope, two levels.
  const double slope = (lSty + rSty) / (lStt + rStt);
  fit.jump = (r.y / r.n - slope * r.t / r.n) - (l.y / l.n - slope * l.t / l.n);
  const double stepSquares = std::max(lSyy + rSyy - slope * (lSty + rSty), 0.0);
  // A broken line that meets itself at tm: one level, two slopes.
  const double det = (l.n + r.n) - l.t * l.t / l.tt - r.t * r.t / r.tt;
  double kinkSquares = 0;
  if (det > 0) {
    const double level = (l.y + r.y - l.t * l.ty / l.tt - r.t * r.ty / r.tt) / det;
    const double leftSlope = (l.ty - level * l.t) / l.tt;
    const double rightSlope = (r.ty - level * r.t) / r.tt;
    kinkSquares =
        std::max(l.yy + r.yy - level * (l.y + r.y) - leftSlope * l.ty - rightSlope * r.ty, 0.0);
  }
  const double dof = l.n + r.n - 3;
  fit.rms = std::sqrt(stepSquares / dof);
  fit.kinkRms = std::sqrt(kinkSquares / dof);
  return fit;
}

}  // namespace

double PointScatter(const Branch& branch) {
  // The second difference, each normalised to the scatter of a point: for unevenly spaced points
  // the prediction from the two before weighs them by the ratio of the spacings.
  std::vector<double> d;
  for (std::size_t j = 1; j + 1 < branch.size(); ++j) {
    const double a = branch.T[j] - branch.T[j - 1];
    const double b = branch.T[j + 1] - branch.T[j];
    if (a == 0) continue;
    const double r = b / a;
    if (std::fabs(r) > 10) continue;
    const double second = branch.Y[j + 1] - branch.Y[j] - r * (branch.Y[j] - branch.Y[j - 1]);
    d.push_back(second / std::sqrt(1 + (1 + r) * (1 + r) + r * r));
  }
  if (d.size() < 3) return 0;
  const double centre = Median(d);
  for (double& v : d) v = std::fabs(v - centre);
  return 1.4826 * Median(d);
}

std::vector<SignalStep> FindSignalSteps(const Branch& branch) {
  return detail::FindSignalSteps(branch, PointScatter(branch));
}

std::vector<SignalStep> detail::FindSignalSteps(const Branch& branch, double sigma) {
  std::vector<SignalStep> steps;
  const std::size_t n = branch.size();
  if (n < 2 * kSidePoints) return steps;
  const double side = std::max(kSideWidth, 5 * MedianSpacing(branch));
  // The largest step first, taken out before the next is looked for, so that two steps near each
  // other do not spoil each other's sides.
  Branch work = branch;
  for (int round = 0; round < kMaxSteps; ++round) {
    const RunningSums sums(work);
    // Every place that qualifies, then the largest step; of the placements of that step (its gap
    // put a point or two earlier or later, or holding fewer or more inner points) the one its two
    // lines explain best.
    struct Found {
      SignalStep step;
      double rms;
    };
    std::vector<Found> found;
    for (std::size_t before = kSidePoints - 1; before + 1 < n; ++before) {
      for (std::size_t inner = 0; inner <= kMaxInnerPoints; ++inner) {
        const std::size_t after = before + 1 + inner;
        if (after + kSidePoints - 1 >= n) break;
        // A quick look first: the rise across the gap against the slopes of the three segments on
        // either side; a step of kJumpSigmas shows at least half of it here.
        const std::size_t a = before - (kSidePoints - 1), z = after + (kSidePoints - 1);
        const double leftRun = work.T[before] - work.T[a], rightRun = work.T[z] - work.T[after];
        if (leftRun == 0 || rightRun == 0) continue;
        const double slope =
            ((work.Y[before] - work.Y[a]) / leftRun + (work.Y[z] - work.Y[after]) / rightRun) / 2;
        const double rough =
            work.Y[after] - work.Y[before] - slope * (work.T[after] - work.T[before]);
        if (std::fabs(rough) < std::max(kJumpSigmas * sigma, 2.0) / 2) continue;
        const std::optional<StepFit> fit = FitAcross(work, sums, before, after, side);
        if (!fit) continue;
        const double size = std::fabs(fit->jump);
        if (size < std::max(kJumpSigmas * sigma, 2.0)) continue;
        if (fit->rms > std::max(kStraightSigmas * sigma, 1e-6 * size)) continue;
        if (fit->kinkRms < kKinkRatio * fit->rms) continue;
        found.push_back({SignalStep{before, after, fit->jump}, fit->rms});
      }
    }
    if (found.empty()) break;
    const Found& largest = *std::max_element(found.begin(), found.end(), [](auto& a, auto& b) {
      return std::fabs(a.step.jump) < std::fabs(b.step.jump);
    });
    std::optional<SignalStep> best;
    double bestRms = 0;
    for (const Found& f : found) {
      const bool sameStep = f.step.before <= largest.step.after + kMaxInnerPoints &&
                            largest.step.before <= f.step.after + kMaxInnerPoints;
      if (sameStep && (!best || f.rms < bestRms)) {
        best = f.step;
        bestRms = f.rms;
      }
    }
    steps.push_back(*best);
    work = WithoutSignalSteps(work, {*best});
  }
  std::sort(steps.begin(), steps.end(),
            [](const SignalStep& a, const SignalStep& b) { return a.before < b.before; });
  return steps;
}

Branch WithoutSignalSteps(const Branch& branch, const std::vector<SignalStep>& steps) {
  Branch out = branch;
  const std::size_t n = out.size();
  for (const SignalStep& step : steps) {
    if (step.after >= n || step.before >= step.after) continue;
    // Points inside a step are put on the straight line between its two ends, once the jump is
    // taken out of the later one.
    const double ta = out.T[step.before];
    const double ya = out.Y[step.before];
    const double tb = out.T[step.after];
    const double yb = out.Y[step.after] - step.jump;
    for (std::size_t j = step.before + 1; j < step.after; ++j) {
      const double u = tb != ta ? (out.T[j] - ta) / (tb - ta) : 0;
      out.Y[j] = ya + u * (yb - ya);
    }
    for (std::size_t j = step.after; j < n; ++j) out.Y[j] -= step.jump;
  }
  return out;
}

}  // namespace zk::methods
