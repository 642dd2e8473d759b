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
  for (int j = 0; j < kTableSize; ++j) {
    T[j] = Y[j] = TD[j] = YC[j] = D1[j] = D2[j] = 0;
  }
  N = 0;
  TMin = -200;
  TMax = 800;
  IMax = 0;
  YMin = YMax = D2Min = D2Max = 0;
  PeakMean = PeakSlope = EndValue = 0;
  A1 = B1 = A2 = B2 = C2 = 0;
}

// What a load leaves: points 1 to n, and 0 above them.
void Load(const std::vector<Single>& t, const std::vector<Single>& y) {
  N = static_cast<int>(t.size());
  for (int j = 1; j < kTableSize; ++j) {
    T[j] = j <= N ? t[j - 1] : 0;
    Y[j] = j <= N ? y[j - 1] : 0;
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
    ViewMode = ViewModes::Corrected;
  }
  void TearDown() override {
    SetFatalErrorHandler(nullptr);
    ViewMode = ViewModes::Original;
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
      {{0, 0}, {kOneTenth, 0}},     {{-3, -3, -3, -3}, {-3, raisedMinus3, -3, raisedMinus3}},
      {{1, 2, 1, 2}, {1, 2, 1, 2}},  // only neighbours count
  };
  for (const Case& c : cases) {
    Load(c.t, std::vector<Single>(c.t.size(), 1));
    PrepareCurve();
    for (std::size_t j = 0; j < c.t.size(); ++j) {
      EXPECT_EQ(Bits(TD[j + 1]), Bits(c.expected[j]))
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
    PrepareCurve();
    ASSERT_EQ(IMax, 40);
    Load(c.t, std::vector<Single>(c.t.size(), 1));
    PrepareCurve();
    EXPECT_EQ(TMax, 800) << "case " << &c - cases;
    EXPECT_EQ(TMin, c.tMin) << "case " << &c - cases;
    EXPECT_EQ(IMax, c.iMax) << "case " << &c - cases;
  }
}

TEST_F(AnalysisTest, NoPointsMeansNoBaselineAndNothingLeftOver) {
  LoadCurve(200, 120);
  PrepareCurve();
  ComputeDerivatives();
  Load({}, {});
  PrepareCurve();
  EXPECT_EQ(IMax, 0);
  EXPECT_EQ(YMin, 0);
  EXPECT_EQ(YMax, 0);
  EXPECT_EQ(TMin, -200);
  EXPECT_EQ(TMax, 800);
  for (Single v : {PeakMean, PeakSlope, A1, B1, A2, B2, C2}) EXPECT_EQ(v, 0);
  ComputeDerivatives();
  EXPECT_EQ(D2Min, 0);
  EXPECT_EQ(D2Max, 0);
  for (int j = 0; j < kTableSize; ++j) {
    ASSERT_EQ(TD[j], 0) << j;
    ASSERT_EQ(YC[j], 0) << j;
    ASSERT_EQ(D1[j], 0) << j;
    ASSERT_EQ(D2[j], 0) << j;
  }
}

// --- Window statistics and baseline ---

TEST_F(AnalysisTest, RunEndingAtItsHighestTemperatureIsNotCorrected) {
  LoadCurve(80, 80);
  PrepareCurve();
  ASSERT_EQ(IMax, N);
  for (Single v : {A1, B1, A2, B2, C2}) EXPECT_EQ(v, 0);
  for (int j = 1; j <= N; ++j) ASSERT_EQ(Bits(YC[j]), Bits(Y[j])) << j;
  EXPECT_NE(PeakMean, 0);  // the window statistics are computed all the same
}

TEST_F(AnalysisTest, WindowStartingAtPointOneTakesY1AsItsFirstStep) {
  // Y = 22 everywhere: every step is 0 except the first, Y(1) - Y(0) = 22.
  std::vector<Single> t, y(20, 22);
  for (int j = 1; j <= 20; ++j) t.push_back(static_cast<Single>(j <= 6 ? 100 * j : 600 - 10 * j));
  Load(t, y);
  PrepareCurve();
  ASSERT_EQ(IMax, 6);
  EXPECT_EQ(PeakMean, 22);
  EXPECT_EQ(EndValue, -22);
  EXPECT_EQ(PeakSlope, 2);
  // The first baseline is 0 at point 0 and reaches PeakMean at IMax, where it is applied.
  EXPECT_NEAR(YC[6], 0, 1e-5);
  EXPECT_NEAR(YC[1], 22 - (A1 + B1), 1e-5);
  // The second baseline ends at EndValue, so the last point is lifted by PeakMean.
  EXPECT_NEAR(YC[20], 44, 1e-4);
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
    PrepareCurve();
    ASSERT_EQ(IMax, c.peak);
    EXPECT_EQ(PeakMean, c.peakMean) << c.peak;
    EXPECT_EQ(PeakSlope, c.peakSlope) << c.peak;
  }
}

TEST_F(AnalysisTest, OriginalModeCopiesValuesAndRangeKeepsZero) {
  ViewMode = ViewModes::Original;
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
    PrepareCurve();
    ASSERT_EQ(IMax, 8);
    EXPECT_NE(PeakMean, 0);  // computed in both modes
    for (int j = 1; j <= N; ++j) EXPECT_EQ(Bits(YC[j]), Bits(Y[j])) << j;
    EXPECT_EQ(YMin, c.yMin);
    EXPECT_EQ(YMax, c.yMax);
  }
}

TEST_F(AnalysisTest, CorrectedCurveStartsAtZeroAndMeetsAtTheHighestTemperature) {
  // Exact arithmetic: q1(0) = 0, q1(M) = q2(M) = PeakMean, q2(N) = -PeakMean.
  LoadCurve(300, 180);
  PrepareCurve();
  ASSERT_EQ(IMax, 180);
  const double g = PeakMean, m = IMax, n = N;
  auto q1 = [&](double i) { return static_cast<double>(A1) * i * i + static_cast<double>(B1) * i; };
  auto q2 = [&](double i) {
    return static_cast<double>(A2) * i * i + static_cast<double>(B2) * i + static_cast<double>(C2);
  };
  EXPECT_NEAR(q1(m), g, 1e-4);
  EXPECT_NEAR(q2(m), g, 1e-3);
  EXPECT_NEAR(q2(n), -g, 1e-3);
  EXPECT_NEAR((q1(m + 0.5) - q1(m - 0.5)), PeakSlope, 1e-5);
  EXPECT_NEAR((q2(m + 0.5) - q2(m - 0.5)), PeakSlope, 1e-4);
  EXPECT_NEAR(YC[180], Y[180] - g, 1e-4);
  EXPECT_NEAR(YC[300], Y[300] + g, 1e-3);
  const auto [lo, hi] = std::minmax_element(YC + 1, YC + N + 1);
  EXPECT_EQ(YMin, std::min(*lo, 0.0f));
  EXPECT_EQ(YMax, std::max(*hi, 0.0f));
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
  ViewMode = ViewModes::Original;
  LoadLine(40, 25);  // heating and cooling on the same line
  PrepareCurve();
  ComputeDerivatives();
  for (int i = 4; i <= N - 3; ++i) EXPECT_EQ(D1[i], 0.5f) << i;
  for (int i = 7; i <= N - 6; ++i) EXPECT_EQ(D2[i], 0) << i;
  EXPECT_EQ(D2Min, 0);
  EXPECT_EQ(D2Max, 0);
}

TEST_F(AnalysisTest, SingleOutlierIsDroppedByTheTrimmedMean) {
  ViewMode = ViewModes::Original;
  for (int outlier : {4, 12, 20, 37}) {
    LoadLine(40, 25);
    Y[outlier] += 1000;
    PrepareCurve();
    ComputeDerivatives();
    for (int i = 4; i <= N - 3; ++i) EXPECT_EQ(D1[i], 0.5f) << "outlier " << outlier << " i " << i;
    EXPECT_EQ(D2Min, 0) << outlier;
    EXPECT_EQ(D2Max, 0) << outlier;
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
    PrepareCurve();
    ComputeDerivatives();
    ASSERT_LT(D2Min, D2Max);
    // Y = T^2 / 1000 on rising temperatures: D1 and D2 are non-zero wherever computed.
    std::vector<Single> t, y;
    for (int j = 1; j <= c.n; ++j) {
      t.push_back(static_cast<Single>(10 * j));
      y.push_back(static_cast<Single>(0.1 * j * j));
    }
    Load(t, y);
    ViewMode = ViewModes::Original;
    PrepareCurve();
    ComputeDerivatives();
    ViewMode = ViewModes::Corrected;
    for (int i = 0; i < kTableSize; ++i) {
      const bool d1Written = i >= c.d1First && i <= c.d1Last;
      const bool d2Written = i >= c.d2First && i <= c.d2Last;
      EXPECT_EQ(D1[i] != 0, d1Written) << "N " << c.n << " D1 " << i;
      EXPECT_EQ(D2[i] != 0, d2Written) << "N " << c.n << " D2 " << i;
    }
    if (c.d2Last < c.d2First) {
      EXPECT_EQ(D2Min, 0) << c.n;
      EXPECT_EQ(D2Max, 0) << c.n;
    } else {
      const auto [lo, hi] = std::minmax_element(D2 + c.d2First, D2 + c.d2Last + 1);
      EXPECT_EQ(D2Min, *lo) << c.n;
      EXPECT_EQ(D2Max, *hi) << c.n;
    }
    if (c.n == 13) {
      EXPECT_EQ(D2Min, D2Max);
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
  for (const Single* a : {static_cast<const Single*>(TD), static_cast<const Single*>(YC),
                          static_cast<const Single*>(D1), static_cast<const Single*>(D2)}) {
    for (int j = 0; j < kTableSize; ++j) s.arrays.push_back(Bits(a[j]));
  }
  for (Single v :
       {TMin, TMax, YMin, YMax, D2Min, D2Max, PeakMean, PeakSlope, EndValue, A1, B1, A2, B2, C2}) {
    s.scalars.push_back(Bits(v));
  }
  s.iMax = IMax;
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
         for (int j = 1; j <= N; ++j) T[j] -= 400;
       }},
      {"10 points", [] { LoadCurve(10, 7); }},
      {"no points", [] { Load({}, {}); }},
  };
  for (ViewModes mode : {ViewModes::Corrected, ViewModes::Original}) {
    ViewMode = mode;
    for (const Case& c : cases) {
      ResetRun();
      c.load();
      PrepareCurve();
      ComputeDerivatives();
      const Snapshot alone = Take();

      ResetRun();
      LoadCurve(500, 497);  // highest temperature at 497, so the short window would read it
      PrepareCurve();
      ComputeDerivatives();
      c.load();
      PrepareCurve();
      ComputeDerivatives();
      EXPECT_TRUE(Take() == alone) << c.what;
      // And again: a repeated showing gives the same numbers.
      PrepareCurve();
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
    ViewMode = ViewModes::Original;
    PrepareCurve();
    ASSERT_EQ(TD[1], TD[2]);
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
  ViewMode = ViewModes::Original;
  Load({1, 2, 3, 4, 5, 6, 7}, {0, 3e38f, -3e38f, 0, 0, 0, 0});
  PrepareCurve();
  try {
    ComputeDerivatives();
    ADD_FAILURE() << "no failure";
  } catch (const FatalErrorThrown& e) {
    EXPECT_EQ(e.message, "Overflow");
  }
  // The corrected last point is Y(N) + PeakMean, about 6e38.
  ViewMode = ViewModes::Corrected;
  std::vector<Single> t, y(20, 3e38f);
  for (int j = 1; j <= 20; ++j) t.push_back(static_cast<Single>(j <= 10 ? 10 * j : 200 - 10 * j));
  Load(t, y);
  try {
    PrepareCurve();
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

// Generated by tests/golden/analysis_golden.py 1
constexpr const char* kGoldenT[] = {
    "24.60",  "61.10",  "61.10",  "97.64",  "134.18", "170.72", "207.27", "243.81",
    "280.32", "316.86", "353.33", "389.83", "426.30", "462.79", "499.27", "535.77",
    "572.32", "608.80", "645.27", "681.77", "640.47", "599.12", "557.78", "516.49",
    "475.15", "433.81", "392.53", "351.23", "309.89", "268.61", "227.29", "186.01"};
constexpr const char* kGoldenY[] = {
    "0.1217", "0.2468", "0.3759", "0.5126", "0.6506", "0.7952", "0.9446", "1.0964",
    "1.2544", "1.4175", "1.5839", "1.7547", "1.9308", "2.1119", "2.2990", "2.4881",
    "2.6824", "2.8818", "3.0866", "3.2949", "3.1513", "3.0083", "2.8649", "2.7213",
    "2.5760", "2.4314", "2.2860", "2.1380", "1.9926", "1.8446", "1.6960", "1.5474"};
constexpr int kGoldenIMax = 20;
constexpr GoldenScalar kGoldenScalars[] = {
    {"PeakMean", &PeakMean, 0x4034AE6A},
    {"PeakSlope", &PeakSlope, 0x3D2CD05E},
    {"EndValue", &EndValue, 0xC034AE6A},
    {"A1", &A1, 0xBBA22581},
    {"B1", &B1, 0x3E75E2F8},
    {"A2", &A2, 0xBD2F01BB},
    {"B2", &B2, 0x3FE028AD},
    {"C2", &C2, 0xC171C761},
    {"D2Min", &D2Min, 0x36DAC060},
    {"D2Max", &D2Max, 0x3850BDA6},
};
// TD(1..32)
constexpr std::uint32_t kGoldenTD[] = {
    0x41C4CCCD, 0x42746666, 0x4274CCCC, 0x42C347AE, 0x43062E14, 0x432AB852, 0x434F451F, 0x4373CF5C,
    0x438C28F6, 0x439E6E14, 0x43B0AA3D, 0x43C2EA3D, 0x43D52666, 0x43E7651F, 0x43F9A28F, 0x4405F148,
    0x440F147B, 0x44183333, 0x44215148, 0x442A7148, 0x44201E14, 0x4415C7AE, 0x440B71EC, 0x44011F5C,
    0x43ED9333, 0x43D8E7AE, 0x43C443D7, 0x43AF9D71, 0x439AF1EC, 0x43864E14, 0x43634A3D, 0x433A028F};
// YC(1..32)
constexpr std::uint32_t kGoldenYC[] = {
    0xBDE865BF, 0xBE5AC81C, 0xBE999137, 0xBEBCC90E, 0xBEDA4554, 0xBEEF4F5B, 0xBEFCD311, 0xBF020584,
    0xBF018296, 0xBEFA51AE, 0xBEEADC7C, 0xBED41566, 0xBEB58673, 0xBE8F56F5, 0xBE4207C5, 0xBDB265F0,
    0x3CF8BA68, 0x3E26BCDA, 0x3E9F0630, 0x3EF189D6, 0x3EA849F0, 0x3E8B1942, 0x3E997491, 0x3ED37610,
    0x3F1C2C9B, 0x3F64AC45, 0x3FA16BDB, 0x3FDB1C7E, 0x40100937, 0x4037D1A4, 0x4065084A, 0x408BDB7F};
// D1(4..29)
constexpr std::uint32_t kGoldenD1[] = {
    0xBAF048AC, 0xBAAE032A, 0xBA799A85, 0xBA0EBAC9, 0xB91A322F, 0x397C20F9, 0x3A28326D,
    0x3A87EE6C, 0x3ABBAA3C, 0x3AF1CF48, 0x3B12E386, 0x3B2CBBCE, 0x3B46BDAD, 0x3B607CE2,
    0x3B6B4A1E, 0x3B6B4A1E, 0x3B4D38B1, 0x3B069D3C, 0x39BA371C, 0xBADF24CC, 0xBB766648,
    0xBBBEA49C, 0xBC00C836, 0xBC22A393, 0xBC444224, 0xBC65C9FE};
// D2(7..26)
constexpr std::uint32_t kGoldenD2[] = {0x3736F7FF, 0x3735A9F2, 0x373680B9, 0x373680B9, 0x37367538,
                                       0x37367538, 0x373602B1, 0x3735DF5C, 0x373599BA, 0x371AF2F4,
                                       0x36DAC060, 0x36DB4578, 0x372D7308, 0x37965847, 0x37F54080,
                                       0x382ED4E9, 0x38474786, 0x385071CB, 0x3850BDA6, 0x385075B2};
// Wide slopes, Original mode: D1(4) = 0x3F000001

TEST_F(AnalysisTest, GoldenCurveCorrectedBitForBit) {
  std::vector<Single> t, y;
  for (const char* s : kGoldenT) t.push_back(std::strtof(s, nullptr));
  for (const char* s : kGoldenY) y.push_back(std::strtof(s, nullptr));
  Load(t, y);
  PrepareCurve();
  ComputeDerivatives();
  EXPECT_EQ(IMax, kGoldenIMax);
  for (const GoldenScalar& g : kGoldenScalars) {
    EXPECT_EQ(Bits(*g.value), g.bits) << g.name << " = " << *g.value;
  }
  auto check = [](const char* name, const Single* a, int first, const std::uint32_t* bits,
                  std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(Bits(a[first + k]), bits[k]) << name << "(" << first + k << ") = " << a[first + k];
    }
  };
  check("TD", TD, 1, kGoldenTD, std::size(kGoldenTD));
  check("YC", YC, 1, kGoldenYC, std::size(kGoldenYC));
  check("D1", D1, 4, kGoldenD1, std::size(kGoldenD1));
  check("D2", D2, 7, kGoldenD2, std::size(kGoldenD2));
}

TEST_F(AnalysisTest, GoldenWideSlopesNeedSixtyFourBitIntermediates) {
  // Sorted slopes -2^-60, 2^-60, 2^-23, 1, 1, 100: the middle four sum to 2 + 2^-23 + 2^-60, held
  // exactly with 64 bits. A quarter of it lies just above the midpoint 0.5 + 2^-25 and rounds up;
  // with double or float intermediates the 2^-60 is lost and the tie goes to 0.5.
  ViewMode = ViewModes::Original;
  Load({10, 11, 12, 13, 14, 13, 14}, {0, 0x1p-60f, 0, 0x1p-23f, 0x1.000002p0f, 0x1p-23f, 100});
  PrepareCurve();
  ComputeDerivatives();
  EXPECT_EQ(Bits(D1[4]), 0x3F000001u) << D1[4];
}

}  // namespace
}  // namespace zk
