// The curvature view: the second derivative drawn over the plot, and the blinking cursor that
// reads out the temperature of the point under it.
#include <algorithm>
#include <string>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "views/plot_coordinates.h"
#include "views/views.h"

namespace zk {
namespace {

// A D2 curve needs 13 points: D1 is computed at 4..N-3, D2 at 7..N-6.
constexpr int kFewestForCurve = 13;
constexpr int kReadoutRow = 30;
constexpr int kReadoutColumn = 28;
constexpr std::string_view kBlankReadout = "<PgDn> <=         => <PgUp>  (P)rox.  (V)olta  (F)im";
constexpr std::string_view kReadoutTemplate =
    "<PgDn> <= ####oC  => <PgUp>  (P)rox.  (V)olta  (F)im";

// The D2 value the marker stands on. Only points 7 to N-6 have one of this sample; elsewhere the
// array may hold what an earlier, longer sample left, so the marker goes to the row of value 0.
Single CursorValue(int i) {
  const int n = std::clamp(LoadedSample.N, 0, kMaxPoints);
  return HasD2(i, n) ? CurveAnalysis.D2[i] : 0;
}

// At least a tenth of a second by the clock. A reading below t0 means the clock passed midnight
// and went back to 0: that counts as time gone by, so the wait ends instead of lasting a day.
// The clock service itself naps between equal readings, so the loop costs no core.
void WaitTenthSecond() {
  const Single t0 = ClockSeconds();
  for (;;) {
    const Single now = ClockSeconds();
    if (now < t0 || X(now) - X(t0) >= X(kOneTenth)) return;
  }
}

void DrawMarker(bool onPoint, Single x, Single y, VgaColour colour) {
  const ZoomClip clip;
  if (onPoint) DrawLine(Shift(x, -1), y, Shift(x, 1), y, colour, 0xFFFF, LineKind::kFilledBox);
}

// The readout through the template; a temperature too wide for its four positions makes the
// text longer, and it is cut at column 79 so the last row never scrolls the plot away.
void PrintReadout(Single temperature) {
  std::string text = FormatTemplate(kReadoutTemplate, temperature);
  if (text.size() > kReadoutTemplate.size()) text.resize(kReadoutTemplate.size());
  SetTextCursor(kReadoutRow, kReadoutColumn);
  PrintText(text, false);
}

}  // namespace

void DrawCurvatureCurve() {
  const FatalErrorPlace place("curvature view");
  const auto& a = CurveAnalysis;
  ComputeDerivatives();

  const int n = std::clamp(LoadedSample.N, 0, kMaxPoints);
  // With fewer than 13 points this sample has no D2 range of its own; the scale is the one a
  // fresh run would use (the range 0 to 0, widened), never a range left by another sample.
  if (n >= kFewestForCurve) {
    SetPlotScale(ShownTMin(), ShownTMax(), a.D2Min, a.D2Max);
  } else {
    SetPlotScale(ShownTMin(), ShownTMax(), 0, 0);
  }
  PlotView.CurvatureShown = true;

  const ZoomClip clip;
  const int last = n - 7;
  for (int i = 7; i <= last; ++i) {
    const VgaColour c = i <= a.IMax ? VgaColour::kRed : VgaColour::kBlue;
    const Single x1 = Column(a.TD[i]);
    const Single x2 = Column(a.TD[i + 1]);
    const Single y1 = Row(a.D2[i]);
    const Single y2 = Row(a.D2[i + 1]);
    DrawLine(x1, y1, x2, y2, c == VgaColour::kRed ? VgaColour::kLightGrey : VgaColour::kDarkGrey);
    DrawLine(Shift(x1, -1), y1, Shift(x1, 1), y1, c, 0xFFFF, LineKind::kFilledBox);
  }
}

void ShowCurvatureView() {
  const FatalErrorPlace place("curvature cursor");
  auto& v = PlotView;
  v.InCurvatureView = true;
  DrawCurvatureCurve();
  // E stays on: its marks and lines over the new curve too.
  if (v.ShowEvents) DrawSampleEvents();

  const int n = std::clamp(LoadedSample.N, 0, kMaxPoints);
  // The cursor starts at the highest temperature. IMax can lie outside the points (an earlier
  // sample's value when no temperature of this one exceeds 0): the start is then the nearest
  // point. A sample without points has nothing to stand on.
  v.CursorIndex = n == 0 ? 0 : std::clamp(CurveAnalysis.IMax, 1, n);
  const bool onPoint = n > 0;
  // The point the steady readout was drawn for; -1 when it must be drawn.
  int steadyFor = -1;

  for (;;) {
    v.ViewKey = PollKey();

    const Single x = onPoint ? Column(CurveAnalysis.TD[v.CursorIndex]) : 0;
    const Single y = onPoint ? Row(CursorValue(v.CursorIndex)) : 0;
    DrawMarker(onPoint, x, y, VgaColour::kWhite);
    WaitTenthSecond();
    DrawMarker(onPoint, x, y, VgaColour::kBlack);
    SetTextCursor(kReadoutRow, kReadoutColumn);
    PrintText(kBlankReadout, false);
    WaitTenthSecond();
    DrawMarker(onPoint, x, y,
               v.CursorIndex <= CurveAnalysis.IMax ? VgaColour::kRed : VgaColour::kBlue);
    if (onPoint) PrintReadout(CurveAnalysis.TD[v.CursorIndex]);
    if (v.ShowReadout && steadyFor != v.CursorIndex) {
      DrawSteadyReadout(v.CursorIndex);
      steadyFor = v.CursorIndex;
    }

    if (v.ViewKey == KeyPgDn) {
      if (v.CursorIndex > 10) v.CursorIndex = v.CursorIndex - 10;
    } else if (v.ViewKey == KeyLeft) {
      if (v.CursorIndex > 1) v.CursorIndex = v.CursorIndex - 1;
    } else if (v.ViewKey == KeyRight) {
      if (v.CursorIndex < n) v.CursorIndex = v.CursorIndex + 1;
    } else if (v.ViewKey == KeyPgUp) {
      if (n - 10 > v.CursorIndex) v.CursorIndex = v.CursorIndex + 10;
    }

    // The added keys and the mouse act here too, one key a cycle as every key; a screen drawn
    // again has the curve and the readout drawn again with it.
    const bool keyDrew = TakeAddedKey(v.ViewKey);
    const bool mouseDrew = TakeMouseEvents();
    if (keyDrew || mouseDrew) steadyFor = -1;
    if (!v.ShowReadout) steadyFor = -1;

    if (IsLetter(v.ViewKey, 'P') || IsLetter(v.ViewKey, 'V') || IsLetter(v.ViewKey, 'F')) {
      v.InCurvatureView = false;
      return;
    }
  }
}

}  // namespace zk
