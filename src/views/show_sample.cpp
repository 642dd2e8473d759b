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
  ShownEvents = ShownEventsData{};
}

Single ShownTMin() {
  return PlotView.Zoomed ? PlotView.ZoomMin : CurveAnalysis.TMin;
}

Single ShownTMax() {
  return PlotView.Zoomed ? PlotView.ZoomMax : CurveAnalysis.TMax;
}

void ShowSample(int s, SampleDrawing drawing) {
  auto& v = PlotView;
  v.CurrentSample = s;
  // Every showing starts on the run's span, without a curvature curve; E, once pressed, goes on.
  v.Zoomed = false;
  v.Dragging = false;
  v.CurvatureShown = false;
  ShownEvents = ShownEventsData{};
  SayNotices(LoadSample(SampleTable.DataFileName, s));
  const bool draw = drawing == SampleDrawing::kPlot;
  if (draw) DrawPlotFrame();
  PrepareCurve(Selection.ViewMode == ViewModes::Corrected);
  if (draw) DrawDilatationView();
  if (draw && v.ShowEvents) DrawSampleEvents();
}

}  // namespace zk
