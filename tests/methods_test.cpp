// The methods of dilatometry on synthetic branches with known answers: two lines joined by a
// transformation of known fraction (clean, noisy, unevenly spaced, at two spacings, with a
// recalescence loop), and one record for each way the methods once failed on measured data: jumps
// and hooks at the branch ends, a weak broad end, two stages, a quench stopped inside, a bainite
// tail, a one-point step in the signal, the noise of the CC records, a short product range with
// the hold cut away. Then the status and its checks, windows given by hand, the spread, the steps
// in the signal, the derivatives and the expansion coefficients of Y = a T + b T^2.
#include "methods/methods.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  ASSERT_EQ(events.status, Status::kOk);
  ASSERT_TRUE(events.region.has_value());
  EXPECT_EQ(events.problem, WindowProblem::kNone);
  ASSERT_TRUE(events.start && events.mid && events.finish);
  ASSERT_TRUE(events.offsetStart && events.offsetFinish);
  EXPECT_NEAR(*events.start, expected.start, tolerance);
  EXPECT_NEAR(*events.mid, expected.mid, tolerance);
  EXPECT_NEAR(*events.finish, expected.finish, tolerance);
  EXPECT_NEAR(*events.offsetStart, expected.offsetStart, tolerance);
  EXPECT_NEAR(*events.offsetFinish, expected.offsetFinish, tolerance);
}

// --- Branches ---------------------------------------------------------------------------------

TEST(SplitBranches, HeatingToIMaxAndCoolingFromIt) {
  const std::vector<float> t = {20, 50, 80, 80, 60, 30};
  const std::vector<float> y = {1, 2, 3, 4, 5, 6};
  const SampleBranches split = SplitBranches(t, y, 3);
  EXPECT_EQ(split.IMax, 3);
  EXPECT_TRUE(split.heating.heating);
  EXPECT_EQ(split.heating.first, 1);
  EXPECT_EQ(split.heating.T, (std::vector<double>{20, 50, 80}));
  EXPECT_FALSE(split.cooling.heating);
  EXPECT_EQ(split.cooling.first, 3);
  EXPECT_EQ(split.cooling.T, (std::vector<double>{80, 80, 60, 30}));
  EXPECT_EQ(split.cooling.Y, (std::vector<double>{3, 4, 5, 6}));
  // On a plateau the analysis takes a later point than the first raw highest: the branches meet
  // where it says, so the viewer and the methods label every point alike.
  const SampleBranches plateau = SplitBranches(t, y, 4);
  EXPECT_EQ(plateau.IMax, 4);
  EXPECT_EQ(plateau.heating.T, (std::vector<double>{20, 50, 80, 80}));
  EXPECT_EQ(plateau.cooling.first, 4);
  EXPECT_EQ(plateau.cooling.Y, (std::vector<double>{4, 5, 6}));
  // An IMax outside the sample is brought into it.
  EXPECT_EQ(SplitBranches(t, y, 0).IMax, 1);
  EXPECT_EQ(SplitBranches(t, y, 99).IMax, 6);
}

TEST(SplitBranches, NoPointsAndOnePoint) {
  EXPECT_EQ(SplitBranches({}, {}, 0).IMax, 0);
  EXPECT_EQ(SplitBranches({}, {}, 0).heating.size(), 0u);
  EXPECT_FALSE(SplitBranches({}, {}, 0).cooling.heating);
  const std::vector<float> one = {25};
  const SampleBranches split = SplitBranches(one, one, 1);
  EXPECT_EQ(split.IMax, 1);
  EXPECT_EQ(split.heating.size(), 1u);
  EXPECT_EQ(split.cooling.size(), 1u);
  for (const Branch* b : {&split.heating, &split.cooling}) {
    const BranchEvents events = FindEvents(*b, {});
    EXPECT_FALSE(events.region);
    EXPECT_EQ(events.status, Status::kNone);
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

// --- The records the methods once failed on
// ------------------------------------------------------- Each record is a branch whose dilatation
// follows the parent's line, then moves onto the product's as a known fraction grows. The answers
// are where that fraction reaches the levels.

// smoothstep from 0 at temperature a to 1 at b (either direction).
double S(double t, double a, double b) {
  return Smoothstep((t - a) / (b - a));
}

Branch Record(bool heating, const std::vector<double>& temperatures,
              const std::function<double(double)>& parent,
              const std::function<double(double)>& product,
              const std::function<double(double)>& fraction) {
  return MakeBranch(heating, temperatures,
                    [&](double t) { return parent(t) + (product(t) - parent(t)) * fraction(t); });
}

// Where a fraction that grows from `from` towards `to` reaches `level`, by bisection.
double LevelOf(const std::function<double(double)>& fraction, double level, double from,
               double to) {
  double a = from, b = to;
  for (int i = 0; i < 200; ++i) {
    const double m = (a + b) / 2;
    (fraction(m) < level ? a : b) = m;
  }
  return (a + b) / 2;
}

// The lever rule's three temperatures of a record, at the default levels.
struct Levels {
  double start, mid, finish;
};
Levels LevelsOf(const std::function<double(double)>& fraction, double from, double to) {
  return {LevelOf(fraction, 0.01, from, to), LevelOf(fraction, 0.5, from, to),
          LevelOf(fraction, 0.99, from, to)};
}

void ExpectLevels(const BranchEvents& events, const Levels& want, double startTolerance,
                  double midTolerance, double finishTolerance) {
  ASSERT_EQ(events.status, Status::kOk);
  ASSERT_TRUE(events.start && events.mid && events.finish);
  EXPECT_NEAR(*events.start, want.start, startTolerance);
  EXPECT_NEAR(*events.mid, want.mid, midTolerance);
  EXPECT_NEAR(*events.finish, want.finish, finishTolerance);
}

// Every point of a window lies where the true fraction is within `margin` of `level`.
void ExpectWindowAt(const Branch& branch, const std::optional<FitWindow>& window,
                    const std::function<double(double)>& fraction, double level, double margin) {
  ASSERT_TRUE(window);
  for (const double t : branch.T) {
    if (t < window->range.low || t > window->range.high) continue;
    EXPECT_NEAR(fraction(t), level, margin)
        << "window " << window->range.low << ":" << window->range.high << " at T=" << t;
  }
}

// SA540 heated to 870 and quenched at 10 degrees/s into martensite: the heating ends with a jump
// of 150 units in its last 2 degrees where the hold was cut, the cooling starts 520 units lower
// than the heating ended (the hold removed) and ends in a hook, its slope falling to almost 0 in
// the last 18 degrees. None of it may seed or bound a transformation: the answers are those of the
// same run without the artefacts.
TEST(Records, JumpsAndHooksAtTheEndsOfTheBranches) {
  const auto ferrite = [](double t) { return 15 * t - 390; };
  const auto austenite = [&](double t) { return ferrite(750) - 2800 + 24.5 * (t - 750); };
  const auto heatingFraction = [](double t) { return S(t, 735, 772); };
  const auto cooledAustenite = [&](double t) { return austenite(t) - 670; };
  const auto martensite = [&](double t) { return cooledAustenite(240) + 3300 + 11.5 * (t - 240); };
  const auto coolingFraction = [](double t) { return S(t, 305, 175); };
  for (const bool artefacts : {false, true}) {
    SCOPED_TRACE(artefacts ? "with the artefacts" : "without them");
    std::vector<double> up = Spaced(26, 869, 1.76);
    up.push_back(870.7);
    Branch heating = Record(true, up, ferrite, austenite, heatingFraction);
    std::vector<double> down = {870.7};
    for (const double t : Spaced(868.8, 27, 1.76)) down.push_back(t);
    Branch cooling = Record(false, down, cooledAustenite, martensite, coolingFraction);
    cooling.Y[0] = heating.Y.back();
    if (artefacts) {
      for (std::size_t j = 0; j < heating.size(); ++j) {
        if (heating.T[j] > heating.T.back() - 2) heating.Y[j] -= 150;
      }
      cooling.Y[0] = heating.Y.back();
      for (std::size_t j = 0; j < cooling.size(); ++j) {
        if (cooling.T[j] < 45) cooling.Y[j] -= 0.3 * (45 - cooling.T[j]) * (45 - cooling.T[j]);
      }
    } else {
      cooling.Y[0] = cooledAustenite(870.7);
    }
    AddNoise(heating, 0.9, 21);
    AddNoise(cooling, 0.9, 22);
    const BranchEvents h = FindEvents(heating, {}, &cooling);
    ExpectLevels(h, LevelsOf(heatingFraction, 700, 800), 1, 0.5, 1);
    const BranchEvents c = FindEvents(cooling, {});
    ExpectLevels(c, LevelsOf(coolingFraction, 350, 100), 1.5, 0.5, 2);
    // The windows keep out of the transformations and out of the ends.
    ExpectWindowAt(heating, h.high, heatingFraction, 1, 0.005);
    ExpectWindowAt(cooling, c.low, coolingFraction, 1, 0.005);
    EXPECT_LE(h.high->range.high, heating.T.back() - kFitEndMargin);
    EXPECT_GE(c.low->range.low, cooling.T.back() + kFitEndMargin);
  }
}

// Fast cooling of the microalloyed steel: the transformation starts sharply and ends broadly and
// weakly, its curvature there sinking into noise at the level of the CC records, and a single point
// on the parent's line lies 6 times its scatter off. The end is found, the product's window lies
// where the fraction has reached it, and the lines do not cross inside the transformation.
TEST(Records, AWeakBroadEndAndANoiseSpike) {
  const auto austenite = [](double t) { return -9000 + 23 * t; };
  const auto product = [&](double t) { return austenite(600) + 3000 + 14 * (t - 600); };
  const auto fraction = [](double t) {
    const double u = std::clamp((620 - t) / 200, 0.0, 1.0);
    return 1 - std::pow(1 - u, 4);
  };
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "noise " << seed);
    Branch branch = Record(false, Spaced(950, 100, 2), austenite, product, fraction);
    AddNoise(branch, 4, seed);
    branch.Y[75] += 24;  // at 800 degrees
    const BranchEvents events = FindEvents(branch, {});
    ExpectLevels(events, LevelsOf(fraction, 650, 400), 2, 2, 8);
    ExpectWindowAt(branch, events.low, fraction, 1, 0.005);
    ExpectWindowAt(branch, events.high, fraction, 0, 1e-9);
    EXPECT_EQ(events.stages, 1);
  }
}

// Two transformations one after the other on one branch: ferrite and pearlite, then bainite after
// a short pause (the CC1 record), and bainite, then martensite. Start and finish span both; the
// second stage begins where the rate of the transformation is lowest between them.
TEST(Records, TwoStagesOneAfterTheOther) {
  struct Case {
    const char* name;
    std::function<double(double)> fraction;
    double from, to, spacing, noise;
    Range pause;  // where the rate is lowest
  };
  const Case cases[] = {
      {"ferrite and pearlite, then bainite",
       [](double t) { return 0.75 * S(t, 740, 615) + 0.25 * S(t, 590, 470); },
       950,
       110,
       1,
       3.3,
       {590, 615}},
      {"bainite, then martensite",
       [](double t) { return 0.6 * S(t, 560, 420) + 0.4 * S(t, 395, 250); },
       900,
       30,
       1.5,
       1,
       {395, 420}},
  };
  const auto austenite = [](double t) { return -9000 + 23 * t; };
  const auto product = [&](double t) { return austenite(500) + 3300 + 13.5 * (t - 500); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Branch branch = Record(false, Spaced(c.from, c.to, c.spacing), austenite, product, c.fraction);
    AddNoise(branch, c.noise, 5);
    const BranchEvents events = FindEvents(branch, {});
    ExpectLevels(events, LevelsOf(c.fraction, c.from - 20, c.to + 20), 2, 1, 3);
    EXPECT_EQ(events.stages, 2);
    ASSERT_TRUE(events.stage2Start);
    EXPECT_GE(*events.stage2Start, c.pause.low - 2);
    EXPECT_LE(*events.stage2Start, c.pause.high + 2);
  }
  // One stage has no second start.
  Branch one = Record(false, Spaced(950, 110, 1), austenite, product,
                      [](double t) { return S(t, 740, 560); });
  AddNoise(one, 3.3, 6);
  const BranchEvents events = FindEvents(one, {});
  ASSERT_EQ(events.status, Status::kOk);
  EXPECT_EQ(events.stages, 1);
  EXPECT_FALSE(events.stage2Start);
}

// A quench stopped at 328 degrees and held, inside the martensite range: the branch ends inside
// its transformation. No product line, so no lever rule; the offset start still holds.
TEST(Records, AQuenchStoppedInsideItsTransformation) {
  const auto austenite = [](double t) { return -9000 + 23 * t; };
  const auto martensite = [&](double t) { return austenite(300) + 3300 + 12 * (t - 300); };
  const auto fraction = [](double t) { return S(t, 400, 200); };
  Branch branch = Record(false, Spaced(950, 328, 1.5), austenite, martensite, fraction);
  AddNoise(branch, 1, 7);
  const BranchEvents events = FindEvents(branch, {});
  EXPECT_EQ(events.status, Status::kIncomplete);
  EXPECT_FALSE(events.start || events.mid || events.finish || events.offsetFinish);
  EXPECT_FALSE(events.low);
  ASSERT_TRUE(events.high);
  ASSERT_TRUE(events.offsetStart);
  const double want = LevelOf(
      [&](double t) { return (martensite(t) - austenite(t)) * fraction(t); }, 100, 420, 328);
  EXPECT_NEAR(*events.offsetStart, want, 1);
  for (const double f : events.fraction) EXPECT_TRUE(std::isnan(f));
}

// Two transformations with a long pause between them, a mix of parent and product: ferrite takes
// 60% of the austenite, then bainite the rest from 80 and from 140 degrees lower. Each passes the
// checks on its own, with the pause as its other line; taken so, one of them was dropped. Start and
// finish span both, two stages, the second beginning in the pause.
TEST(Records, TwoStagesWithALongPauseBetween) {
  const auto austenite = [](double t) { return -9000 + 24 * t; };
  const auto product = [&](double t) { return austenite(500) + 5000 + 14 * (t - 500); };
  for (const double pause : {80.0, 140.0}) {
    SCOPED_TRACE(testing::Message() << "pause " << pause);
    const double second = 640 - pause;
    const auto fraction = [&](double t) {
      return 0.6 * S(t, 740, 640) + 0.4 * S(t, second, second - 100);
    };
    Branch branch = Record(false, Spaced(950, 30, 1), austenite, product, fraction);
    AddNoise(branch, 5, 17);
    const BranchEvents events = FindEvents(branch, {});
    ExpectLevels(events, LevelsOf(fraction, 800, 200), 2, 1, 2);
    EXPECT_EQ(events.stages, 2);
    ASSERT_TRUE(events.stage2Start);
    EXPECT_GE(*events.stage2Start, second - 2);
    EXPECT_LE(*events.stage2Start, 642);
    EXPECT_TRUE(events.others.empty());
  }
}

// Martensite tempered on heating, then the ferrite it left austenitised: the stretch between is a
// phase of its own (its slope the ferrite's, not a share of the way to the austenite's), so the
// two are no stages of one. The clearer is given, and the other is said to be there.
TEST(Records, APhaseBetweenTwoTransformationsIsNoStage) {
  const auto ferrite = [](double t) { return -300 + 14 * t; };
  const auto martensite = [&](double t) { return ferrite(t) + 1500; };
  const auto austenite = [&](double t) { return ferrite(800) - 2000 + 24 * (t - 800); };
  Branch branch = MakeBranch(true, Spaced(25, 950, 1), [&](double t) {
    const double tempered = S(t, 250, 420), austenitised = S(t, 730, 860);
    const double before = martensite(t) + (ferrite(t) - martensite(t)) * tempered;
    return before + (austenite(t) - before) * austenitised;
  });
  AddNoise(branch, 5, 18);
  const BranchEvents events = FindEvents(branch, {});
  ExpectLevels(events, LevelsOf([](double t) { return S(t, 730, 860); }, 700, 900), 2, 1, 4);
  EXPECT_EQ(events.stages, 1);
  ASSERT_EQ(events.others.size(), 1u);
  EXPECT_LT(events.others[0].high, 500);
}

// Martensite by the exponential law (the fraction 1 - exp(-k (Ms - T))): at k = 0.011 the branch
// ends at 98%, still transforming, and a window at its end would hide the rest: incomplete, no
// finish. A quench stopped 35 degrees below Ms is incomplete too. At k = 0.05 the curve settles
// long before the end: a finish near the record's.
TEST(Records, MartensiteThatNeverSettlesIsIncomplete) {
  const auto austenite = [](double t) { return -9000 + 24 * t; };
  const auto martensite = [&](double t) { return austenite(300) + 8500 + 14 * (t - 300); };
  for (const double k : {0.011, 0.05}) {
    SCOPED_TRACE(testing::Message() << "k " << k);
    const auto fraction = [&](double t) { return t < 380 ? 1 - std::exp(-k * (380 - t)) : 0; };
    Branch branch = Record(false, Spaced(900, 25, 1), austenite, martensite, fraction);
    AddNoise(branch, 5, 19);
    const BranchEvents events = FindEvents(branch, {});
    if (k < 0.02) {
      EXPECT_EQ(events.status, Status::kIncomplete);
      EXPECT_FALSE(events.finish || events.mid);
      EXPECT_TRUE(events.offsetStart);
    } else {
      ExpectLevels(events, LevelsOf(fraction, 400, 25), 1, 1, 5);
    }
  }
  const auto fraction = [](double t) { return t < 380 ? 1 - std::exp(-0.02 * (380 - t)) : 0; };
  Branch stopped = Record(false, Spaced(900, 345, 1), austenite, martensite, fraction);
  AddNoise(stopped, 5, 20);
  const BranchEvents events = FindEvents(stopped, {});
  EXPECT_EQ(events.status, Status::kIncomplete);
  EXPECT_FALSE(events.start || events.mid || events.finish);
}

// The same martensite as an import averages it, a point every 2 degrees: the walk settles 15
// degrees before the end of the branch, and a window of 15 degrees cannot show that the curve has
// stopped bending. At k = 0.011 and 0.008 the run ends at 98% and 94%; a quench stopped at 120
// degrees at k = 0.02 ends at 99.5%, its 99% at 150 lying 30 degrees before the stop: all
// incomplete, no finish. Martensite that is straight below its finish keeps its lever rule.
TEST(Records, AShortWindowAtTheEndShowsNoProductLine) {
  const auto austenite = [](double t) { return -9000 + 24 * t; };
  const auto martensite = [&](double t) { return austenite(300) + 8500 + 14 * (t - 300); };
  for (const auto& [k, end] :
       {std::pair{0.011, 25.0}, std::pair{0.008, 25.0}, std::pair{0.02, 120.0}}) {
    SCOPED_TRACE(testing::Message() << "k " << k << " to " << end);
    const auto fraction = [&](double t) { return t < 380 ? 1 - std::exp(-k * (380 - t)) : 0; };
    Branch branch = Record(false, Spaced(900, end, 2), austenite, martensite, fraction);
    AddNoise(branch, 4, 31);
    const BranchEvents events = FindEvents(branch, {});
    EXPECT_EQ(events.status, Status::kIncomplete);
    EXPECT_FALSE(events.finish || events.mid);
    EXPECT_TRUE(events.offsetStart);
  }
  const auto fraction = [](double t) { return S(t, 300, 160); };
  Branch quench = Record(false, Spaced(900, 25, 2.5), austenite, martensite, fraction);
  AddNoise(quench, 4, 32);
  ExpectLevels(FindEvents(quench, {}), LevelsOf(fraction, 320, 100), 1, 1, 3);
}

// Recalescence that drives the temperature back by 15 degrees: start, 50% and finish come in
// point order, though not in temperature, and the lever rule stands.
TEST(Steps, ALargeRecalescenceKeepsItsLeverRule) {
  const Line parent{-9000, 23};
  const Line product{-300, 15};
  Branch branch;
  branch.heating = false;
  for (int p = 0; p <= 900; ++p) {
    double t = 950 - p;
    // The transformation runs over points 250 to 270 and heats the sample by 30 degrees there.
    const double f = Smoothstep((p - 250) / 20.0);
    if (p > 250) t += 30 * std::min(1.0, (p - 250) / 15.0) * std::exp(-std::max(0, p - 265) / 20.0);
    branch.T.push_back(t);
    branch.Y.push_back(parent.At(t) + (product.At(t) - parent.At(t)) * f);
  }
  const BranchEvents events = FindEvents(branch, {});
  ASSERT_EQ(events.status, Status::kOk);
  ASSERT_TRUE(events.start && events.mid && events.finish);
  EXPECT_LT(*events.start, *events.mid);  // the temperature rose between them
}

// A quench into martensite (Ms 380) stopped at 360, reheated to 400 and cooled on in the same
// branch: the reheat looks like a recalescence, but the transformation runs into it and does not
// come out of it (the curve after it is the mix's straight line), so the branch ends there for the
// methods, inside its transformation: incomplete, the offset start given, no lever temperature.
// So also where the import averaged the reheat into one point 28 degrees up, and where the reheat
// climbs by 60 degrees, more than a recalescence can. A recalescence that an import averaged into
// one point 11 degrees up, with most of the transformation inside it, still has its lever rule.
TEST(Records, AQuenchStoppedAndReheatedInOneBranch) {
  const auto austenite = [](double t) { return -9000 + 24 * t; };
  const auto martensite = [&](double t) { return austenite(300) + 8500 + 14 * (t - 300); };
  const double reached = 1 - std::exp(-0.02 * 20);  // the share at 360
  const auto mix = [&](double t) {
    return austenite(t) + (martensite(t) - austenite(t)) * reached;
  };
  for (const double top : {400.0, 388.0, 420.0}) {
    SCOPED_TRACE(testing::Message() << "reheated to " << top);
    Branch branch;
    branch.heating = false;
    for (double t = 900; t >= 360; t -= 1) {
      branch.T.push_back(t);
      const double f = t < 380 ? 1 - std::exp(-0.02 * (380 - t)) : 0;
      branch.Y.push_back(austenite(t) + (martensite(t) - austenite(t)) * f);
    }
    // Averaged into one point, or a ramp up of its own.
    const double step = top == 388.0 ? 28 : 2;
    for (double t = 360 + step; t <= top; t += step) {
      branch.T.push_back(t);
      branch.Y.push_back(mix(t));
    }
    for (double t = 359; t >= 25; t -= 1) {
      branch.T.push_back(t);
      branch.Y.push_back(mix(t));
    }
    AddNoise(branch, 5, 23);
    const BranchEvents events = FindEvents(branch, {});
    EXPECT_EQ(events.status, Status::kIncomplete);
    EXPECT_FALSE(events.start || events.mid || events.finish);
    ASSERT_TRUE(events.offsetStart);
    EXPECT_NEAR(*events.offsetStart, 380, 3);
    EXPECT_EQ(events.fraction.size(), branch.size());
  }
  const Line parent{-9000, 23};
  const Line product{-300, 15};
  const auto fraction = [](double t) { return t > 705 ? 0.0 : 0.8 + 0.2 * S(t, 650, 610); };
  Branch branch;
  branch.heating = false;
  for (double t = 900; t >= 25; t -= 2) {
    branch.T.push_back(t);
    if (t == 706) branch.T.back() = 717;  // the loop, averaged: most of the first stage
    const double f = t == 706 ? 0.4 : fraction(t);
    branch.Y.push_back(parent.At(branch.T.back()) +
                       (product.At(branch.T.back()) - parent.At(branch.T.back())) * f);
  }
  AddNoise(branch, 5, 24);
  EXPECT_EQ(FindEvents(branch, {}).status, Status::kOk);
}

// Bainite whose last 8% form ever more slowly, the rate falling by e every 25 degrees (as the CC
// records' tails between 480 and 420 degrees): the product's window lies below the tail, where
// dL/dT has come back to the product's own slope, and the finish comes within 15 degrees of the
// record's (a finish at 99% on a tail that slow moves by 10 degrees with 0.3% of the step).
TEST(Records, ABainiteTail) {
  const auto austenite = [](double t) { return -9000 + 23 * t; };
  const auto product = [&](double t) { return austenite(600) + 3500 + 14 * (t - 600); };
  const auto fraction = [](double t) {
    return 0.92 * S(t, 680, 560) + (t < 600 ? 0.08 * (1 - std::exp(-(600 - t) / 25)) : 0);
  };
  for (const double spacing : {1.0, 2.8}) {
    SCOPED_TRACE(testing::Message() << spacing << " degrees per point");
    Branch branch = Record(false, Spaced(900, 100, spacing), austenite, product, fraction);
    AddNoise(branch, 3, 8);
    const BranchEvents events = FindEvents(branch, {});
    ExpectLevels(events, LevelsOf(fraction, 700, 300), 1.5, 1, 15);
    ExpectWindowAt(branch, events.low, fraction, 1, 0.015);
  }
}

// A low-alloy steel's cooling at 0.15 degrees/s, recorded as a cooling segment only from 620
// degrees, bainite from about 470 to 290: found on its own, and with both windows given the lever
// rule runs on them.
TEST(Records, ACoolingSegmentOnly) {
  const auto austenite = [](double t) { return -9000 + 22 * t; };
  const auto bainite = [&](double t) { return austenite(380) + 3200 + 13 * (t - 380); };
  const auto fraction = [](double t) { return S(t, 470, 290); };
  Branch branch = Record(false, Spaced(620, 60, 0.8), austenite, bainite, fraction);
  AddNoise(branch, 1.2, 16);
  const Levels want = LevelsOf(fraction, 500, 250);
  ExpectLevels(FindEvents(branch, {}), want, 1, 0.5, 1);
  EventSettings settings;
  settings.fitLow = Range{150, 250};
  settings.fitHigh = Range{500, 600};
  ExpectLevels(FindEvents(branch, settings), want, 1, 0.5, 1);
}

// A jump of 20 units between two neighbouring points, on an otherwise straight heating: the push
// rod slipping. It is taken out as a step in the signal, and the branch shows no transformation; at
// the noise of the CC records, where it does not stand out as a step, it is still none, its lines
// being less than ten times their scatter apart.
TEST(Records, AOnePointStepInTheSignal) {
  for (const double noise : {0.8, 4.0}) {
    SCOPED_TRACE(testing::Message() << "noise " << noise);
    Branch branch = MakeBranch(true, Spaced(20, 900, 1.7),
                               [](double t) { return 12 * t + (t > 400 ? 20 : 0); });
    AddNoise(branch, noise, 9);
    const BranchEvents events = FindEvents(branch, {});
    EXPECT_EQ(events.status, Status::kNone);
    EXPECT_FALSE(events.start || events.mid || events.finish || events.offsetStart);
    if (noise < 1) {
      ASSERT_EQ(events.steps.size(), 1u);
      EXPECT_NEAR(events.steps[0].jump, 20, 2);
      EXPECT_LT(branch.T[events.steps[0].before], 400);
      EXPECT_GT(branch.T[events.steps[0].after], 400);
    }
  }
}

// Heating at 15 degrees/s sampled every 4.6 degrees with the scatter of the CC records: the
// temperatures within a few degrees of the record's, whatever the noise.
TEST(Records, NoiseAtTheLevelOfTheCcRecords) {
  const auto ferrite = [](double t) { return -400 + 15 * t; };
  const auto austenite = [&](double t) { return ferrite(800) - 2700 + 23 * (t - 800); };
  const auto fraction = [](double t) { return S(t, 725, 870); };
  const Levels want = LevelsOf(fraction, 700, 900);
  for (unsigned seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(testing::Message() << "noise " << seed);
    Branch branch = Record(true, Spaced(388, 948, 4.6), ferrite, austenite, fraction);
    AddNoise(branch, 4.1, seed);
    const BranchEvents events = FindEvents(branch, {});
    ExpectLevels(events, want, 4, 2, 4);
  }
}

// Noise of 60 and 100 units (0.6 and 1 micrometre on 10 mm) on a heating whose step is 2000
// units, spread over 130 degrees, at 1 to 5 degrees between points: dL/dT over 20 degrees departs
// by fewer than six of its standard deviations, so the transformation is found over a broader
// smoothing, and its walks are judged there. The temperatures lie within their spreads of the
// record's (or within 5 degrees, 2 for the 50% point): noise makes a 1% start soft, and the spread
// says so. One transformation, not two stages of noise.
TEST(Records, ModerateNoiseAtCoarseSpacing) {
  const auto ferrite = [](double t) { return 14 * (t - 20); };
  const auto austenite = [&](double t) { return ferrite(800) - 2000 + 24 * (t - 800); };
  const auto fraction = [](double t) { return S(t, 730, 860); };
  const Levels want = LevelsOf(fraction, 700, 900);
  for (const double noise : {60.0, 100.0}) {
    for (const double spacing : {1.0, 2.0, 5.0}) {
      for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message()
                     << "noise " << noise << " spacing " << spacing << " seed " << seed);
        Branch branch = Record(true, Spaced(25, 950, spacing), ferrite, austenite, fraction);
        AddNoise(branch, noise, 40 + seed);
        const BranchEvents events = FindEvents(branch, {});
        ASSERT_EQ(events.status, Status::kOk);
        EXPECT_EQ(events.stages, 1);
        ASSERT_TRUE(events.start && events.mid && events.finish);
        ASSERT_TRUE(events.startSpread && events.midSpread && events.finishSpread);
        EXPECT_NEAR(*events.start, want.start, std::max(5.0, 2 * *events.startSpread + 2));
        EXPECT_NEAR(*events.mid, want.mid, std::max(2.0, 2 * *events.midSpread + 2));
        EXPECT_NEAR(*events.finish, want.finish, std::max(5.0, 2 * *events.finishSpread + 2));
      }
    }
  }
}

// A steel heated at 10 degrees/s to 900, only 25 degrees past its Ac3, with the hold at the top
// cut away: the heating's product range is a few points long, but the cooling that starts there is
// in the same phase, 300 units lower, and lends its slope; the heating's last points give the
// level.
TEST(Records, AShortProductRangeWithTheHoldCutAway) {
  const auto ferrite = [](double t) { return -400 + 15 * t; };
  const auto austenite = [&](double t) { return ferrite(800) - 2700 + 23 * (t - 800); };
  const auto fraction = [](double t) { return S(t, 740, 883); };
  const Levels want = LevelsOf(fraction, 700, 900);
  ASSERT_NEAR(want.finish, 875, 1);
  Branch heating = Record(true, Spaced(400, 900, 4.6), ferrite, austenite, fraction);
  heating.T.back() = 900;
  heating.Y.back() = austenite(900);
  std::vector<double> down = {900};
  for (const double t : Spaced(898, 600, 1)) down.push_back(t);
  Branch cooling = MakeBranch(false, down, [&](double t) { return austenite(t) - 300; });
  cooling.Y[0] = heating.Y.back();
  AddNoise(heating, 4, 10);
  AddNoise(cooling, 3, 11);
  const BranchEvents events = FindEvents(heating, {}, &cooling);
  ExpectLevels(events, want, 4, 2, 4);
  ASSERT_TRUE(events.high);
  EXPECT_GE(events.high->range.low, 870);
  EXPECT_LE(events.high->range.high, 890);
}

// --- Status and its checks ---------------------------------------------------------------------

TEST(Status, StraightLinesAndEvenBendsAreNone) {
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
        EXPECT_EQ(events.status, Status::kNone);
        EXPECT_FALSE(events.start || events.offsetStart || events.low || events.high);
        for (const double f : events.fraction) EXPECT_TRUE(std::isnan(f));
      }
    }
  }
}

// Noise alone never seeds a candidate: 200 straight noisy lines, not one region. A seed at four
// standard deviations of the curvature instead of six would find one on every twentieth. The same
// holds where the noise is 30 times larger and the points 3 degrees apart, so that the broad
// smoothings are the ones that look.
TEST(Status, NoiseAloneSeedsNothing) {
  for (const auto& [noise, spacing] : {std::pair{3.0, 1.0}, std::pair{100.0, 3.0}}) {
    int regions = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
      Branch branch =
          MakeBranch(seed % 2 == 0, Spaced(20, 900, spacing), [](double t) { return 12 * t; });
      if (seed % 2) std::reverse(branch.T.begin(), branch.T.end());
      AddNoise(branch, noise, seed);
      if (FindRegion(branch)) ++regions;
    }
    EXPECT_EQ(regions, 0) << "noise " << noise;
  }
}

TEST(Status, ABranchTooShortToFitIsNoTransformation) {
  // The step fills the branch: no straight stretch on either side to fit a line to.
  for (const Range span : {Range{700, 820}, Range{690, 830}}) {
    const Branch tight = MakeBranch(true, Spaced(span.low, span.high, 1),
                                    [](double t) { return kHeatingStep.Y(t); });
    const BranchEvents events = FindEvents(tight, {});
    EXPECT_NE(events.status, Status::kOk);
    EXPECT_FALSE(events.start || events.mid || events.finish);
    EXPECT_FALSE(events.offsetFinish);
    EXPECT_EQ(events.problem, WindowProblem::kNone);
  }
  // Too few points for any curvature at all.
  const Branch few =
      MakeBranch(true, Spaced(700, 800, 20), [](double t) { return kHeatingStep.Y(t); });
  EXPECT_FALSE(FindEvents(few, {}).region);
}

// A branch that starts 55 degrees below its transformation: the parent's window keeps the 10
// degrees next to the start out, where the run is still settling, and is shorter for it.
TEST(Status, TheWindowsKeepOutOfTheEndsOfTheBranch) {
  const auto fraction = [](double t) { return S(t, 655, 695); };
  const Branch branch = Record(
      true, Spaced(600, 950, 1), [](double t) { return 15 * t; },
      [](double t) { return -9000 + 23 * t; }, fraction);
  const BranchEvents events = FindEvents(branch, {});
  ExpectLevels(events, LevelsOf(fraction, 640, 710), 0.3, 0.3, 0.3);
  ASSERT_TRUE(events.low && events.high);
  EXPECT_GE(events.low->range.low, 600 + kFitEndMargin);
  EXPECT_LE(events.high->range.high, 950 - kFitEndMargin);
}

// A run heated into the middle of its transformation: only the parent line exists, so the lever
// rule gives nothing and the offset method only the start.
TEST(Status, HeatingStoppedInsideTheTransformationIsIncomplete) {
  const Branch branch =
      MakeBranch(true, Spaced(20, 775, 1), [](double t) { return kHeatingStep.Y(t); });
  const BranchEvents events = FindEvents(branch, {});
  EXPECT_EQ(events.status, Status::kIncomplete);
  ASSERT_TRUE(events.region);
  EXPECT_TRUE(events.low);
  EXPECT_FALSE(events.high);
  EXPECT_FALSE(events.start || events.mid || events.finish || events.offsetFinish);
  ASSERT_TRUE(events.offsetStart);
  EXPECT_NEAR(*events.offsetStart, kHeatingStep.OffsetStart(100), 0.2);
}

// The lever rule needs the lines apart by ten times their scatter: 9 times gives no temperature,
// 11 times gives them.
TEST(Status, TheStepMustBeTenTimesTheScatter) {
  EventSettings settings;
  settings.fitLow = Range{300.5, 600.5};
  settings.fitHigh = Range{850.5, 930.5};
  Branch noise = MakeBranch(true, Spaced(20, 950, 1), [](double) { return 0; });
  AddNoise(noise, 5, 15);
  const double scatter =
      std::max(FitLine(noise, *settings.fitLow)->rms, FitLine(noise, *settings.fitHigh)->rms);
  for (const double ratio : {9.0, 11.0}) {
    SCOPED_TRACE(testing::Message() << "step " << ratio << " times the scatter");
    Branch branch = MakeBranch(true, Spaced(20, 950, 1),
                               [&](double t) { return 15 * t - ratio * scatter * S(t, 700, 800); });
    for (std::size_t j = 0; j < branch.size(); ++j) branch.Y[j] += noise.Y[j];
    const BranchEvents events = FindEvents(branch, settings);
    if (ratio < 10) {
      EXPECT_EQ(events.status, Status::kNone);
      EXPECT_FALSE(events.start || events.mid || events.finish);
    } else {
      EXPECT_EQ(events.status, Status::kOk);
      EXPECT_TRUE(events.start && events.mid && events.finish);
    }
  }
}

// Lines that cross between their windows, or a fraction far outside 0..1 between them, give no
// temperature: the branch is unclear.
TEST(Status, LinesThatFailTheChecksAreUnclear) {
  const Branch branch =
      MakeBranch(true, Spaced(20, 950, 1), [](double t) { return kHeatingStep.Y(t); });
  for (const Range high : {Range{770, 790}, Range{780, 800}}) {
    EventSettings settings;
    settings.fitLow = Range{400, 700};
    settings.fitHigh = high;
    const BranchEvents events = FindEvents(branch, settings);
    EXPECT_EQ(events.status, Status::kUnclear) << high.low << ":" << high.high;
    EXPECT_FALSE(events.start || events.mid || events.finish || events.offsetStart);
    EXPECT_FALSE(events.low || events.high);
  }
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

// Given windows win: a transformation so weak and broad that dL/dT departs by less than a visible
// amount even over the broadest smoothing (10 units over 400 degrees) has no region of its own,
// but with both windows given the lever rule runs on them. A weak one 240 degrees wide in noise is
// found over a broad smoothing.
TEST(Settings, BothWindowsGivenRunWhateverIsFound) {
  Branch broad =
      MakeBranch(true, Spaced(20, 950, 1), [](double t) { return 12 * t - 60 * S(t, 480, 720); });
  AddNoise(broad, 2, 12);
  const BranchEvents found = FindEvents(broad, {});
  ASSERT_EQ(found.status, Status::kOk);
  ASSERT_TRUE(found.mid);
  EXPECT_NEAR(*found.mid, 600, 10);
  const Branch branch =
      MakeBranch(true, Spaced(20, 950, 1), [](double t) { return 12 * t - 10 * S(t, 300, 700); });
  EXPECT_EQ(FindEvents(branch, {}).status, Status::kNone);
  EventSettings settings;
  settings.fitLow = Range{100, 280};
  settings.fitHigh = Range{720, 900};
  const BranchEvents events = FindEvents(branch, settings);
  ASSERT_EQ(events.status, Status::kOk);
  ASSERT_TRUE(events.mid);
  EXPECT_NEAR(*events.mid, 500, 1);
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
  for (const Case& c : {Case{Range{1000, 1100}, std::nullopt, WindowProblem::kLow, 0},
                        Case{std::nullopt, Range{900.5, 903.5}, WindowProblem::kHigh, 3},
                        Case{Range{-300, -200}, Range{-100, 0}, WindowProblem::kLow, 0}}) {
    EventSettings settings;
    settings.fitLow = c.low;
    settings.fitHigh = c.high;
    const BranchEvents events = FindEvents(branch, settings);
    EXPECT_EQ(events.problem, c.problem);
    EXPECT_EQ(events.problemPoints, c.points);
    EXPECT_FALSE(events.start || events.offsetStart);
  }
}

// Start and finish are the crossings nearest the half-way one, which may be the same segment:
// with levels of one half all three are the same temperature.
TEST(Settings, LevelsOfOneHalfGiveOneTemperature) {
  EventSettings half;
  half.levelStart = 0.5;
  half.levelFinish = 0.5;
  const Branch smooth =
      MakeBranch(true, Spaced(20, 950, 1), [](double t) { return kHeatingStep.Y(t); });
  const BranchEvents events = FindEvents(smooth, half);
  ASSERT_TRUE(events.start && events.mid && events.finish);
  EXPECT_EQ(*events.start, *events.mid);
  EXPECT_EQ(*events.finish, *events.mid);
  EXPECT_NEAR(*events.mid, 760, 0.01);
}

// Phases whose expansion coefficient grows with temperature, fitted over long windows: straight
// lines carried across the transformation miss, parabolas do not.
TEST(Settings, AQuadraticBaselineFollowsCurvedPhases) {
  const auto parent = [](double t) { return 12 * t + 0.004 * t * t; };
  const auto product = [&](double t) {
    return parent(750) - 2800 + 20 * (t - 750) + 0.005 * (t - 750) * (t - 750);
  };
  const auto fraction = [](double t) { return S(t, 700, 800); };
  const Branch branch = Record(true, Spaced(20, 1000, 1), parent, product, fraction);
  EventSettings settings;
  settings.fitLow = Range{300, 650};
  settings.fitHigh = Range{850, 1000};
  const Levels want = LevelsOf(fraction, 650, 850);
  const BranchEvents linear = FindEvents(branch, settings);
  EXPECT_TRUE(linear.status != Status::kOk || std::fabs(*linear.mid - want.mid) > 2);
  settings.baseline = Baseline::kQuadratic;
  const BranchEvents quadratic = FindEvents(branch, settings);
  ExpectLevels(quadratic, want, 0.3, 0.3, 0.3);
  ASSERT_TRUE(quadratic.low && quadratic.high);
  EXPECT_NEAR(quadratic.low->line.quadratic, 0.004, 1e-9);
  EXPECT_NEAR(quadratic.high->line.SlopeAt(750), 20, 1e-6);
}

// --- How sure each temperature is ----------------------------------------------------------------

// A start that comes slowly is soft, the half-way point firm: the spread over window placements
// says so. A noiseless record on straight lines moves little, though its windows moved 10 degrees
// inwards reach the first degrees of its transformation.
TEST(Spread, ASlowStartIsSofterThanTheMiddle) {
  const auto austenite = [](double t) { return -9000 + 23 * t; };
  const auto product = [&](double t) { return austenite(600) + 3000 + 15 * (t - 600); };
  const auto slow = [](double t) {
    return t < 730 ? 1 - std::exp(-std::pow((730 - t) / 70, 3)) : 0;
  };
  Branch branch = Record(false, Spaced(950, 200, 1), austenite, product, slow);
  AddNoise(branch, 3, 13);
  const BranchEvents events = FindEvents(branch, {});
  ASSERT_EQ(events.status, Status::kOk);
  ASSERT_TRUE(events.startSpread && events.midSpread && events.finishSpread);
  EXPECT_GT(*events.startSpread, 2 * *events.midSpread);

  const Branch clean =
      MakeBranch(true, Spaced(20, 950, 1), [](double t) { return kHeatingStep.Y(t); });
  const BranchEvents firm = FindEvents(clean, {});
  ASSERT_TRUE(firm.startSpread && firm.midSpread && firm.finishSpread);
  EXPECT_LT(*firm.startSpread, 0.5);
  EXPECT_LT(*firm.midSpread, 0.5);
  EXPECT_LT(*firm.finishSpread, 0.5);
}

// --- The signal's own scatter and steps ----------------------------------------------------------

TEST(Signal, ScatterOfAPointAndStepsThatTheInstrumentMade) {
  Branch branch = MakeBranch(true, Spaced(20, 900, 1.3), [](double t) { return 12 * t; });
  AddNoise(branch, 2, 14);
  EXPECT_NEAR(PointScatter(branch), 2, 0.2);
  EXPECT_TRUE(FindSignalSteps(branch).empty());
  // A jump of 40 units averaged into two points by an import, and one of -25 between neighbours.
  Branch stepped = branch;
  for (std::size_t j = 0; j < stepped.size(); ++j) {
    if (stepped.T[j] > 300) stepped.Y[j] += stepped.T[j] < 301.5 ? 20 : 40;
    if (stepped.T[j] > 650) stepped.Y[j] -= 25;
  }
  const std::vector<SignalStep> steps = FindSignalSteps(stepped);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_NEAR(steps[0].jump, 40, 5);
  EXPECT_NEAR(steps[1].jump, -25, 5);
  const Branch cleaned = WithoutSignalSteps(stepped, steps);
  for (std::size_t j = 0; j < cleaned.size(); ++j) {
    EXPECT_NEAR(cleaned.Y[j], branch.Y[j], 8) << "T=" << cleaned.T[j];
  }
  // A transformation, however sharp, is no step: martensite sampled every 5 degrees.
  const Branch sharp = MakeBranch(false, Spaced(900, 30, 5), [](double t) {
    return -9000 + 23 * t +
           (3300 + 11 * (t - 300) - 23 * (t - 300) + 9000 - 23 * 300 + 23 * 300 - 9000) *
               S(t, 330, 230);
  });
  EXPECT_TRUE(FindSignalSteps(sharp).empty());
}

// --- Derivatives ---------------------------------------------------------------------------------

// Where the sampling leaves a gap, a point whose parabola reaches less than half its half-width to
// one side has no curvature: a one-sided parabola is many times noisier than a centred one.
TEST(Derivatives, OneSidedParabolasGiveNoCurvature) {
  std::vector<double> t = Spaced(0, 50, 1);
  t.push_back(53);
  for (const double v : Spaced(70, 120, 1)) t.push_back(v);
  const Branch branch = MakeBranch(true, t, [](double v) { return v * v; });
  const std::vector<double> d2 = SmoothedSecondDerivative(branch, 20);
  for (std::size_t j = 0; j < t.size(); ++j) {
    if (t[j] == 50 || t[j] == 53 || t[j] == 70) {
      EXPECT_TRUE(std::isnan(d2[j])) << "T=" << t[j];
    } else if ((t[j] >= 5 && t[j] <= 45) || (t[j] >= 80 && t[j] <= 115)) {
      EXPECT_NEAR(d2[j], 2, 1e-6) << "T=" << t[j];
    }
  }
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

// Two points at one temperature: the mean coefficient over a range that starts there is a number.
TEST(Expansion, TwoPointsAtOneTemperature) {
  Branch branch;
  branch.T = {100, 100, 150, 200};
  branch.Y = {0, 5, 10, 30};
  const std::optional<double> cte = MeanCte(branch, {100, 200});
  ASSERT_TRUE(cte);
  EXPECT_DOUBLE_EQ(*cte, 0.3);
}

// The reference may lie up to 20 degrees below the first point, that distance included.
TEST(Expansion, TheExtrapolationLimitIncludesTwentyDegrees) {
  const Branch exact = MakeBranch(true, Spaced(40, 900, 1), Quadratic);
  const std::optional<double> within = TechnicalCte(exact, 20, 500);
  ASSERT_TRUE(within);
  EXPECT_NEAR(*within, kA + kB * 520, 0.01);
  const Branch beyond = MakeBranch(true, Spaced(40.1, 900, 1), Quadratic);
  EXPECT_FALSE(TechnicalCte(beyond, 20, 500));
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
