// The first view of a sample: its starting value and note, the line of value 0, and the curve in
// light red up to the highest temperature and light blue after it.
#include <algorithm>
#include <string>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "base/text.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "views/plot_coordinates.h"
#include "views/views.h"

namespace zk {
namespace {

constexpr VgaColour kHeatingColour = VgaColour::kLightRed;
constexpr VgaColour kCoolingColour = VgaColour::kLightBlue;
constexpr std::string_view kStartTemplate = "S0 = ####.##";
constexpr std::string_view kNoteLead = " *10-6 ";
// Cells from row 1, column 1 to the end of row 28; past them a long note would run into the
// label rows and, at the bottom, scroll the plot away.
constexpr std::size_t kCellsAboveLabels = 28 * 80;

}  // namespace

void DrawDilatationView() {
  const FatalErrorPlace place("dilatation view");
  const auto& a = CurveAnalysis;
  const int n = std::clamp(LoadedSample.N, 0, kMaxPoints);

  // YC(1) of a sample without points reads 0, as in a fresh run: the preparation clears what an
  // earlier sample left there.
  const std::string start = FormatTemplate(kStartTemplate, a.YC[1]);
  std::string note = HeaderTextAsCp437(LoadedSample.SampleHeader.HeaderNote);
  const std::size_t used = start.size() + kNoteLead.size();
  const std::size_t room = used < kCellsAboveLabels ? kCellsAboveLabels - used : 0;
  if (note.size() > room) note.resize(room);
  SetTextCursor(1, 1);
  PrintFormatted(kStartTemplate, a.YC[1]);
  PrintText(kNoteLead, false);
  PrintText(note, true);

  SetPlotScale(ShownTMin(), ShownTMax(), a.YMin, a.YMax);

  DrawLine(FrameLeft, PlotScale.YOffset, FrameRight, PlotScale.YOffset);

  const ZoomClip clip;
  for (int j = 1; j <= n - 1; ++j) {
    const VgaColour colour = j <= a.IMax ? kHeatingColour : kCoolingColour;
    const Single xa = Column(a.TD[j]);
    const Single xb = Column(a.TD[j + 1]);
    const Single ya = Row(a.YC[j]);
    const Single yb = Row(a.YC[j + 1]);
    DrawLine(xa, ya, xb, yb, colour);
    // The mark comes after the segment that leaves the point, so it covers that segment's start
    // and the end of the one before.
    DrawLine(Shift(xa, -1), Shift(ya, -1), Shift(xa, 1), Shift(ya, 1), colour, 0xFFFF,
             LineKind::kFilledBox);
    if (j == 1) {
      DrawLine(Shift(xa, -3), Shift(ya, -3), Shift(xa, 3), Shift(ya, 3), VgaColour::kWhite, 0xFFFF,
               LineKind::kBox);
    }
  }
}

}  // namespace zk
