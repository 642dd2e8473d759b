// What key E shows, found by the methods for the sample on screen and handed to the views as
// plain numbers: the views stand below the methods and never see them.
#include <cstddef>
#include <span>

#include "datafile/sample_table.h"
#include "methods/methods.h"
#include "run/run.h"
#include "selection/selection.h"
#include "views/views.h"

namespace zk {
namespace {

// A branch's status: a transformation with start, mid and finish is "ok"; no region of
// curvature is "none"; a start without a finish is "incomplete" (the branch ends inside the
// transformation); anything else that bends is "unclear".
const char* StatusOf(const methods::BranchEvents& e) {
  if (!e.region) return "none";
  if (e.start && e.mid && e.finish) return "ok";
  if (e.start && !e.finish) return "incomplete";
  return "unclear";
}

BranchEventMarks MarksOf(const methods::Branch& branch, const methods::EventSettings& settings) {
  BranchEventMarks m;
  // One point is no branch: the highest temperature alone, or a sample of one point.
  m.Present = branch.size() >= 2;
  if (!m.Present) return m;
  const methods::BranchEvents e = methods::FindEvents(branch, settings);
  m.Status = StatusOf(e);
  m.First = branch.first;
  m.Count = static_cast<int>(branch.size());
  m.HasStart = e.start.has_value();
  m.HasMid = e.mid.has_value();
  m.HasFinish = e.finish.has_value();
  m.Start = e.start.value_or(0);
  m.Mid = e.mid.value_or(0);
  m.Finish = e.finish.value_or(0);
  if (e.low) {
    m.HasLowLine = true;
    m.LowIntercept = e.low->line.intercept;
    m.LowSlope = e.low->line.slope;
  }
  if (e.high) {
    m.HasHighLine = true;
    m.HighIntercept = e.high->line.intercept;
    m.HighSlope = e.high->line.slope;
  }
  m.Fraction = e.fraction;
  return m;
}

// With the methods' own defaults, as zornikat-export --events gives them without options.
SampleEventMarks FindLoadedSampleEvents() {
  const auto& s = LoadedSample;
  const std::size_t n =
      static_cast<std::size_t>(s.N < 0 ? 0 : (s.N > kMaxPoints ? kMaxPoints : s.N));
  const methods::SampleBranches branches = methods::SplitBranches(
      std::span<const float>(s.T + 1, n), std::span<const float>(s.Y + 1, n));
  const methods::EventSettings settings;
  SampleEventMarks out;
  out.Heating = MarksOf(branches.heating, settings);
  out.Cooling = MarksOf(branches.cooling, settings);
  return out;
}

}  // namespace

void InstallViewHooks() {
  FindSampleEvents = FindLoadedSampleEvents;
  ShowOverlayHook = ShowOverlay;
}

}  // namespace zk
