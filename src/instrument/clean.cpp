// The run made fit for a sample: isothermal holds taken out, the run cut into heating and
// cooling branches by its temperature trend, the branches grouped into samples, each sample
// averaged down to the points a sample may hold, and its heating rate.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "instrument/instrument.h"

namespace zk::instrument {

namespace {

// Points either side of a point for the rate the header shows: short enough to follow the run,
// long enough to be past the step noise of the time and temperature.
constexpr std::size_t kRateHalfWindow = 5;
// Points either side for the trend when the record has no time.
constexpr std::size_t kStepHalfWindow = 25;

// Least-squares slopes of y against x (the point's index when x is null) over a window that
// moves along the run: bounds(i) gives its first and last point, neither ever going back. Sums
// run over values taken from the first point, so that long records keep their digits; a window
// whose x does not vary gives NaN.
template <class Bounds>
std::vector<double> TrendSlopes(const std::vector<double>* x, const std::vector<double>& y,
                                Bounds bounds) {
  const std::size_t n = y.size();
  std::vector<double> slope(n);
  auto u = [&](std::size_t i) { return x ? (*x)[i] - (*x)[0] : static_cast<double>(i); };
  double su = 0, sv = 0, suu = 0, suv = 0;
  std::size_t a = 0, b = 0;  // the window is [a, b)
  for (std::size_t i = 0; i < n; ++i) {
    const auto [lo, hi] = bounds(i);
    for (; b <= hi; ++b) {
      const double ub = u(b), vb = y[b] - y[0];
      su += ub;
      sv += vb;
      suu += ub * ub;
      suv += ub * vb;
    }
    for (; a < lo; ++a) {
      const double ua = u(a), va = y[a] - y[0];
      su -= ua;
      sv -= va;
      suu -= ua * ua;
      suv -= ua * va;
    }
    const double m = static_cast<double>(b - a);
    const double mu = su / m;
    const double vuu = suu / m - mu * mu;
    const double vuv = suv / m - mu * (sv / m);
    slope[i] = vuu > 0 ? vuv / vuu : std::numeric_limits<double>::quiet_NaN();
  }
  return slope;
}

std::vector<double> StepSlopes(const std::vector<double>* t, const std::vector<double>& y,
                               std::size_t half) {
  const std::size_t n = y.size();
  return TrendSlopes(t, y, [&](std::size_t i) {
    return std::pair{i >= half ? i - half : 0, std::min(n - 1, i + half)};
  });
}

std::size_t StepHalfWindow(std::size_t n) {
  return std::clamp<std::size_t>(n / 20, 2, kStepHalfWindow);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), mid, values.end());
  return *mid;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  const auto k = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(k);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

double HoldBand(const std::vector<double>& T) {
  // The point-to-point noise from second differences, which a steady ramp does not feed: for
  // white noise their spread is sqrt(6) times its own. A few thousand of them suffice.
  const std::size_t n = T.size();
  const std::size_t stride = n / 4096 + 1;
  std::vector<double> second;
  second.reserve(n / stride + 1);
  for (std::size_t i = 1; i + 1 < n; i += stride) {
    const double d = T[i + 1] - 2 * T[i] + T[i - 1];
    if (std::isfinite(d)) second.push_back(std::fabs(d));
  }
  const double sigma = 1.4826 * Median(std::move(second)) / std::sqrt(6.0);
  return std::max(kHoldBandFloor, kHoldBandNoise * sigma);
}

std::vector<Hold> FindHolds(const Record& record) {
  const std::size_t n = record.size();
  std::vector<Hold> holds;
  if (n < 3) return holds;
  const std::vector<double>& T = record.temperature;
  const bool timed = !record.time.empty();
  const double band = HoldBand(T);
  // How long the temperature must stay in the band: long enough that a ramp at the hold rate
  // would have left it.
  double leastSeconds = 0, leastPoints = 0;
  if (timed) {
    leastSeconds = std::max(kHoldMinSeconds, 2 * band / (kHoldRatePerMinute / 60));
  } else {
    const std::vector<double> slope = StepSlopes(nullptr, T, StepHalfWindow(n));
    // The brisk rate from a few thousand points spread over the record is as good as from all.
    const std::size_t stride = n / 4096 + 1;
    std::vector<double> magnitude;
    magnitude.reserve(n / stride + 1);
    for (std::size_t i = 0; i < n; i += stride) {
      if (std::isfinite(slope[i])) magnitude.push_back(std::fabs(slope[i]));
    }
    const double brisk = Quantile(std::move(magnitude), 0.9);
    if (!(brisk > 0)) return holds;  // nothing moves: no hold to tell from the rest
    leastPoints = std::max(static_cast<double>(2 * StepHalfWindow(n) + 1),
                           2 * band / (kHoldStepFraction * brisk));
  }
  auto longEnough = [&](std::size_t a, std::size_t b) {  // points a to b inclusive
    if (timed) return record.time[b] - record.time[a] >= leastSeconds;
    return static_cast<double>(b - a + 1) >= leastPoints;
  };

  // From each point, the longest stretch within the band (two pointers over running minimum and
  // maximum queues); a long enough stretch is a hold, and the search goes on after it.
  std::deque<std::size_t> lows, highs;
  std::size_t end = 0;  // the stretch from i is [i, end)
  for (std::size_t i = 0; i < n;) {
    if (end <= i) {
      end = i;
      lows.clear();
      highs.clear();
    }
    while (end < n) {
      const double lo = lows.empty() ? T[end] : std::min(T[lows.front()], T[end]);
      const double hi = highs.empty() ? T[end] : std::max(T[highs.front()], T[end]);
      if (hi - lo > 2 * band) break;
      while (!lows.empty() && T[lows.back()] >= T[end]) lows.pop_back();
      lows.push_back(end);
      while (!highs.empty() && T[highs.back()] <= T[end]) highs.pop_back();
      highs.push_back(end);
      ++end;
    }
    if (longEnough(i, end - 1)) {
      if (!holds.empty() && holds.back().last + 1 == i) {
        holds.back().last = end - 1;
      } else {
        holds.push_back({i, end - 1, 0, 0});
      }
      i = end;
      continue;
    }
    if (!lows.empty() && lows.front() == i) lows.pop_front();
    if (!highs.empty() && highs.front() == i) highs.pop_front();
    ++i;
  }
  for (Hold& h : holds) {
    h.temperature =
        Median(std::vector<double>(T.begin() + static_cast<std::ptrdiff_t>(h.first),
                                   T.begin() + static_cast<std::ptrdiff_t>(h.last + 1)));
    h.duration = timed ? record.time[h.last] - record.time[h.first]
                       : static_cast<double>(h.last - h.first + 1);
  }
  return holds;
}

Record WithoutHolds(Record record, const std::vector<Hold>& holds) {
  // In place: the points kept move forward over those of the holds.
  const bool timed = !record.time.empty();
  std::size_t h = 0, kept = 0;
  for (std::size_t i = 0; i < record.size(); ++i) {
    while (h < holds.size() && holds[h].last < i) ++h;
    if (h < holds.size() && holds[h].first <= i) continue;
    if (timed) record.time[kept] = record.time[i];
    record.temperature[kept] = record.temperature[i];
    record.dilatation[kept] = record.dilatation[i];
    ++kept;
  }
  if (timed) record.time.resize(kept);
  record.temperature.resize(kept);
  record.dilatation.resize(kept);
  return record;
}

double ReversalThreshold(const std::vector<double>& temperature) {
  if (temperature.empty()) return 10;
  const auto [lo, hi] = std::minmax_element(temperature.begin(), temperature.end());
  return std::max(10.0, 0.05 * (*hi - *lo));
}

std::vector<Branch> FindBranches(const std::vector<double>& T, double threshold) {
  std::vector<Branch> branches;
  const std::size_t n = T.size();
  if (n == 0) return branches;
  int direction = 0;
  std::size_t start = 0;
  std::size_t low = 0, high = 0;  // the extremes so far, before the direction is known
  std::size_t turn = 0;           // the extreme of the branch under way
  for (std::size_t i = 1; i < n; ++i) {
    if (direction == 0) {
      if (T[i] > T[high]) high = i;
      if (T[i] < T[low]) low = i;
      if (T[i] - T[low] >= threshold) {
        direction = 1;
        turn = high;
      } else if (T[high] - T[i] >= threshold) {
        direction = -1;
        turn = low;
      }
      continue;
    }
    if (direction * (T[i] - T[turn]) > 0) {
      turn = i;
    } else if (direction * (T[turn] - T[i]) >= threshold) {
      branches.push_back({start, turn, direction});
      start = turn + 1;
      direction = -direction;
      // Nothing between the turn and here went as far back, so this is the new extreme.
      turn = i;
    }
  }
  if (direction != 0) branches.push_back({start, n - 1, direction});
  return branches;
}

std::optional<SplitMode> ParseSplitMode(std::string_view text) {
  if (text == "cycle") return SplitMode::Cycle;
  if (text == "branch") return SplitMode::Branch;
  if (text == "none") return SplitMode::None;
  return std::nullopt;
}

std::vector<SampleRun> SplitRecord(const Record& record, const std::vector<Branch>& branches,
                                   SplitMode mode) {
  std::vector<std::vector<Branch>> groups;
  if (mode == SplitMode::None) {
    if (!branches.empty()) groups.push_back(branches);
  } else if (mode == SplitMode::Branch) {
    for (const Branch& b : branches) groups.push_back({b});
  } else {
    std::size_t k = 0;
    while (k < branches.size()) {
      if (branches[k].direction > 0 && k + 1 < branches.size()) {
        groups.push_back({branches[k], branches[k + 1]});
        k += 2;
      } else {
        groups.push_back({branches[k]});
        ++k;
      }
    }
  }
  std::vector<SampleRun> runs;
  const bool timed = !record.time.empty();
  for (const std::vector<Branch>& group : groups) {
    SampleRun run;
    // In None mode the record's first and last points belong to the run even when they lie
    // outside every branch; branches cover the record from its first point to its last anyway.
    const std::size_t first = group.front().first;
    const std::size_t last = group.back().last;
    auto slice = [&](const std::vector<double>& v) {
      return std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(first),
                                 v.begin() + static_cast<std::ptrdiff_t>(last + 1));
    };
    if (timed) run.points.time = slice(record.time);
    run.points.temperature = slice(record.temperature);
    run.points.dilatation = slice(record.dilatation);
    for (Branch b : group) {
      b.first -= first;
      b.last -= first;
      run.branches.push_back(b);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

namespace {

// A stretch of a run to be averaged down: binned by temperature along its direction, or (byCount)
// in runs of equal length; direction 0 is the peak, a point of its own.
struct Piece {
  std::size_t first, last;
  int direction;
  bool byCount = false;
  double span = 0;
  std::size_t bins = 1;
  std::size_t points() const { return last - first + 1; }
};

// The bin of each point: by count, or by how far along its direction the piece has reached so
// far (reach, never going back, so that a point that returns a little stays in the bin reached).
std::size_t BinOf(const Piece& p, std::size_t i, double reach, double perBin) {
  if (p.byCount) return (i - p.first) * p.bins / p.points();
  if (p.direction == 0 || !(perBin > 0)) return 0;
  return std::min(p.bins - 1, static_cast<std::size_t>(reach * perBin));
}

// How many bins of the piece hold points.
std::size_t FilledBins(const Piece& p, const std::vector<double>& reach) {
  const double perBin = p.span > 0 ? static_cast<double>(p.bins) / p.span : 0;
  std::size_t filled = 1, bin = BinOf(p, p.first, reach[p.first], perBin);
  for (std::size_t i = p.first + 1; i <= p.last; ++i) {
    const std::size_t b = BinOf(p, i, reach[i], perBin);
    filled += b != bin ? 1 : 0;
    bin = b;
  }
  return filled;
}

// Appends the mean of each bin that holds points.
void AppendBinMeans(const Record& in, const Piece& p, const std::vector<double>& reach,
                    Record& out) {
  const double perBin = p.span > 0 ? static_cast<double>(p.bins) / p.span : 0;
  std::size_t bin = BinOf(p, p.first, reach[p.first], perBin), count = 0;
  double sumT = 0, sumY = 0;
  for (std::size_t i = p.first; i <= p.last + 1; ++i) {
    const std::size_t b = i <= p.last ? BinOf(p, i, reach[i], perBin) : bin + 1;
    if (b != bin) {
      out.temperature.push_back(sumT / static_cast<double>(count));
      out.dilatation.push_back(sumY / static_cast<double>(count));
      sumT = sumY = 0;
      count = 0;
      bin = b;
    }
    if (i > p.last) break;
    sumT += in.temperature[i];
    sumY += in.dilatation[i];
    ++count;
  }
}

}  // namespace

Record ReducePoints(const SampleRun& run, std::size_t maxPoints) {
  const Record& in = run.points;
  const std::size_t n = in.size();
  // Fewer than three would leave no room for the peak between the two sides of it.
  maxPoints = std::max<std::size_t>(maxPoints, 3);
  Record out;
  if (n <= maxPoints) {
    out.temperature = in.temperature;
    out.dilatation = in.dilatation;
    return out;
  }
  const std::vector<double>& T = in.temperature;
  const auto peak = static_cast<std::size_t>(std::max_element(T.begin(), T.end()) - T.begin());

  // The run's branches, with the peak taken out as a piece of its own.
  std::vector<Piece> pieces;
  std::vector<Branch> branches = run.branches;
  bool covers = !branches.empty() && branches.front().first == 0 && branches.back().last == n - 1;
  for (std::size_t k = 0; covers && k < branches.size(); ++k) {
    covers = branches[k].first <= branches[k].last &&
             (k == 0 || branches[k].first == branches[k - 1].last + 1);
  }
  if (!covers) branches.assign(1, Branch{0, n - 1, 1});
  for (const Branch& b : branches) {
    const int d = b.direction >= 0 ? 1 : -1;
    if (peak >= b.first && peak <= b.last) {
      if (peak > b.first) pieces.push_back({b.first, peak - 1, d});
      pieces.push_back({peak, peak, 0});
      if (peak < b.last) pieces.push_back({peak + 1, b.last, d});
    } else {
      pieces.push_back({b.first, b.last, d});
    }
  }
  const std::size_t budget = maxPoints - 1;  // the peak's point apart
  std::vector<double> reach(n, 0);

  if (pieces.size() - 1 <= budget) {
    // One bin width for the whole run, the finest whose bins that hold points fit the budget:
    // the same temperature resolution everywhere, and no budget lost to bins a fast ramp jumps.
    double widest = 0;
    for (Piece& p : pieces) {
      if (p.direction == 0) continue;
      double far = 0;
      for (std::size_t i = p.first; i <= p.last; ++i) {
        far = std::max(far, p.direction * (T[i] - T[p.first]));
        reach[i] = far;
      }
      p.span = far;
      widest = std::max(widest, p.span);
    }
    auto fill = [&](double width) {
      std::size_t filled = 0;
      for (Piece& p : pieces) {
        if (p.direction == 0) continue;
        const double wanted = width > 0 ? std::ceil(p.span / width) : 1;
        p.bins = std::clamp<std::size_t>(wanted < static_cast<double>(p.points())
                                             ? static_cast<std::size_t>(wanted)
                                             : p.points(),
                                         1, p.points());
        filled += FilledBins(p, reach);
      }
      return filled;
    };
    double good = widest;  // one bin per piece: always within the budget
    double bad = 0;
    double total = 0;
    for (const Piece& p : pieces) total += p.span;
    // From the width that would share the budget out evenly, halved until too fine, then
    // narrowed between the two.
    double w = total / static_cast<double>(budget);
    for (int halving = 0; halving < 60 && w > 0 && w < good && bad == 0; ++halving, w /= 2) {
      if (fill(w) <= budget) {
        good = w;
      } else {
        bad = w;
      }
    }
    for (int step = 0; step < 40 && bad > 0 && good / bad >= 1.002; ++step) {
      const double mid = std::sqrt(bad * good);
      if (fill(mid) <= budget) {
        good = mid;
      } else {
        bad = mid;
      }
    }
    fill(good);
  } else {
    // More turns than points allowed (a record of noise): the two sides of the peak in runs of
    // equal length, in proportion to their points.
    pieces.clear();
    const std::size_t before = peak, after = n - 1 - peak;
    std::size_t binsBefore =
        before == 0  ? 0
        : after == 0 ? budget
                     : std::clamp<std::size_t>(budget * before / (n - 1), 1, budget - 1);
    if (before > 0) pieces.push_back({0, peak - 1, 1, true, 0, std::min(binsBefore, before)});
    pieces.push_back({peak, peak, 0});
    if (after > 0) {
      pieces.push_back({peak + 1, n - 1, 1, true, 0, std::min(budget - binsBefore, after)});
    }
  }

  out.temperature.reserve(maxPoints);
  out.dilatation.reserve(maxPoints);
  for (const Piece& p : pieces) AppendBinMeans(in, p, reach, out);
  return out;
}

double HeatingRate(const SampleRun& run) {
  const Record& r = run.points;
  if (r.time.empty() || r.size() < 2) return 0;
  const std::vector<double> slope = StepSlopes(&r.time, r.temperature, kRateHalfWindow);
  for (int wanted : {1, -1}) {
    std::vector<double> rates;
    for (const Branch& b : run.branches) {
      if (b.direction != wanted) continue;
      for (std::size_t i = b.first; i <= b.last; ++i) {
        if (std::isfinite(slope[i])) rates.push_back(slope[i] * 60);
      }
    }
    if (!rates.empty()) return Median(std::move(rates));
  }
  return 0;
}

}  // namespace zk::instrument
