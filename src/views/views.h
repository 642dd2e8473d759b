// The plot screen: frame and scaling, the dilatation view, the curvature view and its cursor,
// and the commands that move between samples.
#pragma once

#include <string>

#include "analysis/analysis.h"

namespace zk {

inline constexpr Single FrameLeft = 12;
inline constexpr Single FrameTop = 28;
inline constexpr Single FrameRight = 620;
inline constexpr Single FrameBottom = 444;
inline constexpr Single FrameWidth = FrameRight - FrameLeft;    // 608
inline constexpr Single FrameHeight = FrameTop - FrameBottom;  // -416: values grow upward

// PlotScale: column = t * XScale + XOffset, row = v * YScale + YOffset.
inline Single XScale = 0, XOffset = 0, YScale = 0, YOffset = 0;

inline int CurrentSample = 0;
inline int CursorIndex = 0;
inline std::string ViewKey;

void DrawPlotFrame();
void SetPlotScale(Single tMin, Single tMax, Single vMin, Single vMax);
void DrawDilatationView();

// The curvature view's drawing: derivatives, scale and the D2 curve, without the cursor loop.
void DrawCurvatureCurve();
// DrawCurvatureCurve, then the cursor loop; returns with ViewKey holding P, V or F (either case).
void ShowCurvatureView();

// Waits for C, P, V or F on the plot screen and carries it out; sets CurrentSample for the loop.
void WaitViewCommand();

}  // namespace zk
