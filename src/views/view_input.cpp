// The keys and the mouse added to the plot and the curvature view: E and R toggle what they
// show, a drag across the frame zooms to the temperatures it spans, + and - zoom by a factor of
// two, 0 and a right click go back to the run's span. Each change draws the screen again from
// the state, so what stands on it never depends on the order of the presses.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "analysis/analysis.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "views/plot_coordinates.h"
#include "views/views.h"

namespace zk {
namespace {

// A press and a release closer than this are a click, not a drag.
constexpr int kLeastDrag = 3;

bool InsideFrame(int x, int y) {
  return x >= FrameLeft && x <= FrameRight && y >= FrameTop && y <= FrameBottom;
}

bool Unzoom() {
  auto& v = PlotView;
  if (!v.Zoomed) return false;
  v.Zoomed = false;
  return true;
}

// The span low..high, moved inside the run's span where it reaches out of it; the run's span
// itself, or a wider one, is the run's span again. False when nothing changes, and for a span
// too narrow to label (two whole degrees): the screen stays as it is.
bool ZoomTo(Extended low, Extended high) {
  auto& v = PlotView;
  const Extended runLow = X(CurveAnalysis.TMin);
  const Extended runHigh = X(CurveAnalysis.TMax);
  const Extended width = high - low;
  if (!(width > 0) || !std::isfinite(width)) return false;
  if (width >= runHigh - runLow) return Unzoom();
  if (low < runLow) {
    low = runLow;
    high = runLow + width;
  }
  if (high > runHigh) {
    high = runHigh;
    low = runHigh - width;
  }
  const Single zoomMin = static_cast<Single>(low);
  const Single zoomMax = static_cast<Single>(high);
  TemperatureLabels labels;
  if (!ChooseTemperatureLabels(zoomMin, zoomMax, labels)) return false;
  if (v.Zoomed && v.ZoomMin == zoomMin && v.ZoomMax == zoomMax) return false;
  v.Zoomed = true;
  v.ZoomMin = zoomMin;
  v.ZoomMax = zoomMax;
  return true;
}

// Half or twice the span, around the point under the curvature cursor or the span's centre.
bool ZoomBy(bool in) {
  const auto& v = PlotView;
  const Extended low = X(ShownTMin());
  const Extended high = X(ShownTMax());
  Extended centre = (low + high) / 2;
  const int n = std::clamp(LoadedSample.N, 0, kMaxPoints);
  if (v.InCurvatureView && v.CursorIndex >= 1 && v.CursorIndex <= n) {
    centre = X(CurveAnalysis.TD[v.CursorIndex]);
  }
  const Extended half = (high - low) / 2;
  const Extended reach = in ? half / 2 : half * 2;
  return ZoomTo(centre - reach, centre + reach);
}

// The temperature at a pixel column, through the scale of the curves on screen.
Extended TemperatureAt(int column) {
  return (X(column) - X(PlotScale.XOffset)) / X(PlotScale.XScale);
}

}  // namespace

void RedrawPlotScreen() {
  const auto& v = PlotView;
  RedrawPlotFrame();
  DrawDilatationView();
  if (v.CurvatureShown) DrawCurvatureCurve();
  if (v.ShowEvents) DrawSampleEvents();
  if (v.InCurvatureView && v.ShowReadout) DrawSteadyReadout(v.CursorIndex);
}

bool TakeAddedKey(const std::string& key) {
  auto& v = PlotView;
  if (IsLetter(key, 'E')) {
    v.ShowEvents = !v.ShowEvents;
    // On: drawn over what stands. Off: the screen again without them.
    if (v.ShowEvents) {
      DrawSampleEvents();
      return false;
    }
    RedrawPlotScreen();
    return true;
  }
  if (IsLetter(key, 'R') && v.InCurvatureView) {
    v.ShowReadout = !v.ShowReadout;
    if (v.ShowReadout) {
      DrawSteadyReadout(v.CursorIndex);
      return false;
    }
    RedrawPlotScreen();
    return true;
  }
  bool changed = false;
  if (key == "+") {
    changed = ZoomBy(true);
  } else if (key == "-") {
    changed = ZoomBy(false);
  } else if (key == "0") {
    changed = Unzoom();
  }
  if (changed) RedrawPlotScreen();
  return changed;
}

bool TakeMouseEvents() {
  auto& v = PlotView;
  bool redrawn = false;
  for (MouseEvent e = PollMouse(); e.action != MouseAction::kNone; e = PollMouse()) {
    bool changed = false;
    if (e.button == MouseButton::kRight && e.action == MouseAction::kPress) {
      v.Dragging = false;
      changed = Unzoom();
    } else if (e.button == MouseButton::kLeft && e.action == MouseAction::kPress) {
      v.Dragging = InsideFrame(e.x, e.y);
      v.DragColumn = e.x;
    } else if (e.button == MouseButton::kLeft && e.action == MouseAction::kRelease && v.Dragging) {
      v.Dragging = false;
      // A release beside the frame ends the drag at its edge.
      const int from = v.DragColumn;
      const int to = std::clamp(e.x, static_cast<int>(FrameLeft), static_cast<int>(FrameRight));
      if (std::abs(to - from) >= kLeastDrag && PlotScale.XScale != 0) {
        const Extended a = TemperatureAt(from);
        const Extended b = TemperatureAt(to);
        changed = ZoomTo(std::min(a, b), std::max(a, b));
      }
    }
    if (changed) {
      RedrawPlotScreen();
      redrawn = true;
    }
  }
  return redrawn;
}

}  // namespace zk
