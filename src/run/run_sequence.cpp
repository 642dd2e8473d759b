// The run sequence: index, selection, the walk over the ticked samples, the text screen again.
#include "analysis/analysis.h"
#include "datafile/datafile.h"
#include "display/screen.h"
#include "run/run.h"
#include "selection/selection.h"
#include "views/views.h"

namespace zk {

void RunSampleLoop() {
  InstallViewHooks();
  // The limit is taken once: the commands steer the loop only through CurrentSample.
  const int limit = SampleTable.SampleCount < kMaxSamples ? SampleTable.SampleCount : kMaxSamples;
  PlotView.CurrentSample = 1;
  while (PlotView.CurrentSample <= limit) {
    if (SampleTable.Selected[PlotView.CurrentSample] != 0) {
      ShowSample(PlotView.CurrentSample);
      WaitViewCommand();
    }
    PlotView.CurrentSample = PlotView.CurrentSample + 1;
  }
}

void RunSequence() {
  // Early, before any window opens, so the window bears the file's name from the start.
  SetWindowTitle("ZORNIKAT - " +
                 (RunInput.ShownName.empty() ? SampleTable.DataFileName : RunInput.ShownName));
  InstallViewHooks();
  SayNotices(BuildSampleIndex(SampleTable.DataFileName));
  ShowSelectionScreen();
  // F in the overlay of the ticked samples ends the run as F on a plot does.
  if (!Selection.EndRun) RunSampleLoop();
  SetScreenMode(ScreenMode::kText);
}

}  // namespace zk
