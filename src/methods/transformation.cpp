// The start and finish of a transformation on one branch: the region where the curve departs
// from a straight line, the fit windows beside it, the lever rule and the offset method.
//
// Everything after the fit works in point order, not in temperature: during recalescence the
// temperature runs backwards while the transformation goes on, so the transformed fraction is
// monotonic in time but not in temperature. A crossing is found between two successive points
// and reported as the temperature interpolated between them.
//
// The region is found twice. The curvature finds the transformation and a first guess of its
// span; but where a lobe of curvature ends depends on the noise, which differs with the
// averaging of a record, and inside a transformation with recalescence the curvature is mostly
// noise. So the fit windows are then placed from the transformed fraction itself, whose 5%, 50%
// and 95% crossings hardly move when a line tilts a little: the same run, sampled at another
// spacing or averaged otherwise, gets the same windows and so the same temperatures.
#include <algorithm>
#include <cmath>
#include <limits>

#include "methods/methods.h"

namespace zk::methods {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A region is seeded where the curvature stands out from the branch's own by this many robust
// standard deviations.
constexpr double kSeedSigmas = 6;
// The bend of the other sign must stand out by this many, within this many degrees of the first.
constexpr double kPartnerSigmas = 4;
constexpr double kPartnerReach = 250;
// The least departure from a straight line, in the units of Y, that counts as curvature at all:
// a noiseless line must give no region, whatever its rounding.
constexpr double kMinDeparture = 2;
// The lever rule needs the two lines apart by more than their scatter.
constexpr double kStepToScatter = 10;
// The parabola behind the curvature holds at least this many point spacings, so that a coarsely
// sampled run still has a curvature (five points at even spacing).
constexpr double kCurvatureSpacings = 5;
// A lobe of curvature ends where it has sunk to this share of its extreme, if not before.
constexpr double kFootShare = 0.05;
// How many bends an automatic window steps over before it gives up.
constexpr int kWindowAttempts = 4;
// The region reaches beyond the fraction's kEdgeLevel crossing (and short of its 1 - kEdgeLevel
// one) by kEdgeReach times that crossing's distance from the 50% one: a transformation that
// begins or ends slowly has a long tail there, and the fit windows must stay out of it.
constexpr double kEdgeLevel = 0.05;
constexpr double kEdgeReach = 0.5;
// How often the windows are placed again from the fraction they give, at most, and the move of
// an edge below which they stay.
constexpr int kMaxPlacements = 20;
constexpr double kSettled = 0.05;

double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The temperature where `value` crosses `level` rising between points j and j + 1.
double CrossingTemperature(const Branch& branch, const std::vector<double>& value, double level,
                           std::size_t j) {
  const double u = (level - value[j]) / (value[j + 1] - value[j]);
  return branch.T[j] + u * (branch.T[j + 1] - branch.T[j]);
}

bool RisesThrough(const std::vector<double>& value, double level, std::size_t j) {
  return value[j] < level && value[j + 1] >= level;
}

// The last rising crossing at or before segment `from`, and the first at or after it.
std::optional<std::size_t> CrossingBefore(const std::vector<double>& value, double level,
                                          std::size_t from) {
  for (std::size_t j = from + 1; j-- > 0;) {
    if (RisesThrough(value, level, j)) return j;
  }
  return std::nullopt;
}
std::optional<std::size_t> CrossingAfter(const std::vector<double>& value, double level,
                                         std::size_t from) {
  for (std::size_t j = from; j + 1 < value.size(); ++j) {
    if (RisesThrough(value, level, j)) return j;
  }
  return std::nullopt;
}

Region SpanOf(const Branch& branch, std::size_t first, std::size_t last) {
  const auto begin = branch.T.begin();
  const auto [low, high] = std::minmax_element(begin + static_cast<std::ptrdiff_t>(first),
                                               begin + static_cast<std::ptrdiff_t>(last) + 1);
  return {first, last, *low, *high};
}

// The curvature of a branch as departures from its typical value, with the levels that make a
// departure stand out.
struct Curvature {
  std::vector<double> dev;  // NaN where unknown
  double halfWidth = 0;     // of the parabolas behind it
  double seedLevel = 0;
  double partnerLevel = 0;
  double footLevel = 0;
};

std::optional<Curvature> MeasureCurvature(const Branch& branch) {
  const std::size_t n = branch.size();
  if (n < 3) return std::nullopt;
  std::vector<double> steps;
  for (std::size_t j = 1; j < n; ++j) steps.push_back(std::fabs(branch.T[j] - branch.T[j - 1]));
  const double width = std::max(kCurvatureWidth, kCurvatureSpacings * Median(steps));
  std::vector<double> d2 = SmoothedSecondDerivative(branch, width);
  // Where the run starts, and where it slows into its turn or a hold, the curve bends for
  // reasons of the instrument: those degrees seed nothing.
  const double firstT = branch.T.front();
  const double lastT = branch.T.back();
  for (std::size_t j = 0; j < n; ++j) {
    if (std::fabs(branch.T[j] - firstT) < kFitEndMargin ||
        std::fabs(branch.T[j] - lastT) < kFitEndMargin) {
      d2[j] = kNaN;
    }
  }
  std::vector<double> known;
  for (const double v : d2) {
    if (!std::isnan(v)) known.push_back(v);
  }
  if (known.size() < 3) return std::nullopt;
  // Deviations from the branch's typical curvature, so that a curve that bends evenly (an
  // expansion coefficient that grows with temperature) shows no region anywhere.
  const double typical = Median(known);
  for (double& v : known) v = std::fabs(v - typical);
  const double sigma = 1.4826 * Median(known);
  const double h = width / 2;
  const double floor = 2 * kMinDeparture / (h * h);
  Curvature c;
  c.halfWidth = h;
  c.seedLevel = std::max(kSeedSigmas * sigma, floor);
  c.partnerLevel = std::max(kPartnerSigmas * sigma, floor / 2);
  c.footLevel = std::max(sigma, floor / 10);
  c.dev.resize(n);
  for (std::size_t j = 0; j < n; ++j) c.dev[j] = d2[j] - typical;
  return c;
}

// A lobe runs from its extreme to its foot, where the deviation changes sign or sinks into the
// noise. A change of sign to a deviation that itself stands out is no foot: recalescence makes
// the curvature swing wildly inside a transformation.
//
// The foot is also where the lobe has sunk to a small share of the strongest extreme, `peak`, so
// that it does not lie farther out on a record that was averaged more and is less noisy.
std::pair<std::size_t, std::size_t> Lobe(const Curvature& c, std::size_t seed, double peak) {
  const std::vector<double>& dev = c.dev;
  const double foot = std::max(c.footLevel, kFootShare * peak);
  auto goesOn = [&](std::size_t from, std::size_t to) {
    if (std::isnan(dev[to])) return false;
    const double size = std::fabs(dev[to]);
    return size >= std::max(c.partnerLevel, foot) ||
           ((dev[to] > 0) == (dev[from] > 0) && size >= foot);
  };
  std::size_t first = seed;
  std::size_t last = seed;
  while (first > 0 && goesOn(first, first - 1)) --first;
  while (last + 1 < dev.size() && goesOn(last, last + 1)) ++last;
  return {first, last};
}

// The automatic window on one side of the region, or nothing where the branch has too little
// room there. A bend that stands out inside it (a step in the signal, a kink of the control) is
// left out: the window keeps its part next to the region, or goes on beyond the bend when that
// part is too short.
std::optional<FitWindow> AutomaticWindow(const Branch& branch, const Curvature& c,
                                         const Region& region, bool below) {
  const auto [lowest, highest] = std::minmax_element(branch.T.begin(), branch.T.end());
  double edge = below ? region.TLow - kFitGap : region.THigh + kFitGap;
  for (int attempt = 0; attempt < kWindowAttempts; ++attempt) {
    Range range;
    if (below) {
      range.high = edge;
      range.low = std::max(*lowest + kFitEndMargin, range.high - kFitLength);
    } else {
      range.low = edge;
      range.high = std::min(*highest - kFitEndMargin, range.low + kFitLength);
    }
    if (range.high - range.low < kMinFitWidth) return std::nullopt;
    // The bend nearest the region with the span of its lobe. A lobe that reaches back to the
    // window's near end is the tail of the transformation's own bend, which the fraction counts
    // as done: where a phase goes on bending slowly, leaving it out or not would move the window
    // by a whole lobe as the noise of a record lifts it over the level or not.
    std::optional<std::size_t> bend;
    Range lobe;
    auto distance = [&](std::size_t j) { return std::fabs(branch.T[j] - edge); };
    for (std::size_t j = 0; j < branch.size(); ++j) {
      if (branch.T[j] < range.low || branch.T[j] > range.high) continue;
      if (std::isnan(c.dev[j]) || std::fabs(c.dev[j]) < c.partnerLevel) continue;
      if (bend && distance(j) >= distance(*bend)) continue;
      const auto [first, last] = Lobe(c, j, std::fabs(c.dev[j]));
      const Region span = SpanOf(branch, first, last);
      if (span.TLow <= edge && span.THigh >= edge) continue;
      bend = j;
      lobe = {span.TLow, span.THigh};
    }
    if (!bend) return FitLine(branch, range);
    // The parabola at a point reaches half a width to either side, so the bend itself lies up to
    // that far from where the curvature first stands out.
    const double cut = branch.T[*bend] + (below ? c.halfWidth : -c.halfWidth);
    const Range near = below ? Range{cut, range.high} : Range{range.low, cut};
    if (near.high - near.low >= kMinFitWidth) {
      if (std::optional<FitWindow> fit = FitLine(branch, near)) return fit;
    }
    edge = below ? lobe.low - c.halfWidth : lobe.high + c.halfWidth;
  }
  return std::nullopt;
}

// The seed's lobe joined by the strongest lobe of the other sign near it: a transformation bends
// away from the parent's line one way and onto the product's the other.
Region AroundSeed(const Branch& branch, const Curvature& c, std::size_t seed) {
  const std::vector<double>& dev = c.dev;
  const double peak = std::fabs(dev[seed]);
  auto [first, last] = Lobe(c, seed, peak);
  const double sign = dev[seed] > 0 ? 1 : -1;
  std::optional<std::size_t> partner;
  for (std::size_t j = 0; j < dev.size(); ++j) {
    if (std::isnan(dev[j]) || -sign * dev[j] <= 0) continue;
    if (std::fabs(branch.T[j] - branch.T[seed]) > kPartnerReach) continue;
    if (!partner || -sign * dev[j] > -sign * dev[*partner]) partner = j;
  }
  if (partner && -sign * dev[*partner] >= c.partnerLevel) {
    const auto [otherFirst, otherLast] = Lobe(c, *partner, peak);
    first = std::min(first, otherFirst);
    last = std::max(last, otherLast);
  }
  return SpanOf(branch, first, last);
}

// How clearly a region parts two straight lines: their distance at its middle in units of their
// scatter, or with one line only, the curve's farthest departure from it inside the region.
double Clarity(const Branch& branch, const Curvature& c, const Region& region) {
  const std::optional<FitWindow> low = AutomaticWindow(branch, c, region, true);
  const std::optional<FitWindow> high = AutomaticWindow(branch, c, region, false);
  if (low && high) {
    const double tc = branch.T[(region.first + region.last) / 2];
    return std::fabs(high->line.At(tc) - low->line.At(tc)) /
           std::max({low->rms, high->rms, kMinDeparture / kStepToScatter});
  }
  const std::optional<FitWindow>& line = low ? low : high;
  if (!line) return 0;
  double farthest = 0;
  for (std::size_t j = region.first; j <= region.last; ++j) {
    farthest = std::max(farthest, std::fabs(branch.Y[j] - line->line.At(branch.T[j])));
  }
  return farthest / std::max(line->rms, kMinDeparture / kStepToScatter);
}

// The fit windows of a region: given in the settings, or automatic.
struct Windows {
  std::optional<FitWindow> low;
  std::optional<FitWindow> high;
  WindowProblem problem = WindowProblem::None;
  int problemPoints = 0;
};

Windows PlaceWindows(const Branch& branch, const Curvature& c, const Region& region,
                     const EventSettings& settings) {
  Windows w;
  auto window = [&](const std::optional<Range>& given, bool below,
                    WindowProblem problem) -> std::optional<FitWindow> {
    if (!given) return AutomaticWindow(branch, c, region, below);
    std::optional<FitWindow> fit = FitLine(branch, *given);
    if (!fit) {
      w.problem = problem;
      w.problemPoints =
          static_cast<int>(std::count_if(branch.T.begin(), branch.T.end(), [&](double t) {
            return t >= given->low && t <= given->high;
          }));
    }
    return fit;
  };
  w.low = window(settings.fitLow, true, WindowProblem::Low);
  if (w.problem != WindowProblem::None) return w;
  w.high = window(settings.fitHigh, false, WindowProblem::High);
  return w;
}

// The lever rule over a branch: the fraction at every point and the crossing of one half nearest
// the middle of the region.
struct Lever {
  std::vector<double> fraction;
  double sign = 0;  // of the product line minus the parent line
  std::optional<std::size_t> midSegment;
};

Lever ApplyLever(const Branch& branch, const Region& region, const Windows& w) {
  const std::size_t n = branch.size();
  Lever lever;
  lever.fraction.assign(n, kNaN);
  // Heating turns the low-temperature phase into the high-temperature one; cooling the reverse.
  const std::optional<FitWindow>& parent = branch.heating ? w.low : w.high;
  const std::optional<FitWindow>& product = branch.heating ? w.high : w.low;
  if (!parent || !product) return lever;
  const std::size_t centre = (region.first + region.last) / 2;
  const double tc = branch.T[centre];
  const double step = product->line.At(tc) - parent->line.At(tc);
  const double scatter = std::max(parent->rms, product->rms);
  if (!(std::fabs(step) >= std::max(kStepToScatter * scatter, kMinDeparture))) return lever;
  lever.sign = step > 0 ? 1 : -1;
  for (std::size_t j = 0; j < n; ++j) {
    const double p = parent->line.At(branch.T[j]);
    const double q = product->line.At(branch.T[j]);
    // Where the two lines meet, the fraction is undefined rather than huge.
    if (std::fabs(q - p) > 1e-9 * std::fabs(step)) lever.fraction[j] = (branch.Y[j] - p) / (q - p);
  }
  // Noise cannot put another crossing of one half there, and the start and finish are then
  // looked for on either side of it.
  for (std::size_t j = 0; j + 1 < n; ++j) {
    if (!RisesThrough(lever.fraction, 0.5, j)) continue;
    const auto distance = [&](std::size_t k) { return k > centre ? k - centre : centre - k; };
    if (!lever.midSegment || distance(j) < distance(*lever.midSegment)) lever.midSegment = j;
  }
  return lever;
}

// The region that the fraction marks: from beyond its kEdgeLevel crossing before the middle to
// beyond its 1 - kEdgeLevel crossing after it, in temperature; nothing where it does not cross.
std::optional<Region> RegionOfFraction(const Branch& branch, const Lever& lever) {
  if (!lever.midSegment) return std::nullopt;
  const std::size_t mid = *lever.midSegment;
  const std::optional<std::size_t> a = CrossingBefore(lever.fraction, kEdgeLevel, mid);
  const std::optional<std::size_t> b = CrossingAfter(lever.fraction, 1 - kEdgeLevel, mid);
  if (!a || !b) return std::nullopt;
  const double tMid = CrossingTemperature(branch, lever.fraction, 0.5, mid);
  const double tA = CrossingTemperature(branch, lever.fraction, kEdgeLevel, *a);
  const double tB = CrossingTemperature(branch, lever.fraction, 1 - kEdgeLevel, *b);
  const double parentEdge = tA + kEdgeReach * (tA - tMid);
  const double productEdge = tB + kEdgeReach * (tB - tMid);
  // The points of the region, in point order: out from the crossings as long as they lie on the
  // transformation's side of the edges.
  auto inside = [&](std::size_t j, double edge, double towards) {
    return (branch.T[j] - edge) * (towards - edge) > 0;
  };
  std::size_t first = *a;
  while (first > 0 && inside(first - 1, parentEdge, tMid)) --first;
  std::size_t last = *b + 1;
  while (last + 1 < branch.size() && inside(last + 1, productEdge, tMid)) ++last;
  Region region = SpanOf(branch, first, last);
  region.TLow = std::min({region.TLow, parentEdge, productEdge});
  region.THigh = std::max({region.THigh, parentEdge, productEdge});
  return region;
}

std::optional<Region> RegionOfCurvature(const Branch& branch, const Curvature& curvature) {
  const std::vector<double>& dev = curvature.dev;
  // Every bend that stands out seeds a candidate, the strongest first; the candidate that parts
  // two lines most clearly is the transformation. The strongest bend alone may be a step in the
  // signal, a few units high, or the noise of a recalescence loop.
  std::vector<bool> taken(dev.size(), false);
  std::optional<Region> best;
  double bestClarity = -1;
  while (true) {
    std::optional<std::size_t> seed;
    for (std::size_t j = 0; j < dev.size(); ++j) {
      if (std::isnan(dev[j]) || taken[j]) continue;
      if (!seed || std::fabs(dev[j]) > std::fabs(dev[*seed])) seed = j;
    }
    if (!seed || std::fabs(dev[*seed]) < curvature.seedLevel) break;
    const Region candidate = AroundSeed(branch, curvature, *seed);
    const auto [lobeFirst, lobeLast] = Lobe(curvature, *seed, std::fabs(dev[*seed]));
    for (std::size_t j = lobeFirst; j <= lobeLast; ++j) taken[j] = true;
    const double clarity = Clarity(branch, curvature, candidate);
    if (clarity > bestClarity) {
      best = candidate;
      bestClarity = clarity;
    }
  }
  return best;
}

}  // namespace

std::optional<Region> FindRegion(const Branch& branch) {
  const std::optional<Curvature> curvature = MeasureCurvature(branch);
  if (!curvature) return std::nullopt;
  return RegionOfCurvature(branch, *curvature);
}

BranchEvents FindEvents(const Branch& branch, const EventSettings& settings) {
  BranchEvents events;
  const std::size_t n = branch.size();
  events.fraction.assign(n, kNaN);
  const std::optional<Curvature> curvature = MeasureCurvature(branch);
  if (!curvature) return events;
  events.region = RegionOfCurvature(branch, *curvature);
  if (!events.region) return events;

  // The windows placed again from the fraction they give, until they stay where they are. A
  // placement that leaves no room for a window the previous one had is not taken.
  Region region = *events.region;
  Windows windows = PlaceWindows(branch, *curvature, region, settings);
  Lever lever;
  if (windows.problem == WindowProblem::None) lever = ApplyLever(branch, region, windows);
  for (int placement = 0; placement < kMaxPlacements && lever.midSegment; ++placement) {
    const std::optional<Region> next = RegionOfFraction(branch, lever);
    if (!next) break;
    const Windows nextWindows = PlaceWindows(branch, *curvature, *next, settings);
    if (!nextWindows.low || !nextWindows.high) break;
    Lever nextLever = ApplyLever(branch, *next, nextWindows);
    if (!nextLever.midSegment) break;
    const bool settled = std::fabs(next->TLow - region.TLow) < kSettled &&
                         std::fabs(next->THigh - region.THigh) < kSettled;
    region = *next;
    windows = nextWindows;
    lever = std::move(nextLever);
    if (settled) break;
  }
  events.region = region;
  events.low = windows.low;
  events.high = windows.high;
  events.problem = windows.problem;
  events.problemPoints = windows.problemPoints;
  if (events.problem != WindowProblem::None) {
    events.low.reset();
    events.high.reset();
    return events;
  }

  const std::optional<FitWindow>& parent = branch.heating ? events.low : events.high;
  const std::optional<FitWindow>& product = branch.heating ? events.high : events.low;
  events.fraction = lever.fraction;
  const std::optional<std::size_t> midSegment = lever.midSegment;
  double sign = lever.sign;
  if (midSegment) {
    events.mid = CrossingTemperature(branch, events.fraction, 0.5, *midSegment);
    if (const auto j = CrossingBefore(events.fraction, settings.levelStart, *midSegment)) {
      events.start = CrossingTemperature(branch, events.fraction, settings.levelStart, *j);
    }
    if (const auto j = CrossingAfter(events.fraction, settings.levelFinish, *midSegment)) {
      events.finish = CrossingTemperature(branch, events.fraction, settings.levelFinish, *j);
    }
  }

  // Offset method: departures from each line, signed so that they grow with the transformation.
  // Without the lever rule it is anchored where the curve is farthest from the line it has.
  const std::optional<FitWindow>& reference = parent ? parent : product;
  if (!reference) return events;
  std::size_t anchor = 0;
  if (midSegment) {
    anchor = *midSegment;
  } else {
    double farthest = -1;
    for (std::size_t j = region.first; j <= region.last; ++j) {
      const double d = branch.Y[j] - reference->line.At(branch.T[j]);
      if (std::fabs(d) > farthest) {
        farthest = std::fabs(d);
        anchor = j;
        // The product lies on the side the curve moves to, so seen from the product line the
        // curve comes from the other side.
        sign = (d > 0) == parent.has_value() ? 1 : -1;
      }
    }
    if (anchor + 1 >= n) anchor = n >= 2 ? n - 2 : 0;
  }
  if (n < 2) return events;
  std::vector<double> departure(n);
  if (parent) {
    for (std::size_t j = 0; j < n; ++j) {
      departure[j] = sign * (branch.Y[j] - parent->line.At(branch.T[j]));
    }
    if (departure[anchor + 1] >= settings.offset) {
      if (const auto j = CrossingBefore(departure, settings.offset, anchor)) {
        events.offsetStart = CrossingTemperature(branch, departure, settings.offset, *j);
      }
    }
  }
  if (product) {
    // Distance still to go, negated so that it rises through minus the offset on arrival.
    for (std::size_t j = 0; j < n; ++j) {
      departure[j] = -sign * (product->line.At(branch.T[j]) - branch.Y[j]);
    }
    if (departure[anchor] < -settings.offset) {
      if (const auto j = CrossingAfter(departure, -settings.offset, anchor)) {
        events.offsetFinish = CrossingTemperature(branch, departure, -settings.offset, *j);
      }
    }
  }
  return events;
}

}  // namespace zk::methods
