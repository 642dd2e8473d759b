// The frame every plot stands on (header, labels, key help, grid, zero-degree line, axis, ticks)
// and the linear maps from temperature and value to pixels.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/text.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "views/views.h"

namespace zk {
namespace {

constexpr VgaColour kGridColour = VgaColour::kDarkGrey;
constexpr std::uint16_t kGridStyle = 0x8888;
constexpr std::string_view kHeaderStart = "dT/dt = ";
constexpr std::string_view kHeaderMiddle = "grau/min     Amostra: ";
constexpr std::string_view kTemperatureLabels =
    "-200   -100     0     100     200     300    400     500     600     700    800";
constexpr std::string_view kKeyHelp = "(C)urvatura  (P)rox.  (V)olta  (F)im";

// Text cells from row 1, column 1 up to the end of row 28: a header or note that runs longer
// would reach the label rows and, past the last row, scroll the plot away.
constexpr std::size_t kCellsAboveLabels = 28 * 80;

// The scale every plot had before a range could be chosen; its frame keeps its own drawing.
constexpr Single kNominalTMin = -200;
constexpr Single kNominalTMax = 800;

// The label row, 29, in pixels; a character's cell is 8 pixels wide.
constexpr int kLabelTop = 28 * 16;
constexpr int kCellWidth = 8;
constexpr int kScreenWidth = 640;
constexpr int kMostLabels = 11;
// The ends a command line may give: labels of at most five characters ("-9999"), so that
// eleven of them always keep a blank cell between neighbours along the 608 pixels of the
// frame, and the step is the smallest that gives at most eleven, with no exception.
constexpr Single kLargestRangeEnd = 9999;

struct TemperatureMap {
  Single scale = 0;
  Single offset = 0;
  Single Column(Single t) const { return Store(X(t) * X(scale) + X(offset)); }
};

// The map SetPlotScale makes for the temperature range, so the frame's marks fall where the
// curves' points do.
TemperatureMap MapOf(Single tMin, Single tMax) {
  const Single ts = Store(X(tMax) - X(tMin));
  TemperatureMap map;
  map.scale = Store(Div(X(FrameWidth), X(ts)));
  map.offset = Store(Div(X(FrameLeft) * X(tMax) - X(FrameRight) * X(tMin), X(ts)));
  return map;
}

std::string LabelText(Single t) {
  std::string text = FormatPlainNumber(t);
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? "0" : text.substr(first, last - first + 1);
}

struct PlacedLabel {
  Single t = 0;
  Single column = 0;
  std::string text;
  int left = 0;  // pixel column of the text's first cell
};

// The labels at the multiples of step inside the range, each centred under its tick: the ink of
// a glyph covers the first seven of its cell's eight pixel columns. A label that would cross the
// edge of the screen is moved inside it.
std::vector<PlacedLabel> PlaceLabels(Single tMin, Single tMax, Extended step,
                                     const TemperatureMap& map) {
  std::vector<PlacedLabel> labels;
  const Extended first = std::ceil(X(tMin) / step);
  const Extended last = std::floor(X(tMax) / step);
  for (Extended k = first; k <= last; k += 1) {
    PlacedLabel label;
    label.t = Store(k * step);
    label.column = map.Column(label.t);
    label.text = LabelText(label.t);
    const int width = static_cast<int>(label.text.size()) * kCellWidth;
    const int tick = static_cast<int>(std::nearbyint(label.column));
    label.left = std::clamp(tick - width / 2 + 1, 0, std::max(0, kScreenWidth - width));
    labels.push_back(std::move(label));
  }
  return labels;
}

// A blank cell at least between neighbouring labels, so two numbers never read as one.
bool LabelsApart(const std::vector<PlacedLabel>& labels) {
  for (std::size_t i = 1; i < labels.size(); ++i) {
    const PlacedLabel& before = labels[i - 1];
    const int end = before.left + static_cast<int>(before.text.size()) * kCellWidth;
    if (labels[i].left < end + kCellWidth) return false;
  }
  return true;
}

void DrawHeader() {
  static const std::string kNoName;
  const std::string& name = PlotView.CurrentSample >= 0 && PlotView.CurrentSample < kTableSize
                                ? SampleTable.SampleName[PlotView.CurrentSample]
                                : kNoName;
  const std::size_t lead = kHeaderStart.size() +
                           FormatPlainNumber(LoadedSample.SampleHeader.HeatingRate).size() +
                           kHeaderMiddle.size();
  const std::size_t room = kCellsAboveLabels - 25 - lead;
  const std::string shown = UpperCaseLetters(HeaderTextAsCp437(name).substr(0, room));
  SetTextCursor(1, 26);
  PrintText(kHeaderStart, false);
  PrintNumber(LoadedSample.SampleHeader.HeatingRate);
  PrintText(kHeaderMiddle, false);
  PrintText(shown, true);
}

void DrawGridLine(Single x) {
  DrawLine(x, Store(X(FrameBottom) - 1), x, Store(X(FrameTop) + 1), kGridColour, kGridStyle,
           LineKind::kLine);
}

void DrawTick(Single x) {
  DrawLine(x, Store(X(FrameBottom) + 1), x, Store(X(FrameBottom) + 5));
}

// The frame of the nominal -200..800 span, as it has always been drawn: a fixed label text, and
// marks accumulated in single precision from the left edge.
void DrawNominalScale() {
  SetTextCursor(29, 1);
  PrintText(kTemperatureLabels, false);

  // One dotted line every 50 degrees of the nominal -200..800 span; x accumulates as a single,
  // which is what puts the lines on their columns.
  const Single gridStep = Store(X(FrameWidth) * 50 / 1000);
  for (Single x = FrameLeft; x <= FrameRight; x = Store(X(x) + X(gridStep))) DrawGridLine(x);

  const Single zeroDegrees = Store(X(FrameWidth) / 5 + X(FrameLeft));
  DrawLine(zeroDegrees, FrameBottom, zeroDegrees, FrameTop);

  DrawLine(FrameLeft, FrameBottom, FrameRight, FrameBottom);

  const Single tickStep = Store(X(FrameWidth) * 100 / 1000);
  for (Single x = FrameLeft; x <= FrameRight; x = Store(X(x) + X(tickStep))) DrawTick(x);
}

// Any other span: round labels at their true columns, the grid at every half step, the
// zero-degree line where 0 lies inside the span.
void DrawScale(Single tMin, Single tMax) {
  const TemperatureMap map = MapOf(tMin, tMax);
  TemperatureLabels chosen;
  std::vector<PlacedLabel> labels;
  if (ChooseTemperatureLabels(tMin, tMax, chosen)) {
    labels = PlaceLabels(tMin, tMax, chosen.step, map);
  }
  for (const PlacedLabel& label : labels) PrintTextAtPixel(label.left, kLabelTop, label.text);

  if (!labels.empty()) {
    const Extended half = chosen.step / 2;
    for (Extended k = std::ceil(X(tMin) / half); k <= std::floor(X(tMax) / half); k += 1) {
      DrawGridLine(map.Column(Store(k * half)));
    }
  }
  if (tMin <= 0 && tMax >= 0) {
    const Single zeroDegrees = map.Column(0);
    DrawLine(zeroDegrees, FrameBottom, zeroDegrees, FrameTop);
  }
  DrawLine(FrameLeft, FrameBottom, FrameRight, FrameBottom);
  for (const PlacedLabel& label : labels) DrawTick(label.column);
}

}  // namespace

bool ChooseTemperatureLabels(Single tMin, Single tMax, TemperatureLabels& out) {
  if (!(tMin < tMax) || !std::isfinite(tMin) || !std::isfinite(tMax)) return false;
  const TemperatureMap map = MapOf(tMin, tMax);
  static constexpr int kMantissas[] = {1, 2, 5};
  for (Extended power = 1; power < 1e40L; power *= 10) {
    for (const int mantissa : kMantissas) {
      const Extended step = mantissa * power;
      const Extended count = std::floor(X(tMax) / step) - std::ceil(X(tMin) / step) + 1;
      if (count > kMostLabels) continue;
      // Fewer than two labels at a step of one degree: too narrow a span to read off.
      if (count < 2 && step == 1) return false;
      if (count > 2 && !LabelsApart(PlaceLabels(tMin, tMax, step, map))) continue;
      out.step = step;
      out.count = static_cast<int>(count);
      return true;
    }
  }
  return false;
}

std::string ReadTemperatureRange(std::string_view text, TemperatureRangeData& range) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return "the range is TMIN:TMAX, two numbers";
  auto number = [](std::string_view part, Single& value) {
    if (part.starts_with('+')) part.remove_prefix(1);
    const char* end = part.data() + part.size();
    const auto result = std::from_chars(part.data(), end, value);
    return !part.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
  };
  Single low = 0;
  Single high = 0;
  if (!number(text.substr(0, colon), low) || !number(text.substr(colon + 1), high)) {
    return "the range is TMIN:TMAX, two numbers";
  }
  if (std::fabs(low) > kLargestRangeEnd || std::fabs(high) > kLargestRangeEnd) {
    return "TMIN and TMAX must lie between -9999 and 9999";
  }
  if (!(low < high)) return "TMIN must be below TMAX";
  TemperatureLabels labels;
  if (!ChooseTemperatureLabels(low, high, labels)) {
    return "the range must hold at least two whole degrees";
  }
  range.Given = true;
  range.RangeMin = low;
  range.RangeMax = high;
  return {};
}

namespace {

void DrawFrameOnClearedScreen() {
  DrawHeader();
  // The scale the preparation that follows will give the curve, or the zoom's.
  const auto& v = PlotView;
  DrawFrameScale(v.Zoomed ? v.ZoomMin : TMinOfPreparation(),
                 v.Zoomed ? v.ZoomMax : TMaxOfPreparation());
  SetTextCursor(30, 44);
  PrintText(kKeyHelp, false);
}

}  // namespace

void DrawFrameScale(Single tMin, Single tMax) {
  if (tMin == kNominalTMin && tMax == kNominalTMax) {
    DrawNominalScale();
  } else {
    DrawScale(tMin, tMax);
  }
}

void DrawPlotFrame() {
  const FatalErrorPlace place("frame");
  SetScreenMode(ScreenMode::kSixteenColours);
  ClearScreen();
  DrawFrameOnClearedScreen();
}

void RedrawPlotFrame() {
  const FatalErrorPlace place("frame");
  ClearScreen();
  DrawFrameOnClearedScreen();
}

void SetPlotScale(Single tMin, Single tMax, Single vMin, Single vMax) {
  const TemperatureMap map = MapOf(tMin, tMax);
  PlotScale.XScale = map.scale;
  PlotScale.XOffset = map.offset;

  if (vMin == vMax) {
    // A range of zero width (a flat curve, or no values at all) has nothing to scale to: it is
    // widened on each side, so the curve lies across the middle of the frame. By one unit while
    // the value is small; beyond that by a power of two that keeps the value within 2^15 widths
    // of 0, else the sum in YOffset would round the middle away. The widening is then exact
    // and at least a unit in the last place of the value. The width is 2w by construction;
    // taking it from the widened ends could lose the widening to rounding.
    const Extended w = FlatRangeWidening(vMin);
    const Extended low = X(vMin) - w;
    const Extended high = X(vMax) + w;
    PlotScale.YScale = Store(X(FrameHeight) / (2 * w));
    PlotScale.YOffset = Store((X(FrameBottom) * high - X(FrameTop) * low) / (2 * w));
    return;
  }
  const Single vs = Store(X(vMax) - X(vMin));
  PlotScale.YScale = Store(Div(X(FrameHeight), X(vs)));
  PlotScale.YOffset = Store(Div(X(FrameBottom) * X(vMax) - X(FrameTop) * X(vMin), X(vs)));
}

Extended FlatRangeWidening(Single v) {
  constexpr int kSmallExponent = 14;
  if (v == 0 || !std::isfinite(v)) return 1;
  const int exponent = std::ilogb(v);
  return exponent <= kSmallExponent ? 1 : std::ldexp(Extended{1}, exponent - kSmallExponent);
}

}  // namespace zk
