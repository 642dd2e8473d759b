// Key S on the list: every ticked sample in one frame, as measured (C shows them corrected and
// back), each in a colour of its own with its name in the legend, on the span that holds them
// all. P goes on to the plots, V back to the list, F ends the run. The run's state is as it was
// before when the overlay closes: the samples were loaded for it, not shown.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/text.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "selection/selection.h"
#include "views/plot_coordinates.h"
#include "views/temperature_marks.h"
#include "views/views.h"

namespace zk {
namespace {

// The sixteen colours less those the frame uses (black, the grid's dark grey, white), the
// brightest first; more samples than colours take them again in the same order.
constexpr VgaColour kCurveColours[] = {
    VgaColour::kLightRed,  VgaColour::kLightBlue,    VgaColour::kLightGreen, VgaColour::kYellow,
    VgaColour::kLightCyan, VgaColour::kLightMagenta, VgaColour::kLightGrey,  VgaColour::kGreen,
    VgaColour::kCyan,      VgaColour::kRed,          VgaColour::kMagenta,    VgaColour::kBrown,
    VgaColour::kBlue,
};
constexpr int kColourCount = static_cast<int>(std::size(kCurveColours));

constexpr std::string_view kKeyHelp = "(C)orrigida  (P)rox.  (V)olta  (F)im";
constexpr std::string_view kKeyHelpCorrected = "(C) Original (P)rox.  (V)olta  (F)im";
// The legend: two lines of 8x8 glyphs in the text row under the frame.
constexpr int kLegendTop = 29 * 16;
constexpr int kGlyph = 8;
constexpr std::size_t kLegendCells = 80;
constexpr std::size_t kLongestName = 16;

struct OverlaidSample {
  int number = 0;
  std::string name;
  VgaColour colour = VgaColour::kWhite;
  std::vector<Single> TD;
  std::vector<Single> YC;
};

struct Overlay {
  std::vector<OverlaidSample> samples;
  Single tMin = -200, tMax = 800;
  Single yMin = 0, yMax = 0;
};

// Loads and prepares every ticked sample as its plot would, and the span of them all.
Overlay Gather(bool corrected) {
  Overlay o;
  const int count = std::clamp(SampleTable.SampleCount, 0, kMaxSamples);
  bool any = false;
  Single low = 0, high = 0;
  for (int s = 1; s <= count; ++s) {
    if (SampleTable.Selected[s] == 0) continue;
    SayNotices(LoadSample(SampleTable.DataFileName, s));
    PrepareCurve(corrected);
    const auto& a = CurveAnalysis;
    const int n = std::clamp(LoadedSample.N, 0, kMaxPoints);
    OverlaidSample sample;
    sample.number = s;
    sample.name = HeaderTextAsCp437(SampleTable.SampleName[s]);
    sample.colour = kCurveColours[static_cast<int>(o.samples.size()) % kColourCount];
    sample.TD.assign(a.TD + 1, a.TD + 1 + n);
    sample.YC.assign(a.YC + 1, a.YC + 1 + n);
    for (int j = 0; j < n; ++j) {
      if (!any) low = high = sample.TD[static_cast<std::size_t>(j)];
      any = true;
      low = std::min(low, sample.TD[static_cast<std::size_t>(j)]);
      high = std::max(high, sample.TD[static_cast<std::size_t>(j)]);
      o.yMin = std::min(o.yMin, sample.YC[static_cast<std::size_t>(j)]);
      o.yMax = std::max(o.yMax, sample.YC[static_cast<std::size_t>(j)]);
    }
    o.samples.push_back(std::move(sample));
  }
  // A range given for the run holds; without one, the span from the lowest to the highest
  // temperature of them all, when it can be labelled.
  TemperatureLabels labels;
  if (TemperatureRange.Given) {
    o.tMin = TemperatureRange.RangeMin;
    o.tMax = TemperatureRange.RangeMax;
  } else if (any && ChooseTemperatureLabels(low, high, labels)) {
    o.tMin = low;
    o.tMax = high;
  }
  return o;
}

std::string LegendName(const OverlaidSample& s) {
  std::string name = s.name.empty() ? std::to_string(s.number) : s.name;
  if (name.size() > kLongestName) name.resize(kLongestName);
  return name;
}

struct LegendEntry {
  std::size_t sample = 0;
  int line = 0;
  std::size_t column = 0;
};

// The names in order, two blanks apart, on two lines; the second ends at lastLine.
std::vector<LegendEntry> LayLegend(const Overlay& o, std::size_t lastLine) {
  std::vector<LegendEntry> entries;
  int line = 0;
  std::size_t column = 0;
  for (std::size_t k = 0; k < o.samples.size(); ++k) {
    const std::size_t width = LegendName(o.samples[k]).size();
    const std::size_t limit = line == 0 ? kLegendCells : lastLine;
    if (column > 0 && column + width > limit) {
      ++line;
      column = 0;
    }
    if (line > 1 || (line == 1 && width > lastLine)) break;
    entries.push_back({k, line, column});
    column += width + 2;
  }
  return entries;
}

// The names in the colours of their curves; where they do not all fit, the second line ends
// with how many are left out ("+12"), in white.
void DrawLegend(const Overlay& o) {
  std::vector<LegendEntry> entries = LayLegend(o, kLegendCells);
  const bool all = entries.size() == o.samples.size();
  // Room for a blank and "+960" at the end of the second line.
  if (!all) entries = LayLegend(o, kLegendCells - 5);
  std::size_t end = 0;
  int lastLine = 0;
  for (const LegendEntry& e : entries) {
    const OverlaidSample& s = o.samples[e.sample];
    const std::string name = LegendName(s);
    DrawGlyphText(static_cast<int>(e.column) * kGlyph, kLegendTop + e.line * kGlyph, name,
                  s.colour);
    end = e.column + name.size() + 2;
    lastLine = e.line;
  }
  if (all) return;
  if (lastLine == 0) end = 0;
  const std::string more = "+" + std::to_string(o.samples.size() - entries.size());
  DrawGlyphText(static_cast<int>(end) * kGlyph, kLegendTop + kGlyph, more, VgaColour::kWhite);
}

void DrawOverlay(const Overlay& o, bool corrected) {
  SetScreenMode(ScreenMode::kSixteenColours);
  ClearScreen();
  SetTextCursor(1, 1);
  const int n = static_cast<int>(o.samples.size());
  PrintText("Sobrepostas: " + std::to_string(n) + (n == 1 ? " amostra" : " amostras") +
                (corrected ? " (Corrigidas)" : " (Originais)"),
            false);
  SetTextCursor(1, 44);
  PrintText(corrected ? kKeyHelpCorrected : kKeyHelp, false);
  DrawFrameScale(o.tMin, o.tMax);
  SetPlotScale(o.tMin, o.tMax, o.yMin, o.yMax);
  DrawLine(FrameLeft, PlotScale.YOffset, FrameRight, PlotScale.YOffset);
  {
    // Cut at the frame: a span given for the run may hold less than the samples.
    SetColumnClip(static_cast<int>(FrameLeft), static_cast<int>(FrameRight));
    for (const OverlaidSample& s : o.samples) {
      for (std::size_t j = 0; j + 1 < s.TD.size(); ++j) {
        DrawLine(Column(s.TD[j]), Row(s.YC[j]), Column(s.TD[j + 1]), Row(s.YC[j + 1]), s.colour);
      }
    }
    ClearColumnClip();
  }
  DrawLegend(o);
}

// The run's state as the overlay found it: the sample on screen, its analysis and scale.
struct KeptState {
  LoadedSampleData sample = LoadedSample;
  CurveAnalysisData analysis = CurveAnalysis;
  PlotScaleData scale = PlotScale;
  void Restore() const {
    LoadedSample = sample;
    CurveAnalysis = analysis;
    PlotScale = scale;
  }
};

}  // namespace

OverlayResult ShowOverlay() {
  const auto kept = std::make_unique<KeptState>();
  bool corrected = false;
  DrawOverlay(Gather(corrected), corrected);
  for (;;) {
    const std::string key = PollKey();
    // The mouse has nothing to do here.
    while (PollMouse().action != MouseAction::kNone) {
    }
    if (IsLetter(key, 'C')) {
      corrected = !corrected;
      DrawOverlay(Gather(corrected), corrected);
    } else if (IsLetter(key, 'P') || IsLetter(key, 'V') || IsLetter(key, 'F')) {
      kept->Restore();
      OverlayResult result;
      result.corrected = corrected;
      result.exit = IsLetter(key, 'P')   ? OverlayExit::kShowSamples
                    : IsLetter(key, 'V') ? OverlayExit::kBackToList
                                         : OverlayExit::kEndRun;
      return result;
    }
  }
}

}  // namespace zk
