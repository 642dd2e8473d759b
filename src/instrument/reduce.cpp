// A sample averaged down to the points a data file holds, by bins of equal temperature along its
// branches, each bin's time its points' mean; and the heating rate its header shows.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "base/statistics.h"
#include "instrument/instrument.h"
#include "instrument/sums.h"

namespace zk::instrument {

namespace {

// A stretch of a run to be averaged down: binned by temperature along its direction, or (byCount)
// in runs of equal length; direction 0 is the peak, a point of its own.
struct Piece {
  std::size_t first, last;
  int direction;
  bool byCount = false;
  double span = 0;
  std::size_t bins = 1;
  std::size_t Points() const { return last - first + 1; }
};

// How far each point of the run has reached along its piece's direction so far (never going
// back, so that a point that returns a little stays in the bin reached): non-decreasing along a
// piece, in single precision, as both the count of bins and the means read it.
class Reach {
 public:
  explicit Reach(const SampleRun& run) : first_(run.first), reach_(run.size(), 0.0f) {}
  void Fill(const Column& T, Piece& p) {
    double far = 0;
    for (std::size_t i = p.first; i <= p.last; ++i) {
      far = std::max(far, p.direction * (T[i] - T[p.first]));
      reach_[i - first_] = static_cast<float>(far);
    }
    p.span = reach_[p.last - first_];
  }
  // The bin of point i: by count, or by its reach.
  std::size_t BinOf(const Piece& p, std::size_t i) const {
    if (p.byCount) return (i - p.first) * p.bins / p.Points();
    if (p.direction == 0 || !(p.span > 0)) return 0;
    const double perBin = static_cast<double>(p.bins) / p.span;
    return std::min(p.bins - 1, static_cast<std::size_t>(reach_[i - first_] * perBin));
  }
  // How many bins of the piece hold points: since the bins never go back, each next one is
  // found by halving the points that remain.
  std::size_t FilledBins(const Piece& p) const {
    std::size_t filled = 1, at = p.first, bin = BinOf(p, at);
    while (at < p.last) {
      std::size_t lo = at + 1, hi = p.last + 1;  // the first point of a later bin is in [lo, hi)
      if (BinOf(p, p.last) == bin) break;
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (BinOf(p, mid) > bin) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      at = lo;
      bin = BinOf(p, at);
      ++filled;
    }
    return filled;
  }

 private:
  std::size_t first_;
  std::vector<float> reach_;
};

// Appends the mean of each bin that holds points.
void AppendBinMeans(const Record& in, const Piece& p, const Reach& reach, ReducedPoints& out) {
  const bool timed = in.Timed();
  std::size_t bin = reach.BinOf(p, p.first), count = 0;
  CompensatedSum sumT, sumY, sumTime;
  for (std::size_t i = p.first; i <= p.last + 1; ++i) {
    const std::size_t b = i <= p.last ? reach.BinOf(p, i) : bin + 1;
    if (b != bin) {
      const auto m = static_cast<double>(count);
      out.temperature.push_back(sumT.Value() / m);
      out.dilatation.push_back(sumY.Value() / m);
      if (timed) out.time.push_back(sumTime.Value() / m);
      sumT.Clear();
      sumY.Clear();
      sumTime.Clear();
      count = 0;
      bin = b;
    }
    if (i > p.last) break;
    sumT.Add(in.temperature[i]);
    sumY.Add(in.dilatation[i]);
    if (timed) sumTime.Add(in.time[i]);
    ++count;
  }
}

}  // namespace

ReducedPoints ReducePoints(const Record& in, const SampleRun& run, std::size_t maxPoints) {
  const std::size_t n = run.size();
  const bool timed = in.Timed();
  // Fewer than three would leave no room for the peak between the two sides of it.
  maxPoints = std::max<std::size_t>(maxPoints, 3);
  ReducedPoints out;
  if (n <= maxPoints) {
    for (std::size_t i = run.first; i <= run.last; ++i) {
      out.temperature.push_back(in.temperature[i]);
      out.dilatation.push_back(in.dilatation[i]);
      if (timed) out.time.push_back(in.time[i]);
    }
    return out;
  }
  const Column& T = in.temperature;
  std::size_t peak = run.first;
  for (std::size_t i = run.first + 1; i <= run.last; ++i) {
    if (T[i] > T[peak]) peak = i;
  }

  // The run's branches, with the peak taken out as a piece of its own.
  std::vector<Piece> pieces;
  std::vector<Branch> branches = run.branches;
  bool covers =
      !branches.empty() && branches.front().first == run.first && branches.back().last == run.last;
  for (std::size_t k = 0; covers && k < branches.size(); ++k) {
    covers = branches[k].first <= branches[k].last &&
             (k == 0 || branches[k].first == branches[k - 1].last + 1);
  }
  if (!covers) branches.assign(1, Branch{run.first, run.last, 1});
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
  Reach reach(run);

  if (pieces.size() - 1 <= budget) {
    // One bin width for the whole run, the finest whose bins that hold points fit the budget:
    // the same temperature resolution everywhere, and no budget lost to bins a fast ramp jumps.
    double widest = 0;
    for (Piece& p : pieces) {
      if (p.direction == 0) continue;
      reach.Fill(T, p);
      widest = std::max(widest, p.span);
    }
    auto fill = [&](double width) {
      std::size_t filled = 0;
      for (Piece& p : pieces) {
        if (p.direction == 0) continue;
        const double wanted = width > 0 ? std::ceil(p.span / width) : 1;
        p.bins = std::clamp<std::size_t>(wanted < static_cast<double>(p.Points())
                                             ? static_cast<std::size_t>(wanted)
                                             : p.Points(),
                                         1, p.Points());
        filled += reach.FilledBins(p);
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
    const std::size_t before = peak - run.first, after = run.last - peak;
    const std::size_t binsBefore =
        before == 0  ? 0
        : after == 0 ? budget
                     : std::clamp<std::size_t>(budget * before / (n - 1), 1, budget - 1);
    if (before > 0) {
      pieces.push_back({run.first, peak - 1, 1, true, 0, std::min(binsBefore, before)});
    }
    pieces.push_back({peak, peak, 0});
    if (after > 0) {
      pieces.push_back({peak + 1, run.last, 1, true, 0, std::min(budget - binsBefore, after)});
    }
  }

  out.temperature.reserve(maxPoints);
  out.dilatation.reserve(maxPoints);
  if (timed) out.time.reserve(maxPoints);
  for (const Piece& p : pieces) AppendBinMeans(in, p, reach, out);
  return out;
}

double HeatingRate(const Record& record, const SampleRun& run) {
  // Points either side of a point for the rate: short enough to follow the run, long enough to
  // be past the step noise of the time and temperature.
  constexpr std::size_t kHalf = 5;
  // The median comes from at most this many points of the branches, spread evenly.
  constexpr std::size_t kSampled = 4096;
  if (!record.Timed() || run.size() < 2) return 0;
  const Column& t = record.time;
  const Column& T = record.temperature;
  for (int wanted : {1, -1}) {
    std::size_t points = 0;
    for (const Branch& b : run.branches) {
      if (b.direction == wanted) points += b.last - b.first + 1;
    }
    if (points == 0) continue;
    const std::size_t stride = points / kSampled + 1;
    std::vector<double> rates;
    std::size_t counted = 0;
    for (const Branch& b : run.branches) {
      if (b.direction != wanted) continue;
      for (std::size_t i = b.first; i <= b.last; ++i, ++counted) {
        if (counted % stride != 0) continue;
        // The slope about the window's own means: no digits lost on a long record.
        const std::size_t lo = i >= run.first + kHalf ? i - kHalf : run.first;
        const std::size_t hi = std::min(run.last, i + kHalf);
        const double m = static_cast<double>(hi - lo + 1);
        double mt = 0, mT = 0;
        for (std::size_t j = lo; j <= hi; ++j) {
          mt += t[j] - t[lo];
          mT += T[j] - T[lo];
        }
        mt /= m;
        mT /= m;
        double stt = 0, stT = 0;
        for (std::size_t j = lo; j <= hi; ++j) {
          const double du = t[j] - t[lo] - mt;
          stt += du * du;
          stT += du * (T[j] - T[lo] - mT);
        }
        if (stt > 0) rates.push_back(stT / stt * 60);
      }
    }
    if (!rates.empty()) return Median(std::move(rates));
  }
  return 0;
}

}  // namespace zk::instrument
