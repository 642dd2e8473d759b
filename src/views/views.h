// The plot screen: frame and scaling, the dilatation view, the curvature view and its cursor,
// the commands that move between samples, and the one step that shows a sample.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "selection/selection.h"

namespace zk {

inline constexpr Single FrameLeft = 12;
inline constexpr Single FrameTop = 28;
inline constexpr Single FrameRight = 620;
inline constexpr Single FrameBottom = 444;
inline constexpr Single FrameWidth = FrameRight - FrameLeft;   // 608
inline constexpr Single FrameHeight = FrameTop - FrameBottom;  // -416: values grow upward

// PlotScale: column = t * XScale + XOffset, row = v * YScale + YOffset, for the curve drawn last.
struct PlotScaleData {
  Single XScale = 0, XOffset = 0, YScale = 0, YOffset = 0;
};
inline PlotScaleData PlotScale;
void ResetPlotScale();

// The plot screen's own state: the sample on screen (the variable of the sample loop), the
// curvature cursor, and the last key read there. Then what the added keys and the mouse chose:
// a run that never presses them keeps every default, and with it every pixel.
struct PlotViewData {
  int CurrentSample = 0;
  int CursorIndex = 0;
  std::string ViewKey;
  // The cursor loop runs; the curvature curve stands on the screen of this showing.
  bool InCurvatureView = false;
  bool CurvatureShown = false;
  // A drag, + or - chose this temperature span for the sample on screen; the next sample is
  // shown on the run's span again.
  bool Zoomed = false;
  Single ZoomMin = 0;
  Single ZoomMax = 0;
  // The left button went down inside the frame, at this pixel column.
  bool Dragging = false;
  int DragColumn = 0;
  // E: the methods' events over every sample shown until E is pressed again. R: the steady
  // readout in every curvature view until R is pressed again.
  bool ShowEvents = false;
  bool ShowReadout = false;
};
inline PlotViewData PlotView;
void ResetPlotView();

// Switches to the 640x480 screen and draws the frame for the scale the preparation of the points
// loaded now will give (TMinOfPreparation, TMaxOfPreparation), or for the zoom's span.
void DrawPlotFrame();
// The same frame on the screen as it is, cleared: a zoom or a toggle draws the plot again.
void RedrawPlotFrame();
// The frame's temperature scale alone (labels, grid, zero-degree line, axis, ticks) for a span:
// the drawing of -200..800 as it has always been, any other span by the general rule.
void DrawFrameScale(Single tMin, Single tMax);
// The temperature span of the curves on screen: TMin and TMax of the preparation, or the span a
// zoom chose.
Single ShownTMin();
Single ShownTMax();
void SetPlotScale(Single tMin, Single tMax, Single vMin, Single vMax);
// How far SetPlotScale widens a range of zero width at v on each side: 1 while |v| < 2^15, then
// the power of two that keeps |v| within 2^15 widths of 0.
Extended FlatRangeWidening(Single v);

// The temperature labels of a frame other than -200..800: whole degrees at the multiples of Step
// (1, 2 or 5 times a power of ten) inside the range, the smallest step that gives at most 11
// labels with a blank cell between neighbours (which labels of up to five characters always
// have). False for a range too narrow to label (fewer than two whole degrees) or not a range.
struct TemperatureLabels {
  Extended step = 0;
  int count = 0;
};
bool ChooseTemperatureLabels(Single tMin, Single tMax, TemperatureLabels& out);

// Reads the TMIN:TMAX of --range into range (Given set); returns "" on success, else the reason
// in words, with range unchanged.
std::string ReadTemperatureRange(std::string_view text, TemperatureRangeData& range);
void DrawDilatationView();

// What the sample step draws: the whole plot as the viewer shows it, or nothing (a tool that
// wants numbers only; nothing computed depends on the drawing).
enum class SampleDrawing { kPlot, kNone };

// The viewer's step for sample s, in its order: load, frame, prepare (in the list screen's
// mode), draw. CurrentSample becomes s, so the frame names the sample.
void ShowSample(int s, SampleDrawing drawing = SampleDrawing::kPlot);

// The curvature view's drawing: derivatives, scale and the D2 curve, without the cursor loop.
void DrawCurvatureCurve();
// DrawCurvatureCurve, then the cursor loop; returns with ViewKey holding P, V or F (either case).
void ShowCurvatureView();

// Waits for C, P, V or F on the plot screen and carries it out; sets CurrentSample for the loop.
// The added keys (E, + and -, 0) and the mouse act on the screen meanwhile.
void WaitViewCommand();

// ---- What the added keys show ----

// A phase's line as the methods fitted it to the raw points: Y = a + b T + c (T - t0)^2 (c is 0
// for a straight line).
struct FittedLine {
  bool Present = false;
  double Intercept = 0, Slope = 0, Quadratic = 0, Center = 0;
  double At(double t) const {
    const double d = t - Center;
    return Intercept + Slope * t + Quadratic * d * d;
  }
};

// What the methods found on one branch of the sample on screen, as plain numbers: the views know
// nothing of how. Temperatures in degrees where the Has flag is set; the two lines of the phases
// on either side; the fraction at each point of the branch, NaN where the lever rule gives none.
struct BranchEventMarks {
  bool Present = false;  // the sample has this branch
  std::string Status;    // "ok", "none", "incomplete" or "unclear"
  double Start = 0, Mid = 0, Finish = 0;
  bool HasStart = false, HasMid = false, HasFinish = false;
  FittedLine Low, High;
  int First = 0;  // the sample's number of the branch's first point
  int Count = 0;  // and how many points it has
  std::vector<double> Fraction;
};
struct SampleEventMarks {
  BranchEventMarks Heating;
  BranchEventMarks Cooling;
};
// Finds the events of the sample loaded now (LoadedSample). Installed by the program that
// knows the methods; without it E shows nothing and the readout has no fraction.
using SampleEventsFinder = SampleEventMarks (*)();
inline SampleEventsFinder FindSampleEvents = nullptr;

// The events of the sample on screen, found once per showing.
struct ShownEventsData {
  bool Known = false;
  SampleEventMarks Marks;
};
inline ShownEventsData ShownEvents;
const SampleEventMarks& EventsOfShownSample();

// The marks, the fitted lines and the numbers of E over the screen as it stands.
void DrawSampleEvents();
// The steady readout of R for point i, above the frame.
void DrawSteadyReadout(int i);
// The screen of the sample on screen drawn again from the state: frame, curve, the curvature
// view's curve when it is open, and what E and R show.
void RedrawPlotScreen();
// An added key or the mouse events waiting, on the plot or in the curvature view: E, R (in the
// curvature view), + and -, 0, a drag across the frame, a right click. True when the screen was
// drawn again, so that a view drawing over it can draw its part again.
bool TakeAddedKey(const std::string& key);
bool TakeMouseEvents();

// Key S on the list: the ticked samples in one frame, until P, V or F; the list screen's hook.
OverlayResult ShowOverlay();

}  // namespace zk
