// The lever rule over a pair of lines, its checks and the offset method.
//
// Everything works in point order, not in temperature: during recalescence the temperature runs
// backwards while the transformation goes on, so the transformed fraction is monotonic in time but
// not in temperature. A crossing is found between two successive points and reported as the
// temperature interpolated between them.
//
// A temperature is given only when its checks hold: the two lines apart by ten times their
// scatter, not crossing between the windows, the fraction (averaged over 20 degrees, so that a
// single point may stray by its noise) within -0.05 and 1.05 over both windows and between them
// (or within four standard deviations of that average, where a step of ten times the scatter
// makes it wider), start, mid and finish in point order, and the rise from 5% to 95% spread
// over more than two point spacings (a jump between neighbours is a step in the signal). A pair
// of lines that fails one of them is not a transformation the methods can vouch for.
#include "methods/lever.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zk::methods::detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fraction may stray this far beyond 0 and 1 over the windows and between them, or this many
// standard deviations of its noise where that is more.
constexpr double kFractionMargin = 0.05;
constexpr double kFractionSigmas = 4;
// The fraction's levels that bound the rise a step in the signal would make in one segment.
constexpr double kRiseLow = 0.05;
constexpr double kRiseHigh = 0.95;
constexpr std::size_t kMaxStepSegments = 2;
// A window whose line scatters by more than this many times the points' own scatter holds a bend.
constexpr double kCrookedWindow = 3;

bool RisesThrough(const std::vector<double>& value, double level, std::size_t j) {
  return value[j] < level && value[j + 1] >= level;
}

std::vector<double> Fraction(const Branch& b, const Lines& lines, double step) {
  std::vector<double> fraction(b.size(), kNaN);
  for (std::size_t j = 0; j < b.size(); ++j) {
    const double p = lines.parent.line.At(b.T[j]);
    const double q = lines.product.line.At(b.T[j]);
    // Where the two lines meet, the fraction is undefined rather than huge.
    if (std::fabs(q - p) > 1e-9 * std::fabs(step)) fraction[j] = (b.Y[j] - p) / (q - p);
  }
  return fraction;
}

// The fraction grows in point order, never back (a transformation does not undo itself while it
// runs), and it is 0 on the parent's window and 1 on the product's by construction. So where it is
// noisy its crossings are read off the closest curve that does the same: 0 up to the parent's
// window's last point, 1 from the product's window's first, and between them the least-squares
// non-decreasing fit within 0 and 1 (neighbours that fall against each other pooled). A single
// noisy point then no longer crosses a level of 1% early or 99% late, which would pull start and
// finish inwards by however far the noise reaches.
std::vector<double> NeverFalling(const Branch& b, const Lines& lines,
                                 const std::vector<double>& f) {
  std::vector<double> out(f.size(), kNaN);
  const std::size_t centre = std::min(lines.centre, b.size() - 1);
  // The stretch between the windows, in point order around the centre.
  std::size_t first = 0, last = b.size() - 1;
  for (std::size_t j = centre + 1; j-- > 0;) {
    if (Inside(b.T[j], lines.parent.range)) {
      first = j + 1;
      break;
    }
  }
  for (std::size_t j = centre; j < b.size(); ++j) {
    if (Inside(b.T[j], lines.product.range)) {
      last = j == 0 ? 0 : j - 1;
      break;
    }
  }
  for (std::size_t j = 0; j < first && j < b.size(); ++j) out[j] = 0;
  for (std::size_t j = last + 1; j < b.size(); ++j) out[j] = 1;
  if (first > last) return out;
  // Pool adjacent violators: blocks of (sum, count, first point).
  struct Block {
    double sum;
    double count;
    std::size_t from;
  };
  std::vector<Block> blocks;
  for (std::size_t j = first; j <= last; ++j) {
    if (std::isnan(f[j])) continue;
    blocks.push_back({f[j], 1, j});
    while (blocks.size() >= 2) {
      const Block& top = blocks.back();
      const Block& below = blocks[blocks.size() - 2];
      if (below.sum / below.count <= top.sum / top.count) break;
      const Block merged{below.sum + top.sum, below.count + top.count, below.from};
      blocks.pop_back();
      blocks.back() = merged;
    }
  }
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const std::size_t to = k + 1 < blocks.size() ? blocks[k + 1].from : last + 1;
    const double value = std::clamp(blocks[k].sum / blocks[k].count, 0.0, 1.0);
    for (std::size_t j = blocks[k].from; j < to; ++j) {
      if (!std::isnan(f[j])) out[j] = value;
    }
  }
  return out;
}

// Whether the lines keep apart on the side of the step at every point of the span.
bool LinesKeepApart(const Branch& b, const Lines& lines, double sign) {
  const Range span = Spanned(lines);
  for (std::size_t j = 0; j < b.size(); ++j) {
    if (!Inside(b.T[j], span)) continue;
    const double gap = lines.product.line.At(b.T[j]) - lines.parent.line.At(b.T[j]);
    if (!(gap * sign > 0)) return false;
  }
  return true;
}

}  // namespace

double LineError(const FitWindow& w, double t) {
  const double n = std::max(w.points, 1);
  const double length = w.range.high - w.range.low;
  const double d = t - (w.range.low + w.range.high) / 2;
  const double spread = length > 0 ? 12 * d * d / (length * length) : 0;
  return w.rms * std::sqrt((1 + spread) / n);
}

namespace {

// Whether the fraction, averaged over the points within kCurvatureWidth / 2 degrees of each (in
// point order), stays within the margin of 0 and 1 over the span: kFractionMargin, or
// kFractionSigmas standard deviations of that average where the noise makes it more: the points'
// own (a step of ten times the scatter puts a single point's fraction 0.1 off) and the lines'
// (a short window of few points is uncertain at its ends).
bool FractionInBounds(const Branch& b, const Lines& lines, const std::vector<double>& f,
                      double step, double scatter) {
  const Range span = Spanned(lines);
  const double h = kCurvatureWidth / 2;
  // A point's noise: the lines' scatter, or the points' own where a short window happened to
  // scatter less.
  const double pointNoise =
      std::max({lines.parent.rms, lines.product.rms, scatter}) / std::fabs(step);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (!Inside(b.T[i], span)) continue;
    double sum = f[i];
    int count = 1;
    for (std::size_t j = i; j-- > 0 && std::fabs(b.T[j] - b.T[i]) <= h;) {
      sum += f[j];
      ++count;
    }
    for (std::size_t j = i + 1; j < b.size() && std::fabs(b.T[j] - b.T[i]) <= h; ++j) {
      sum += f[j];
      ++count;
    }
    const double mean = sum / count;
    const double share = std::clamp(mean, 0.0, 1.0);
    const double lineNoise = std::hypot((1 - share) * LineError(lines.parent, b.T[i]),
                                        share * LineError(lines.product, b.T[i])) /
                             std::fabs(step);
    const double noise = std::hypot(pointNoise / std::sqrt(count), lineNoise);
    const double margin = std::max(kFractionMargin, kFractionSigmas * noise);
    if (!(mean >= -margin && mean <= 1 + margin)) return false;
  }
  return true;
}

// A rise from 5% to 95% within two segments is a jump between neighbours.
bool RiseIsAJump(const std::vector<double>& f, std::size_t mid) {
  const std::optional<std::size_t> a = CrossingBefore(f, kRiseLow, mid);
  const std::optional<std::size_t> b = CrossingAfter(f, kRiseHigh, mid);
  if (!a || !b) return false;
  return *b - *a + 1 <= kMaxStepSegments;
}

}  // namespace

// The temperature where `value` crosses `level` rising between points j and j + 1.
double CrossingTemperature(const Branch& branch, const std::vector<double>& value, double level,
                           std::size_t j) {
  const double u = (level - value[j]) / (value[j + 1] - value[j]);
  return branch.T[j] + u * (branch.T[j + 1] - branch.T[j]);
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

bool Inside(double t, Range r) {
  return t >= r.low && t <= r.high;
}

// The fraction, its crossing of one half nearest the centre, and the start and finish on either
// side of it; no step check.
Lever ApplyLever(const Branch& b, const Lines& lines, const EventSettings& settings) {
  Lever lever;
  const double tc = b.T[lines.centre];
  lever.step = lines.product.line.At(tc) - lines.parent.line.At(tc);
  lever.sign = lever.step > 0 ? 1 : -1;
  lever.fraction = Fraction(b, lines, lever.step);
  // Where a point's noise could reach a level by itself (kNoiseSigmas of the fraction's standard
  // deviation as large as the share of the start or the finish level), the crossings are read off
  // the never-falling fit; elsewhere off the fraction itself.
  const double noise = std::max(lines.parent.rms, lines.product.rms) / std::fabs(lever.step);
  const bool noisy = kNoiseSigmas * noise > std::min(settings.levelStart, 1 - settings.levelFinish);
  lever.read = noisy ? NeverFalling(b, lines, lever.fraction) : lever.fraction;
  const std::vector<double>& f = lever.read;
  // Noise cannot put another crossing of one half there, and the start and finish are then
  // looked for on either side of it.
  const std::size_t centre = lines.centre;
  for (std::size_t j = 0; j + 1 < b.size(); ++j) {
    if (!RisesThrough(f, 0.5, j)) continue;
    const auto distance = [&](std::size_t k) { return k > centre ? k - centre : centre - k; };
    if (!lever.midSegment || distance(j) < distance(*lever.midSegment)) lever.midSegment = j;
  }
  if (!lever.midSegment) return lever;
  const std::size_t mid = *lever.midSegment;
  lever.mid = CrossingTemperature(b, f, 0.5, mid);
  lever.startSegment = CrossingBefore(f, settings.levelStart, mid);
  if (lever.startSegment) {
    lever.start = CrossingTemperature(b, f, settings.levelStart, *lever.startSegment);
  }
  lever.finishSegment = CrossingAfter(f, settings.levelFinish, mid);
  if (lever.finishSegment) {
    lever.finish = CrossingTemperature(b, f, settings.levelFinish, *lever.finishSegment);
  }
  return lever;
}

NoiseReach ReachOfNoise(const Branch& b, const Lines& lines, const Lever& lever,
                        const EventSettings& settings) {
  NoiseReach reach;
  if (!lever.midSegment || lever.read.size() != b.size()) return reach;
  const std::size_t mid = *lever.midSegment;
  const double noise = std::max(lines.parent.rms, lines.product.rms) / std::fabs(lever.step);
  const double h = kCurvatureWidth / 2;
  // The inner edges of the windows, where the fraction is 0 and 1 by construction.
  const double parentEdge = b.heating ? lines.parent.range.high : lines.parent.range.low;
  const double productEdge = b.heating ? lines.product.range.low : lines.product.range.high;
  auto moved = [&](std::optional<std::size_t> segment) {
    const std::size_t at = segment ? *segment : mid;
    int count = 1;
    for (std::size_t j = at; j-- > 0 && std::fabs(b.T[j] - b.T[at]) <= h;) ++count;
    for (std::size_t j = at + 1; j < b.size() && std::fabs(b.T[j] - b.T[at]) <= h; ++j) ++count;
    return kNoiseSigmas * noise / std::sqrt(count);
  };
  auto before = [&](double level) {
    if (!(level > 0)) return parentEdge;
    const std::optional<std::size_t> j = CrossingBefore(lever.read, level, mid);
    return j ? CrossingTemperature(b, lever.read, level, *j) : parentEdge;
  };
  auto after = [&](double level) {
    if (!(level < 1)) return productEdge;
    const std::optional<std::size_t> j = CrossingAfter(lever.read, level, mid);
    return j ? CrossingTemperature(b, lever.read, level, *j) : productEdge;
  };
  const double ds = moved(lever.startSegment);
  reach.start = {before(settings.levelStart - ds), before(settings.levelStart + ds)};
  const double dm = moved(lever.midSegment);
  reach.mid = {before(0.5 - dm), after(0.5 + dm)};
  const double df = moved(lever.finishSegment);
  reach.finish = {after(settings.levelFinish - df), after(settings.levelFinish + df)};
  return reach;
}

bool StepStandsOut(const Lines& lines, double step) {
  const double scatter = std::max(lines.parent.rms, lines.product.rms);
  return std::fabs(step) >= std::max(kStepToScatter * scatter, kMinDeparture);
}

// The span of both windows and what lies between them, in temperature.
Range Spanned(const Lines& lines) {
  return {std::min(lines.parent.range.low, lines.product.range.low),
          std::max(lines.parent.range.high, lines.product.range.high)};
}

// Crossings in point order, equal allowed.
bool InOrder(const std::vector<std::optional<std::size_t>>& segments) {
  std::optional<std::size_t> previous;
  for (const std::optional<std::size_t>& s : segments) {
    if (!s) continue;
    if (previous && *s < *previous) return false;
    previous = s;
  }
  return true;
}

Verdict Judge(const Branch& b, double scatter, const Lines& lines, const EventSettings& settings) {
  Verdict v;
  v.lever = ApplyLever(b, lines, settings);
  const Lever& lever = v.lever;
  if (!StepStandsOut(lines, lever.step)) {
    // Lines far more scattered than the points are no phases: something bends inside a window.
    if (std::max(lines.parent.rms, lines.product.rms) >
        std::max(kCrookedWindow * scatter, kMinDeparture / kStepToScatter)) {
      v.status = Status::kUnclear;
    }
    return v;
  }
  if (lever.midSegment && RiseIsAJump(lever.fraction, *lever.midSegment)) return v;
  v.status = Status::kUnclear;
  if (!LinesKeepApart(b, lines, lever.sign)) return v;
  if (!FractionInBounds(b, lines, lever.fraction, lever.step, scatter)) return v;
  if (!lever.mid || !lever.start || !lever.finish) return v;
  if (!InOrder({lever.startSegment, lever.midSegment, lever.finishSegment})) return v;
  v.status = Status::kOk;
  return v;
}

// Offset method: departures from each line, signed so that they grow with the transformation,
// from the crossing of one half outwards.
void OffsetMethod(const Branch& b, const Lines& lines, const Lever& lever,
                  const EventSettings& settings, BranchEvents& events) {
  const std::size_t n = b.size();
  if (n < 2 || !lever.midSegment) return;
  const std::size_t anchor = *lever.midSegment;
  std::vector<double> departure(n);
  std::optional<std::size_t> startSegment, finishSegment;
  for (std::size_t j = 0; j < n; ++j) {
    departure[j] = lever.sign * (b.Y[j] - lines.parent.line.At(b.T[j]));
  }
  if (departure[anchor + 1] >= settings.offset) {
    startSegment = CrossingBefore(departure, settings.offset, anchor);
    if (startSegment) {
      events.offsetStart = CrossingTemperature(b, departure, settings.offset, *startSegment);
    }
  }
  // Distance still to go, negated so that it rises through minus the offset on arrival.
  for (std::size_t j = 0; j < n; ++j) {
    departure[j] = -lever.sign * (lines.product.line.At(b.T[j]) - b.Y[j]);
  }
  if (departure[anchor] < -settings.offset) {
    finishSegment = CrossingAfter(departure, -settings.offset, anchor);
    if (finishSegment) {
      events.offsetFinish = CrossingTemperature(b, departure, -settings.offset, *finishSegment);
    }
  }
  // An offset larger than the step would put the finish before the start.
  if (events.offsetStart && events.offsetFinish && !InOrder({startSegment, finishSegment})) {
    events.offsetStart.reset();
    events.offsetFinish.reset();
  }
}

}  // namespace zk::methods::detail
