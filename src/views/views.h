// The plot screen: frame and scaling, the dilatation view, the curvature view and its cursor,
// the commands that move between samples, and the one step that shows a sample.
#pragma once

#include <string>
#include <string_view>

#include "analysis/analysis.h"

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
// curvature cursor, and the last key read there.
struct PlotViewData {
  int CurrentSample = 0;
  int CursorIndex = 0;
  std::string ViewKey;
};
inline PlotViewData PlotView;
void ResetPlotView();

// Switches to the 640x480 screen and draws the frame for the scale the preparation of the points
// loaded now will give (TMinOfPreparation, TMaxOfPreparation).
void DrawPlotFrame();
void SetPlotScale(Single tMin, Single tMax, Single vMin, Single vMax);
// How far SetPlotScale widens a range of zero width at v on each side: 1 while |v| < 2^15, then
// the power of two that keeps |v| within 2^15 widths of 0.
Extended FlatRangeWidening(Single v);

// The temperature labels of a frame other than -200..800: whole degrees at the multiples of Step
// (1, 2 or 5 times a power of ten) inside the range, the smallest step that gives at most 11
// labels with a blank cell between neighbours (which labels of up to five characters always
// have). False for a range too narrow to label (fewer than two whole degrees) or not a range.
struct TemperatureLabels {
  Extended Step = 0;
  int Count = 0;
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
void WaitViewCommand();

}  // namespace zk
