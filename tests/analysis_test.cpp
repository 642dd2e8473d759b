// Curve preparation, baseline correction and derivatives: cases checkable by hand, the same
// results whatever was shown before, the failures, and golden values computed outside this code
// (tests/golden/analysis_golden.py, exact rational arithmetic with emulated rounding).
#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zk {
namespace {

std::uint32_t Bits(Single v) {
  return std::bit_cast<std::uint32_t>(v);
}

// The state of a fresh run.
void ResetRun() {
  ResetLoadedSample();
  ResetCurveAnalysis();
  ResetTemperatureRange();
}

// The list screen's mode, as the tests choose it: Corrected unless a test says otherwise.
bool Corrected = true;

// What a load leaves: points 1 to n, and 0 above them.
void Load(const std::vector<Single>& t, const std::vector<Single>& y) {
  LoadedSample.N = static_cast<int>(t.size());
  for (int j = 1; j < kTableSize; ++j) {
    LoadedSample.T[j] = j <= LoadedSample.N ? t[j - 1] : 0;
    LoadedSample.Y[j] = j <= LoadedSample.N ? y[j - 1] : 0;
  }
}

// A heating run to point `peak`, then cooling, with a smooth, bent dilatation curve.
void LoadCurve(int n, int peak) {
  std::vector<Single> t(n), y(n);
  for (int j = 1; j <= n; ++j) {
    const double temp = j <= peak ? 20.0 + 1.5 * j : 20.0 + 1.5 * peak - 1.25 * (j - peak);
    t[j - 1] = static_cast<Single>(temp);
    y[j - 1] = static_cast<Single>(0.012 * temp + 3e-6 * temp * temp + 0.5 * std::sin(j * 0.05));
  }
  Load(t, y);
}

// A straight line Y = 3 + 0.5 T that heats to point `peak` and cools after it; every value exact.
void LoadLine(int n, int peak) {
  std::vector<Single> t(n), y(n);
  for (int j = 1; j <= n; ++j) {
    t[j - 1] = static_cast<Single>(j <= peak ? 10 * j : 10 * peak - 4 * (j - peak));
    y[j - 1] = 3 + 0.5f * t[j - 1];
  }
  Load(t, y);
}

class AnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    ResetRun();
    Corrected = true;
  }
  void TearDown() override {
    SetFatalErrorHandler(nullptr);
    ResetTemperatureRange();
    Corrected = false;
  }
};

// --- Prepared temperatures, range and the point of highest temperature ---

TEST_F(AnalysisTest, RepeatedTemperaturesAreRaisedByOneTenth) {
  struct Case {
    std::vector<Single> t, expected;
  };
  const Single raised5 = 5.0f + kOneTenth;
  const Single raisedMinus3 = -3.0f + kOneTenth;
  const Case cases[] = {
      {{5, 5, 5}, {5, raised5, 5}},  // compared with the previous point after its own raise
      {{0, 7}, {kOneTenth, 7}},      // TD(0) is 0
      {{0, 0}, {kOneTenth, 0}},
      {{-3, -3, -3, -3}, {-3, raisedMinus3, -3, raisedMinus3}},
      {{1, 2, 1, 2}, {1, 2, 1, 2}},  // only neighbours count
      // 0.125 + 2^-26 plus the single 0.1 is a tie that goes up (0x3E666668); the decimal 0.1,
      // a hair smaller, would round down to 0x3E666667.
      {{0x1.000002p-3f, 0x1.000002p-3f}, {0x1.000002p-3f, std::bit_cast<Single>(0x3E666668u)}},
  };
  for (const Case& c : cases) {
    Load(c.t, std::vector<Single>(c.t.size(), 1));
    PrepareCurve(Corrected);
    for (std::size_t j = 0; j < c.t.size(); ++j) {
      EXPECT_EQ(Bits(CurveAnalysis.TD[j + 1]), Bits(c.expected[j]))
          << "point " << j + 1 << " of case " << &c - cases;
    }
  }
  EXPECT_EQ(raised5, 5.1f);
}

TEST_F(AnalysisTest, TemperatureRangeAndPointOfHighestTemperature) {
  struct Case {
    std::vector<Single> t;
    Single tMin;
    int iMax;
  };
  const Case cases[] = {
      {{100, 900, 300, 900, 200}, -200, 2},  // equal highest, not neighbours: the earlier one
      {{-250, 20, -300, 10}, -300, 2},
      {{25, 400, 800, 799}, -200, 3},
      {{-50, -20, -30, -20, -40}, -200, 2},  // nothing above 0: still this sample's highest
      {{-250, -210, -220}, -250, 2},
      {{0, 0, 0}, -200, 1},  // 0.1, 0, 0.1: the first raised point
      {{-5}, -200, 1},
  };
  for (const Case& c : cases) {
    // An earlier sample with its highest temperature at point 40 must not lend its IMax.
    LoadCurve(60, 40);
    PrepareCurve(Corrected);
    ASSERT_EQ(CurveAnalysis.IMax, 40);
    Load(c.t, std::vector<Single>(c.t.size(), 1));
    PrepareCurve(Corrected);
    EXPECT_EQ(CurveAnalysis.TMax, 800) << "case " << &c - cases;
    EXPECT_EQ(CurveAnalysis.TMin, c.tMin) << "case " << &c - cases;
    EXPECT_EQ(CurveAnalysis.IMax, c.iMax) << "case " << &c - cases;
  }
}

// The frame is drawn before the preparation and asks for the TMin it will give: the same value,
// from the same prepared temperatures, with nothing changed by asking.
TEST_F(AnalysisTest, TheTMinOfThePreparationIsKnownBeforeIt) {
  const std::vector<std::vector<Single>> runs = {
      {-250, 20, -300, 10}, {-300, -300, -300}, {25, 400, 800}, {-200, -200.05f}, {0, 0, -201}, {},
      {-3.4e38f, 5}};
  for (const std::vector<Single>& t : runs) {
    LoadCurve(60, 40);  // an earlier sample's prepared temperatures
    PrepareCurve(Corrected);
    Load(t, std::vector<Single>(t.size(), 1));
    const std::vector<Single> before(std::begin(CurveAnalysis.TD), std::end(CurveAnalysis.TD));
    const Single asked = TMinOfPreparation();
    EXPECT_TRUE(std::vector<Single>(std::begin(CurveAnalysis.TD), std::end(CurveAnalysis.TD)) ==
                before);
    EXPECT_EQ(TMaxOfPreparation(), 800);
    PrepareCurve(Corrected);
    EXPECT_EQ(Bits(asked), Bits(CurveAnalysis.TMin)) << "run " << &t - runs.data();
  }
}

// With a range given (--range), TMin and TMax are the range whatever the data; IMax and the
// curve are as without it.
TEST_F(AnalysisTest, AGivenRangeIsTheTemperatureRange) {
  Load({-250, 20, 1050, 300}, {1, 2, 3, 4});
  PrepareCurve(Corrected);
  const int iMax = CurveAnalysis.IMax;
  const std::vector<Single> yc(CurveAnalysis.YC + 1, CurveAnalysis.YC + 5);
  TemperatureRange = {true, 0, 1100};
  EXPECT_EQ(TMinOfPreparation(), 0);
  EXPECT_EQ(TMaxOfPreparation(), 1100);
  PrepareCurve(Corrected);
  EXPECT_EQ(CurveAnalysis.TMin, 0);
  EXPECT_EQ(CurveAnalysis.TMax, 1100);
  EXPECT_EQ(CurveAnalysis.IMax, iMax);
  EXPECT_EQ(std::vector<Single>(CurveAnalysis.YC + 1, CurveAnalysis.YC + 5), yc);
}

TEST_F(AnalysisTest, NoPointsMeansNoBaselineAndNothingLeftOver) {
  LoadCurve(200, 120);
  PrepareCurve(Corrected);
  ComputeDerivatives();
  Load({}, {});
  PrepareCurve(Corrected);
  EXPECT_EQ(CurveAnalysis.IMax, 0);
  EXPECT_EQ(CurveAnalysis.YMin, 0);
  EXPECT_EQ(CurveAnalysis.YMax, 0);
  EXPECT_EQ(CurveAnalysis.TMin, -200);
  EXPECT_EQ(CurveAnalysis.TMax, 800);
  for (Single v : {CurveAnalysis.PeakMean, CurveAnalysis.PeakSlope, CurveAnalysis.A1,
                   CurveAnalysis.B1, CurveAnalysis.A2, CurveAnalysis.B2, CurveAnalysis.C2})
    EXPECT_EQ(v, 0);
  ComputeDerivatives();
  EXPECT_EQ(CurveAnalysis.D2Min, 0);
  EXPECT_EQ(CurveAnalysis.D2Max, 0);
  for (int j = 0; j < kTableSize; ++j) {
    ASSERT_EQ(CurveAnalysis.TD[j], 0) << j;
    ASSERT_EQ(CurveAnalysis.YC[j], 0) << j;
    ASSERT_EQ(CurveAnalysis.D1[j], 0) << j;
    ASSERT_EQ(CurveAnalysis.D2[j], 0) << j;
  }
}

// --- Window statistics and baseline ---

TEST_F(AnalysisTest, RunEndingAtItsHighestTemperatureIsNotCorrected) {
  LoadCurve(80, 80);
  PrepareCurve(Corrected);
  ASSERT_EQ(CurveAnalysis.IMax, LoadedSample.N);
  for (Single v :
       {CurveAnalysis.A1, CurveAnalysis.B1, CurveAnalysis.A2, CurveAnalysis.B2, CurveAnalysis.C2})
    EXPECT_EQ(v, 0);
  for (int j = 1; j <= LoadedSample.N; ++j)
    ASSERT_EQ(Bits(CurveAnalysis.YC[j]), Bits(LoadedSample.Y[j])) << j;
  EXPECT_NE(CurveAnalysis.PeakMean, 0);  // the window statistics are computed all the same
}

TEST_F(AnalysisTest, WindowStartingAtPointOneTakesY1AsItsFirstStep) {
  // Y = 22 everywhere: every step is 0 except the first, Y(1) - Y(0) = 22.
  std::vector<Single> t, y(20, 22);
  for (int j = 1; j <= 20; ++j) t.push_back(static_cast<Single>(j <= 6 ? 100 * j : 600 - 10 * j));
  Load(t, y);
  PrepareCurve(Corrected);
  ASSERT_EQ(CurveAnalysis.IMax, 6);
  EXPECT_EQ(CurveAnalysis.PeakMean, 22);
  EXPECT_EQ(CurveAnalysis.EndValue, -22);
  EXPECT_EQ(CurveAnalysis.PeakSlope, 2);
  // The first baseline is 0 at point 0 and reaches PeakMean at IMax, where it is applied.
  EXPECT_NEAR(CurveAnalysis.YC[6], 0, 1e-5);
  EXPECT_NEAR(CurveAnalysis.YC[1], 22 - (CurveAnalysis.A1 + CurveAnalysis.B1), 1e-5);
  // The second baseline ends at EndValue, so the last point is lifted by PeakMean.
  EXPECT_NEAR(CurveAnalysis.YC[20], 44, 1e-4);
}

TEST_F(AnalysisTest, WindowPastEitherEndOfTheArraysReadsZero) {
  struct Case {
    int peak;
    Single peakMean, peakSlope;
  };
  // Y = 11 everywhere, so each window point in the sample adds exactly 1 to PeakMean.
  const Case cases[] = {
      {1, 6, 1},     // window -4..6: points 1 to 6; the one step into the sample is +11
      {958, 8, -1},  // window 953..963: points 953 to 960; the one step out of it is -11
      {960, 6, -1},  // window 955..965
  };
  for (const Case& c : cases) {
    std::vector<Single> t, y(kMaxPoints, 11);
    for (int j = 1; j <= kMaxPoints; ++j) {
      t.push_back(static_cast<Single>(j <= c.peak ? j : c.peak - 0.5 * (j - c.peak)));
    }
    Load(t, y);
    PrepareCurve(Corrected);
    ASSERT_EQ(CurveAnalysis.IMax, c.peak);
    EXPECT_EQ(CurveAnalysis.PeakMean, c.peakMean) << c.peak;
    EXPECT_EQ(CurveAnalysis.PeakSlope, c.peakSlope) << c.peak;
  }
}

TEST_F(AnalysisTest, OriginalModeCopiesValuesAndRangeKeepsZero) {
  Corrected = false;
  struct Case {
    std::vector<Single> y;
    Single yMin, yMax;
  };
  const Case cases[] = {
      {{1, 3, 2, 5, 4, 2.5f, 1, 0.5f, 7, 6, 6, 3, 1}, 0, 7},
      {{-1, -3, -2, -5, -4, -2.5f, -1, -0.5f, -7, -6, -6, -3, -1}, -7, 0},
      {{-1, 3, -2, 5, -4, 2.5f, -1, 0.5f, -7, 6, -6, 3, -1}, -7, 6},
  };
  for (const Case& c : cases) {
    std::vector<Single> t;
    for (int j = 1; j <= 13; ++j) t.push_back(static_cast<Single>(j <= 8 ? 50 * j : 400 - 30 * j));
    Load(t, c.y);
    PrepareCurve(Corrected);
    ASSERT_EQ(CurveAnalysis.IMax, 8);
    EXPECT_NE(CurveAnalysis.PeakMean, 0);  // computed in both modes
    for (int j = 1; j <= LoadedSample.N; ++j)
      EXPECT_EQ(Bits(CurveAnalysis.YC[j]), Bits(LoadedSample.Y[j])) << j;
    EXPECT_EQ(CurveAnalysis.YMin, c.yMin);
    EXPECT_EQ(CurveAnalysis.YMax, c.yMax);
  }
}

TEST_F(AnalysisTest, CorrectedCurveStartsAtZeroAndMeetsAtTheHighestTemperature) {
  // Exact arithmetic: q1(0) = 0, q1(M) = q2(M) = PeakMean, q2(N) = -PeakMean.
  LoadCurve(300, 180);
  PrepareCurve(Corrected);
  ASSERT_EQ(CurveAnalysis.IMax, 180);
  const double g = CurveAnalysis.PeakMean, m = CurveAnalysis.IMax, n = LoadedSample.N;
  auto q1 = [&](double i) {
    return static_cast<double>(CurveAnalysis.A1) * i * i +
           static_cast<double>(CurveAnalysis.B1) * i;
  };
  auto q2 = [&](double i) {
    return static_cast<double>(CurveAnalysis.A2) * i * i +
           static_cast<double>(CurveAnalysis.B2) * i + static_cast<double>(CurveAnalysis.C2);
  };
  EXPECT_NEAR(q1(m), g, 1e-4);
  EXPECT_NEAR(q2(m), g, 1e-3);
  EXPECT_NEAR(q2(n), -g, 1e-3);
  EXPECT_NEAR((q1(m + 0.5) - q1(m - 0.5)), CurveAnalysis.PeakSlope, 1e-5);
  EXPECT_NEAR((q2(m + 0.5) - q2(m - 0.5)), CurveAnalysis.PeakSlope, 1e-4);
  EXPECT_NEAR(CurveAnalysis.YC[180], LoadedSample.Y[180] - g, 1e-4);
  EXPECT_NEAR(CurveAnalysis.YC[300], LoadedSample.Y[300] + g, 1e-3);
  const auto [lo, hi] =
      std::minmax_element(CurveAnalysis.YC + 1, CurveAnalysis.YC + LoadedSample.N + 1);
  EXPECT_EQ(CurveAnalysis.YMin, std::min(*lo, 0.0f));
  EXPECT_EQ(CurveAnalysis.YMax, std::max(*hi, 0.0f));
}

// --- The slope estimator and the derivatives ---

TEST_F(AnalysisTest, EstimatorAveragesTheMiddleFourSlopes) {
  const Single x[] = {0, 1, 2, 3, 4, 5, 6, 7};
  // Slopes 5, 1, 4, 2, 6, 3 in point order: the middle four are 2, 3, 4, 5.
  const Single f[] = {0, 0, 5, 6, 10, 12, 18, 21};
  EXPECT_EQ(EstimateSlope(x, f, 4), 3.5f);
  // With a falling abscissa every slope keeps its sign: (F(b) - F(a)) / (X(b) - X(a)).
  const Single xDown[] = {0, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(EstimateSlope(xDown, f, 4), -3.5f);
  // Equal slopes: nothing to exchange, the same mean.
  const Single g[] = {0, 0, 2, 4, 6, 8, 10, 12};
  EXPECT_EQ(EstimateSlope(x, g, 4), 2);
}

TEST_F(AnalysisTest, StraightLineHasConstantSlopeAndNoCurvature) {
  Corrected = false;
  LoadLine(40, 25);  // heating and cooling on the same line
  PrepareCurve(Corrected);
  ComputeDerivatives();
  for (int i = 4; i <= LoadedSample.N - 3; ++i) EXPECT_EQ(CurveAnalysis.D1[i], 0.5f) << i;
  for (int i = 7; i <= LoadedSample.N - 6; ++i) EXPECT_EQ(CurveAnalysis.D2[i], 0) << i;
  EXPECT_EQ(CurveAnalysis.D2Min, 0);
  EXPECT_EQ(CurveAnalysis.D2Max, 0);
}

TEST_F(AnalysisTest, SingleOutlierIsDroppedByTheTrimmedMean) {
  Corrected = false;
  for (int outlier : {4, 12, 20, 37}) {
    LoadLine(40, 25);
    LoadedSample.Y[outlier] += 1000;
    PrepareCurve(Corrected);
    ComputeDerivatives();
    for (int i = 4; i <= LoadedSample.N - 3; ++i)
      EXPECT_EQ(CurveAnalysis.D1[i], 0.5f) << "outlier " << outlier << " i " << i;
    EXPECT_EQ(CurveAnalysis.D2Min, 0) << outlier;
    EXPECT_EQ(CurveAnalysis.D2Max, 0) << outlier;
  }
}

TEST_F(AnalysisTest, DerivativeRangesFollowThePointCount) {
  struct Case {
    int n;
    int d1First, d1Last, d2First, d2Last;  // last < first: none
  };
  const Case cases[] = {
      {6, 4, 3, 7, 6}, {7, 4, 4, 7, 6}, {12, 4, 9, 7, 6}, {13, 4, 10, 7, 7}, {14, 4, 11, 7, 8},
  };
  for (const Case& c : cases) {
    // An earlier, longer sample fills D1, D2 and the range first.
    LoadCurve(500, 300);
    PrepareCurve(Corrected);
    ComputeDerivatives();
    ASSERT_LT(CurveAnalysis.D2Min, CurveAnalysis.D2Max);
    // Y = T^2 / 1000 on rising temperatures: D1 and D2 are non-zero wherever computed.
    std::vector<Single> t, y;
    for (int j = 1; j <= c.n; ++j) {
      t.push_back(static_cast<Single>(10 * j));
      y.push_back(static_cast<Single>(0.1 * j * j));
    }
    Load(t, y);
    Corrected = false;
    PrepareCurve(Corrected);
    ComputeDerivatives();
    Corrected = true;
    for (int i = 0; i < kTableSize; ++i) {
      const bool d1Written = i >= c.d1First && i <= c.d1Last;
      const bool d2Written = i >= c.d2First && i <= c.d2Last;
      EXPECT_EQ(CurveAnalysis.D1[i] != 0, d1Written) << "N " << c.n << " D1 " << i;
      EXPECT_EQ(CurveAnalysis.D2[i] != 0, d2Written) << "N " << c.n << " D2 " << i;
    }
    if (c.d2Last < c.d2First) {
      EXPECT_EQ(CurveAnalysis.D2Min, 0) << c.n;
      EXPECT_EQ(CurveAnalysis.D2Max, 0) << c.n;
    } else {
      const auto [lo, hi] =
          std::minmax_element(CurveAnalysis.D2 + c.d2First, CurveAnalysis.D2 + c.d2Last + 1);
      EXPECT_EQ(CurveAnalysis.D2Min, *lo) << c.n;
      EXPECT_EQ(CurveAnalysis.D2Max, *hi) << c.n;
    }
    if (c.n == 13) {
      EXPECT_EQ(CurveAnalysis.D2Min, CurveAnalysis.D2Max);
    }
  }
}

// --- The same results whatever was shown before ---

struct Snapshot {
  std::vector<std::uint32_t> arrays;
  std::vector<std::uint32_t> scalars;
  int iMax;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  Snapshot s;
  for (const Single* a :
       {static_cast<const Single*>(CurveAnalysis.TD), static_cast<const Single*>(CurveAnalysis.YC),
        static_cast<const Single*>(CurveAnalysis.D1),
        static_cast<const Single*>(CurveAnalysis.D2)}) {
    for (int j = 0; j < kTableSize; ++j) s.arrays.push_back(Bits(a[j]));
  }
  for (Single v : {CurveAnalysis.TMin, CurveAnalysis.TMax, CurveAnalysis.YMin, CurveAnalysis.YMax,
                   CurveAnalysis.D2Min, CurveAnalysis.D2Max, CurveAnalysis.PeakMean,
                   CurveAnalysis.PeakSlope, CurveAnalysis.EndValue, CurveAnalysis.A1,
                   CurveAnalysis.B1, CurveAnalysis.A2, CurveAnalysis.B2, CurveAnalysis.C2}) {
    s.scalars.push_back(Bits(v));
  }
  s.iMax = CurveAnalysis.IMax;
  return s;
}

TEST_F(AnalysisTest, ShortSampleAfterLongOneGivesWhatItGivesAlone) {
  struct Case {
    const char* what;
    void (*load)();
  };
  const Case cases[] = {
      {"100 points", [] { LoadCurve(100, 60); }},
      {"highest temperature two points before the end", [] { LoadCurve(100, 98); }},
      {"every temperature below 0",
       [] {
         LoadCurve(100, 60);
         for (int j = 1; j <= LoadedSample.N; ++j) LoadedSample.T[j] -= 400;
       }},
      {"10 points", [] { LoadCurve(10, 7); }},
      {"no points", [] { Load({}, {}); }},
  };
  for (const bool corrected : {true, false}) {
    Corrected = corrected;
    for (const Case& c : cases) {
      ResetRun();
      c.load();
      PrepareCurve(Corrected);
      ComputeDerivatives();
      const Snapshot alone = Take();

      ResetRun();
      LoadCurve(500, 497);  // highest temperature at 497, so the short window would read it
      PrepareCurve(Corrected);
      ComputeDerivatives();
      c.load();
      PrepareCurve(Corrected);
      ComputeDerivatives();
      EXPECT_TRUE(Take() == alone) << c.what;
      // And again: a repeated showing gives the same numbers.
      PrepareCurve(Corrected);
      ComputeDerivatives();
      EXPECT_TRUE(Take() == alone) << c.what << ", shown twice";
    }
  }
}

// --- Failures ---

TEST_F(AnalysisTest, EqualNeighboursBeyondTwoToThe21EndTheRun) {
  // 3e6 + 0.1 rounds back to 3e6: the raise cannot separate these neighbours.
  struct Case {
    Single y2;
    const char* message;
  };
  const Case cases[] = {{1, "Division by zero"}, {0, "Overflow"}};  // n / 0, and 0 / 0
  for (const Case& c : cases) {
    Load({3e6f, 3e6f, 3000100, 3000200, 3000300, 3000400, 3000500}, {0, c.y2, 2, 3, 4, 5, 6});
    Corrected = false;
    PrepareCurve(Corrected);
    ASSERT_EQ(CurveAnalysis.TD[1], CurveAnalysis.TD[2]);
    try {
      ComputeDerivatives();
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const FatalErrorThrown& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST_F(AnalysisTest, ResultsBeyondSinglePrecisionEndTheRunWithOverflow) {
  // A slope of 6e38 per degree.
  Corrected = false;
  Load({1, 2, 3, 4, 5, 6, 7}, {0, 3e38f, -3e38f, 0, 0, 0, 0});
  PrepareCurve(Corrected);
  try {
    ComputeDerivatives();
    ADD_FAILURE() << "no failure";
  } catch (const FatalErrorThrown& e) {
    EXPECT_EQ(e.message, "Overflow");
  }
  // The corrected last point is Y(N) + PeakMean, about 6e38.
  Corrected = true;
  std::vector<Single> t, y(20, 3e38f);
  for (int j = 1; j <= 20; ++j) t.push_back(static_cast<Single>(j <= 10 ? 10 * j : 200 - 10 * j));
  Load(t, y);
  try {
    PrepareCurve(Corrected);
    ADD_FAILURE() << "no failure";
  } catch (const FatalErrorThrown& e) {
    EXPECT_EQ(e.message, "Overflow");
  }
}

// --- Golden values ---

struct GoldenScalar {
  const char* name;
  const Single* value;
  std::uint32_t bits;
};

// Generated by tests/golden/analysis_golden.py 1015
constexpr const char* kGoldenT[] = {
    "24.60",  "61.11",  "61.11",  "97.57",  "134.10", "170.60", "207.05", "243.54",
    "280.02", "316.50", "353.04", "389.54", "426.07", "462.62", "499.17", "535.72",
    "572.20", "608.72", "645.20", "681.73", "640.40", "599.13", "557.78", "516.51",
    "475.26", "433.95", "392.67", "351.38", "310.08", "268.80", "227.49", "186.15"};
constexpr const char* kGoldenY[] = {
    "0.1200", "0.2464", "0.3763", "0.5112", "0.6501", "0.7941", "0.9426", "1.0972",
    "1.2550", "1.4175", "1.5844", "1.7559", "1.9327", "2.1116", "2.2990", "2.4884",
    "2.6817", "2.8809", "3.0853", "3.2938", "3.1511", "3.0097", "2.8659", "2.7203",
    "2.5757", "2.4304", "2.2844", "2.1386", "1.9911", "1.8431", "1.6954", "1.5465"};
constexpr int kGoldenIMax = 20;
constexpr GoldenScalar kGoldenScalars[] = {
    {"PeakMean", &CurveAnalysis.PeakMean, 0x4034AA3E},
    {"PeakSlope", &CurveAnalysis.PeakSlope, 0x3D2CD065},
    {"EndValue", &CurveAnalysis.EndValue, 0xC034AA3E},
    {"A1", &CurveAnalysis.A1, 0xBBA22027},
    {"B1", &CurveAnalysis.B1, 0x3E75DC4A},
    {"A2", &CurveAnalysis.A2, 0xBD2EFE07},
    {"B2", &CurveAnalysis.B2, 0x3FE0240C},
    {"C2", &CurveAnalysis.C2, 0xC171C2A3},
    {"D2Min", &CurveAnalysis.D2Min, 0x36D5FC3B},
    {"D2Max", &CurveAnalysis.D2Max, 0x3850C039},
};
// TD(1..32)
constexpr std::uint32_t kGoldenTD[] = {
    0x41C4CCCD, 0x427470A4, 0x4274D70A, 0x42C323D7, 0x4306199A, 0x432A999A, 0x434F0CCD, 0x43738A3D,
    0x438C028F, 0x439E4000, 0x43B0851F, 0x43C2C51F, 0x43D508F6, 0x43E74F5C, 0x43F995C3, 0x4405EE14,
    0x440F0CCD, 0x44182E14, 0x44214CCD, 0x442A6EB8, 0x4420199A, 0x4415C852, 0x440B71EC, 0x440120A4,
    0x43EDA148, 0x43D8F99A, 0x43C455C3, 0x43AFB0A4, 0x439B0A3D, 0x43866666, 0x43637D71, 0x433A2666};
// YC(1..32)
constexpr std::uint32_t kGoldenYC[] = {
    0xBDEBD403, 0xBE5B2447, 0xBE995385, 0xBEBD7488, 0xBEDA7842, 0xBEEFCE82, 0xBEFDC5ED, 0xBF01C666,
    0xBF014FA0, 0xBEFA38A5, 0xBEEA8051, 0xBED35C10, 0xBEB4701E, 0xBE8F5FEF, 0xBE41C934, 0xBDB14890,
    0x3CF50832, 0x3E2612F7, 0x3E9E7D0D, 0x3EF11B08, 0x3EA850AA, 0x3E8BF050, 0x3E9A14DF, 0x3ED30D00,
    0x3F1C23DD, 0x3F647318, 0x3FA13A1B, 0x3FDB311A, 0x400FF020, 0x4037B774, 0x4064FBA2, 0x408BD20C};
// D1(4..29)
constexpr std::uint32_t kGoldenD1[] = {
    0xBAF08FEE, 0xBAB05C9E, 0xBA75CD10, 0xBA0CE10B, 0xB9124F18, 0x39871247, 0x3A28F434,
    0x3A8905F8, 0x3ABB2F0A, 0x3AF10A70, 0x3B12426D, 0x3B2B7BE7, 0x3B46601A, 0x3B5FDD8C,
    0x3B6A3243, 0x3B6A3243, 0x3B4BE31E, 0x3B059A01, 0x39B9F242, 0xBADF4A19, 0xBB75AC6F,
    0xBBBE3C68, 0xBC00FF72, 0xBC22954D, 0xBC443FB9, 0xBC65F14A};
// D2(7..26)
constexpr std::uint32_t kGoldenD2[] = {0x373852EC, 0x373778AA, 0x3735E590, 0x3735E590, 0x37353B90,
                                       0x3733BCE4, 0x37365803, 0x37350BA5, 0x37350BA5, 0x37180FFE,
                                       0x36D5FC3B, 0x36DBD2AC, 0x372BA97E, 0x37950A88, 0x37F3E98D,
                                       0x382E265D, 0x384739C9, 0x385082DE, 0x3850BB52, 0x3850C039};
// Wide slopes, Original mode: D1(4) = 0x3F000001

TEST_F(AnalysisTest, GoldenCurveCorrectedBitForBit) {
  std::vector<Single> t, y;
  for (const char* s : kGoldenT) t.push_back(std::strtof(s, nullptr));
  for (const char* s : kGoldenY) y.push_back(std::strtof(s, nullptr));
  Load(t, y);
  PrepareCurve(Corrected);
  ComputeDerivatives();
  EXPECT_EQ(CurveAnalysis.IMax, kGoldenIMax);
  for (const GoldenScalar& g : kGoldenScalars) {
    EXPECT_EQ(Bits(*g.value), g.bits) << g.name << " = " << *g.value;
  }
  auto check = [](const char* name, const Single* a, int first, const std::uint32_t* bits,
                  std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(Bits(a[first + k]), bits[k]) << name << "(" << first + k << ") = " << a[first + k];
    }
  };
  check("TD", CurveAnalysis.TD, 1, kGoldenTD, std::size(kGoldenTD));
  check("YC", CurveAnalysis.YC, 1, kGoldenYC, std::size(kGoldenYC));
  check("D1", CurveAnalysis.D1, 4, kGoldenD1, std::size(kGoldenD1));
  check("D2", CurveAnalysis.D2, 7, kGoldenD2, std::size(kGoldenD2));
}

TEST_F(AnalysisTest, GoldenWideSlopesNeedSixtyFourBitIntermediates) {
  // Sorted slopes -2^-60, 2^-60, 2^-23, 1, 1, 100: the middle four sum to 2 + 2^-23 + 2^-60, held
  // exactly with 64 bits. A quarter of it lies just above the midpoint 0.5 + 2^-25 and rounds up;
  // with double or float intermediates the 2^-60 is lost and the tie goes to 0.5.
  Corrected = false;
  Load({10, 11, 12, 13, 14, 13, 14}, {0, 0x1p-60f, 0, 0x1p-23f, 0x1.000002p0f, 0x1p-23f, 100});
  PrepareCurve(Corrected);
  ComputeDerivatives();
  EXPECT_EQ(Bits(CurveAnalysis.D1[4]), 0x3F000001u) << CurveAnalysis.D1[4];
}

}  // namespace
}  // namespace zk
