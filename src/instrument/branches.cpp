// The run cut into heating and cooling branches by its temperature trend, the turns too short to
// start a branch, the segments a user keeps, and the branches grouped into samples.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "instrument/instrument.h"

namespace zk::instrument {

namespace {

constexpr std::size_t kMaxReversals = 64;

}  // namespace

double ReversalThreshold(const Column& T) {
  if (T.empty()) return 10;
  double lo = T[0], hi = T[0];
  for (std::size_t i = 1; i < T.size(); ++i) {
    lo = std::min(lo, T[i]);
    hi = std::max(hi, T[i]);
  }
  return std::max(10.0, 0.05 * (hi - lo));
}

BranchSearch SearchBranches(const Column& T, double threshold) {
  BranchSearch found;
  std::vector<Branch>& branches = found.branches;
  const std::size_t n = T.size();
  if (n == 0) return found;
  int direction = 0;
  std::size_t start = 0;
  std::size_t low = 0, high = 0;  // the extremes so far, before the direction is known
  std::size_t turn = 0;           // the extreme of the branch under way
  double retreat = 0;             // the furthest back it went from there
  std::size_t retreatAt = 0;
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
      retreat = 0;
      continue;
    }
    const double back = direction * (T[turn] - T[i]);
    if (back < 0) {
      // On past the extreme: a turn back that came before was too short for a branch.
      if (retreat >= kReversalNotice && found.reversals.size() < kMaxReversals) {
        found.reversals.push_back({retreatAt, T[turn], retreat, direction, branches.size() + 1});
      }
      retreat = 0;
      turn = i;
    } else if (back >= threshold) {
      if (branches.size() == kMaxBranches) {
        found.branches.clear();
        found.reversals.clear();
        found.tooMany = true;
        return found;
      }
      branches.push_back({start, turn, direction});
      start = turn + 1;
      direction = -direction;
      // Nothing between the turn and here went as far back, so this is the new extreme.
      turn = i;
      retreat = 0;
    } else if (back > retreat) {
      retreat = back;
      retreatAt = turn;
    }
  }
  if (direction != 0) branches.push_back({start, n - 1, direction});
  return found;
}

std::vector<Branch> FindBranches(const Column& T, double threshold) {
  return SearchBranches(T, threshold).branches;
}

void KeepTimeWindow(Record& record, std::optional<double> from, std::optional<double> to) {
  if (!record.Timed()) return;
  const Column& t = record.time;
  record.KeepPoints(
      [&](std::size_t i) { return (!from || t[i] >= *from) && (!to || t[i] <= *to); });
}

void KeepTemperatureRange(Record& record, double low, double high) {
  const Column& T = record.temperature;
  record.KeepPoints([&](std::size_t i) { return T[i] >= low && T[i] <= high; });
}

std::optional<SplitMode> ParseSplitMode(std::string_view text) {
  if (text == "cycle") return SplitMode::kCycle;
  if (text == "branch") return SplitMode::kBranch;
  if (text == "none") return SplitMode::kNone;
  return std::nullopt;
}

std::vector<SampleRun> SplitRecord(const std::vector<Branch>& branches, SplitMode mode,
                                   const std::vector<int>& keep) {
  // The branches taken, with their numbers, in order.
  std::vector<int> numbers;
  if (keep.empty()) {
    for (std::size_t k = 0; k < branches.size(); ++k) numbers.push_back(static_cast<int>(k) + 1);
  } else {
    for (int k : keep) {
      if (k >= 1 && static_cast<std::size_t>(k) <= branches.size()) numbers.push_back(k);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  }
  auto branch = [&](int number) { return branches[static_cast<std::size_t>(number - 1)]; };
  // Runs of branches that follow one another; a sample never leaps over a branch left out.
  std::vector<std::vector<int>> groups;
  for (std::size_t k = 0; k < numbers.size();) {
    std::size_t end = k + 1;
    while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1) ++end;
    std::vector<int> run(numbers.begin() + static_cast<std::ptrdiff_t>(k),
                         numbers.begin() + static_cast<std::ptrdiff_t>(end));
    if (mode == SplitMode::kNone) {
      groups.push_back(run);
    } else if (mode == SplitMode::kBranch) {
      for (int b : run) groups.push_back({b});
    } else {
      for (std::size_t j = 0; j < run.size();) {
        if (branch(run[j]).direction > 0 && j + 1 < run.size()) {
          groups.push_back({run[j], run[j + 1]});
          j += 2;
        } else {
          groups.push_back({run[j]});
          ++j;
        }
      }
    }
    k = end;
  }
  std::vector<SampleRun> runs;
  for (const std::vector<int>& group : groups) {
    SampleRun run;
    run.first = branch(group.front()).first;
    run.last = branch(group.back()).last;
    for (int b : group) {
      run.branches.push_back(branch(b));
      run.numbers.push_back(b);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace zk::instrument
