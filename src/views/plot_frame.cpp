// The frame every plot stands on (header, labels, key help, grid, zero-degree line, axis, ticks)
// and the linear maps from temperature and value to pixels.
#include <string>

#include "base/fatal_error.h"
#include "base/text.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "views/views.h"

namespace zk {
namespace {

constexpr int kGridColour = 8;
constexpr std::uint16_t kGridStyle = 0x8888;
constexpr std::string_view kHeaderStart = "dT/dt = ";
constexpr std::string_view kHeaderMiddle = "grau/min     Amostra: ";
constexpr std::string_view kTemperatureLabels =
    "-200   -100     0     100     200     300    400     500     600     700    800";
constexpr std::string_view kKeyHelp = "(C)urvatura  (P)rox.  (V)olta  (F)im";

// Text cells from row 1, column 1 up to the end of row 28: a header or note that runs longer
// would reach the label rows and, past the last row, scroll the plot away.
constexpr std::size_t kCellsAboveLabels = 28 * 80;

}  // namespace

void DrawPlotFrame() {
  const FatalErrorPlace place("frame");
  SetScreenMode(12);
  ClearScreen();

  static const std::string kNoName;
  const std::string& name =
      CurrentSample >= 0 && CurrentSample < kTableSize ? SampleName[CurrentSample] : kNoName;
  const std::size_t lead = kHeaderStart.size() +
                           FormatPlainNumber(SampleHeader.HeatingRate).size() +
                           kHeaderMiddle.size();
  const std::size_t room = kCellsAboveLabels - 25 - lead;
  const std::string shown = UpperCaseLetters(name.substr(0, room));
  SetTextCursor(1, 26);
  PrintText(kHeaderStart, false);
  PrintNumber(SampleHeader.HeatingRate);
  PrintText(kHeaderMiddle, false);
  PrintText(shown, true);

  SetTextCursor(29, 1);
  PrintText(kTemperatureLabels, false);
  SetTextCursor(30, 44);
  PrintText(kKeyHelp, false);

  // One dotted line every 50 degrees of the nominal -200..800 span; x accumulates as a single,
  // which is what puts the lines on their columns.
  const Single gridStep = Store(X(FrameWidth) * 50 / 1000);
  for (Single x = FrameLeft; x <= FrameRight; x = Store(X(x) + X(gridStep))) {
    DrawLine(x, Store(X(FrameBottom) - 1), x, Store(X(FrameTop) + 1), kGridColour, kGridStyle, 0);
  }

  const Single zeroDegrees = Store(X(FrameWidth) / 5 + X(FrameLeft));
  DrawLine(zeroDegrees, FrameBottom, zeroDegrees, FrameTop);

  DrawLine(FrameLeft, FrameBottom, FrameRight, FrameBottom);

  const Single tickStep = Store(X(FrameWidth) * 100 / 1000);
  for (Single x = FrameLeft; x <= FrameRight; x = Store(X(x) + X(tickStep))) {
    DrawLine(x, Store(X(FrameBottom) + 1), x, Store(X(FrameBottom) + 5));
  }
}

void SetPlotScale(Single tMin, Single tMax, Single vMin, Single vMax) {
  const Single ts = Store(X(tMax) - X(tMin));
  XScale = Store(Div(X(FrameWidth), X(ts)));
  XOffset = Store(Div(X(FrameLeft) * X(tMax) - X(FrameRight) * X(tMin), X(ts)));

  if (vMin == vMax) {
    // A range of zero width (a flat curve, or no values at all) has nothing to scale to: it is
    // widened by one unit on each side, so the curve lies across the middle of the frame. The
    // width is 2 by construction; taking it from the widened ends could lose the units to
    // rounding when the values are huge.
    const Extended low = X(vMin) - 1;
    const Extended high = X(vMax) + 1;
    YScale = Store(X(FrameHeight) / 2);
    YOffset = Store((X(FrameBottom) * high - X(FrameTop) * low) / 2);
    return;
  }
  const Single vs = Store(X(vMax) - X(vMin));
  YScale = Store(Div(X(FrameHeight), X(vs)));
  YOffset = Store(Div(X(FrameBottom) * X(vMax) - X(FrameTop) * X(vMin), X(vs)));
}

}  // namespace zk
