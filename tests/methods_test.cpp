// The methods of dilatometry on synthetic branches with known answers: two straight lines joined
// by a smooth step of known start and finish (clean, noisy, unevenly spaced, at two spacings, with
// a recalescence loop), a slow start with recalescence noise, steps in the signal beside a
// transformation, curves with no transformation, branches too short to fit, fit windows given by
// hand, and the expansion coefficients of Y = a T + b T^2.
#include "methods/methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace zk::methods {
namespace {

// The smooth step: 0 below u = 0, 1 above u = 1, with zero slope at both ends.
double Smoothstep(double u) {
  u = std::clamp(u, 0.0, 1.0);
  return u * u * (3 - 2 * u);
}

// The u in [0, 1] where an increasing function reaches `level`, by bisection.
double Solve(const std::function<double(double)>& f, double level) {
  double low = 0;
  double high = 1;
  for (int i = 0; i < 200; ++i) {
    const double middle = (low + high) / 2;
    (f(middle) < level ? low : high) = middle;
  }
  return (low + high) / 2;
}

// A transformation between two straight lines: the fraction goes from 0 at `start` to 1 at
// `finish` (start > finish on cooling). The answers are computed from the formula, not by the
// code under test.
struct StepCurve {
  double start;
  double finish;
  Line parent;
  Line product;

  double Fraction(double t) const { return Smoothstep((t - start) / (finish - start)); }
  double Y(double t) const {
    const double p = parent.At(t);
    return p + (product.At(t) - p) * Fraction(t);
  }
  double TemperatureAt(double u) const { return start + u * (finish - start); }
  // Where the fraction reaches a level.
  double Level(double level) const {
    return TemperatureAt(Solve([](double u) { return Smoothstep(u); }, level));
  }
  // Where the curve is `offset` from the parent line, and from the product line.
  double OffsetStart(double offset) const {
    return TemperatureAt(Solve(
        [&](double u) {
          const double t = TemperatureAt(u);
          return std::fabs(Y(t) - parent.At(t));
        },
        offset));
  }
  double OffsetFinish(double offset) const {
    return TemperatureAt(Solve(
        [&](double u) {
          const double t = TemperatureAt(u);
          return -std::fabs(product.At(t) - Y(t));
        },
        -offset));
  }
};

// Ferrite expands less than austenite and is the larger phase: heating contracts, cooling expands.
const StepCurve kHeatingStep{720, 800, {0, 15}, {-9000, 23}};
const StepCurve kCoolingStep{650, 550, {-9000, 23}, {-300, 15}};

Branch MakeBranch(bool heating, const std::vector<double>& temperatures,
                  const std::function<double(double)>& y) {
  Branch branch;
  branch.heating = heating;
  branch.first = 1;
  branch.T = temperatures;
  for (const double t : temperatures) branch.Y.push_back(y(t));
  return branch;
}

// Evenly spaced temperatures from `from` towards `to` (either direction), `to` included.
std::vector<double> Spaced(double from, double to, double step) {
  std::vector<double> t;
  const double direction = to > from ? 1 : -1;
  const int count = static_cast<int>(std::floor(std::fabs(to - from) / step + 1e-9));
  for (int i = 0; i <= count; ++i) t.push_back(from + direction * step * i);
  return t;
}

void AddNoise(Branch& branch, double sigma, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(0, sigma);
  for (double& y : branch.Y) y += noise(generator);
}

struct Expected {
  double start, mid, finish, offsetStart, offsetFinish;
};

Expected Answers(const StepCurve& curve, const EventSettings& settings = {}) {
  return {curve.Level(settings.levelStart), curve.Level(0.5), curve.Level(settings.levelFinish),
          curve.OffsetStart(settings.offset), curve.OffsetFinish(settings.offset)};
}

void ExpectEvents(const BranchEvents& events, const Expected& expected, double tolerance) {
  ASSERT_TRUE(events.region.has_value());
  EXPECT_EQ(events.problem, WindowProblem::None);
  ASSERT_TRUE(events.start && events.mid && events.finish);
  ASSERT_TRUE(events.offsetStart && events.offsetFinish);
  EXPECT_NEAR(*events.start, expected.start, tolerance);
  EXPECT_NEAR(*events.mid, expected.mid, tolerance);
  EXPECT_NEAR(*events.finish, expected.finish, tolerance);
  EXPECT_NEAR(*events.offsetStart, expected.offsetStart, tolerance);
  EXPECT_NEAR(*events.offsetFinish, expected.offsetFinish, tolerance);
}

// --- Branches ---------------------------------------------------------------------------------

TEST(SplitBranches, HeatingToTheFirstHighestPointAndCoolingFromIt) {
  const std::vector<float> t = {20, 50, 80, 80, 60, 30};
  const std::vector<float> y = {1, 2, 3, 4, 5, 6};
  const SampleBranches split = SplitBranches(t, y);
  EXPECT_EQ(split.IMax, 3);
  EXPECT_TRUE(split.heating.heating);
  EXPECT_EQ(split.heating.first, 1);
  EXPECT_EQ(split.heating.T, (std::vector<double>{20, 50, 80}));
  EXPECT_FALSE(split.cooling.heating);
  EXPECT_EQ(split.cooling.first, 3);
  EXPECT_EQ(split.cooling.T, (std::vector<double>{80, 80, 60, 30}));
  EXPECT_EQ(split.cooling.Y, (std::vector<double>{3, 4, 5, 6}));
}

TEST(SplitBranches, NoPointsAndOnePoint) {
  EXPECT_EQ(SplitBranches({}, {}).IMax, 0);
  EXPECT_EQ(SplitBranches({}, {}).heating.size(), 0u);
  EXPECT_FALSE(SplitBranches({}, {}).cooling.heating);
  const std::vector<float> one = {25};
  const SampleBranches split = SplitBranches(one, one);
  EXPECT_EQ(split.IMax, 1);
  EXPECT_EQ(split.heating.size(), 1u);
  EXPECT_EQ(split.cooling.size(), 1u);
  for (const Branch* b : {&split.heating, &split.cooling}) {
    const BranchEvents events = FindEvents(*b, {});
    EXPECT_FALSE(events.region);
    EXPECT_EQ(events.fraction.size(), 1u);
  }
}

// --- Transformations with a known answer -------------------------------------------------------

struct StepCase {
  const char* name;
  bool heating;
  double noise;
  double tolerance;
};

class StepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTest, LeverRuleAndOffsetMethodFindTheKnownTemperatures) {
  const StepCase& c = GetParam();
  const StepCurve& curve = c.heating ? kHeatingStep : kCoolingStep;
  Branch branch = MakeBranch(c.heating, c.heating ? Spaced(20, 950, 1) : Spaced(950, 20, 1),
                             [&](double t) { return curve.Y(t); });
  if (c.noise > 0) AddNoise(branch, c.noise, 14);
  const BranchEvents events = FindEvents(branch, {});
  ExpectEvents(events, Answers(curve), c.tolerance);
  // The fit windows lie outside the transformation, below and above it.
  ASSERT_TRUE(events.low && events.high);
  const double lowest = std::min(curve.start, curve.finish);
  const double highest = std::max(curve.start, curve.finish);
  EXPECT_LT(events.low->range.high, lowest);
  EXPECT_GT(events.high->range.low, highest);
  // The fraction is that of the product, at every point.
  for (std::size_t j = 0; j < branch.size(); j += 37) {
    EXPECT_NEAR(events.fraction[j], curve.Fraction(branch.T[j]), c.noise > 0 ? 0.02 : 1e-6)
        << "T=" << branch.T[j];
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, StepTest,
                         ::testing::Values(StepCase{"Heating", true, 0, 0.2},
                                           StepCase{"Cooling", false, 0, 0.2},
                                           StepCase{"HeatingNoisy", true, 5, 2},
                                           StepCase{"CoolingNoisy", false, 5, 2}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Steps, UnevenSpacing) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> step(0.3, 4);
  std::vector<double> t;
  for (double v = 20; v <= 950; v += step(generator)) t.push_back(v);
  const Branch branch = MakeBranch(true, t, [](double v) { return kHeatingStep.Y(v); });
  ExpectEvents(FindEvents(branch, {}), Answers(kHeatingStep), 0.5);
}

// The same run at two spacings: windows in degrees, not points, give the same temperatures.
TEST(Steps, TwoSpacingsGiveTheSameTemperatures) {
  for (const bool heating : {true, false}) {
    const StepCurve& curve = heating ? kHeatingStep : kCoolingStep;
    auto make = [&](double step) {
      Branch b = MakeBranch(heating, heating ? Spaced(20, 950, step) : Spaced(950, 20, step),
                            [&](double v) { return curve.Y(v); });
      AddNoise(b, 3, heating ? 1 : 2);
      return FindEvents(b, {});
    };
    const BranchEvents fine = make(0.8);
    const BranchEvents coarse = make(3.1);
    ExpectEvents(fine, Answers(curve), 1.5);
    ExpectEvents(coarse, Answers(curve), 1.5);
    EXPECT_NEAR(*fine.start, *coarse.start, 1);
    EXPECT_NEAR(*fine.mid, *coarse.mid, 1);
    EXPECT_NEAR(*fine.finish, *coarse.finish, 1);
    EXPECT_NEAR(*fine.offsetStart, *coarse.offsetStart, 1);
    EXPECT_NEAR(*fine.offsetFinish, *coarse.offsetFinish, 1);
  }
}

// Cooling at one degree per point while the fraction grows with time; the heat of the
// transformation drives the temperature back up for a while around the half-way point. The
// answer at each level is the temperature at the point (in time) where the level is reached.
TEST(Steps, RecalescenceLoopReportsTheTemperatureAtTheCrossingPoint) {
  const Line parent{-9000, 23};
  const Line product{-300, 15};
  constexpr double kFirst = 287, kLast = 387;          // the transformation, in points
  constexpr double kLoopFirst = 330, kLoopLast = 360;  // the loop, in points
  constexpr double kRise = 25;
  auto temperature = [&](double p) {
    double t = 950 - p;
    if (p > kLoopFirst && p < kLoopLast) {
      const double s = std::sin(M_PI * (p - kLoopFirst) / (kLoopLast - kLoopFirst));
      t += kRise * s * s;
    }
    return t;
  };
  auto fraction = [&](double p) { return Smoothstep((p - kFirst) / (kLast - kFirst)); };
  auto y = [&](double p) {
    const double t = temperature(p);
    return parent.At(t) + (product.At(t) - parent.At(t)) * fraction(p);
  };
  Branch branch;
  branch.heating = false;
  for (int p = 0; p <= 930; ++p) {
    branch.T.push_back(temperature(p));
    branch.Y.push_back(y(p));
  }
  // The loop does run backwards, and the half-way point lies on its backward stretch.
  const double midPoint = (kFirst + kLast) / 2;
  ASSERT_GT(temperature(midPoint + 1), temperature(midPoint - 1) + 3);

  const EventSettings settings;
  auto atLevel = [&](double level) {
    const double u = Solve([](double v) { return Smoothstep(v); }, level);
    return temperature(kFirst + u * (kLast - kFirst));
  };
  // The departure from the parent line grows from 0, the distance to the product line shrinks
  // to 0: both as increasing functions of the progress u.
  auto atOffset = [&](bool start) {
    auto point = [&](double u) { return kFirst + u * (kLast - kFirst); };
    const double u = Solve(
        [&](double v) {
          const double q = point(v);
          const Line& line = start ? parent : product;
          const double d = std::fabs(y(q) - line.At(temperature(q)));
          return start ? d : -d;
        },
        start ? settings.offset : -settings.offset);
    return temperature(point(u));
  };
  const BranchEvents events = FindEvents(branch, settings);
  ExpectEvents(events,
               {atLevel(settings.levelStart), atLevel(0.5), atLevel(settings.levelFinish),
                atOffset(true), atOffset(false)},
               0.3);
}

// A transformation that begins slowly (the fraction grows as the cube of the undercooling at
// first, as nucleation and growth give) with recalescence inside it: the heat of the
// transformation drives the temperature back up by several degrees while the thermocouple
// jitters, so that the curvature there is mostly noise, and stronger than the bend where the
// transformation begins. A region built from those noise extremes ended short of the slow start,
// put the parent's fit window inside it and the start 20 degrees low. The answers hold at the
// spacings of a finely and a coarsely reduced record.
TEST(Steps, SlowStartWithRecalescenceNoiseAtSeveralSpacings) {
  const Line parent{-9000, 23};
  const Line product{-300, 15};
  constexpr double kOnset = 730, kScale = 70;  // fraction 1 - exp(-((730 - T) / 70)^3)
  // The loop, in degrees of undercooling: after the fraction's 29% and before its 42%.
  constexpr double kLoopFrom = 0.5 * kScale, kLoopTo = 0.8 * kScale;
  constexpr double kRise = 8, kJitter = 2;
  auto fraction = [&](double undercooling) {
    return undercooling > 0 ? 1 - std::exp(-std::pow(undercooling / kScale, 3)) : 0;
  };
  // Where the fraction reaches a level; the 50% and 99% ones lie after the loop, where the
  // temperature is the nominal one again.
  auto answer = [&](double level) { return kOnset - kScale * std::cbrt(-std::log(1 - level)); };
  for (const double spacing : {1.0, 2.5, 5.5}) {
    SCOPED_TRACE(testing::Message() << spacing << " degrees per point");
    std::mt19937 generator(4);
    std::normal_distribution<double> noise(0, 1);
    Branch branch;
    branch.heating = false;
    for (int p = 0; 950 - spacing * p >= 300; ++p) {
      const double nominal = 950 - spacing * p;
      const double undercooling = kOnset - nominal;
      double t = nominal;
      if (undercooling > kLoopFrom && undercooling < kLoopTo) {
        const double s = std::sin(M_PI * (undercooling - kLoopFrom) / (kLoopTo - kLoopFrom));
        t += kRise * s * s + kJitter * noise(generator);
      }
      branch.T.push_back(t);
      branch.Y.push_back(parent.At(t) + (product.At(t) - parent.At(t)) * fraction(undercooling) +
                         noise(generator));
    }
    // The temperature does run backwards, by several degrees, where the points are close enough
    // to show it.
    double lowest = branch.T.front();
    double back = 0;
    for (const double t : branch.T) {
      lowest = std::min(lowest, t);
      back = std::max(back, t - lowest);
    }
    if (spacing < 3) {
      ASSERT_GT(back, 4);
    }

    const BranchEvents events = FindEvents(branch, {});
    ASSERT_TRUE(events.start && events.mid && events.finish);
    EXPECT_NEAR(*events.start, answer(0.01), 2);
    EXPECT_NEAR(*events.mid, answer(0.5), 2);
    EXPECT_NEAR(*events.finish, answer(0.99), 2);
    // The windows lie outside the transformation: the fraction stays within 1% of 0 all over the
    // parent's (above, on cooling) and of 1 all over the product's.
    ASSERT_TRUE(events.low && events.high);
    for (std::size_t j = 0; j < branch.size(); ++j) {
      const double t = branch.T[j];
      if (t >= events.high->range.low && t <= events.high->range.high) {
        EXPECT_NEAR(events.fraction[j], 0, 0.01) << "T=" << t;
      }
      if (t >= events.low->range.low && t <= events.low->range.high) {
        EXPECT_NEAR(events.fraction[j], 1, 0.01) << "T=" << t;
      }
    }
  }
}

// Steps in the signal: the dilatation drops by 40 units within a point far below the
// transformation, a sharper bend than any of the transformation's, and by 15 units where the
// product's window would lie. The transformation is the bend whose lines stand apart most
// clearly, and the window keeps to the straight stretch between it and the step.
TEST(Steps, StepsInTheSignalAreNoTransformation) {
  const StepCurve curve{930, 780, {-3000, 9}, {-2300, 6.5}};
  for (const double spacing : {1.0, 2.5}) {
    SCOPED_TRACE(testing::Message() << spacing << " degrees per point");
    Branch branch = MakeBranch(false, Spaced(1050, 70, spacing), [&](double t) {
      return curve.Y(t) - (t < 475 ? 40 : 0) - (t < 715 ? 15 : 0);
    });
    AddNoise(branch, 1, 3);
    const BranchEvents events = FindEvents(branch, {});
    ExpectEvents(events, Answers(curve), 1);
    ASSERT_TRUE(events.low);
    EXPECT_GT(events.low->range.low, 715);
  }
}

// --- No transformation, or no room to fit one --------------------------------------------------

TEST(NoEvent, StraightLinesAndEvenBendsGiveNoRegion) {
  const std::vector<std::function<double(double)>> curves = {
      [](double t) { return 12 * t + 100; },
      [](double t) { return 10 * t + 0.004 * t * t; },
  };
  for (const auto& curve : curves) {
    for (const double noise : {0.0, 5.0}) {
      for (const bool heating : {true, false}) {
        Branch branch =
            MakeBranch(heating, heating ? Spaced(20, 950, 1) : Spaced(950, 20, 1), curve);
        if (noise > 0) AddNoise(branch, noise, 3);
        const BranchEvents events = FindEvents(branch, {});
        EXPECT_FALSE(events.region) << "noise " << noise << " heating " << heating;
        EXPECT_FALSE(events.start || events.offsetStart || events.low || events.high);
        for (const double f : events.fraction) EXPECT_TRUE(std::isnan(f));
      }
    }
  }
}

TEST(NoEvent, BranchTooShortToFit) {
  // The step fills the branch: no straight stretch on either side to fit a line to.
  for (const Range span : {Range{700, 820}, Range{690, 830}}) {
    const Branch tight = MakeBranch(true, Spaced(span.low, span.high, 1),
                                    [](double t) { return kHeatingStep.Y(t); });
    const BranchEvents events = FindEvents(tight, {});
    EXPECT_FALSE(events.low || events.high);
    EXPECT_FALSE(events.start || events.mid || events.finish);
    EXPECT_FALSE(events.offsetStart || events.offsetFinish);
    EXPECT_EQ(events.problem, WindowProblem::None);
  }
  // Too few points for any curvature at all.
  const Branch few =
      MakeBranch(true, Spaced(700, 800, 20), [](double t) { return kHeatingStep.Y(t); });
  EXPECT_FALSE(FindEvents(few, {}).region);
}

// A run heated into the middle of its transformation: only the parent line exists, so the lever
// rule gives nothing and the offset method only the start.
TEST(NoEvent, UnfinishedTransformationGivesTheOffsetStartOnly) {
  const Branch branch =
      MakeBranch(true, Spaced(20, 775, 1), [](double t) { return kHeatingStep.Y(t); });
  const BranchEvents events = FindEvents(branch, {});
  ASSERT_TRUE(events.region);
  EXPECT_TRUE(events.low);
  EXPECT_FALSE(events.high);
  EXPECT_FALSE(events.start || events.mid || events.finish || events.offsetFinish);
  ASSERT_TRUE(events.offsetStart);
  EXPECT_NEAR(*events.offsetStart, kHeatingStep.OffsetStart(100), 0.2);
}

// --- Settings ----------------------------------------------------------------------------------

TEST(Settings, WindowsLevelsAndOffsetGivenByHand) {
  const Branch branch =
      MakeBranch(true, Spaced(20, 950, 1), [](double t) { return kHeatingStep.Y(t); });
  EventSettings settings;
  settings.fitLow = Range{400, 700};
  settings.fitHigh = Range{820, 940};
  settings.levelStart = 0.1;
  settings.levelFinish = 0.9;
  settings.offset = 500;
  const BranchEvents events = FindEvents(branch, settings);
  ExpectEvents(events, Answers(kHeatingStep, settings), 0.2);
  ASSERT_TRUE(events.low && events.high);
  EXPECT_EQ(events.low->range.low, 400);
  EXPECT_EQ(events.high->range.high, 940);
  EXPECT_EQ(events.low->points, 301);
  EXPECT_NEAR(events.low->line.slope, 15, 1e-9);
  EXPECT_NEAR(events.high->line.intercept, -9000, 1e-6);
}

// A window given by hand that reaches into the transformation bends the line; it is used as
// given all the same, and the answers move.
TEST(Settings, AWindowGivenByHandIsUsedAsGiven) {
  const Branch branch =
      MakeBranch(true, Spaced(20, 950, 1), [](double t) { return kHeatingStep.Y(t); });
  EventSettings settings;
  settings.fitLow = Range{600, 740};
  const BranchEvents events = FindEvents(branch, settings);
  ASSERT_TRUE(events.low && events.mid);
  EXPECT_EQ(events.low->range.high, 740);
  EXPECT_LT(events.low->line.slope, 14);
  EXPECT_GT(std::fabs(*events.mid - kHeatingStep.Level(0.5)), 1);
}

TEST(Settings, WindowsTheBranchCannotUse) {
  const Branch branch =
      MakeBranch(true, Spaced(20, 950, 1), [](double t) { return kHeatingStep.Y(t); });
  struct Case {
    std::optional<Range> low, high;
    WindowProblem problem;
    int points;
  };
  for (const Case& c : {Case{Range{1000, 1100}, std::nullopt, WindowProblem::Low, 0},
                        Case{std::nullopt, Range{900.5, 903.5}, WindowProblem::High, 3},
                        Case{Range{-300, -200}, Range{-100, 0}, WindowProblem::Low, 0}}) {
    EventSettings settings;
    settings.fitLow = c.low;
    settings.fitHigh = c.high;
    const BranchEvents events = FindEvents(branch, settings);
    EXPECT_EQ(events.problem, c.problem);
    EXPECT_EQ(events.problemPoints, c.points);
    EXPECT_FALSE(events.start || events.offsetStart);
  }
  // A branch with no transformation does not use the windows, so they are no problem there.
  const Branch line = MakeBranch(true, Spaced(20, 950, 1), [](double t) { return 12 * t; });
  EventSettings far;
  far.fitLow = Range{1000, 1100};
  EXPECT_EQ(FindEvents(line, far).problem, WindowProblem::None);
}

// --- Expansion coefficients on Y = a T + b T^2 ---------------------------------------------------

constexpr double kA = 10;
constexpr double kB = 0.004;
double Quadratic(double t) {
  return kA * t + kB * t * t;
}

TEST(Expansion, MeanCoefficientOnBothBranches) {
  // (Y(T2) - Y(T1)) / (T2 - T1) = a + b (T1 + T2); between grid points the interpolation of the
  // parabola is off by at most b / 4 per degree of spacing squared.
  const Branch heating = MakeBranch(true, Spaced(20, 900, 1), Quadratic);
  const Branch cooling = MakeBranch(false, Spaced(900, 30, 1.5), Quadratic);
  for (const Branch* b : {&heating, &cooling}) {
    for (const Range r : {Range{100, 500}, Range{100.5, 700.25}, Range{30, 900}}) {
      const std::optional<double> cte = MeanCte(*b, r);
      ASSERT_TRUE(cte);
      EXPECT_NEAR(*cte, kA + kB * (r.low + r.high), 1e-5) << r.low << ":" << r.high;
    }
  }
  EXPECT_FALSE(MeanCte(heating, {10, 500}));   // below the branch
  EXPECT_FALSE(MeanCte(cooling, {100, 950}));  // above it
  EXPECT_FALSE(MeanCte(heating, {500, 100}));
}

TEST(Expansion, TechnicalCoefficientAgainstTheReference) {
  const Branch heating = MakeBranch(true, Spaced(20, 900, 1), Quadratic);
  ASSERT_TRUE(TechnicalCte(heating, 20, 500));
  EXPECT_NEAR(*TechnicalCte(heating, 20, 500), kA + kB * 520, 1e-9);
  EXPECT_NEAR(*TechnicalCte(heating, 100, 600), kA + kB * 700, 1e-9);

  // The run starts at 25 degrees: Y(20) comes from the line through the first 20 degrees. A line
  // fitted to the parabola over [25, 45] is off at 20 by b (15^2 - 20^2 / 12) = 0.77.
  const Branch late = MakeBranch(true, Spaced(25, 900, 1), Quadratic);
  const std::optional<double> extrapolated = TechnicalCte(late, 20, 500);
  ASSERT_TRUE(extrapolated);
  EXPECT_NEAR(*extrapolated, kA + kB * 520, 0.8 / 480 + 1e-4);
  EXPECT_NE(*extrapolated, kA + kB * 520);

  // Too far below the first point, or above the branch.
  EXPECT_FALSE(TechnicalCte(late, 25 - kMaxExtrapolation - 1, 500));
  EXPECT_FALSE(TechnicalCte(late, 20, 950));
  EXPECT_FALSE(TechnicalCte(late, 500, 500));
}

TEST(Expansion, InstantaneousCoefficientIsTheSlopeAtEveryPoint) {
  // A parabola fits a parabola exactly, at the ends too, at any spacing.
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> step(0.5, 3);
  std::vector<double> t;
  for (double v = 20; v <= 900; v += step(generator)) t.push_back(v);
  for (const Branch& branch :
       {MakeBranch(true, t, Quadratic), MakeBranch(false, Spaced(900, 20, 2), Quadratic)}) {
    const std::vector<double> alpha = InstantaneousCte(branch);
    ASSERT_EQ(alpha.size(), branch.size());
    for (std::size_t j = 0; j < branch.size(); ++j) {
      EXPECT_NEAR(alpha[j], kA + 2 * kB * branch.T[j], 1e-7) << "T=" << branch.T[j];
    }
  }
  // Noise is smoothed over the window, not passed through point to point.
  Branch noisy = MakeBranch(true, Spaced(20, 900, 1), Quadratic);
  AddNoise(noisy, 2, 9);
  const std::vector<double> alpha = InstantaneousCte(noisy);
  for (std::size_t j = 0; j < noisy.size(); j += 50) {
    EXPECT_NEAR(alpha[j], kA + 2 * kB * noisy.T[j], 1) << "T=" << noisy.T[j];
  }
  // Too few degrees for a slope.
  const Branch shortBranch = MakeBranch(true, {20, 21, 22}, Quadratic);
  for (const double a : InstantaneousCte(shortBranch)) EXPECT_TRUE(std::isnan(a));
}

TEST(Expansion, YOnTheBranchIsInterpolatedAtTheFirstCrossing) {
  Branch branch;
  branch.T = {20, 40, 30, 60};
  branch.Y = {0, 20, 10, 40};
  EXPECT_DOUBLE_EQ(*YAt(branch, 35), 15);  // on the first segment that reaches it
  EXPECT_DOUBLE_EQ(*YAt(branch, 50), 30);
  EXPECT_FALSE(YAt(branch, 61));
}

}  // namespace
}  // namespace zk::methods
