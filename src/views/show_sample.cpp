// The one step that brings a sample on screen, shared by the viewer's loop, the export tool and
// the fuzz target so that none of them can drift from the others.
#include "datafile/datafile.h"
#include "selection/selection.h"
#include "views/views.h"

namespace zk {

void ResetPlotScale() {
  PlotScale = PlotScaleData{};
}

void ResetPlotView() {
  PlotView = PlotViewData{};
}

void ShowSample(int s, SampleDrawing drawing) {
  PlotView.CurrentSample = s;
  SayNotices(LoadSample(SampleTable.DataFileName, s));
  const bool draw = drawing == SampleDrawing::kPlot;
  if (draw) DrawPlotFrame();
  PrepareCurve(Selection.ViewMode == ViewModes::Corrected);
  if (draw) DrawDilatationView();
}

}  // namespace zk
