// The candidate transformations of a branch and the automatic windows beside them.
//
// Before anything else the steps in the signal are taken out (signal.cpp), and the degrees next to
// either end of the branch are set aside: where the run starts, turns or was cut from a hold the
// curve jumps and hooks for reasons of the instrument, so nothing there may seed a transformation
// or bound one, and no parabola of the curvature or of dL/dT reaches into them.
//
// A transformation bends the curve away from its parent phase's line and onto its product's, and
// dL/dT departs from both phases' slopes while it runs. Where dL/dT or the curvature stands out (by
// six robust standard deviations of the branch's own) a candidate is seeded, at the point near it
// where dL/dT departs most: the core. From the core the curve is followed outwards, in point
// order, to the first point where it has settled onto a phase: where dL/dT (over 20 degrees) is
// back to the slope of the window of 50 degrees that would start there, within 2% of how far dL/dT
// went from that slope at the height of the transformation, and nowhere in that window strays by
// more than 5% (or, on a quiet transformation, by three times its own scatter), and no bend that
// seeds lies in the window. The thresholds are shares of the transformation's own size, so they
// hold on a record of any noise, step or sampling. No partner bend has to be found, so a broad,
// weak end whose curvature sinks into the noise is followed to its end all the same; a slow tail,
// where dL/dT still creeps back, is passed by; two transformations one after the other, with no
// settled stretch between them, are one region. Where the first settled point gives lines that fail
// the checks of the lever rule (a second stage that looks like a phase over a window's length), the
// next settled points farther out are offered too.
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
// The least departure from a straight line, in the units of Y, that counts as curvature at all:
// a noiseless line must give no candidate, whatever its rounding.
constexpr double kMinDeparture = 2;
// The parabola behind the curvature holds at least this many point spacings, so that a coarsely
// sampled run still has a curvature (five points at even spacing).
constexpr double kCurvatureSpacings = 5;
// Settled: dL/dT at the point within kSlopeShare of its departure at the height of the
// transformation from the window's slope, everywhere in the window within kWindowSlopeShare, or
// within kSlopeSigmas of its own scatter where that is more. A side that reaches the end of its
// branch without settling offers the window at the end, where every dL/dT lies within
// kEndSlopeShare: there is no farther place to look, and the checks of the lever rule judge it.
constexpr double kSlopeShare = 0.02;
constexpr double kWindowSlopeShare = 0.05;
constexpr double kEndSlopeShare = 0.1;
constexpr double kSlopeSigmas = 3;
// How many settled points each side offers, one window apart at least.
constexpr int kSettleTries = 3;
// The walks start from the core of the transformation: the point within this many degrees of the
// bend where dL/dT departs most from its typical value on the branch, so that the height of the
// transformation lies between the walk's start and any point it reaches.
constexpr double kCoreReach = 100;
// A tail is looked for over the window beyond a settled point and the next one: two window
// lengths, where a slow tail that one window hides shows its curvature.
constexpr double kTailReach = 2 * kFitLength;
// What a product window at the end of a branch may hide of a tail: the finish level's own 1%.
constexpr double kHiddenShare = 0.01;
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

bool Invert(const double m[3][3], int size, double out[3][3]) {
  // Gauss-Jordan with pivoting on a 2x2 or 3x3 matrix.
  double a[3][6] = {};
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) a[i][j] = m[i][j];
    a[i][size + i] = 1;
  }
  for (int col = 0; col < size; ++col) {
    int pivot = col;
    for (int r = col + 1; r < size; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    if (!(std::fabs(a[pivot][col]) > 1e-12)) return false;
    if (pivot != col) {
      for (int j = 0; j < 2 * size; ++j) std::swap(a[col][j], a[pivot][j]);
    }
    const double p = a[col][col];
    for (int j = 0; j < 2 * size; ++j) a[col][j] /= p;
    for (int r = 0; r < size; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int j = 0; j < 2 * size; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) out[i][j] = a[i][size + j];
  }
  return true;
}

}  // namespace

// Running sums over the branch's points in point order, so that a polynomial of degree 1 or 2
// over any run of points is fitted in constant time. Temperatures are taken relative to the
// branch's mean in units of 50 degrees, dilatations relative to their mean.
RunningPolynomials::RunningPolynomials(const Branch& b) {
  const std::size_t n = b.size();
  for (std::size_t j = 0; j < n; ++j) {
    tc_ += b.T[j] / static_cast<double>(n);
    yc_ += b.Y[j] / static_cast<double>(n);
  }
  for (auto& v : u_) v.assign(n + 1, 0);
  for (auto& v : yu_) v.assign(n + 1, 0);
  yy_.assign(n + 1, 0);
  for (std::size_t j = 0; j < n; ++j) {
    const double u = U(b.T[j]);
    const double y = b.Y[j] - yc_;
    double p = 1;
    for (int k = 0; k < 5; ++k) {
      u_[k][j + 1] = u_[k][j] + p;
      if (k < 3) yu_[k][j + 1] = yu_[k][j] + y * p;
      p *= u;
    }
    yy_[j + 1] = yy_[j] + y * y;
  }
}

RunningPolynomials::Fit RunningPolynomials::Over(std::size_t first, std::size_t last,
                                                 int degree) const {
  Fit fit;
  fit.degree = degree;
  const int size = degree + 1;
  double m[3][3] = {};
  double r[3] = {0, 0, 0};
  for (int i = 0; i < size; ++i) {
    r[i] = yu_[i][last + 1] - yu_[i][first];
    for (int k = 0; k < size; ++k) m[i][k] = u_[i + k][last + 1] - u_[i + k][first];
  }
  if (!Invert(m, size, fit.inverse)) return fit;
  double explained = 0;
  for (int i = 0; i < size; ++i) {
    for (int k = 0; k < size; ++k) fit.c[i] += fit.inverse[i][k] * r[k];
    explained += fit.c[i] * r[i];
  }
  const double count = static_cast<double>(last - first + 1);
  const double squares = std::max(yy_[last + 1] - yy_[first] - explained, 0.0);
  fit.rms = std::sqrt(squares / count);
  fit.ok = true;
  return fit;
}

namespace {

// The points from `from` in `direction` while within `reach` degrees of it and of the interior:
// the index of the farthest.
std::size_t Reach(const Examined& e, std::size_t from, int direction, double reach) {
  std::size_t j = from;
  const double t0 = e.branch.T[from];
  while (true) {
    if (direction > 0 ? j >= e.interior.last : j <= e.interior.first) break;
    const std::size_t next = direction > 0 ? j + 1 : j - 1;
    if (std::fabs(e.branch.T[next] - t0) > reach) break;
    j = next;
  }
  return j;
}

double Span(const Branch& b, std::size_t i, std::size_t j) {
  const auto first = b.T.begin() + static_cast<std::ptrdiff_t>(std::min(i, j));
  const auto last = b.T.begin() + static_cast<std::ptrdiff_t>(std::max(i, j)) + 1;
  const auto [low, high] = std::minmax_element(first, last);
  return *high - *low;
}

// The curvature beyond point s, over the window from it and the next (kTailReach degrees), in the
// direction a tail gives it: dL/dT still coming back from the transformation's height (`outwards`
// is the sign of a change away from it). Only where that change runs against a phase's own (a
// solid's expansion coefficient rises with temperature: the tail of a cooling that expands, of a
// heating that swells), so that no phase is ever taken for a tail; elsewhere the other tests of
// settling judge alone.
struct Tail {
  bool judged = false;   // a tail would bend against a phase's own curvature, and there is room
  double curvature = 0;  // d2L/dT2 in the tail's direction
  double error = 0;      // its standard error from the points' scatter
  double span = 0;       // the degrees it was measured over
  bool cut = false;      // by the end of the interior: nothing farther can show the phase
  bool unseen = false;   // a tail would bend against a phase, but too few points to tell
};
Tail TailBeyond(const Examined& e, std::size_t s, int direction, double outwards) {
  Tail tail;
  const Branch& b = e.branch;
  const std::size_t far = Reach(e, s, direction, kTailReach);
  const std::size_t lo = std::min(s, far), hi = std::max(s, far);
  // Outwards in temperature: +1 where the points beyond s lie higher.
  const double beyond = direction > 0 ? (b.heating ? 1 : -1) : (b.heating ? -1 : 1);
  // The sign of d(dL/dT)/dT that a tail gives; a phase's is positive.
  const double tailSign = outwards * beyond;
  if (tailSign > 0) return tail;
  if (hi - lo + 1 < 2 * static_cast<std::size_t>(kMinFitPoints) || Span(b, lo, hi) < kMinFitWidth) {
    tail.unseen = true;
    return tail;
  }
  const RunningPolynomials::Fit fit = e.sums.Over(lo, hi, 2);
  if (!fit.ok) return tail;
  // Y = c0 + c1 u + c2 u^2 with u = (T - tc) / 50: d2L/dT2 = 2 c2 / 2500.
  const double sigma = std::max(e.scatter, kMinDeparture / kStepToScatter);
  tail.judged = true;
  tail.curvature = tailSign * 2 * fit.c[2] / 2500;
  tail.error = 2 * sigma * std::sqrt(std::max(fit.inverse[2][2], 0.0)) / 2500;
  tail.span = Span(b, lo, hi);
  tail.cut = far == (direction > 0 ? e.interior.last : e.interior.first);
  return tail;
}

// The largest departure of dL/dT from slope m between points a and b.
double Peak(const Scale& sc, std::size_t a, std::size_t b, double m, double* at = nullptr) {
  double peak = 0;
  for (std::size_t j = std::min(a, b); j <= std::max(a, b); ++j) {
    if (std::isnan(sc.alpha[j])) continue;
    if (std::fabs(sc.alpha[j] - m) > peak) {
      peak = std::fabs(sc.alpha[j] - m);
      if (at) *at = sc.alpha[j];
    }
  }
  return peak;
}

// Whether dL/dT has come back at point s to the slope of the window of `length` beyond it, within
// `share` of the transformation's height, and strays nowhere in it by more than `windowShare`.
bool SlopeSettledAt(const Examined& e, const Scale& sc, std::size_t seed, std::size_t s,
                    int direction, double share = kSlopeShare,
                    double windowShare = kWindowSlopeShare, double length = kFitLength,
                    bool prove = false) {
  const Branch& b = e.branch;
  if (std::isnan(sc.alpha[s])) return false;
  const std::size_t far = Reach(e, s, direction, length);
  if (Span(b, s, far) < std::min(length, kMinFitWidth)) return false;
  const std::size_t lo = std::min(s, far), hi = std::max(s, far);
  for (std::size_t j = lo; j <= hi; ++j) {
    if (sc.nearBend[j] && Span(b, s, j) > sc.width) return false;
  }
  const RunningPolynomials::Fit line = e.sums.Over(lo, hi, 1);
  if (!line.ok) return false;
  const double m = line.c[1] / 50;
  double height = m;
  const double peak = Peak(sc, seed, s, m, &height);
  const double band = std::max(share * peak, kSlopeSigmas * sc.alphaScatter[s]);
  if (std::fabs(sc.alpha[s] - m) > band) return false;
  // Nothing in the window strays by more than the looser band: no second bend in it.
  const double windowBand = std::max(windowShare * peak, kSlopeSigmas * sc.alphaScatter[s]);
  for (std::size_t j = lo; j <= hi; ++j) {
    if (!std::isnan(sc.alpha[j]) && std::fabs(sc.alpha[j] - m) > windowBand) return false;
  }
  // The sign of a change away from the transformation's height.
  const double outwards = m > height ? 1 : -1;
  // Still dying away: a tail's curvature beyond the point that stands out from the noise. At the
  // end of the branch, where nothing farther can show the phase, it must be shown instead: the most
  // the curvature may be (kSlopeSigmas standard errors above what was measured) bows the curve over
  // the degrees beyond by less than kHiddenShare of the part of the step that came before.
  // Only on the product's side: the parent's side of a slow start is the start's own softness,
  // which the spread shows.
  const Tail tail = direction > 0 ? TailBeyond(e, s, direction, outwards) : Tail{};
  if (tail.judged && tail.curvature > kSlopeSigmas * tail.error) return false;
  if (tail.unseen && prove) return false;
  if (tail.judged && (prove || tail.cut)) {
    double carried = 0;
    for (std::size_t j = std::min(seed, s) + 1; j <= std::max(seed, s); ++j) {
      if (!std::isnan(sc.alpha[j]))
        carried += std::fabs(sc.alpha[j] - m) * std::fabs(b.T[j] - b.T[j - 1]);
    }
    // A tail may go on as far again as the transformation has come from its height: so far the
    // most curvature the points allow bows the curve.
    const double most = std::max(tail.curvature, 0.0) + kSlopeSigmas * tail.error;
    const double reach = std::max(tail.span, std::fabs(b.T[s] - b.T[seed]));
    if (most * reach * reach / 2 > kHiddenShare * carried) return false;
  }
  // A tail: beyond the window dL/dT still comes back from the transformation's height, by more
  // than the band from one window to the next, or (on the product's side) by more than a phase's
  // own expansion, which changes linearly with temperature: the two windows beyond, where there is
  // room for them and no bend in them, are carried back to the point along that line, and the
  // point must already lie on it.
  const std::size_t end = direction > 0 ? e.interior.last : e.interior.first;
  struct Beyond {
    double slope = 0;
    double centre = 0;
  };
  auto windowAfter = [&](std::size_t last) -> std::optional<Beyond> {
    if (last == end) return std::nullopt;
    const std::size_t first = direction > 0 ? last + 1 : last - 1;
    const std::size_t reach = Reach(e, first, direction, kFitLength);
    const std::size_t a = std::min(first, reach), z = std::max(first, reach);
    if (Span(b, a, z) < kMinFitWidth || z - a + 1 < static_cast<std::size_t>(kMinFitPoints)) {
      return std::nullopt;
    }
    for (std::size_t j = a; j <= z; ++j) {
      if (sc.nearBend[j]) return std::nullopt;
    }
    const RunningPolynomials::Fit fit = e.sums.Over(a, z, 1);
    if (!fit.ok) return std::nullopt;
    return Beyond{fit.c[1] / 50, (b.T[a] + b.T[z]) / 2};
  };
  const std::optional<Beyond> w1 = windowAfter(far);
  if (!w1) return true;
  // The next window's slope does not come back farther than the band from this one's...
  if ((w1->slope - m) * outwards > band) return false;
  // ...and, on the product's side, where a transformation ends by dying away slowly, the point
  // lies on the line through the two windows beyond, where there is a second.
  if (direction < 0) return true;
  const std::size_t w1End = Reach(e, direction > 0 ? far + 1 : far - 1, direction, kFitLength);
  const std::optional<Beyond> w2 = windowAfter(w1End);
  if (!w2 || w2->centre == w1->centre) return true;
  const double target =
      w1->slope + (w1->slope - w2->slope) * (b.T[s] - w1->centre) / (w1->centre - w2->centre);
  const double change = target - sc.alpha[s];
  return change * outwards <= band;
}

// From `from` outwards to the first settled point; unsettled where the interior ends first, or
// leaves less than the shortest window.
std::optional<std::size_t> Walk(const Examined& e, const Scale& sc, std::size_t seed,
                                std::size_t from, int direction, std::size_t& last) {
  const Branch& b = e.branch;
  const std::size_t end = direction > 0 ? e.interior.last : e.interior.first;
  for (std::size_t s = from;; s = direction > 0 ? s + 1 : s - 1) {
    last = s;
    if (std::fabs(b.T[end] - b.T[s]) < kMinFitWidth) return std::nullopt;
    if (SlopeSettledAt(e, sc, seed, s, direction)) return s;
    if (s == end) return std::nullopt;
  }
}

Side WalkSide(const Examined& e, const Scale& sc, std::size_t seed, int direction) {
  Side side;
  std::size_t from = seed;
  for (int attempt = 0; attempt < kSettleTries; ++attempt) {
    std::size_t last = from;
    const std::optional<std::size_t> s = Walk(e, sc, seed, from, direction, last);
    if (attempt == 0) side.edge = last;
    if (!s) break;
    side.edges.push_back(*s);
    // The next offer lies beyond this one's window.
    const std::size_t end = direction > 0 ? e.interior.last : e.interior.first;
    if (*s == end) break;
    from = Reach(e, *s, direction, kFitLength);
    if (from == end) break;
    from = direction > 0 ? from + 1 : from - 1;
  }
  if (side.edges.empty()) {
    // The end of the branch: the first point from the core where the looser bands hold over the
    // longest window there is room for, down to the shortest.
    const std::size_t end = direction > 0 ? e.interior.last : e.interior.first;
    for (std::size_t s = seed; s != end && !side.atEnd; s = direction > 0 ? s + 1 : s - 1) {
      const double room = std::fabs(e.branch.T[end] - e.branch.T[s]);
      for (double length = std::min(room, kFitLength); length >= kMinFitWidth; length -= 5) {
        if (SlopeSettledAt(e, sc, seed, s, direction, kEndSlopeShare, kEndSlopeShare, length,
                           true)) {
          side.edges.push_back(s);
          side.atEnd = true;
          side.endLength = length;
          break;
        }
      }
    }
  }
  if (!side.edges.empty()) {
    side.settled = true;
    side.edge = side.edges.front();
  }
  return side;
}

void Complete(const Examined& e, Candidate& c, Baseline baseline) {
  const double length = WindowLength(baseline);
  c.parent.window.reset();
  c.product.window.reset();
  if (c.parent.settled) {
    c.parent.window =
        WindowFrom(e, c.parent.edge, -1, baseline, c.parent.atEnd ? c.parent.endLength : length);
  }
  if (c.product.settled) {
    c.product.window =
        WindowFrom(e, c.product.edge, +1, baseline, c.product.atEnd ? c.product.endLength : length);
  }
  if (!c.parent.window) c.parent.edges.clear();
  if (!c.product.window) c.product.edges.clear();
  c.clarity = 0;
  c.step = 0;
  if (!c.TwoLines()) return;
  const double tc = e.branch.T[(c.parent.edge + c.product.edge) / 2];
  c.step = c.product.window->line.At(tc) - c.parent.window->line.At(tc);
  const double scatter =
      std::max({c.parent.window->rms, c.product.window->rms, kMinDeparture / kStepToScatter});
  c.clarity = std::fabs(c.step) / scatter;
}

}  // namespace

double WindowLength(Baseline baseline) {
  return baseline == Baseline::kQuadratic ? 2 * kFitLength : kFitLength;
}

Range InteriorRange(const Examined& e) {
  if (e.interior.empty) return {0, -1};
  const auto first = e.branch.T.begin() + static_cast<std::ptrdiff_t>(e.interior.first);
  const auto last = e.branch.T.begin() + static_cast<std::ptrdiff_t>(e.interior.last) + 1;
  const auto [low, high] = std::minmax_element(first, last);
  return {*low, *high};
}

std::optional<FitWindow> WindowFrom(const Examined& e, std::size_t edge, int direction,
                                    Baseline baseline, double length) {
  if (e.interior.empty || edge < e.interior.first || edge > e.interior.last) return std::nullopt;
  const std::size_t far = Reach(e, edge, direction, length);
  const std::size_t lo = std::min(edge, far), hi = std::max(edge, far);
  const auto first = e.branch.T.begin() + static_cast<std::ptrdiff_t>(lo);
  const auto last = e.branch.T.begin() + static_cast<std::ptrdiff_t>(hi) + 1;
  const auto [low, high] = std::minmax_element(first, last);
  const Range range{*low, *high};
  if (range.high - range.low < kMinFitWidth) return std::nullopt;
  // A parabola carried across a transformation from a short window would be guesswork.
  const Baseline fit = range.high - range.low >= kFitLength ? baseline : Baseline::kLinear;
  return FitLine(e.branch, range, fit);
}

Region Candidate::RegionOf(const Branch& branch) const {
  Region region;
  region.first = std::min(parent.edge, product.edge);
  region.last = std::max(parent.edge, product.edge);
  const auto begin = branch.T.begin();
  const auto [low, high] =
      std::minmax_element(begin + static_cast<std::ptrdiff_t>(region.first),
                          begin + static_cast<std::ptrdiff_t>(region.last) + 1);
  region.tLow = *low;
  region.tHigh = *high;
  return region;
}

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
      Complete(e, c, baseline);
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
