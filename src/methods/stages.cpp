// The stages of an accepted transformation and the spread of its temperatures: how far they move
// when the windows are placed a little otherwise.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "methods/lever.h"
#include "methods/methods.h"

namespace zk::methods::detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stages: the rate of the transformation falls to at most this share of the lower of its two
// peaks between them, and each stage carries at least this share of the step.
constexpr double kStageDip = 0.5;
constexpr double kStageShare = 0.05;
// Two transformations are stages of one where the stretch between them is a mix: its line's level
// and slope give the same share of the step within this.
constexpr double kMixAgreement = 0.15;
// The spread: each window moved by this many degrees either way, and its length changed by this
// share, keeping its edge towards the transformation.
constexpr double kSpreadMove = 10;
constexpr double kSpreadLength = 0.2;

// The placements around a window: moved by up to kSpreadMove either way, its length changed by up
// to kSpreadLength, its edge towards the transformation kept; `nearHigh` says which edge that is.
std::vector<Range> Placements(Range r, bool nearHigh) {
  std::vector<Range> out;
  const double length = r.high - r.low;
  for (const double move : {-kSpreadMove, 0.0, kSpreadMove}) {
    for (const double scale : {1 - kSpreadLength, 1.0, 1 + kSpreadLength}) {
      const double l = length * scale;
      if (nearHigh) {
        out.push_back({r.high + move - l, r.high + move});
      } else {
        out.push_back({r.low + move, r.low + move + l});
      }
    }
  }
  return out;
}

}  // namespace

// The stages of an accepted transformation, from its rate in the branch's direction over a
// temperature that never runs backwards (inside a recalescence loop the fraction grows while the
// temperature stands, which is a peak of the rate, never a dip). The rate is taken over the width
// the transformation was found on: where noise made that broad, a dip narrower than it is noise.
// And the second peak must stand out from no transformation at all, and the dip lie below both
// peaks, by kNoiseSigmas standard deviations of the rate that the fraction's own noise (`noise`, a
// point's) gives.
void FindStages(const Branch& b, const Lines& lines, const Lever& lever, std::size_t first,
                std::size_t last, double width, BranchEvents& events) {
  const std::vector<double>& f = lever.fraction;
  const std::vector<double>& read = lever.read;
  const double noise = std::max(lines.parent.rms, lines.product.rms) / std::fabs(lever.step);
  events.stages = 1;
  if (last <= first + 2) return;
  const double direction = b.heating ? 1 : -1;
  std::vector<double> envelope(b.size());
  double reached = b.T[first];
  for (std::size_t j = first; j <= last; ++j) {
    reached = direction > 0 ? std::max(reached, b.T[j]) : std::min(reached, b.T[j]);
    envelope[j] = reached;
  }
  const double h = width / 2;
  std::vector<double> rate(b.size(), kNaN);
  std::vector<double> rateNoise(b.size(), kNaN);
  for (std::size_t i = first; i <= last; ++i) {
    std::size_t lo = i, hi = i;
    while (lo > first && std::fabs(envelope[i] - envelope[lo]) < h) --lo;
    while (hi < last && std::fabs(envelope[hi] - envelope[i]) < h) ++hi;
    const double dt = std::fabs(envelope[hi] - envelope[lo]);
    if (dt >= h && !std::isnan(f[hi]) && !std::isnan(f[lo])) {
      rate[i] = (f[hi] - f[lo]) / dt;
      rateNoise[i] = std::sqrt(2.0) * noise / dt;
    }
  }
  std::optional<std::size_t> peak;
  for (std::size_t j = first; j <= last; ++j) {
    if (!std::isnan(rate[j]) && (!peak || rate[j] > rate[*peak])) peak = j;
  }
  if (!peak || !(rate[*peak] > 0)) return;
  // On either side of the peak, the highest second peak behind a dip deep enough.
  double bestDepth = kStageDip;
  std::optional<std::size_t> split;
  for (const int side : {-1, +1}) {
    std::optional<std::size_t> lowest;
    for (std::size_t j = *peak;; j = side > 0 ? j + 1 : j - 1) {
      if (!std::isnan(rate[j])) {
        if (!lowest || rate[j] < rate[*lowest]) lowest = j;
        const double second = rate[j];
        if (second > 0 && lowest && *lowest != j) {
          const double depth = rate[*lowest] / std::min(rate[*peak], second);
          // The share done by the dip, off the curve the crossings are read off, so that a noisy
          // point does not put it inside the step; each stage carries more than the lines' own
          // uncertainty there could make (kNoiseSigmas of it), and kStageShare at least.
          const double share = read[*lowest];
          const double t = b.T[*lowest];
          const double least =
              std::max(kStageShare, kNoiseSigmas *
                                        std::hypot((1 - share) * LineError(lines.parent, t),
                                                   share * LineError(lines.product, t)) /
                                        std::fabs(lever.step));
          const double margin =
              kNoiseSigmas * std::max({rateNoise[*lowest], rateNoise[j], rateNoise[*peak]});
          if (depth <= bestDepth && share >= least && share <= 1 - least && second >= margin &&
              std::min(rate[*peak], second) - rate[*lowest] >= margin) {
            bestDepth = depth;
            split = *lowest;
          }
        }
      }
      if (side > 0 ? j >= last : j <= first) break;
    }
  }
  if (split) {
    events.stages = 2;
    events.stage2Start = b.T[*split];
  }
}

void Spread(const Branch& b, const Lines& lines, const EventSettings& settings, Range allowed,
            BranchEvents& events) {
  // The parent is below the transformation on heating and above it on cooling.
  const bool parentNearHigh = b.heating;
  auto fits = [&](const FitWindow& w, bool nearHigh) {
    std::vector<FitWindow> out;
    if (w.borrowed) {
      out.push_back(w);
      return out;
    }
    const Baseline baseline = w.line.quadratic != 0 ? Baseline::kQuadratic : Baseline::kLinear;
    for (Range r : Placements(w.range, nearHigh)) {
      r.low = std::max(r.low, allowed.low);
      r.high = std::min(r.high, allowed.high);
      if (!(r.high - r.low >= kMinFitWidth)) continue;
      if (std::optional<FitWindow> fit = FitLine(b, r, baseline)) out.push_back(*fit);
    }
    return out;
  };
  const std::vector<FitWindow> parents = fits(lines.parent, parentNearHigh);
  std::vector<FitWindow> products = fits(lines.product, !parentNearHigh);
  // A product's window that still holds a slow tail gives another finish once it is moved away
  // from the transformation: half a window and a whole one farther out, where the branch has room.
  if (!lines.product.borrowed) {
    const Baseline baseline =
        lines.product.line.quadratic != 0 ? Baseline::kQuadratic : Baseline::kLinear;
    const double away = parentNearHigh ? 1 : -1;  // the product lies above on heating
    for (const double share : {0.5, 1.0}) {
      const double move = away * share * (lines.product.range.high - lines.product.range.low);
      const Range r{lines.product.range.low + move, lines.product.range.high + move};
      if (r.low < allowed.low || r.high > allowed.high) continue;
      if (std::optional<FitWindow> fit = FitLine(b, r, baseline)) products.push_back(*fit);
    }
  }
  std::vector<double> starts, mids, finishes;
  for (const FitWindow& p : parents) {
    for (const FitWindow& q : products) {
      const Lines placed{p, q, lines.centre};
      const Lever lever = ApplyLever(b, placed, settings);
      if (!StepStandsOut(placed, lever.step)) continue;
      if (lever.start) starts.push_back(*lever.start);
      if (lever.mid) mids.push_back(*lever.mid);
      if (lever.finish) finishes.push_back(*lever.finish);
    }
  }
  // And the temperatures the chosen lines give where the fraction is moved by its own noise.
  {
    const Lever lever = ApplyLever(b, lines, settings);
    const NoiseReach reach = ReachOfNoise(b, lines, lever, settings);
    if (lever.start) starts.insert(starts.end(), reach.start.begin(), reach.start.end());
    if (lever.mid) mids.insert(mids.end(), reach.mid.begin(), reach.mid.end());
    if (lever.finish) finishes.insert(finishes.end(), reach.finish.begin(), reach.finish.end());
  }
  auto half = [](const std::vector<double>& v) -> std::optional<double> {
    if (v.empty()) return std::nullopt;
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return (*high - *low) / 2;
  };
  events.startSpread = half(starts);
  events.midSpread = half(mids);
  events.finishSpread = half(finishes);
}

// The line of the stretch between two transformations is a mix of the first's parent and the
// second's product where its level and its slope give the same share of the way from one to the
// other, within kMixAgreement, and that share lies inside the step: a pure phase between them (the
// ferrite between the tempering of martensite and its austenitising) has the slope of one of the
// phases, not the share its level says.
bool IsAMix(const FitWindow& middle, const FitWindow& parent, const FitWindow& product) {
  const double t = (middle.range.low + middle.range.high) / 2;
  const double p = parent.line.At(t), q = product.line.At(t);
  const double dp = parent.line.SlopeAt(t), dq = product.line.SlopeAt(t);
  if (!(std::fabs(q - p) > 0) || !(std::fabs(dq - dp) > 0)) return false;
  const double byLevel = (middle.line.At(t) - p) / (q - p);
  const double bySlope = (middle.line.SlopeAt(t) - dp) / (dq - dp);
  return byLevel > kStageShare && byLevel < 1 - kStageShare &&
         std::fabs(byLevel - bySlope) <= kMixAgreement;
}

// Where the fraction, between its first crossing of the first stage's share and its last, grows
// least over kCurvatureWidth: the middle of the flattest stretch.
std::optional<double> StageBetween(const Branch& b, const std::vector<double>& f) {
  std::optional<std::size_t> best;
  double least = 0;
  const double h = kCurvatureWidth / 2;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (std::isnan(f[i]) || f[i] < kStageShare || f[i] > 1 - kStageShare) continue;
    std::size_t lo = i, hi = i;
    while (lo > 0 && std::fabs(b.T[lo - 1] - b.T[i]) <= h) --lo;
    while (hi + 1 < b.size() && std::fabs(b.T[hi + 1] - b.T[i]) <= h) ++hi;
    if (std::isnan(f[lo]) || std::isnan(f[hi])) continue;
    const double growth = std::fabs(f[hi] - f[lo]);
    if (!best || growth < least) {
      best = i;
      least = growth;
    }
  }
  if (!best) return std::nullopt;
  return b.T[*best];
}

}  // namespace zk::methods::detail
