// The plot frame, the plot scale and the dilatation view, checked on the framebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"
#include "display/headless.h"
#include "display/screen.h"
#include "views/views.h"

namespace zk {
namespace {

const std::vector<int> kGridColumns = {12,  42,  73,  103, 134, 164, 194, 225, 255, 286, 316,
                                       346, 377, 407, 438, 468, 498, 529, 559, 590, 620};
const std::vector<int> kTickColumns = {12, 73, 134, 194, 255, 316, 377, 438, 498, 559, 620};

int Px(const Framebuffer& fb, int x, int y) {
  if (x < 0 || y < 0 || x >= fb.width || y >= fb.height) return 0;
  return fb.pixels[static_cast<std::size_t>(y) * fb.width + x];
}

// The pixels of `count` text cells from (row, column) of the 80x30 grid; pixel rows for which
// skipRow(y, x) is true are left out (where lines cross the text).
template <typename Skip>
std::vector<int> CellPixels(const Framebuffer& fb, int row, int column, int count, Skip skip) {
  std::vector<int> out;
  for (int y = 16 * (row - 1); y < 16 * row; ++y) {
    for (int x = 8 * (column - 1); x < 8 * (column - 1 + count); ++x) {
      if (!skip(x, y)) out.push_back(Px(fb, x, y));
    }
  }
  return out;
}

// Checks that the cells of `subject` at (row, column) look as PrintText of `text` makes them on a
// fresh 640x480 screen. Leaves the reference screen in the framebuffer.
template <typename Skip>
void ExpectTextAt(const Framebuffer& subject, int row, int column, std::string_view text,
                  Skip skip) {
  SetScreenMode(ScreenMode::kSixteenColours);
  SetTextCursor(row, column);
  PrintText(text, false);
  const Framebuffer& reference = CurrentFramebuffer();
  const int count = static_cast<int>(text.size());
  EXPECT_EQ(CellPixels(subject, row, column, count, skip),
            CellPixels(reference, row, column, count, skip))
      << "text \"" << text << "\" at row " << row << ", column " << column;
  // And the reference really drew something, so the comparison is not between two blanks.
  const std::vector<int> ref = CellPixels(reference, row, column, count, skip);
  EXPECT_TRUE(std::any_of(ref.begin(), ref.end(), [](int c) { return c != 0; }));
}

void ExpectTextAt(const Framebuffer& subject, int row, int column, std::string_view text) {
  ExpectTextAt(subject, row, column, text, [](int, int) { return false; });
}

class ViewsFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    UseHeadlessBackend();
    ResetSampleTable();
    ResetLoadedSample();
    ResetCurveAnalysis();
    ResetTemperatureRange();
    ResetPlotScale();
    ResetPlotView();
    PlotView.CurrentSample = 1;
    SampleTable.SampleName[1] = "Amostra b-7 (lote 3)";
    LoadedSample.SampleHeader.HeatingRate = 10;
    LoadedSample.SampleHeader.HeaderNote = "nota";
  }
  void TearDown() override {
    ResetTemperatureRange();
    SetFatalErrorHandler(nullptr);
  }
};

TEST_F(ViewsFrame, GridZeroLineAxisAndTicks) {
  DrawPlotFrame();
  const Framebuffer fb = CurrentFramebuffer();
  ASSERT_EQ(fb.mode, ScreenMode::kSixteenColours);
  ASSERT_EQ(fb.width, 640);
  ASSERT_EQ(fb.height, 480);

  const std::set<int> grid(kGridColumns.begin(), kGridColumns.end());
  // Between the header row and the axis only the dotted grid and the zero-degree line.
  int mismatches = 0;
  for (int y = 16; y <= 443; ++y) {
    for (int x = 0; x < 640; ++x) {
      int expected = 0;
      if (x == 134 && y >= 28) {
        expected = 15;
      } else if (grid.count(x) && y >= 31 && (443 - y) % 4 == 0) {
        expected = 8;
      }
      if (Px(fb, x, y) != expected && ++mismatches <= 10) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Px(fb, x, y) << ", expected "
                      << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);

  for (int x = 0; x < 640; ++x) {
    EXPECT_EQ(Px(fb, x, 444), x >= 12 && x <= 620 ? 15 : 0) << "axis row, column " << x;
  }
  const std::set<int> ticks(kTickColumns.begin(), kTickColumns.end());
  for (int y = 445; y <= 449; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (ticks.count(x)) {
        EXPECT_EQ(Px(fb, x, y), 15) << "tick at column " << x << ", row " << y;
      } else if (y <= 447) {
        EXPECT_EQ(Px(fb, x, y), 0) << "column " << x << ", row " << y;
      }
    }
  }
  EXPECT_EQ(Px(fb, 134, 450), 0);  // the ticks end at row 449
}

TEST_F(ViewsFrame, HeaderLabelsAndKeyHelpInTheirCells) {
  DrawPlotFrame();
  const Framebuffer fb = CurrentFramebuffer();
  const auto blank = [&fb](int row, int column, int count) {
    const std::vector<int> cells =
        CellPixels(fb, row, column, count, [](int, int) { return false; });
    return std::all_of(cells.begin(), cells.end(), [](int c) { return c == 0; });
  };

  // The rate in the plain form (a blank, 10, a blank), the name in upper case.
  ExpectTextAt(fb, 1, 26, "dT/dt =  10 grau/min     Amostra: AMOSTRA B-7 (LOTE 3)");
  EXPECT_TRUE(blank(1, 1, 25));
  EXPECT_TRUE(blank(1, 80, 1));

  // The ticks reach into the top of the label row; compare the label cells around them.
  const std::set<int> ticks(kTickColumns.begin(), kTickColumns.end());
  ExpectTextAt(fb, 29, 1,
               "-200   -100     0     100     200     300    400     500     600     700    800",
               [&ticks](int x, int y) { return y <= 449 && ticks.count(x) > 0; });

  ExpectTextAt(fb, 30, 44, "(C)urvatura  (P)rox.  (V)olta  (F)im");
  EXPECT_TRUE(blank(30, 1, 43));
  EXPECT_TRUE(blank(30, 80, 1));
}

TEST_F(ViewsFrame, HeaderRateInThePlainForm) {
  LoadedSample.SampleHeader.HeatingRate = -2.5f;
  SampleTable.SampleName[1] = "x";
  DrawPlotFrame();
  ExpectTextAt(CurrentFramebuffer(), 1, 26, "dT/dt = -2.5 grau/min     Amostra: X");
}

// A name in UTF-8 shows the code page's glyph of each character, in upper case for a to z only;
// a character the code page lacks shows as '?'. The note on the same row likewise.
TEST_F(ViewsFrame, HeaderAndNoteInUtf8ShowTheCodePageGlyphs) {
  SampleTable.SampleName[1] = "A\xC3\xA7o 1045 \xCE\xB1+\xCE\xB3 \xE2\x82\xAC";  // Aço 1045 α+γ €
  DrawPlotFrame();
  ExpectTextAt(CurrentFramebuffer(), 1, 26,
               "dT/dt =  10 grau/min     Amostra: A\x87O 1045 \xE0+? ?");
  // γ is not in the code page either: only α (224) is.
  LoadedSample.SampleHeader.HeaderNote =
      "t\xC3\xAA"
      "mpera em 1050 \xC2\xB0"
      "C";  // têmpera em 1050 °C
  LoadedSample.N = 2;
  CurveAnalysis.TD[1] = 100;
  CurveAnalysis.TD[2] = 300;
  CurveAnalysis.YC[1] = CurveAnalysis.YC[2] = 50;
  CurveAnalysis.IMax = 2;
  CurveAnalysis.YMin = -208;
  CurveAnalysis.YMax = 208;
  ASSERT_NO_THROW(DrawDilatationView());
  ExpectTextAt(CurrentFramebuffer(), 1, 1,
               "S0 =   50.00 *10-6 t\x88mpera em 1050 \xF8"
               "C");
  // A name in code page 437 is shown byte for byte, as before.
  SampleTable.SampleName[1] = "A\x87o";
  DrawPlotFrame();
  ExpectTextAt(CurrentFramebuffer(), 1, 26, "dT/dt =  10 grau/min     Amostra: A\x87O");
}

TEST_F(ViewsFrame, AVeryLongNameNeverScrollsThePlot) {
  SampleTable.SampleName[1] = std::string(5000, 'n');
  DrawPlotFrame();
  const Framebuffer fb = CurrentFramebuffer();
  // The header still starts the first row: nothing was scrolled up.
  ExpectTextAt(fb, 1, 26, "dT/dt =  10 grau/min     Amostra: " + std::string(21, 'N'));
  // The last row of the name is row 28; the grid, the zero-degree line and the axis cross it.
  const std::set<int> grid(kGridColumns.begin(), kGridColumns.end());
  ExpectTextAt(fb, 28, 1, std::string(80, 'N'),
               [&grid](int x, int y) { return y >= 444 || grid.count(x) > 0; });
  EXPECT_EQ(Px(fb, 12, 444), 15);
  EXPECT_EQ(Px(fb, 134, 440), 15);
  ExpectTextAt(fb, 30, 44, "(C)urvatura  (P)rox.  (V)olta  (F)im");
}

struct ScaleCase {
  Single tMin, tMax, vMin, vMax;
  Single vMid;  // a value that must land on row 236 (the middle of the frame), or NAN
};

TEST_F(ViewsFrame, PlotScaleMapsTheRangesOntoTheFrame) {
  const ScaleCase cases[] = {
      {-200, 800, -208, 208, 0}, {-200, 800, 0, 1000, 500}, {-350, 800, -3, 7, 2},
      {-200, 800, 0, 0, 0},      {-200, 800, 5, 5, 5},      {-200, 800, -0.25f, -0.25f, -0.25f},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "range " << c.tMin << ".." << c.tMax << ", " << c.vMin << ".." << c.vMax);
    ASSERT_NO_THROW(SetPlotScale(c.tMin, c.tMax, c.vMin, c.vMax));
    const auto column = [](Single t) {
      return std::nearbyint(X(t) * X(PlotScale.XScale) + X(PlotScale.XOffset));
    };
    const auto row = [](Single v) {
      return std::nearbyint(X(v) * X(PlotScale.YScale) + X(PlotScale.YOffset));
    };
    EXPECT_EQ(column(c.tMin), 12);
    EXPECT_EQ(column(c.tMax), 620);
    EXPECT_EQ(row(c.vMid), 236);
    if (c.vMin != c.vMax) {
      EXPECT_EQ(row(c.vMin), 444);
      EXPECT_EQ(row(c.vMax), 28);
    } else {
      EXPECT_EQ(row(Store(X(c.vMin) - 1)), 444);
      EXPECT_EQ(row(Store(X(c.vMax) + 1)), 28);
    }
  }
  SetPlotScale(-200, 800, -208, 208);
  EXPECT_EQ(PlotScale.XScale, 0.608f);
  EXPECT_EQ(PlotScale.XOffset, 133.6f);
  EXPECT_EQ(PlotScale.YScale, -1.0f);
  EXPECT_EQ(PlotScale.YOffset, 236.0f);
  // Values so large that a unit is lost to rounding still give a scale, not a failure.
  EXPECT_NO_THROW(SetPlotScale(-200, 800, 1e20f, 1e20f));
}

// A flat range of large magnitude is widened relative to it, so the flat curve still lies on the
// middle row and the nearest other values inside the frame; small ones keep the widening by one.
TEST_F(ViewsFrame, AFlatRangeOfAnyMagnitudeLiesAcrossTheMiddle) {
  const Single values[] = {0x1p21f,  0x1p25f, -0x1p25f, 0x1p30f,  3e5f,     1234567.8f,
                           -7.5e11f, 1e20f,   3.4e38f,  -3.4e38f, 32767.5f, 0x1p-130f};
  for (const Single v : values) {
    SCOPED_TRACE(v);
    ASSERT_NO_THROW(SetPlotScale(-200, 800, v, v));
    const auto row = [](Single x) {
      return std::nearbyint(X(x) * X(PlotScale.YScale) + X(PlotScale.YOffset));
    };
    EXPECT_EQ(row(v), 236);
    const Single above = std::nextafter(v, std::numeric_limits<Single>::infinity());
    const Single below = std::nextafter(v, -std::numeric_limits<Single>::infinity());
    EXPECT_GE(row(above), 28);
    EXPECT_LE(row(below), 444);
  }
  // Below 2^15 the widening stays one unit, with exactly the scale it has always had.
  for (const Single v : {0.0f, 5.0f, -0.25f, 1000.5f, 32767.0f}) {
    SCOPED_TRACE(v);
    SetPlotScale(-200, 800, v, v);
    EXPECT_EQ(PlotScale.YScale, -208.0f);
    EXPECT_EQ(PlotScale.YOffset, Store((444 * (X(v) + 1) - 28 * (X(v) - 1)) / 2));
  }
}

// The expected column of temperature t on the scale tMin..tMax, by the formula of SetPlotScale.
int ColumnOn(Single tMin, Single tMax, Single t) {
  const Single ts = Store(X(tMax) - X(tMin));
  const Single scale = Store(X(FrameWidth) / X(ts));
  const Single offset = Store((X(FrameLeft) * X(tMax) - X(FrameRight) * X(tMin)) / X(ts));
  return static_cast<int>(std::nearbyint(Store(X(t) * X(scale) + X(offset))));
}

// The columns of row y in colour c, between the frame's edges.
std::set<int> ColumnsIn(const Framebuffer& fb, int y, int colour) {
  std::set<int> found;
  for (int x = 0; x < 640; ++x)
    if (Px(fb, x, y) == colour) found.insert(x);
  return found;
}

// The ticks' columns: their last row, 449, lies below anything white a curve's view draws.
std::set<int> TickColumnsOf(const Framebuffer& fb) {
  return ColumnsIn(fb, 449, 15);
}

// Where the label text stands on the label row (pixel rows 450 to 463, below the ticks): the
// pixel column of its first cell, found by its glyphs as PrintText draws them; -1 if nowhere.
int FindLabel(const Framebuffer& fb, const std::string& text, int near) {
  SetScreenMode(ScreenMode::kSixteenColours);
  SetTextCursor(29, 1);
  PrintText(text, false);
  const Framebuffer reference = CurrentFramebuffer();
  const int width = 8 * static_cast<int>(text.size());
  for (int left = std::max(0, near - width - 8); left <= std::min(640 - width, near + 8); ++left) {
    bool same = true;
    for (int y = 450; y < 464 && same; ++y)
      for (int x = 0; x < width && same; ++x) same = Px(fb, left + x, y) == Px(reference, x, y);
    if (same) return left;
  }
  return -1;
}

struct RangeFrameCase {
  Single tMin, tMax;
  std::vector<int> labels;
  int halfStep;  // degrees between grid lines
};

// With a range other than -200..800 the frame follows one rule: round labels, each centred
// under its tick at its true column, the dotted grid at every half step, the 0-degree line where
// 0 lies inside.
TEST_F(ViewsFrame, ARangeDrawsRoundLabelsAtTheirTrueColumns) {
  const RangeFrameCase cases[] = {
      {0, 1100, {0, 200, 400, 600, 800, 1000}, 100},
      {300, 1100, {300, 400, 500, 600, 700, 800, 900, 1000, 1100}, 50},
      {-50, 50, {-50, -40, -30, -20, -10, 0, 10, 20, 30, 40, 50}, 5},
      {-273.15f, 1200, {-200, 0, 200, 400, 600, 800, 1000, 1200}, 100},
      {20, 25, {20, 21, 22, 23, 24, 25}, 0},  // half a degree: checked apart below
      {-9999, 9999, {-8000, -6000, -4000, -2000, 0, 2000, 4000, 6000, 8000}, 1000},
  };
  for (const RangeFrameCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "range " << c.tMin << ":" << c.tMax);
    TemperatureRange = {true, c.tMin, c.tMax};
    DrawPlotFrame();
    const Framebuffer fb = CurrentFramebuffer();
    const auto column = [&c](double t) { return ColumnOn(c.tMin, c.tMax, static_cast<Single>(t)); };

    std::set<int> ticks;
    for (const int t : c.labels) ticks.insert(column(t));
    EXPECT_EQ(TickColumnsOf(fb), ticks);
    for (int y = 445; y <= 449; ++y)
      for (const int x : ticks) EXPECT_EQ(Px(fb, x, y), 15) << "tick " << x << ", row " << y;

    const bool zeroInside = c.tMin <= 0 && c.tMax >= 0;
    EXPECT_EQ(ColumnsIn(fb, 300, 15), zeroInside ? std::set<int>{column(0)} : std::set<int>{});
    if (c.halfStep > 0) {
      std::set<int> grid;
      for (double t = std::ceil(c.tMin / c.halfStep) * c.halfStep; t <= c.tMax; t += c.halfStep)
        if (!zeroInside || column(t) != column(0)) grid.insert(column(t));
      EXPECT_EQ(ColumnsIn(fb, 443, 8), grid);
      for (const int x : grid) {
        for (int y = 29; y <= 443; ++y)
          EXPECT_EQ(Px(fb, x, y), (443 - y) % 4 == 0 && y >= 31 ? 8 : 0) << x << ", " << y;
      }
    }
    // Each label where its tick is: the ink of its glyphs (the first seven of each cell's eight
    // pixel columns) centred on the tick, unless the screen's edge moved it in; and nothing else
    // on the label row.
    int labelPixels = 0;
    for (const int t : c.labels) {
      const std::string text = std::to_string(t);
      const int tick = column(t);
      const int left = FindLabel(fb, text, tick);
      ASSERT_GE(left, 0) << "label " << text << " not found near column " << tick;
      const int width = 8 * static_cast<int>(text.size());
      if (left > 0 && left + width < 640) {
        EXPECT_EQ(2 * left + width - 2, 2 * tick) << "label " << text;
      }
      SetScreenMode(ScreenMode::kSixteenColours);
      PrintTextAtPixel(0, 448, text);
      for (int y = 450; y < 464; ++y)
        for (int x = 0; x < width; ++x) labelPixels += PixelAt(x, y) != 0;
    }
    int lit = 0;
    for (int y = 450; y < 464; ++y)
      for (int x = 0; x < 640; ++x) lit += Px(fb, x, y) != 0;
    EXPECT_EQ(lit, labelPixels);
    // The axis and the key help as ever.
    for (int x = 0; x < 640; ++x) EXPECT_EQ(Px(fb, x, 444), x >= 12 && x <= 620 ? 15 : 0) << x;
    ExpectTextAt(fb, 30, 44, "(C)urvatura  (P)rox.  (V)olta  (F)im");
  }
  // Half a degree apart, on the 20:25 frame: eleven dotted lines.
  TemperatureRange = {true, 20, 25};
  DrawPlotFrame();
  EXPECT_EQ(ColumnsIn(CurrentFramebuffer(), 443, 8).size(), 11u);
}

// Asked for by name, -200:800 is today's frame pixel for pixel, and so is the frame of data
// that reach no lower than -200.
TEST_F(ViewsFrame, TheNominalRangeKeepsItsDrawingPixelForPixel) {
  DrawPlotFrame();
  const std::vector<std::uint8_t> nominal = CurrentFramebuffer().pixels;
  TemperatureRange = {true, -200, 800};
  DrawPlotFrame();
  EXPECT_TRUE(CurrentFramebuffer().pixels == nominal);
  ResetTemperatureRange();
  LoadedSample.N = 3;
  LoadedSample.T[1] = -200;
  LoadedSample.T[2] = 25;
  LoadedSample.T[3] = 1050;
  DrawPlotFrame();
  EXPECT_TRUE(CurrentFramebuffer().pixels == nominal);
}

// The command line's range, read as both programs read it.
TEST(TemperatureRangeOption, ReadsTwoNumbersAndRefusesWhatCannotBeLabelled) {
  struct Case {
    std::string text;
    bool ok;
    Single low, high;
  };
  const Case cases[] = {
      {"0:1100", true, 0, 1100}, {"-273.15:1200", true, -273.15f, 1200},
      {"+20:25", true, 20, 25},  {"-9999:9999", true, -9999, 9999},
      {"0.5:2", true, 0.5f, 2},  {"1e2:1e3", true, 100, 1000},
      {"800:-200", false, 0, 0}, {"100:100", false, 0, 0},
      {"0.2:0.9", false, 0, 0},  {"0.5:1.5", false, 0, 0},
      {"0:10000", false, 0, 0},  {"inf:1", false, 0, 0},
      {"nan:1", false, 0, 0},    {"0-1100", false, 0, 0},
      {"0:1100:5", false, 0, 0}, {":1100", false, 0, 0},
      {"0:", false, 0, 0},       {"", false, 0, 0},
      {"a:b", false, 0, 0},      {"0 :1100", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TemperatureRangeData range;
    const std::string reason = ReadTemperatureRange(c.text, range);
    EXPECT_EQ(reason.empty(), c.ok) << reason;
    EXPECT_EQ(range.Given, c.ok);
    if (c.ok) {
      EXPECT_EQ(range.RangeMin, c.low);
      EXPECT_EQ(range.RangeMax, c.high);
    }
  }
}

// A whole sample step on a run to 1050 degrees: with --range 0:1100 the peak stands inside the
// frame, on its true column; without it, beyond the right edge.
TEST_F(ViewsFrame, ARangeToElevenHundredBringsAPeakAt1050IntoTheFrame) {
  SampleTable.DataFileName = std::string(ZK_TEST_DATA) + "/views_hot.znk";
  BuildSampleIndex(SampleTable.DataFileName);
  for (const bool ranged : {false, true}) {
    SCOPED_TRACE(ranged ? "--range 0:1100" : "no range");
    ResetTemperatureRange();
    if (ranged) TemperatureRange = {true, 0, 1100};
    ShowSample(1);
    EXPECT_EQ(LoadedSample.T[CurveAnalysis.IMax], 1050);
    EXPECT_EQ(CurveAnalysis.TMin, ranged ? 0 : -200);
    EXPECT_EQ(CurveAnalysis.TMax, ranged ? 1100 : 800);
    const Framebuffer fb = CurrentFramebuffer();
    const int peak =
        ColumnOn(CurveAnalysis.TMin, CurveAnalysis.TMax, CurveAnalysis.TD[CurveAnalysis.IMax]);
    const int row = static_cast<int>(std::nearbyint(
        X(CurveAnalysis.YC[CurveAnalysis.IMax]) * X(PlotScale.YScale) + X(PlotScale.YOffset)));
    if (ranged) {
      EXPECT_EQ(peak, 592);
      // The mark of the peak (its segment leaves it in light red) and nothing right of the frame.
      for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(Px(fb, peak + dx, row), 12) << dx;
      for (int y = 28; y < 444; ++y)
        for (int x = 621; x < 640; ++x) EXPECT_EQ(Px(fb, x, y), 0) << x << ", " << y;
      EXPECT_EQ(TickColumnsOf(fb), (std::set<int>{12, 123, 233, 344, 454, 565}));  // 0 to 1000
    } else {
      EXPECT_GT(peak, 639);
      EXPECT_EQ(TickColumnsOf(fb), std::set<int>(kTickColumns.begin(), kTickColumns.end()));
    }
  }
}

// Data below -200 degrees: the frame is drawn, before the preparation, for the TMin that the
// preparation then gives, so every label stands over the temperature it names.
TEST_F(ViewsFrame, DataBelowMinus200GetAFrameOfTheirOwnRange) {
  SampleTable.DataFileName = std::string(ZK_TEST_DATA) + "/views_hot.znk";
  BuildSampleIndex(SampleTable.DataFileName);
  ShowSample(2);
  ASSERT_EQ(LoadedSample.T[1], -250);
  EXPECT_EQ(CurveAnalysis.TMin, -250);
  const Framebuffer fb = CurrentFramebuffer();
  std::set<int> ticks;
  for (int t = -200; t <= 800; t += 100) ticks.insert(ColumnOn(-250, 800, static_cast<Single>(t)));
  EXPECT_EQ(TickColumnsOf(fb), ticks);
  // The point at 100 degrees lies on the column of the tick of the label 100, and the curve
  // starts on the frame's left edge.
  int at100 = 0;
  for (int j = 1; j <= LoadedSample.N; ++j)
    if (LoadedSample.T[j] == 100) at100 = j;
  ASSERT_GT(at100, 0);
  const int x100 = static_cast<int>(
      std::nearbyint(X(CurveAnalysis.TD[at100]) * X(PlotScale.XScale) + X(PlotScale.XOffset)));
  EXPECT_TRUE(ticks.count(x100)) << x100;
  EXPECT_EQ(FindLabel(fb, "100", x100) >= 0, true);
  EXPECT_EQ(static_cast<int>(std::nearbyint(X(CurveAnalysis.TD[1]) * X(PlotScale.XScale) +
                                            X(PlotScale.XOffset))),
            12);
  EXPECT_EQ(ColumnsIn(fb, 300, 15).count(ColumnOn(-250, 800, 0)), 1u);
}

// The dilatation view on a fresh 640x480 screen, on a frame of -200..800 degrees and
// -208..208 units: column = 0.608 t + 133.6, row = 236 - v.
class DilatationView : public ViewsFrame {
 protected:
  void Show(const std::vector<Single>& td, const std::vector<Single>& yc, int iMax, Single yMin,
            Single yMax) {
    LoadedSample.N = static_cast<int>(td.size());
    for (std::size_t i = 0; i < td.size(); ++i) {
      CurveAnalysis.TD[i + 1] = td[i];
      CurveAnalysis.YC[i + 1] = yc[i];
    }
    CurveAnalysis.IMax = iMax;
    CurveAnalysis.TMin = -200;
    CurveAnalysis.TMax = 800;
    CurveAnalysis.YMin = yMin;
    CurveAnalysis.YMax = yMax;
    SetScreenMode(ScreenMode::kSixteenColours);
    ASSERT_NO_THROW(DrawDilatationView());
    fb = CurrentFramebuffer();
  }
  int ColumnOf(int j) const {
    return static_cast<int>(
        std::nearbyint(X(CurveAnalysis.TD[j]) * X(PlotScale.XScale) + X(PlotScale.XOffset)));
  }
  int RowOf(int j) const {
    return static_cast<int>(
        std::nearbyint(X(CurveAnalysis.YC[j]) * X(PlotScale.YScale) + X(PlotScale.YOffset)));
  }
  // The curve colours found in the column halfway along segment j.
  std::set<int> SegmentColours(int j) const {
    const int x = (ColumnOf(j) + ColumnOf(j + 1)) / 2;
    std::set<int> found;
    for (int y = std::min(RowOf(j), RowOf(j + 1)) - 1; y <= std::max(RowOf(j), RowOf(j + 1)) + 1;
         ++y) {
      const int c = Px(fb, x, y);
      if (c == 12 || c == 9) found.insert(c);
    }
    return found;
  }
  bool MarkIs(int j, int colour) const {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (Px(fb, ColumnOf(j) + dx, RowOf(j) + dy) != colour) return false;
      }
    }
    return true;
  }
  Framebuffer fb;
};

TEST_F(DilatationView, SegmentAndMarkColoursFollowTheHighestTemperature) {
  const std::vector<Single> td = {0, 100, 200, 300, 400, 500};
  const std::vector<Single> yc = {100, 50, 120, 20, 80, 80};
  for (const int iMax : {1, 3, 5, 6}) {
    SCOPED_TRACE(::testing::Message() << "IMax " << iMax);
    Show(td, yc, iMax, -208, 208);
    for (int j = 1; j <= 5; ++j) {
      const int colour = j <= iMax ? 12 : 9;
      EXPECT_EQ(SegmentColours(j), std::set<int>{colour}) << "segment " << j;
      EXPECT_TRUE(MarkIs(j, colour)) << "mark " << j;
    }
    // Point 6 gets no mark: the last segment is flat, so nothing lies above, below or right.
    const int x6 = ColumnOf(6), y6 = RowOf(6);
    EXPECT_EQ(Px(fb, x6, y6 - 1), 0);
    EXPECT_EQ(Px(fb, x6, y6 + 1), 0);
    EXPECT_EQ(Px(fb, x6 + 1, y6), 0);
    EXPECT_EQ(Px(fb, x6 - 1, y6 - 1), 0);
  }
}

TEST_F(DilatationView, OpenSquareOnTheFirstPointAndTheZeroLine) {
  Show({0, 100, 200}, {100, 50, 120}, 2, -208, 208);
  const int x = ColumnOf(1), y = RowOf(1);
  ASSERT_EQ(x, 134);
  ASSERT_EQ(y, 136);
  for (int d = -3; d <= 3; ++d) {
    EXPECT_EQ(Px(fb, x + d, y - 3), 15);
    EXPECT_EQ(Px(fb, x + d, y + 3), 15);
    EXPECT_EQ(Px(fb, x - 3, y + d), 15);
    EXPECT_EQ(Px(fb, x + 3, y + d), 15);
  }
  // Open: between the 3x3 mark and the outline the screen is untouched (the segment leaves to
  // the lower right).
  EXPECT_EQ(Px(fb, x - 2, y - 2), 0);
  EXPECT_EQ(Px(fb, x - 2, y + 2), 0);
  EXPECT_EQ(Px(fb, x, y - 2), 0);
  EXPECT_TRUE(MarkIs(1, 12));
  // No square on the second point.
  EXPECT_EQ(Px(fb, ColumnOf(2) - 3, RowOf(2) - 3), 0);

  for (int col = 0; col < 640; ++col) {
    EXPECT_EQ(Px(fb, col, 236), col >= 12 && col <= 620 ? 15 : 0) << "zero line, column " << col;
  }
}

TEST_F(DilatationView, OnePointGivesTheStartingValueAndZeroLineOnly) {
  Show({300}, {12.345f}, 1, -208, 208);
  for (int y = 16; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(Px(fb, x, y), y == 236 && x >= 12 && x <= 620 ? 15 : 0)
          << "pixel (" << x << ", " << y << ")";
    }
  }
  ExpectTextAt(fb, 1, 1, "S0 =   12.35 *10-6 nota");
}

TEST_F(DilatationView, TwoPointsGiveOneSegmentOneMarkAndTheSquare) {
  Show({100, 300}, {50, 50}, 2, -208, 208);
  EXPECT_EQ(SegmentColours(1), std::set<int>{12});
  EXPECT_TRUE(MarkIs(1, 12));
  EXPECT_EQ(Px(fb, ColumnOf(1) + 3, RowOf(1) - 3), 15);
  EXPECT_EQ(Px(fb, ColumnOf(2), RowOf(2) - 1), 0);
  EXPECT_EQ(Px(fb, ColumnOf(2) + 1, RowOf(2)), 0);
  // Nothing else but the segment, its mark, the square and the zero line.
  int lit = 0;
  for (int y = 16; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) lit += Px(fb, x, y) != 0;
  }
  const int segment = ColumnOf(2) - ColumnOf(1) + 1;
  EXPECT_EQ(lit, 609 + segment + (9 - 3) + 24);
}

// A note long enough to fill the screen ends with row 28: the labels below stay as drawn, their
// first "-" included.
TEST_F(DilatationView, ALongNoteStopsAboveTheLabels) {
  LoadedSample.SampleHeader.HeaderNote = std::string(5000, 'n');
  DrawPlotFrame();
  LoadedSample.N = 2;
  CurveAnalysis.TD[1] = 100;
  CurveAnalysis.TD[2] = 300;
  CurveAnalysis.YC[1] = CurveAnalysis.YC[2] = 50;
  CurveAnalysis.IMax = 2;
  CurveAnalysis.TMin = -200;
  CurveAnalysis.TMax = 800;
  CurveAnalysis.YMin = -208;
  CurveAnalysis.YMax = 208;
  ASSERT_NO_THROW(DrawDilatationView());
  fb = CurrentFramebuffer();
  const std::set<int> ticks(kTickColumns.begin(), kTickColumns.end());
  ExpectTextAt(fb, 29, 1,
               "-200   -100     0     100     200     300    400     500     600     700    800",
               [&ticks](int x, int y) { return y <= 449 && ticks.count(x) > 0; });
  ExpectTextAt(fb, 28, 80, "n");
}

TEST_F(DilatationView, StartingValueForms) {
  struct Case {
    Single value;
    std::string text;
  };
  const Case cases[] = {
      {12.345f, "S0 =   12.35"},   {12345.6f, "S0 = %12345.60"}, {-12.5f, "S0 =  -12.50"},
      {-123.456f, "S0 = -123.46"}, {0, "S0 =    0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Show({0, 100}, {c.value, 0}, 2, std::min<Single>(c.value, 0), std::max<Single>(c.value, 1));
    ExpectTextAt(fb, 1, 1, c.text + " *10-6 nota");
  }
}

TEST_F(DilatationView, PositiveValuesInOriginalModePutTheZeroLineOnTheAxis) {
  Show({0, 100, 200}, {10, 40, 100}, 3, 0, 100);
  for (int col = 12; col <= 620; ++col) EXPECT_EQ(Px(fb, col, 444), 15) << col;
  EXPECT_EQ(Px(fb, 300, 236), 0);
  EXPECT_EQ(RowOf(3), 28);
}

TEST_F(DilatationView, ZeroWidthRangeDrawsAFlatCurveMidFrame) {
  Show({0, 100, 200}, {0, 0, 0}, 1, 0, 0);
  EXPECT_EQ(RowOf(1), 236);
  EXPECT_EQ(Px(fb, 164, 236), 12);
  EXPECT_EQ(Px(fb, 225, 236), 9);
  EXPECT_TRUE(MarkIs(1, 12));
  EXPECT_TRUE(MarkIs(2, 9));
}

TEST_F(DilatationView, CoordinatesFarOffTheScreenAreClipped) {
  // The last point lies billions of pixels away; its segment runs to the edge of the screen.
  Show({0, 100, 200, 1e30f}, {10, 20, 30, -3e9f}, 2, -3e9f, 3e9f);
  EXPECT_TRUE(MarkIs(1, 12));
  EXPECT_TRUE(MarkIs(2, 12));
  EXPECT_TRUE(MarkIs(3, 9));
  EXPECT_EQ(Px(fb, 639, 236), 9);
}

TEST_F(DilatationView, NoPointsDrawsNoCurveAndNoStaleStartingValue) {
  // An earlier sample's starting value must not show: the preparation leaves YC(1) at 0.
  CurveAnalysis.YC[1] = 77.5f;
  LoadedSample.N = 0;
  PrepareCurve(false);
  SetScreenMode(ScreenMode::kSixteenColours);
  ASSERT_NO_THROW(DrawDilatationView());
  fb = CurrentFramebuffer();
  ExpectTextAt(fb, 1, 1, "S0 =    0.00 *10-6 nota");
  int lit = 0;
  for (int y = 16; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) lit += Px(fb, x, y) != 0;
  }
  EXPECT_EQ(lit, 609);  // the zero line alone
}

}  // namespace
}  // namespace zk
