// Following a candidate transformation from its core outwards to where the curve has settled onto
// a phase on either side, and the automatic windows from there.
//
// From the core the curve is followed outwards, in point order, to the first point where it has
// settled onto a phase: where dL/dT (over 20 degrees) is back to the slope of the window of 50
// degrees that would start there, within 2% of how far dL/dT went from that slope at the height of
// the transformation, and nowhere in that window strays by more than 5% (or, on a quiet
// transformation, by three times its own scatter), and no bend that seeds lies in the window. The
// thresholds are shares of the transformation's own size, so they hold on a record of any noise,
// step or sampling. No partner bend has to be found, so a broad, weak end whose curvature sinks
// into the noise is followed to its end all the same; a slow tail, where dL/dT still creeps back,
// is passed by; two transformations one after the other, with no settled stretch between them, are
// one region. Where the first settled point gives lines that fail the checks of the lever rule (a
// second stage that looks like a phase over a window's length), the next settled points farther out
// are offered too.
#include <algorithm>
#include <cmath>
#include <optional>

#include "methods/region.h"

namespace zk::methods::detail {
namespace {

// How many settled points each side offers, one window apart at least.
constexpr int kSettleTries = 3;
// A tail is looked for over the window beyond a settled point and the next one: two window
// lengths, where a slow tail that one window hides shows its curvature.
constexpr double kTailReach = 2 * kFitLength;
// What a product window at the end of a branch may hide of a tail: the finish level's own 1%.
constexpr double kHiddenShare = 0.01;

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

}  // namespace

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

void CompleteWindows(const Examined& e, Candidate& c, Baseline baseline) {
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

}  // namespace zk::methods::detail
