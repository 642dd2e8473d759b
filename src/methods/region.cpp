// The candidate transformations of a branch: the branch examined once, and the seeds where its
// dL/dT or its curvature stands out.
//
// Before anything else the steps in the signal are taken out (signal.cpp), and the degrees next to
// either end of the branch are set aside: where the run starts, turns or was cut from a hold the
// curve jumps and hooks for reasons of the instrument, so nothing there may seed a transformation
// or bound one, and no parabola of the curvature or of dL/dT reaches into them.
//
// A transformation bends the curve away from its parent phase's line and onto its product's, and
// dL/dT departs from both phases' slopes while it runs. Where dL/dT or the curvature stands out (by
// six robust standard deviations of the branch's own) a candidate is seeded, at the point near it
// where dL/dT departs most: the core.
//
// The walk outwards from the core to where the curve settles, and the windows there, are in
// region_walk.cpp.
#include "methods/region.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/statistics.h"

namespace zk::methods::detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A point seeds a candidate where its dL/dT or its curvature stands out from the branch's typical
// one by this many robust standard deviations.
constexpr double kSeedSigmas = 6;
// The parabola behind the curvature holds at least this many point spacings, so that a coarsely
// sampled run still has a curvature (five points at even spacing).
constexpr double kCurvatureSpacings = 5;
// The walks start from the core of the transformation: the point within this many degrees of the
// bend where dL/dT departs most from its typical value on the branch, so that the height of the
// transformation lies between the walk's start and any point it reaches.
constexpr double kCoreReach = 100;
// A reversal of the temperature against the branch's direction by more than this is looked at as
// a possible reheat; recalescence climbs by a few to about 30 degrees while the transformation
// runs, so one that climbs by more is a programmed reheat.
constexpr double kReversalRise = 2;
constexpr double kRecalescenceRise = 30;
// A stretch is a line where a line through it scatters by no more than this many times the points.
constexpr double kCrookedLine = 3;
// The widths dL/dT and the curvature are looked at over: the narrowest (kCurvatureWidth, or
// kCurvatureSpacings point spacings), then twice and four times as wide.
constexpr int kScales = 3;

Interior InteriorOf(const Branch& branch) {
  Interior in;
  const std::size_t n = branch.size();
  if (n == 0) return in;
  std::size_t first = 0;
  while (first < n && std::fabs(branch.T[first] - branch.T.front()) < kFitEndMargin) ++first;
  std::size_t last = n;
  while (last > 0 && std::fabs(branch.T[last - 1] - branch.T.back()) < kFitEndMargin) --last;
  if (first >= n || last == 0 || first > last - 1) return in;
  in.first = first;
  in.last = last - 1;
  in.empty = false;
  return in;
}

// The width of the parabolas behind the derivatives: kCurvatureWidth, or kCurvatureSpacings point
// spacings where the branch is sampled more coarsely.
double DerivativeWidth(const Branch& b) {
  std::vector<double> spacings;
  for (std::size_t j = 1; j < b.size(); ++j) spacings.push_back(std::fabs(b.T[j] - b.T[j - 1]));
  return std::max(kCurvatureWidth, kCurvatureSpacings * Median(spacings));
}

// The points of the interior as a branch of their own, so that no parabola reaches the ends.
Branch InteriorBranch(const Examined& e) {
  Branch inner;
  inner.heating = e.branch.heating;
  const auto from = static_cast<std::ptrdiff_t>(e.interior.first);
  const auto to = static_cast<std::ptrdiff_t>(e.interior.last) + 1;
  inner.T.assign(e.branch.T.begin() + from, e.branch.T.begin() + to);
  inner.Y.assign(e.branch.Y.begin() + from, e.branch.Y.begin() + to);
  return inner;
}

// The seeds: points of the interior whose curvature stands out, the strongest first; marks them
// in e.bends, and the points within the parabola's reach of one in e.nearBend.
// The points of the interior whose value stands out from the branch's typical one by kSeedSigmas
// robust standard deviations (and by `floor`), the strongest first.
std::vector<std::size_t> StandingOut(const Examined& e, const std::vector<double>& values,
                                     double floor) {
  std::vector<std::size_t> out;
  std::vector<double> known;
  for (const double v : values) {
    if (!std::isnan(v)) known.push_back(v);
  }
  if (known.size() < 3) return out;
  // Deviations from the typical value, so that a curve that bends evenly (an expansion
  // coefficient that grows with temperature) stands out nowhere.
  const double typical = Median(known);
  for (double& v : known) v = std::fabs(v - typical);
  const double level = std::max(kSeedSigmas * 1.4826 * Median(known), floor);
  std::vector<std::pair<double, std::size_t>> strong;
  for (std::size_t j = 0; j < values.size(); ++j) {
    if (std::isnan(values[j])) continue;
    const double size = std::fabs(values[j] - typical);
    if (size >= level) strong.emplace_back(size, e.interior.first + j);
  }
  std::sort(strong.begin(), strong.end(), [](const auto& a, const auto& b) {
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  });
  for (const auto& entry : strong) out.push_back(entry.second);
  return out;
}

// The seeds: where dL/dT stands out (the core of a transformation) and where the curvature does
// (its bends), over the interior. The bends are marked in e.bends, and the points within the
// parabola's reach of one in e.nearBend.
std::vector<std::size_t> Seeds(const Examined& e, Scale& sc, const std::vector<double>& slope,
                               const std::vector<double>& d2, double width) {
  if (e.interior.empty || d2.size() < 3) return {};
  const double h = width / 2;
  // A noiseless line stands out nowhere, whatever its rounding: a seed departs from a straight
  // line by kMinDeparture over the parabola at least.
  // Only where the parabola has its whole width: a truncated one near the ends of the interior
  // scatters several times more.
  std::vector<double> centredSlope = slope, centredCurvature = d2;
  const double firstT = e.branch.T[e.interior.first], lastT = e.branch.T[e.interior.last];
  for (std::size_t j = 0; j < d2.size(); ++j) {
    const double t = e.branch.T[e.interior.first + j];
    if (std::isnan(d2[j]) || std::fabs(t - firstT) < h || std::fabs(t - lastT) < h) {
      centredSlope[j] = centredCurvature[j] = std::numeric_limits<double>::quiet_NaN();
    }
  }
  std::vector<std::size_t> seeds = StandingOut(e, centredSlope, kMinDeparture / h);
  const std::vector<std::size_t> bends =
      StandingOut(e, centredCurvature, 2 * kMinDeparture / (h * h));
  for (const std::size_t j : bends) {
    sc.bends[j] = true;
    for (std::size_t k = j; k-- > 0 && std::fabs(e.branch.T[k] - e.branch.T[j]) <= h;) {
      sc.nearBend[k] = true;
    }
    for (std::size_t k = j; k < e.branch.size() && std::fabs(e.branch.T[k] - e.branch.T[j]) <= h;
         ++k) {
      sc.nearBend[k] = true;
    }
  }
  seeds.insert(seeds.end(), bends.begin(), bends.end());
  return seeds;
}

}  // namespace

std::size_t PointsBeforeReheat(const Branch& b, double scatter) {
  const std::size_t n = b.size();
  const double direction = b.heating ? 1 : -1;
  const double straight = std::max(kCrookedLine * scatter, kMinDeparture / kStepToScatter);
  // The rms of a line through points first..last; infinite where they cannot carry one.
  auto rmsOf = [&](std::size_t first, std::size_t last) {
    if (last < first + static_cast<std::size_t>(kMinFitPoints) - 1) {
      return std::numeric_limits<double>::infinity();
    }
    const auto [low, high] =
        std::minmax_element(b.T.begin() + static_cast<std::ptrdiff_t>(first),
                            b.T.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    if (*high - *low < kMinFitWidth) return std::numeric_limits<double>::infinity();
    double st = 0, sy = 0, stt = 0, sty = 0, syy = 0;
    const double count = static_cast<double>(last - first + 1);
    for (std::size_t j = first; j <= last; ++j) {
      const double t = b.T[j] - b.T[first], y = b.Y[j] - b.Y[first];
      st += t;
      sy += y;
      stt += t * t;
      sty += t * y;
      syy += y * y;
    }
    const double vt = stt - st * st / count, vty = sty - st * sy / count;
    const double vy = syy - sy * sy / count;
    if (!(vt > 0)) return std::numeric_limits<double>::infinity();
    return std::sqrt(std::max(vy - vty * vty / vt, 0.0) / count);
  };
  std::size_t extreme = 0;  // the point farthest along the branch's direction so far
  for (std::size_t j = 1; j < n; ++j) {
    if (direction * (b.T[j] - b.T[extreme]) >= 0) {
      extreme = j;
      continue;
    }
    if (direction * (b.T[extreme] - b.T[j]) <= kReversalRise) continue;
    // A reversal from `extreme`: its top, and the first point past where it began.
    const std::size_t p = extreme;
    std::size_t top = j, back = n;
    for (std::size_t k = j; k < n; ++k) {
      if (direction * (b.T[k] - b.T[p]) > 0) {
        back = k;
        break;
      }
      if (direction * (b.T[top] - b.T[k]) < 0) top = k;
    }
    const double climb = std::fabs(b.T[top] - b.T[p]);
    if (climb > kRecalescenceRise) return p + 1;
    // The transformation ran into it (the last degrees before it are no line) and does not come
    // out of it (the curve after it is one).
    std::size_t before = p;
    while (before > 0 && std::fabs(b.T[before - 1] - b.T[p]) <= kCurvatureWidth) --before;
    if (back < n) {
      std::size_t after = back;
      while (after + 1 < n && std::fabs(b.T[after + 1] - b.T[back]) <= kFitLength) ++after;
      const double rmsAfter = rmsOf(back, after);
      const double rmsBefore = rmsOf(before, p);
      if (rmsAfter <= straight && rmsBefore > straight && std::isfinite(rmsBefore)) return p + 1;
    }
    extreme = back < n ? back : n - 1;
    j = extreme;
  }
  return n;
}

Examined Examine(const Branch& whole, Baseline baseline, bool endAtReheat) {
  Examined e;
  Branch cut;
  if (endAtReheat) {
    const std::size_t keep = PointsBeforeReheat(whole, PointScatter(whole));
    if (keep < whole.size()) {
      cut = whole;
      cut.T.resize(keep);
      cut.Y.resize(keep);
      e.reheated = true;
    }
  }
  const Branch& raw = e.reheated ? cut : whole;
  const double rawScatter = PointScatter(raw);
  e.steps = FindSignalSteps(raw, rawScatter);
  e.branch = e.steps.empty() ? raw : WithoutSignalSteps(raw, e.steps);
  e.scatter = e.steps.empty() ? rawScatter : PointScatter(e.branch);
  e.interior = InteriorOf(e.branch);
  e.sums = RunningPolynomials(e.branch);
  if (e.interior.empty) return e;
  // dL/dT at every point of the interior over each width, and its scatter: a slope over n points
  // spread over +-h scatters by sigma * sqrt(3 / (n h^2)).
  const Branch inner = InteriorBranch(e);
  const std::size_t n = e.branch.size();
  std::vector<std::vector<std::size_t>> seeds;
  const double narrowest = DerivativeWidth(inner);
  for (int k = 0; k < kScales; ++k) {
    Scale sc;
    sc.width = narrowest * std::pow(2.0, k);
    if (e.scales.empty()) {
      sc.bends.assign(n, false);
      sc.nearBend.assign(n, false);
    } else {
      sc.bends = e.scales.back().bends;
      sc.nearBend = e.scales.back().nearBend;
    }
    sc.alpha.assign(n, kNaN);
    sc.alphaScatter.assign(n, kNaN);
    std::vector<double> a, d2;
    std::vector<int> counts;
    // The narrowest point by point, as it always was; the broader from running sums.
    if (k == 0) {
      LocalDerivatives(inner, sc.width, a, d2, &counts);
    } else {
      BroadDerivatives(inner, sc.width, a, d2, counts);
    }
    const double h = sc.width / 2;
    std::vector<double> known;
    for (std::size_t j = 0; j < inner.size(); ++j) {
      sc.alpha[e.interior.first + j] = a[j];
      if (!std::isnan(a[j])) known.push_back(a[j]);
      sc.alphaScatter[e.interior.first + j] =
          e.scatter * std::sqrt(3.0 / (std::max(counts[j], 1) * h * h));
    }
    sc.typical = Median(known);
    seeds.push_back(Seeds(e, sc, a, d2, sc.width));
    e.scales.push_back(std::move(sc));
  }

  auto inside = [&](std::size_t j) {
    for (const Candidate& c : e.candidates) {
      if (j >= std::min(c.parent.edge, c.product.edge) &&
          j <= std::max(c.parent.edge, c.product.edge)) {
        return true;
      }
    }
    return false;
  };
  // The core on a width: the point within kCoreReach of `near` where dL/dT departs most from its
  // typical value.
  auto coreOn = [&](const Scale& sc, std::size_t near) {
    std::size_t core = near;
    for (std::size_t j = e.interior.first; j <= e.interior.last; ++j) {
      if (std::isnan(sc.alpha[j]) || std::fabs(e.branch.T[j] - e.branch.T[near]) > kCoreReach) {
        continue;
      }
      if (std::isnan(sc.alpha[core]) ||
          std::fabs(sc.alpha[j] - sc.typical) > std::fabs(sc.alpha[core] - sc.typical)) {
        core = j;
      }
    }
    return core;
  };
  // Every point of a transformation stands out: each core is walked from once.
  std::vector<std::vector<bool>> tried(e.scales.size(), std::vector<bool>(n, false));
  for (std::size_t k = 0; k < e.scales.size(); ++k) {
    for (const std::size_t bend : seeds[k]) {
      if (inside(bend)) continue;
      const std::size_t found = coreOn(e.scales[k], bend);
      if (std::isnan(e.scales[k].alpha[found]) || tried[k][found]) continue;
      tried[k][found] = true;
      // The walks are judged on the finest width whose noise in dL/dT (kSlopeSigmas of its
      // standard deviations) lies within the window band of the transformation's height there:
      // on a finer one the bands that say "settled" would be the noise's, not shares of the
      // transformation. The broadest where none is.
      std::size_t chosen = e.scales.size() - 1;
      for (std::size_t q = 0; q < e.scales.size(); ++q) {
        const Scale& sc = e.scales[q];
        const std::size_t core = coreOn(sc, found);
        if (std::isnan(sc.alpha[core])) continue;
        const double height = std::fabs(sc.alpha[core] - sc.typical);
        if (kSlopeSigmas * sc.alphaScatter[core] <= kWindowSlopeShare * height) {
          chosen = q;
          break;
        }
      }
      const Scale& sc = e.scales[chosen];
      const std::size_t seed = coreOn(sc, found);
      if (std::isnan(sc.alpha[seed]) || inside(seed) || (chosen != k && tried[chosen][seed])) {
        continue;
      }
      tried[chosen][seed] = true;
      Candidate c;
      c.seed = seed;
      c.scale = chosen;
      // A side that does not settle on that width before the branch ends (its reach is half the
      // width) is walked again on the finer ones; the checks of the lever rule judge what it finds.
      // Only the window at the branch's end is no settling either.
      auto walk = [&](int direction) {
        const Side side = WalkSide(e, sc, seed, direction);
        for (std::size_t q = chosen; (!side.settled || side.atEnd) && q-- > 0;) {
          const Side finer = WalkSide(e, e.scales[q], seed, direction);
          if (finer.settled && !finer.atEnd) return finer;
        }
        return side;
      };
      c.parent = walk(-1);
      c.product = walk(+1);
      CompleteWindows(e, c, baseline);
      if (!c.parent.window && !c.product.window) continue;
      e.candidates.push_back(c);
    }
  }
  std::stable_sort(e.candidates.begin(), e.candidates.end(),
                   [](const Candidate& one, const Candidate& other) {
                     if (one.TwoLines() != other.TwoLines()) return one.TwoLines();
                     return one.clarity > other.clarity;
                   });
  return e;
}

}  // namespace zk::methods::detail

namespace zk::methods {

std::optional<Region> FindRegion(const Branch& branch) {
  const detail::Examined e = detail::Examine(branch, Baseline::kLinear);
  if (e.candidates.empty()) return std::nullopt;
  return e.candidates.front().RegionOf(e.branch);
}

}  // namespace zk::methods
