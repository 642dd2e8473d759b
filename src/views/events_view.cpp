// Key E: the start, mid and finish the methods find on each branch, marked at their temperatures
// as zornikat-export marks them, the branch's two fitted lines, and the numbers in the text row
// under the frame. The numbers come through FindSampleEvents; the views know nothing of how.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "selection/selection.h"
#include "views/plot_coordinates.h"
#include "views/temperature_marks.h"
#include "views/views.h"

namespace zk {
namespace {

// No curve, grid, axis or text of the plot screen is drawn in it, nor the marks' yellow.
constexpr VgaColour kFitLineColour = VgaColour::kLightGreen;
// Two lines of 8x8 glyphs in text row 30: left of the key help (column 44) on the plot, left of
// the cursor's readout (column 28) in the curvature view.
constexpr int kNumbersTop = 29 * 16;
constexpr int kGlyph = 8;
constexpr std::size_t kCellsOnPlot = 43;
constexpr std::size_t kCellsInCurvatureView = 27;

std::string Fixed(double value, int decimals) {
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "?";
  std::string out(text, result.ptr);
  // Never "-0.0": a value that rounds to zero has no sign.
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

bool IsOk(const BranchEventMarks& b) {
  return b.Present && b.Status == "ok";
}

// "Ac 721.4 / 744.0 / 770.2", or "Ac none" where the branch has no transformation it can vouch
// for; nothing for a branch the sample does not have.
std::string BranchNumbers(const char* name, const BranchEventMarks& b) {
  if (!b.Present) return {};
  std::string text = std::string(name) + " ";
  if (!IsOk(b)) return text + b.Status;
  auto value = [](bool has, double t) { return has ? Fixed(t, 1) : std::string("-"); };
  return text + value(b.HasStart, b.Start) + " / " + value(b.HasMid, b.Mid) + " / " +
         value(b.HasFinish, b.Finish);
}

// The segment from (x1, y1) to (x2, y2), pixels, cut to the frame; false when it misses it.
bool ClipToFrame(Extended& x1, Extended& y1, Extended& x2, Extended& y2) {
  Extended t0 = 0;
  Extended t1 = 1;
  const Extended dx = x2 - x1;
  const Extended dy = y2 - y1;
  const Extended p[4] = {-dx, dx, -dy, dy};
  const Extended q[4] = {x1 - X(FrameLeft), X(FrameRight) - x1, y1 - X(FrameTop),
                         X(FrameBottom) - y1};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const Extended r = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
    if (t0 > t1) return false;
  }
  const Extended sx = x1 + t0 * dx, sy = y1 + t0 * dy;
  x2 = x1 + t1 * dx;
  y2 = y1 + t1 * dy;
  x1 = sx;
  y1 = sy;
  return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

// A piece of a fitted line, in temperatures and plotted values through the curve's scale.
void DrawFitPiece(Extended t1, Extended v1, Extended t2, Extended v2) {
  const auto& s = PlotScale;
  Extended x1 = t1 * X(s.XScale) + X(s.XOffset);
  Extended y1 = v1 * X(s.YScale) + X(s.YOffset);
  Extended x2 = t2 * X(s.XScale) + X(s.XOffset);
  Extended y2 = v2 * X(s.YScale) + X(s.YOffset);
  if (!ClipToFrame(x1, y1, x2, y2)) return;
  DrawLine(static_cast<Single>(x1), static_cast<Single>(y1), static_cast<Single>(x2),
           static_cast<Single>(y2), kFitLineColour);
}

// As measured, a line runs across the frame (straight, or a parabola in pieces of a few pixels).
// With the baseline removed it does not: it is drawn through the branch's points, each lowered
// by the baseline at that point, as the curve is.
void DrawFitLine(const BranchEventMarks& b, const FittedLine& line) {
  auto at = [&](Extended t) { return static_cast<Extended>(line.At(static_cast<double>(t))); };
  if (Selection.ViewMode != ViewModes::Corrected) {
    const Extended low = X(ShownTMin());
    const Extended high = X(ShownTMax());
    if (line.Quadratic == 0) {
      DrawFitPiece(low, at(low), high, at(high));
      return;
    }
    constexpr int kPieces = 152;  // four pixels each across the frame
    for (int k = 0; k < kPieces; ++k) {
      const Extended t1 = low + (high - low) * k / kPieces;
      const Extended t2 = low + (high - low) * (k + 1) / kPieces;
      DrawFitPiece(t1, at(t1), t2, at(t2));
    }
    return;
  }
  const auto& s = LoadedSample;
  const auto& a = CurveAnalysis;
  const int n = std::clamp(s.N, 0, kMaxPoints);
  const int first = std::max(b.First, 1);
  const int last = std::min(b.First + b.Count - 1, n);
  auto lowered = [&](int j) { return at(X(s.T[j])) - (X(s.Y[j]) - X(a.YC[j])); };
  for (int j = first; j < last; ++j) {
    DrawFitPiece(X(a.TD[j]), lowered(j), X(a.TD[j + 1]), lowered(j + 1));
  }
}

void DrawNumbers(const SampleEventMarks& e) {
  const std::size_t cells = PlotView.InCurvatureView ? kCellsInCurvatureView : kCellsOnPlot;
  const Single right = static_cast<Single>(static_cast<int>(cells) * kGlyph - 1);
  DrawLine(0, static_cast<Single>(kNumbersTop), right, static_cast<Single>(kNumbersTop + 15),
           VgaColour::kBlack, 0xFFFF, LineKind::kFilledBox);
  int y = kNumbersTop;
  for (std::string line : {BranchNumbers("Ac", e.Heating), BranchNumbers("cool", e.Cooling)}) {
    if (line.empty()) continue;
    if (line.size() > cells) line.resize(cells);
    DrawGlyphText(0, y, line, kTemperatureMarkColour);
    y += kGlyph;
  }
}

}  // namespace

const SampleEventMarks& EventsOfShownSample() {
  auto& shown = ShownEvents;
  if (!shown.Known) {
    shown.Marks = FindSampleEvents != nullptr ? FindSampleEvents() : SampleEventMarks{};
    shown.Known = true;
  }
  return shown.Marks;
}

void DrawSampleEvents() {
  if (FindSampleEvents == nullptr) return;
  const SampleEventMarks& e = EventsOfShownSample();
  const auto& a = CurveAnalysis;
  // The lines belong to the dilatation curve: in the curvature view its scale is made again
  // for them, and the curvature's scale put back after.
  const PlotScaleData kept = PlotScale;
  SetPlotScale(ShownTMin(), ShownTMax(), a.YMin, a.YMax);
  std::vector<TemperatureMark> marks;
  for (const bool heating : {true, false}) {
    const BranchEventMarks& b = heating ? e.Heating : e.Cooling;
    if (!IsOk(b)) continue;
    if (b.Low.Present) DrawFitLine(b, b.Low);
    if (b.High.Present) DrawFitLine(b, b.High);
    const std::pair<bool, double> events[] = {
        {b.HasStart, b.Start}, {b.HasMid, b.Mid}, {b.HasFinish, b.Finish}};
    for (const auto& [has, t] : events) {
      if (has) marks.push_back({static_cast<Single>(t), Fixed(t, 0), heating});
    }
  }
  DrawTemperatureMarks(marks);
  PlotScale = kept;
  DrawNumbers(e);
}

}  // namespace zk
