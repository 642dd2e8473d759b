// Isothermal holds: where the temperature stands still, found from stretches that stay within a
// band, joined when they follow one another, told from slow ramps by how far they travel and how
// fast, widened by the points where the temperature settles at either end, and looked at for a
// change of the dilatation while the temperature stands still.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/statistics.h"
#include "instrument/instrument.h"
#include "instrument/sums.h"

namespace zk::instrument {

namespace {

// Points either side for the trend when the record has no time.
constexpr std::size_t kStepHalfWindow = 25;
// Statistics of a long stretch come from at most this many of its points, spread evenly.
constexpr std::size_t kSampled = 4096;

std::size_t StepHalfWindow(std::size_t n) {
  return std::clamp<std::size_t>(n / 20, 2, kStepHalfWindow);
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  const auto k = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(k);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

// The median of points first to last, from a sample of them.
double MedianOf(const Column& v, std::size_t first, std::size_t last) {
  const std::size_t n = last - first + 1;
  const std::size_t stride = n / kSampled + 1;
  std::vector<double> sample;
  sample.reserve(n / stride + 1);
  for (std::size_t i = first; i <= last; i += stride) sample.push_back(v[i]);
  return Median(std::move(sample));
}

// The point-to-point noise of points first to last, from second differences (which a steady
// trend does not feed: for white noise their spread is sqrt(6) times its own).
double NoiseOf(const Column& v, std::size_t first, std::size_t last) {
  if (last < first + 2) return 0;
  const std::size_t n = last - first + 1;
  const std::size_t stride = n / kSampled + 1;
  std::vector<double> second;
  second.reserve(n / stride + 1);
  for (std::size_t i = first + 1; i + 1 <= last; i += stride) {
    const double d = v[i + 1] - 2 * v[i] + v[i - 1];
    if (std::isfinite(d)) second.push_back(std::fabs(d));
  }
  return 1.4826 * Median(std::move(second)) / std::sqrt(6.0);
}

// The least-squares slope of y against x (the point's index when x is null) over points first to
// last, about their means: no digits lost however long the record or far its values.
double SlopeOver(const Column* x, const Column& y, std::size_t first, std::size_t last) {
  auto u = [&](std::size_t i) { return x ? (*x)[i] : static_cast<double>(i - first); };
  CompensatedSum su, sv;
  for (std::size_t i = first; i <= last; ++i) {
    su.Add(u(i));
    sv.Add(y[i]);
  }
  const double m = static_cast<double>(last - first + 1);
  const double mu = su.Value() / m, mv = sv.Value() / m;
  CompensatedSum suu, suv;
  for (std::size_t i = first; i <= last; ++i) {
    const double du = u(i) - mu;
    suu.Add(du * du);
    suv.Add(du * (y[i] - mv));
  }
  return suu.Value() > 0 ? suv.Value() / suu.Value() : std::numeric_limits<double>::quiet_NaN();
}

// The record's brisk rate without time: the 90th percentile of its trend in °C per point, a
// least-squares slope over 2 * half + 1 points, at a few thousand places.
double BriskStep(const Column& T, std::size_t half) {
  const std::size_t n = T.size();
  const std::size_t stride = n / kSampled + 1;
  std::vector<double> magnitude;
  magnitude.reserve(n / stride + 1);
  for (std::size_t i = 0; i < n; i += stride) {
    const double s = SlopeOver(nullptr, T, i >= half ? i - half : 0, std::min(n - 1, i + half));
    if (std::isfinite(s)) magnitude.push_back(std::fabs(s));
  }
  return Quantile(std::move(magnitude), 0.9);
}

struct Seed {
  std::size_t first, last;
  double level = 0;  // median temperature
  bool still = false;
};

// Indices of a running minimum or maximum, oldest first: a queue that reuses its room. 32 bits
// an index; between them the two queues never hold more than the stretch's points.
class IndexQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  std::size_t front() const { return items_[head_]; }
  std::size_t back() const { return items_.back(); }
  void pop_front() { ++head_; }
  void pop_back() { items_.pop_back(); }
  void push_back(std::size_t i) {
    if (head_ > 0 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    items_.push_back(static_cast<std::uint32_t>(i));
  }
  void clear() {
    items_.clear();
    head_ = 0;
  }

 private:
  std::vector<std::uint32_t> items_;
  std::size_t head_ = 0;
};

// From each point of [from, to], the longest stretch within the band (two pointers over running
// minimum and maximum queues); a long enough stretch is a seed, and the search goes on after it.
template <class LongEnough>
void FindSeedsIn(const Column& T, std::size_t from, std::size_t to, double band,
                 LongEnough longEnough, std::vector<Seed>& seeds) {
  const std::size_t n = to + 1;
  IndexQueue lows, highs;
  std::size_t end = from;  // the stretch from i is [i, end)
  for (std::size_t i = from; i < n;) {
    if (end <= i) {
      end = i;
      lows.clear();
      highs.clear();
    }
    while (end < n) {
      const double t = T[end];
      const double lo = lows.empty() ? t : std::min(T[lows.front()], t);
      const double hi = highs.empty() ? t : std::max(T[highs.front()], t);
      if (hi - lo > 2 * band) break;
      while (!lows.empty() && T[lows.back()] >= t) lows.pop_back();
      lows.push_back(end);
      while (!highs.empty() && T[highs.back()] <= t) highs.pop_back();
      highs.push_back(end);
      ++end;
    }
    if (longEnough(i, end - 1)) {
      seeds.push_back({i, end - 1});
      i = end;
      continue;
    }
    if (!lows.empty() && lows.front() == i) lows.pop_front();
    if (!highs.empty() && highs.front() == i) highs.pop_front();
    ++i;
  }
}

// The seeds of the whole record. A seed of at least 2 * B - 1 points holds a whole block of B
// points whose temperatures lie within the band, and it cannot hold a whole block whose
// temperatures do not. With blocks of about half the fewest points a seed can have, the search
// runs only around runs of such quiet blocks, with the same seeds as over the whole record, and
// a ramp costs one look at each point.
template <class LongEnough>
std::vector<Seed> FindSeeds(const Column& T, double band, std::size_t leastPoints,
                            LongEnough longEnough) {
  constexpr std::size_t kSmallestBlock = 16;
  const std::size_t n = T.size();
  std::vector<Seed> seeds;
  const std::size_t block = std::max(kSmallestBlock, (leastPoints + 1) / 2);
  if (leastPoints < 2 * block - 1 || n < 4 * block) {
    FindSeedsIn(T, 0, n - 1, band, longEnough, seeds);
    return seeds;
  }
  const std::size_t blocks = n / block;
  auto quiet = [&](std::size_t b) {
    double lo = T[b * block], hi = lo;
    for (std::size_t i = b * block + 1; i < (b + 1) * block; ++i) {
      lo = std::min(lo, T[i]);
      hi = std::max(hi, T[i]);
    }
    return hi - lo <= 2 * band;
  };
  std::size_t regionFirst = 0, regionLast = 0;
  bool open = false;
  auto flush = [&] {
    if (open && longEnough(regionFirst, regionLast)) {
      FindSeedsIn(T, regionFirst, regionLast, band, longEnough, seeds);
    }
    open = false;
  };
  for (std::size_t b = 0; b < blocks; ++b) {
    if (!quiet(b)) continue;
    // The run of quiet blocks with the block on either side, where a seed may begin or end.
    const std::size_t first = b == 0 ? 0 : (b - 1) * block;
    const std::size_t last = b + 2 >= blocks ? n - 1 : (b + 2) * block - 1;
    if (open && first <= regionLast + 1) {
      regionLast = std::max(regionLast, last);
    } else {
      flush();
      regionFirst = first;
      regionLast = last;
      open = true;
    }
  }
  flush();
  return seeds;
}

// The side from which the temperature comes to (step -1) or leaves (step +1) a hold at `level`:
// -1 below, +1 above, 0 when it never gets `far` from it before `limit`.
int SideOf(const Column& T, std::size_t from, std::size_t limit, int step, double level,
           double far) {
  for (std::size_t j = from;; j += static_cast<std::size_t>(step)) {
    if (std::fabs(T[j] - level) > far) return T[j] > level ? 1 : -1;
    if (j == limit) return 0;
  }
}

}  // namespace

double HoldBand(const Column& T) {
  const double sigma = T.size() >= 3 ? NoiseOf(T, 0, T.size() - 1) : 0;
  return std::max(kHoldBandFloor, kHoldBandNoise * sigma);
}

std::vector<Hold> FindHolds(const Record& record) {
  const std::size_t n = record.size();
  std::vector<Hold> holds;
  if (n < 3) return holds;
  const Column& T = record.temperature;
  const bool timed = record.Timed();
  const double band = HoldBand(T);
  // How long the temperature must stay in the band: long enough that a ramp at the seed rate
  // would have left it. (Written so that 0.5 °C and 0.5 °C/min give exactly 120 s.)
  double leastSeconds = 0, leastPoints = 0, brisk = 0;
  if (timed) {
    leastSeconds = std::max(kHoldMinSeconds, 2 * band * 60 / kSeedRatePerMinute);
  } else {
    const std::size_t half = StepHalfWindow(n);
    brisk = BriskStep(T, half);
    if (!(brisk > 0)) return holds;  // nothing moves: no hold to tell from the rest
    leastPoints =
        std::max(static_cast<double>(2 * half + 1), 2 * band / (kHoldStepFraction * brisk));
  }
  auto longEnough = [&](std::size_t a, std::size_t b) {  // points a to b inclusive
    if (timed) return record.time[b] - record.time[a] >= leastSeconds;
    return static_cast<double>(b - a + 1) >= leastPoints;
  };
  // The trend below which the temperature stands still, in °C per second or per point. A ramp
  // of exactly this rate is a ramp: the margin keeps rounding on that side.
  const double stillRate = timed ? kStillRatePerMinute / 60 : kStillStepFraction * brisk;
  // The fewest points a seed can have: without time leastPoints, with time as many as the
  // longest step between points allows in leastSeconds.
  std::size_t fewest = 0;
  if (timed) {
    double step = 0;
    for (std::size_t i = 1; i < n; ++i) step = std::max(step, record.time[i] - record.time[i - 1]);
    fewest =
        step > 0 ? static_cast<std::size_t>(std::min(1e18, std::floor(leastSeconds / step))) : n;
  } else {
    fewest = static_cast<std::size_t>(std::min(1e18, std::ceil(leastPoints)));
  }
  const Column* x = timed ? &record.time : nullptr;
  // The trend of points first to last: the larger of those of its two halves, so that the turn
  // of a slow ramp (up, then down) does not pass for standing still.
  auto trend = [&](std::size_t first, std::size_t last) {
    if (last < first + 3) return std::fabs(SlopeOver(x, T, first, last));
    const std::size_t mid = first + (last - first) / 2;
    const double a = std::fabs(SlopeOver(x, T, first, mid));
    const double b = std::fabs(SlopeOver(x, T, mid + 1, last));
    return std::isfinite(a) && std::isfinite(b) ? std::max(a, b) : std::isfinite(a) ? a : b;
  };
  auto still = [&](double rate) { return !std::isfinite(rate) || rate < stillRate * (1 - 1e-9); };
  std::vector<Seed> seeds = FindSeeds(T, band, fewest, longEnough);
  for (Seed& s : seeds) {
    s.level = MedianOf(T, s.first, s.last);
    s.still = still(trend(s.first, s.last));
  }

  // Seeds one after the other form chains. A chain that stands still (its own trend below the
  // still rate) is a hold; so is one that drifts less than a dwell may, far slower than the
  // temperature moves on either side of it. In any other chain, a slow ramp, only the still
  // seeds are holds.
  auto near = [&](const Seed& a, const Seed& b) {
    if (timed) return record.time[b.first] - record.time[a.last] <= leastSeconds;
    return static_cast<double>(b.first - a.last - 1) <= leastPoints;
  };
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // points of each hold
  for (std::size_t k = 0; k < seeds.size();) {
    std::size_t end = k + 1;
    double lo = seeds[k].level, hi = seeds[k].level;
    while (end < seeds.size() && near(seeds[end - 1], seeds[end])) {
      lo = std::min(lo, seeds[end].level);
      hi = std::max(hi, seeds[end].level);
      ++end;
    }
    const std::size_t first = seeds[k].first, last = seeds[end - 1].last;
    bool whole = false;
    if (hi - lo < kHoldDriftMax) {
      const double rate = trend(first, last);
      whole = still(rate);
      if (!whole) {
        // The temperature over as many points before and after the chain.
        const std::size_t m = last - first + 1;
        whole = true;
        bool sides = false;
        if (first >= 3) {
          const double before = SlopeOver(x, T, first >= m ? first - m : 0, first - 1);
          sides = true;
          whole = whole && rate < kDriftRatio * std::fabs(before);
        }
        if (last + 3 < n) {
          const double after = SlopeOver(x, T, last + 1, std::min(n - 1, last + m));
          sides = true;
          whole = whole && rate < kDriftRatio * std::fabs(after);
        }
        whole = whole && sides;
      }
    }
    if (whole) {
      spans.emplace_back(first, last);
    } else {
      for (std::size_t j = k; j < end;) {
        if (!seeds[j].still) {
          ++j;
          continue;
        }
        std::size_t stop = j + 1;
        double glo = seeds[j].level, ghi = seeds[j].level;
        while (stop < end && seeds[stop].still &&
               std::max(ghi, seeds[stop].level) - std::min(glo, seeds[stop].level) <
                   kHoldDriftMax) {
          glo = std::min(glo, seeds[stop].level);
          ghi = std::max(ghi, seeds[stop].level);
          ++stop;
        }
        spans.emplace_back(seeds[j].first, seeds[stop - 1].last);
        j = stop;
      }
    }
    k = end;
  }

  // Each hold with the points where its temperature settles: from the stretch out to the first
  // point that lies beyond the band on the side of the ramp that comes or goes, the band about
  // the temperature at that end of the stretch (a dwell that drifts ends elsewhere than it began).
  const double far = std::max(kReversalNotice, 2 * band);
  for (std::size_t h = 0; h < spans.size(); ++h) {
    const auto [a, z] = spans[h];
    Hold hold;
    hold.temperature = MedianOf(T, a, z);
    // The temperature at each end: the median of its last few points.
    const std::size_t quarter = std::min<std::size_t>((z - a) / 4, 15);
    const std::size_t lowest = holds.empty() ? 0 : holds.back().last + 1;
    const std::size_t highest = h + 1 < spans.size() ? spans[h + 1].first - 1 : n - 1;
    auto settling = [&](double t, int side, double level) {
      return side < 0   ? t >= level - band
             : side > 0 ? t <= level + band
                        : std::fabs(t - level) <= band;
    };
    std::size_t first = a, last = z;
    if (a > lowest) {
      const double level = MedianOf(T, a, a + quarter);
      const int side = SideOf(T, a - 1, lowest, -1, level, far);
      while (first > lowest && settling(T[first - 1], side, level)) --first;
    }
    if (z < highest) {
      const double level = MedianOf(T, z - quarter, z);
      const int side = SideOf(T, z + 1, highest, 1, level, far);
      while (last < highest && settling(T[last + 1], side, level)) ++last;
    }
    hold.first = first;
    hold.last = last;
    hold.settleBefore = a - first;
    hold.settleAfter = last - z;
    hold.duration =
        timed ? record.time[last] - record.time[first] : static_cast<double>(last - first + 1);
    // The dilatation while the temperature stands still: the range of its means over short
    // runs of points, against its point-to-point noise.
    const Column& Y = record.dilatation;
    const std::size_t points = z - a + 1;
    const std::size_t runs = std::clamp<std::size_t>(points / 5, 1, 100);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t r = 0; r < runs; ++r) {
      const std::size_t from = a + points * r / runs, to = a + points * (r + 1) / runs;
      CompensatedSum sum;
      for (std::size_t i = from; i < to; ++i) sum.Add(Y[i]);
      const double mean = sum.Value() / static_cast<double>(to - from);
      lo = std::min(lo, mean);
      hi = std::max(hi, mean);
    }
    hold.dilatationChange = hi - lo;
    hold.dilatationNoise = NoiseOf(Y, a, z);
    hold.transforms = hold.dilatationChange >
                      std::max(kTransformationFloor, kTransformationNoise * hold.dilatationNoise);
    holds.push_back(hold);
  }
  return holds;
}

void RemoveHolds(Record& record, const std::vector<Hold>& holds) {
  std::size_t h = 0;
  record.KeepPoints([&](std::size_t i) {
    while (h < holds.size() && holds[h].last < i) ++h;
    return !(h < holds.size() && holds[h].first <= i);
  });
}

}  // namespace zk::instrument
