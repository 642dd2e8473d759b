// PLACEHOLDER until the views are built.
#include "views/views.h"

namespace zk {
void DrawPlotFrame() {}
void SetPlotScale(Single, Single, Single, Single) {}
void DrawDilatationView() {}
void DrawCurvatureCurve() {}
void ShowCurvatureView() {}
void WaitViewCommand() {}
}  // namespace zk
