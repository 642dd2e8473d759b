// The curvature view: the D2 curve, the blinking cursor, its moves and its readout.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/sample_table.h"
#include "display/headless.h"
#include "display/screen.h"
#include "views/views.h"

namespace zk {
namespace {

constexpr std::string_view kBlankReadout = "<PgDn> <=         => <PgUp>  (P)rox.  (V)olta  (F)im";

std::vector<int> RowCells(const Framebuffer& fb, int row, int column, int count) {
  std::vector<int> out;
  for (int y = 16 * (row - 1); y < 16 * row; ++y) {
    for (int x = 8 * (column - 1); x < 8 * (column - 1 + count); ++x) {
      out.push_back(fb.pixels[static_cast<std::size_t>(y) * fb.width + x]);
    }
  }
  return out;
}

// The cells of text row 30 from column 28 as PrintText draws `text` there on a fresh screen.
std::vector<int> ReadoutAsPrinted(std::string_view text) {
  SetScreenMode(ScreenMode::kSixteenColours);
  SetTextCursor(30, 28);
  PrintText(text, false);
  return RowCells(CurrentFramebuffer(), 30, 28, static_cast<int>(text.size()));
}

int Px(const Framebuffer& fb, int x, int y) {
  if (x < 0 || y < 0 || x >= fb.width || y >= fb.height) return 0;
  return fb.pixels[static_cast<std::size_t>(y) * fb.width + x];
}

int Count(const Framebuffer& fb, int colour) {
  return static_cast<int>(std::count(fb.pixels.begin(), fb.pixels.end(), colour));
}

class CurvatureView : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    UseHeadlessBackend();
    ResetLoadedSample();
    ResetCurveAnalysis();
    ResetPlotScale();
    ResetPlotView();
    SetScreenMode(ScreenMode::kSixteenColours);
  }
  void TearDown() override { SetFatalErrorHandler(nullptr); }

  // n points, 25 degrees apart from 25, on the curve f.
  template <typename F>
  void Points(int n, F f) {
    LoadedSample.N = n;
    for (int i = 1; i <= n; ++i) {
      CurveAnalysis.TD[i] = static_cast<Single>(25 * i);
      CurveAnalysis.YC[i] = static_cast<Single>(f(CurveAnalysis.TD[i]));
    }
  }

  void Run(const std::vector<std::string>& keys) {
    HeadlessAddKeys(keys);
    ASSERT_NO_THROW(ShowCurvatureView());
    fb = CurrentFramebuffer();
  }

  int ColumnOf(int i) const {
    return static_cast<int>(
        std::nearbyint(X(CurveAnalysis.TD[i]) * X(PlotScale.XScale) + X(PlotScale.XOffset)));
  }
  int RowOfValue(Single v) const {
    return static_cast<int>(std::nearbyint(X(v) * X(PlotScale.YScale) + X(PlotScale.YOffset)));
  }
  bool BoxIs(int i, int row, int colour) const {
    const int x = ColumnOf(i);
    return Px(fb, x - 1, row) == colour && Px(fb, x, row) == colour && Px(fb, x + 1, row) == colour;
  }

  Framebuffer fb;
};

double Cubic(double t) {
  return std::pow((t - 250) / 100, 3);
}
double Line(double t) {
  return 2 * t / 25;
}

TEST_F(CurvatureView, CursorMovesByTheKeysAtTheEndsOfItsRange) {
  struct Case {
    int iMax;
    std::vector<std::string> keys;
    int expected;
  };
  const Case cases[] = {
      {11, {KeyPgDn, "F"}, 1},
      {10, {KeyPgDn, "F"}, 10},
      {19, {KeyPgUp, "F"}, 29},  // N - 11 goes to N - 1
      {20, {KeyPgUp, "F"}, 20},  // N - 10 stays: the test is strict
      {1, {KeyLeft, "F"}, 1},
      {2, {KeyLeft, KeyLeft, KeyLeft, "F"}, 1},
      {30, {KeyRight, "F"}, 30},
      {29, {KeyRight, KeyRight, "F"}, 30},
      {15, {KeyRight, KeyRight, KeyPgDn, KeyLeft, "F"}, 6},
      // Other keys, C included, are read and do nothing; lower-case letters end the loop.
      {15, {"c", "C", "x", KeyUp, KeyDown, "\r", KeyRight, "f"}, 16},
      {15, {KeyRight, "p"}, 16},
      {15, {KeyLeft, "v"}, 14},
      {15, {"P"}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "IMax " << c.iMax << ", last key " << c.keys.back());
    UseHeadlessBackend();
    SetScreenMode(ScreenMode::kSixteenColours);
    Points(30, Cubic);
    CurveAnalysis.IMax = c.iMax;
    Run(c.keys);
    EXPECT_EQ(PlotView.CursorIndex, c.expected);
    EXPECT_EQ(PlotView.ViewKey, c.keys.back());
    EXPECT_EQ(HeadlessKeysLeft(), 0);
  }
}

TEST_F(CurvatureView, ReadoutRoundsTheTemperatureIntoFourPositions) {
  const std::map<Single, std::string> cases = {
      {-200.4f, "-200"}, {799.6f, " 800"}, {25.1f, "  25"}, {-3.5f, "  -4"}, {0.4f, "   0"}};
  for (const auto& [temperature, shown] : cases) {
    SCOPED_TRACE(shown);
    UseHeadlessBackend();
    SetScreenMode(ScreenMode::kSixteenColours);
    Points(5, Line);
    CurveAnalysis.TD[3] = temperature;
    CurveAnalysis.IMax = 3;
    Run({"F"});
    const std::string text = "<PgDn> <= " + shown + "oC  => <PgUp>  (P)rox.  (V)olta  (F)im";
    ASSERT_EQ(text.size(), 52u);
    EXPECT_EQ(RowCells(fb, 30, 28, 52), ReadoutAsPrinted(text));
    EXPECT_EQ(CurrentFramebuffer().mode, ScreenMode::kSixteenColours);
  }
}

TEST_F(CurvatureView, ATemperatureTooWideForItsFieldNeverScrolls) {
  Points(5, Line);
  CurveAnalysis.TD[3] = 123456;
  CurveAnalysis.IMax = 3;
  Run({"F"});
  // The screen did not move up: nothing lit on the top row, the readout still on row 30.
  for (int x = 0; x < 640; ++x) EXPECT_EQ(Px(fb, x, 0), 0);
  EXPECT_EQ(RowCells(fb, 30, 28, 14), ReadoutAsPrinted("<PgDn> <= %123"));
}

TEST_F(CurvatureView, FourteenPointsGiveOneSegmentAndOneMark) {
  Points(14, Cubic);
  CurveAnalysis.IMax = 7;
  Run({"F"});
  // D2 of a cubic grows with the temperature: D2(7) is the lowest (row 444), D2(8) the highest.
  EXPECT_LT(CurveAnalysis.D2[7], CurveAnalysis.D2[8]);
  EXPECT_EQ(RowOfValue(CurveAnalysis.D2[7]), 444);
  EXPECT_EQ(RowOfValue(CurveAnalysis.D2[8]), 28);
  // The mark on point 7 is red; the cursor stands there and ends in the same colour.
  EXPECT_TRUE(BoxIs(7, 444, 4));
  EXPECT_EQ(Count(fb, 4), 3);
  EXPECT_EQ(Count(fb, 1), 0);   // no mark on point 8
  EXPECT_GT(Count(fb, 7), 20);  // the segment, light grey since it leaves IMax
  EXPECT_EQ(Count(fb, 8), 0);
  const int x8 = ColumnOf(8);
  EXPECT_EQ(Px(fb, x8, 28), 7);  // the segment reaches point 8
}

TEST_F(CurvatureView, SegmentAndMarkColoursAroundTheHighestTemperature) {
  Points(30, Cubic);
  CurveAnalysis.IMax = 12;
  Run({"F"});
  // Marks on 7..23 (N - 6 gets none): red up to IMax, blue after.
  for (int i = 7; i <= 23; ++i) {
    const int colour = i <= CurveAnalysis.IMax ? 4 : 1;
    EXPECT_TRUE(BoxIs(i, RowOfValue(CurveAnalysis.D2[i]), colour)) << "mark " << i;
  }
  EXPECT_EQ(Count(fb, 4), 6 * 3);
  EXPECT_EQ(Count(fb, 1), 11 * 3);
  EXPECT_GT(Count(fb, 7), 0);
  EXPECT_GT(Count(fb, 8), 0);
  // Light grey lies left of IMax's successor, dark grey right of IMax only.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (Px(fb, x, y) == 7) {
        EXPECT_LE(x, ColumnOf(13) + 1) << x << "," << y;
      }
      if (Px(fb, x, y) == 8) {
        EXPECT_GE(x, ColumnOf(13) - 1) << x << "," << y;
      }
    }
  }
}

TEST_F(CurvatureView, AStraightLineDrawsAFlatCurveMidFrame) {
  Points(20, Line);
  CurveAnalysis.IMax = 10;
  Run({"F"});
  EXPECT_EQ(CurveAnalysis.D2Min, 0.0f);
  EXPECT_EQ(CurveAnalysis.D2Max, 0.0f);
  EXPECT_EQ(RowOfValue(0), 236);
  EXPECT_EQ(Px(fb, (ColumnOf(8) + ColumnOf(9)) / 2, 236), 7);
  EXPECT_EQ(Px(fb, (ColumnOf(11) + ColumnOf(12)) / 2, 236), 8);
  EXPECT_TRUE(BoxIs(10, 236, 4));
  EXPECT_TRUE(BoxIs(11, 236, 1));
}

TEST_F(CurvatureView, ThirteenPointsGiveOneValueAndNoFailure) {
  Points(13, Cubic);
  CurveAnalysis.IMax = 7;
  Run({"F"});
  EXPECT_EQ(CurveAnalysis.D2Min, CurveAnalysis.D2Max);
  EXPECT_EQ(Count(fb, 7) + Count(fb, 8), 0);
  EXPECT_TRUE(BoxIs(7, 236, 4));
}

// A flat D2 far from 0: a parabola of exact values has D2 = 2^21 at every point, and 13 points
// of a steep one a single large D2(7). The curve and the marker lie across the middle all the
// same, not at row 224 or in the header.
TEST_F(CurvatureView, AFlatCurveOfLargeMagnitudeLiesAcrossTheMiddle) {
  Points(30, [](double t) { return 0x1p20 * t * t; });
  CurveAnalysis.IMax = 12;
  Run({"F"});
  EXPECT_EQ(CurveAnalysis.D2Min, 0x1p21f);
  EXPECT_EQ(CurveAnalysis.D2Max, 0x1p21f);
  EXPECT_EQ(RowOfValue(CurveAnalysis.D2[10]), 236);
  EXPECT_TRUE(BoxIs(10, 236, 4));
  EXPECT_TRUE(BoxIs(13, 236, 1));
  EXPECT_TRUE(BoxIs(12, 236, 4));  // where the cursor stood
  EXPECT_EQ(Px(fb, (ColumnOf(8) + ColumnOf(9)) / 2, 236), 7);

  UseHeadlessBackend();
  SetScreenMode(ScreenMode::kSixteenColours);
  Points(13, [](double t) { return 1e11 * std::pow(t / 100, 3); });
  CurveAnalysis.IMax = 7;
  Run({"F"});
  EXPECT_EQ(CurveAnalysis.D2Min, CurveAnalysis.D2Max);
  EXPECT_GT(std::fabs(CurveAnalysis.D2[7]), 0x1p25f);
  EXPECT_TRUE(BoxIs(7, 236, 4));
}

TEST_F(CurvatureView, FewerThanThirteenPointsReadOutWithoutACurve) {
  // An earlier, longer sample left its D2 values and a range of zero width.
  std::fill(std::begin(CurveAnalysis.D2), std::end(CurveAnalysis.D2), 1e6f);
  CurveAnalysis.D2Min = 5;
  CurveAnalysis.D2Max = 5;
  Points(10, Cubic);
  CurveAnalysis.IMax = 5;
  Run({KeyRight, KeyRight, "F"});
  EXPECT_EQ(PlotView.CursorIndex, 7);
  EXPECT_EQ(Count(fb, 7) + Count(fb, 8), 0);
  // The marker stood at the row of value 0 of a fresh scale: the middle of the frame.
  EXPECT_TRUE(BoxIs(5, 236, 4));
  EXPECT_TRUE(BoxIs(6, 236, 1));
  EXPECT_TRUE(BoxIs(7, 236, 1));
  const std::string text = "<PgDn> <=  175oC  => <PgUp>  (P)rox.  (V)olta  (F)im";
  EXPECT_EQ(RowCells(fb, 30, 28, 52), ReadoutAsPrinted(text));
}

TEST_F(CurvatureView, PointsWithoutAValueOfThisSampleShowTheMarkerAtZero) {
  // Left from an earlier, longer sample: values far off this sample's scale.
  std::fill(std::begin(CurveAnalysis.D2), std::end(CurveAnalysis.D2), 12345.0f);
  Points(20, Cubic);  // D2 crosses 0 at 250 degrees, point 10
  CurveAnalysis.IMax = 3;
  Run({KeyRight, KeyPgUp, KeyPgUp, KeyRight, "F"});
  EXPECT_EQ(PlotView.CursorIndex, 15);
  const int zeroRow = RowOfValue(0);
  ASSERT_GT(zeroRow, 28);
  ASSERT_LT(zeroRow, 444);
  EXPECT_TRUE(BoxIs(3, zeroRow, 4));
  EXPECT_TRUE(BoxIs(4, zeroRow, 1));
  EXPECT_TRUE(BoxIs(14, RowOfValue(CurveAnalysis.D2[14]), 1));
  EXPECT_TRUE(BoxIs(15, zeroRow, 1));  // N - 5: no D2 of this sample
}

TEST_F(CurvatureView, ThePointsTheCursorLeftKeepAMarkInTheMarkerColour) {
  Points(20, Line);
  CurveAnalysis.IMax = 14;
  Run({KeyRight, KeyRight, "F"});
  // Point 14 (N - 6) has no mark of the curve; the cursor left one there in red, and blue ones
  // on 15 and 16 where the curve has no value.
  EXPECT_TRUE(BoxIs(14, 236, 4));
  EXPECT_TRUE(BoxIs(15, 236, 1));
  EXPECT_TRUE(BoxIs(16, 236, 1));
  EXPECT_EQ(Px(fb, ColumnOf(17), 236), 0);
}

TEST_F(CurvatureView, NoPointsNoMarkerBlankReadoutAndTheCommandsWork) {
  PlotView.CurrentSample = 1;
  SampleTable.SampleName[1] = "vazia";
  DrawPlotFrame();
  LoadedSample.N = 0;
  CurveAnalysis.IMax = 4;
  const Framebuffer before = CurrentFramebuffer();
  Run({KeyRight, KeyPgUp, KeyLeft, "v"});
  EXPECT_EQ(PlotView.ViewKey, "v");
  EXPECT_EQ(RowCells(fb, 30, 28, 52), ReadoutAsPrinted(kBlankReadout));
  // Nothing else changed: no curve, no marker.
  for (int y = 0; y < 464; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(Px(fb, x, y), Px(before, x, y)) << "pixel (" << x << ", " << y << ")";
    }
  }
}

TEST_F(CurvatureView, ANarrowRangeFarFromZeroPutsTheMarkerOffScreen) {
  // D2 of a parabola is the same everywhere up to rounding: a range that is very narrow, or of
  // zero width, far from 0. The marker at a point without a value then lies far off the screen.
  Points(40, [](double t) { return 1000 + t * t / 2; });
  CurveAnalysis.IMax = 3;
  Run({KeyLeft, KeyPgUp, KeyPgUp, KeyPgUp, KeyRight, KeyRight, "F"});
  EXPECT_EQ(PlotView.CursorIndex, 34);
  EXPECT_GT(Count(fb, 8), 0);
}

TEST_F(CurvatureView, AStartOutsideThePointsIsTakenToTheNearestPoint) {
  Points(20, Cubic);
  CurveAnalysis.IMax = 500;  // left by an earlier sample
  Run({KeyLeft, "F"});
  EXPECT_EQ(PlotView.CursorIndex, 19);
  CurveAnalysis.IMax = 0;  // no sample so far had a temperature above 0
  Run({KeyRight, "F"});
  EXPECT_EQ(PlotView.CursorIndex, 2);
}

TEST_F(CurvatureView, EachCycleLastsAtLeastTwoTenths) {
  Points(30, Cubic);
  CurveAnalysis.IMax = 10;
  const double start = ClockSeconds();
  Run({KeyRight, KeyRight, KeyRight, KeyRight, "F"});
  const double elapsed = ClockSeconds() - start;
  EXPECT_EQ(PlotView.CursorIndex, 14);
  // Five cycles: five points a second at the most.
  EXPECT_GE(elapsed, 5 * 0.2 - 0.005);
}

TEST_F(CurvatureView, AWaitAcrossMidnightEnds) {
  Points(30, Cubic);
  CurveAnalysis.IMax = 10;
  HeadlessSetClock(86399.93);
  // A wait that never ends would hang the whole test program: end it with a failure instead.
  std::atomic<bool> done{false};
  std::thread watchdog([&done] {
    for (int i = 0; i < 300 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) {
      std::fputs("the wait across midnight never ended\n", stderr);
      std::_Exit(1);
    }
  });
  Run({KeyRight, KeyRight, "F"});
  done = true;
  watchdog.join();
  EXPECT_EQ(PlotView.CursorIndex, 12);
  EXPECT_LT(ClockSeconds(), 3600.0f);
}

}  // namespace
}  // namespace zk
