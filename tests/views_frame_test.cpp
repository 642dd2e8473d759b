// The plot frame, the plot scale and the dilatation view, checked on the framebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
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
  SetScreenMode(12);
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
    ResetPlotScale();
    ResetPlotView();
    CurrentSample = 1;
    SampleName[1] = "Amostra b-7 (lote 3)";
    SampleHeader.HeatingRate = 10;
    SampleHeader.HeaderNote = "nota";
  }
  void TearDown() override { SetFatalErrorHandler(nullptr); }
};

TEST_F(ViewsFrame, GridZeroLineAxisAndTicks) {
  DrawPlotFrame();
  const Framebuffer fb = CurrentFramebuffer();
  ASSERT_EQ(fb.mode, 12);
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
  SampleHeader.HeatingRate = -2.5f;
  SampleName[1] = "x";
  DrawPlotFrame();
  ExpectTextAt(CurrentFramebuffer(), 1, 26, "dT/dt = -2.5 grau/min     Amostra: X");
}

TEST_F(ViewsFrame, AVeryLongNameNeverScrollsThePlot) {
  SampleName[1] = std::string(5000, 'n');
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
    const auto column = [](Single t) { return std::nearbyint(X(t) * X(XScale) + X(XOffset)); };
    const auto row = [](Single v) { return std::nearbyint(X(v) * X(YScale) + X(YOffset)); };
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
  EXPECT_EQ(XScale, 0.608f);
  EXPECT_EQ(XOffset, 133.6f);
  EXPECT_EQ(YScale, -1.0f);
  EXPECT_EQ(YOffset, 236.0f);
  // Values so large that a unit is lost to rounding still give a scale, not a failure.
  EXPECT_NO_THROW(SetPlotScale(-200, 800, 1e20f, 1e20f));
}

// The dilatation view on a fresh 640x480 screen, on a frame of -200..800 degrees and
// -208..208 units: column = 0.608 t + 133.6, row = 236 - v.
class DilatationView : public ViewsFrame {
 protected:
  void Show(const std::vector<Single>& td, const std::vector<Single>& yc, int iMax, Single yMin,
            Single yMax) {
    N = static_cast<int>(td.size());
    for (std::size_t i = 0; i < td.size(); ++i) {
      TD[i + 1] = td[i];
      YC[i + 1] = yc[i];
    }
    IMax = iMax;
    TMin = -200;
    TMax = 800;
    YMin = yMin;
    YMax = yMax;
    SetScreenMode(12);
    ASSERT_NO_THROW(DrawDilatationView());
    fb = CurrentFramebuffer();
  }
  int ColumnOf(int j) const {
    return static_cast<int>(std::nearbyint(X(TD[j]) * X(XScale) + X(XOffset)));
  }
  int RowOf(int j) const {
    return static_cast<int>(std::nearbyint(X(YC[j]) * X(YScale) + X(YOffset)));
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
  SampleHeader.HeaderNote = std::string(5000, 'n');
  DrawPlotFrame();
  N = 2;
  TD[1] = 100;
  TD[2] = 300;
  YC[1] = YC[2] = 50;
  IMax = 2;
  TMin = -200;
  TMax = 800;
  YMin = -208;
  YMax = 208;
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
  YC[1] = 77.5f;
  N = 0;
  PrepareCurve(false);
  SetScreenMode(12);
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
