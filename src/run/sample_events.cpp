// What key E shows, found by the methods for the sample on screen and handed to the views as
// plain numbers: the views stand below the methods and never see them.
#include "methods/sample_events.h"

#include <cstddef>
#include <span>

#include "analysis/analysis.h"
#include "datafile/sample_table.h"
#include "methods/methods.h"
#include "run/run.h"
#include "selection/selection.h"
#include "views/views.h"

namespace zk {
namespace {

FittedLine LineOf(const std::optional<methods::FitWindow>& window) {
  FittedLine line;
  if (!window) return line;
  line.Present = true;
  line.Intercept = window->line.intercept;
  line.Slope = window->line.slope;
  line.Quadratic = window->line.quadratic;
  line.Center = window->line.center;
  return line;
}

// One point is no branch: the highest temperature alone, or a sample of one point.
BranchEventMarks MarksOf(const methods::Branch& branch, const methods::BranchEvents& e) {
  BranchEventMarks m;
  m.Present = branch.size() >= 2;
  if (!m.Present) return m;
  m.Status = methods::StatusName(e.status);
  m.First = branch.first;
  m.Count = static_cast<int>(branch.size());
  m.HasStart = e.start.has_value();
  m.HasMid = e.mid.has_value();
  m.HasFinish = e.finish.has_value();
  m.Start = e.start.value_or(0);
  m.Mid = e.mid.value_or(0);
  m.Finish = e.finish.value_or(0);
  m.Low = LineOf(e.low);
  m.High = LineOf(e.high);
  m.Fraction = e.fraction;
  return m;
}

// As zornikat-export --events finds them, with its defaults: the branches meet where the viewer's
// analysis puts the top of the run, and the cooling lends its slope where the heating ends a few
// degrees past its transformation.
SampleEventMarks FindLoadedSampleEvents() {
  const auto& s = LoadedSample;
  const std::size_t n =
      static_cast<std::size_t>(s.N < 0 ? 0 : (s.N > kMaxPoints ? kMaxPoints : s.N));
  const methods::SampleBranches branches = methods::SplitBranches(
      std::span<const float>(s.T + 1, n), std::span<const float>(s.Y + 1, n), CurveAnalysis.IMax);
  const methods::SampleEvents events =
      methods::FindSampleEvents(branches, methods::EventSettings{}, methods::WindowChoice{}, "");
  SampleEventMarks out;
  out.Heating = MarksOf(branches.heating, events.heating);
  out.Cooling = MarksOf(branches.cooling, events.cooling);
  return out;
}

}  // namespace

void InstallViewHooks() {
  FindSampleEvents = FindLoadedSampleEvents;
  ShowOverlayHook = ShowOverlay;
}

}  // namespace zk
