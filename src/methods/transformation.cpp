// The start and finish of a transformation on one branch: the region where the curve departs
// from a straight line, the fit windows beside it, the lever rule and the offset method.
//
// Everything after the fit works in point order, not in temperature: during recalescence the
// temperature runs backwards while the transformation goes on, so the transformed fraction is
// monotonic in time but not in temperature. A crossing is found between two successive points
// and reported as the temperature interpolated between them.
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

// The automatic window on one side of the region, or nothing where the branch has too little
// room there.
std::optional<FitWindow> AutomaticWindow(const Branch& branch, const Region& region, bool below) {
  const auto [lowest, highest] = std::minmax_element(branch.T.begin(), branch.T.end());
  Range range;
  if (below) {
    range.high = region.TLow - kFitGap;
    range.low = std::max(*lowest + kFitEndMargin, range.high - kFitLength);
  } else {
    range.low = region.THigh + kFitGap;
    range.high = std::min(*highest - kFitEndMargin, range.low + kFitLength);
  }
  if (range.high - range.low < kMinFitWidth) return std::nullopt;
  return FitLine(branch, range);
}

}  // namespace

std::optional<Region> FindRegion(const Branch& branch) {
  std::vector<double> d2 = SmoothedSecondDerivative(branch, kCurvatureWidth);
  const std::size_t n = d2.size();
  if (n == 0) return std::nullopt;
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
  const double h = kCurvatureWidth / 2;
  const double floor = 2 * kMinDeparture / (h * h);
  const double seedLevel = std::max(kSeedSigmas * sigma, floor);
  const double partnerLevel = std::max(kPartnerSigmas * sigma, floor / 2);
  std::vector<double> dev(n);
  for (std::size_t j = 0; j < n; ++j) dev[j] = d2[j] - typical;

  // A lobe runs from its extreme to its foot, where the deviation changes sign or sinks into the
  // noise. A change of sign to a deviation that itself stands out is no foot: recalescence makes
  // the curvature swing wildly inside a transformation.
  const double footLevel = std::max(sigma, floor / 10);
  auto lobe = [&](std::size_t seed) {
    auto goesOn = [&](std::size_t from, std::size_t to) {
      if (std::isnan(dev[to])) return false;
      const double size = std::fabs(dev[to]);
      return size >= partnerLevel || ((dev[to] > 0) == (dev[from] > 0) && size >= footLevel);
    };
    std::size_t first = seed;
    std::size_t last = seed;
    while (first > 0 && goesOn(first, first - 1)) --first;
    while (last + 1 < n && goesOn(last, last + 1)) ++last;
    return std::pair{first, last};
  };

  // The strongest bend, then the strongest of the other sign near it: a transformation bends
  // away from the parent's line one way and onto the product's the other.
  std::optional<std::size_t> seed;
  for (std::size_t j = 0; j < n; ++j) {
    if (std::isnan(dev[j])) continue;
    if (!seed || std::fabs(dev[j]) > std::fabs(dev[*seed])) seed = j;
  }
  if (!seed || std::fabs(dev[*seed]) < seedLevel) return std::nullopt;
  auto [first, last] = lobe(*seed);
  const double sign = dev[*seed] > 0 ? 1 : -1;
  std::optional<std::size_t> partner;
  for (std::size_t j = 0; j < n; ++j) {
    if (std::isnan(dev[j]) || -sign * dev[j] <= 0) continue;
    if (std::fabs(branch.T[j] - branch.T[*seed]) > kPartnerReach) continue;
    if (!partner || -sign * dev[j] > -sign * dev[*partner]) partner = j;
  }
  if (partner && -sign * dev[*partner] >= partnerLevel) {
    const auto [otherFirst, otherLast] = lobe(*partner);
    first = std::min(first, otherFirst);
    last = std::max(last, otherLast);
  }
  Region region{first, last, 0, 0};
  const auto begin = branch.T.begin();
  const auto [low, high] = std::minmax_element(begin + static_cast<std::ptrdiff_t>(first),
                                               begin + static_cast<std::ptrdiff_t>(last) + 1);
  region.TLow = *low;
  region.THigh = *high;
  return region;
}

BranchEvents FindEvents(const Branch& branch, const EventSettings& settings) {
  BranchEvents events;
  const std::size_t n = branch.size();
  events.fraction.assign(n, kNaN);
  events.region = FindRegion(branch);
  if (!events.region) return events;
  const Region& region = *events.region;

  auto window = [&](const std::optional<Range>& given, bool below,
                    WindowProblem problem) -> std::optional<FitWindow> {
    if (!given) return AutomaticWindow(branch, region, below);
    std::optional<FitWindow> fit = FitLine(branch, *given);
    if (!fit) {
      events.problem = problem;
      events.problemPoints =
          static_cast<int>(std::count_if(branch.T.begin(), branch.T.end(), [&](double t) {
            return t >= given->low && t <= given->high;
          }));
    }
    return fit;
  };
  events.low = window(settings.fitLow, true, WindowProblem::Low);
  if (events.problem != WindowProblem::None) return events;
  events.high = window(settings.fitHigh, false, WindowProblem::High);
  if (events.problem != WindowProblem::None) return events;

  // Heating turns the low-temperature phase into the high-temperature one; cooling the reverse.
  const std::optional<FitWindow>& parent = branch.heating ? events.low : events.high;
  const std::optional<FitWindow>& product = branch.heating ? events.high : events.low;
  const std::size_t centre = (region.first + region.last) / 2;

  // Lever rule.
  std::optional<std::size_t> midSegment;
  double sign = 0;
  if (parent && product) {
    const double tc = branch.T[centre];
    const double step = product->line.At(tc) - parent->line.At(tc);
    const double scatter = std::max(parent->rms, product->rms);
    if (std::fabs(step) >= std::max(kStepToScatter * scatter, kMinDeparture)) {
      sign = step > 0 ? 1 : -1;
      for (std::size_t j = 0; j < n; ++j) {
        const double p = parent->line.At(branch.T[j]);
        const double q = product->line.At(branch.T[j]);
        // Where the two lines meet, the fraction is undefined rather than huge.
        if (std::fabs(q - p) > 1e-9 * std::fabs(step)) {
          events.fraction[j] = (branch.Y[j] - p) / (q - p);
        }
      }
      // The crossing of one half nearest the middle of the region: noise cannot put another
      // there, and the start and finish are then looked for on either side of it.
      for (std::size_t j = 0; j + 1 < n; ++j) {
        if (!RisesThrough(events.fraction, 0.5, j)) continue;
        const auto distance = [&](std::size_t k) { return k > centre ? k - centre : centre - k; };
        if (!midSegment || distance(j) < distance(*midSegment)) midSegment = j;
      }
    }
  }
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
