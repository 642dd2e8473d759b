// Key R in the curvature view: beside the blinking whole-degree readout, a steady line above the
// frame with what is known of the point under the cursor: its temperature to a tenth of a
// degree, its value, the expansion coefficient, the second derivative, the transformed fraction
// where the methods give one, its time where the file has times.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "analysis/analysis.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "selection/selection.h"
#include "views/temperature_marks.h"
#include "views/views.h"

namespace zk {
namespace {

// The pixel rows between the header line and the frame: nothing else is drawn there (the open
// square of a first point at the top of the frame reaches up to row 25).
constexpr Single kBandTop = 16;
constexpr Single kBandBottom = 24;
constexpr int kTextTop = 17;
constexpr std::size_t kCells = 80;
constexpr char kDegree = static_cast<char>(248);  // code page 437

std::string Number(double value, std::chars_format format, int precision) {
  if (!std::isfinite(value)) return "-";
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, format, precision);
  if (result.ec != std::errc()) return "?";
  std::string out(text, result.ptr);
  // The exponent as the program's own number forms write it.
  for (char& c : out) c = c == 'e' ? 'E' : c;
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}
std::string Fixed(double value, int decimals) {
  return Number(value, std::chars_format::fixed, decimals);
}

// The fraction the lever rule gives at point i, on the first branch that holds it and whose
// events hold; NaN where there is none.
double FractionAt(int i) {
  if (FindSampleEvents == nullptr) return NAN;
  const SampleEventMarks& e = EventsOfShownSample();
  for (const BranchEventMarks* b : {&e.Heating, &e.Cooling}) {
    if (!b->Present || b->Status != "ok") continue;
    const int k = i - b->First;
    if (k < 0 || k >= b->Count || k >= static_cast<int>(b->Fraction.size())) continue;
    if (std::isfinite(b->Fraction[static_cast<std::size_t>(k)])) {
      return b->Fraction[static_cast<std::size_t>(k)];
    }
  }
  return NAN;
}

// The estimator's slope at i on the values as measured; NaN where one of its six neighbour
// slopes would not fit a single (values far beyond any dilatation), where the estimator would
// end the run: a readout asked for must not.
double MeasuredSlope(int i) {
  const auto& td = CurveAnalysis.TD;
  const auto& y = LoadedSample.Y;
  for (int a = i - 3; a <= i + 2; ++a) {
    const Extended dt = X(td[a + 1]) - X(td[a]);
    if (dt == 0) return NAN;
    const Extended slope = (X(y[a + 1]) - X(y[a])) / dt;
    if (!std::isfinite(slope) || std::fabs(slope) >= kSingleOverflowEdge) return NAN;
  }
  return EstimateSlope(td, y, i);
}

}  // namespace

void DrawSteadyReadout(int i) {
  DrawLine(0, kBandTop, 639, kBandBottom, VgaColour::kBlack, 0xFFFF, LineKind::kFilledBox);
  const auto& s = LoadedSample;
  const auto& a = CurveAnalysis;
  const int n = std::clamp(s.N, 0, kMaxPoints);
  if (i < 1 || i > n) return;
  std::string text = "T " + Fixed(s.T[i], 1) + kDegree + "C  Y " + Fixed(s.Y[i], 2);
  if (Selection.ViewMode == ViewModes::Corrected) text += "  Yc " + Fixed(a.YC[i], 2);
  // The slope of the values as measured, in either mode: with the baseline removed, D1 is the
  // slope of what remains, not the expansion.
  if (HasD1(i, n)) text += "  D1 " + Fixed(MeasuredSlope(i), 2) + " 1E-6/K";
  if (HasD2(i, n)) text += "  D2 " + Number(a.D2[i], std::chars_format::general, 3);
  const double fraction = FractionAt(i);
  if (std::isfinite(fraction)) text += "  f " + Fixed(fraction, 2);
  // Seconds from the record's first point, where the file gives every point its time.
  if (s.HasTimes) text += "  t " + Fixed(s.Time[i], 1) + " s";
  if (text.size() > kCells) text.resize(kCells);
  DrawGlyphText(0, kTextTop, text, VgaColour::kWhite);
}

}  // namespace zk
