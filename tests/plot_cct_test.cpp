// The times of the CCT diagram on cooling branches whose times are known: a constant rate from a
// hold at the top, so that every temperature T is reached (Ttop - T) / rate after the hold ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../tools/plot/cct.h"

namespace plottool {
namespace {

// Held at top for `hold` seconds (with the thermocouple's wander), then cooled at `rate` to 20,
// one point every `spacing` degrees. The hold ends at t = 100.
CoolingCurve Constant(double top, double rate, double spacing, double hold = 0) {
  CoolingCurve c;
  for (int k = 0; k < 6 && hold > 0; ++k) {
    c.T.push_back(top - (k % 2) * 0.6);
    c.t.push_back(100 - hold + hold * k / 5);
  }
  for (double T = top - (hold > 0 ? spacing : 0); T >= 20; T -= spacing) {
    c.T.push_back(T);
    c.t.push_back(100 + (top - T) / rate);
  }
  return c;
}

TEST(CctTimes, ConstantRatesGiveTheTimesOfTheirTemperatures) {
  struct Case {
    double rate, spacing, hold;
  };
  for (const Case c : {Case{1, 1.3, 0}, Case{25, 0.7, 0}, Case{0.1, 2.5, 0}, Case{3, 1.1, 900},
                       Case{10, 0.4, 30}}) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + " hold " + std::to_string(c.hold));
    const CoolingCurve curve = Constant(950, c.rate, c.spacing, c.hold);
    const CctTimes t = ComputeCctTimes(curve, 722.5, 672.7, 627.0, T0Choice{});
    ASSERT_TRUE(t.t0 && t.start && t.mid && t.finish && t.t8_5 && t.rate);
    // The hold is not counted: time runs from where the cooling leaves the top.
    EXPECT_NEAR(*t.t0, 100, 1e-6);
    EXPECT_NEAR(*t.start, (950 - 722.5) / c.rate, 1e-6);
    EXPECT_NEAR(*t.mid, (950 - 672.7) / c.rate, 1e-6);
    EXPECT_NEAR(*t.finish, (950 - 627.0) / c.rate, 1e-6);
    EXPECT_NEAR(*t.t8_5, 300 / c.rate, 1e-6);
    EXPECT_NEAR(*t.rate, c.rate, 1e-9);
    // From a temperature: the time since the cooling crossed it.
    const CctTimes from900 = ComputeCctTimes(curve, 722.5, 672.7, 627.0, T0Choice{900});
    ASSERT_TRUE(from900.start);
    EXPECT_NEAR(*from900.t0, 100 + 50 / c.rate, 1e-6);
    EXPECT_NEAR(*from900.start, (900 - 722.5) / c.rate, 1e-6);
  }
}

// The import leaves a hold out: the cooling branch may then begin with the heating's last point,
// from before the hold, or with a bin that averaged points from both sides of it, while the
// cooling itself begins where the hold ended. Time runs from there, not from across the gap.
TEST(CctTimes, AHoldLeftOutLeavesNoTimeAcrossItsGap) {
  struct Case {
    const char* what;
    std::vector<double> T, t;  // points put before the cooling of Constant(900, 10, 0.1)
  };
  const Case cases[] = {
      {"the heating's last point, the highest", {900.4}, {-200}},
      {"and a bin in the middle of the hold", {900.4, 900.1}, {-200, -50}},
      {"the heating's last point, above the band", {902.5}, {-200}},
      {"and a bin in the middle of the hold", {902.5, 901.2}, {-200, -50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CoolingCurve after = Constant(900, 10, 0.1);
    CoolingCurve curve{c.T, c.t};
    // The hold ended at t = 100 at 900 °C; the first points after it wander within the band.
    for (int k = 0; k < 5; ++k) {
      curve.T.push_back(900 - 0.3 * (k % 2));
      curve.t.push_back(99 + 0.2 * k);
    }
    curve.T.insert(curve.T.end(), after.T.begin() + 1, after.T.end());
    curve.t.insert(curve.t.end(), after.t.begin() + 1, after.t.end());
    const CctTimes t = ComputeCctTimes(curve, 722.5, 672.7, 627.0, T0Choice{});
    ASSERT_TRUE(t.t0 && t.start && t.mid && t.finish);
    // Drawn back to the highest point's temperature, the fall began within 0.1 s of the hold's
    // end; before, the gap put the start 100 to 300 s early.
    EXPECT_NEAR(*t.t0, 100, 0.1);
    EXPECT_NEAR(*t.start, (900 - 722.5) / 10, 0.1);
    EXPECT_NEAR(*t.finish, (900 - 627.0) / 10, 0.1);
  }
}

TEST(CctTimes, WhatTheBranchDoesNotReachHasNoTime) {
  const CoolingCurve curve = Constant(750, 2, 1);
  const CctTimes t = ComputeCctTimes(curve, 722.5, std::nullopt, 10, T0Choice{800});
  // No 800 to start from, nor for t8/5; no mid given; 10 never reached.
  EXPECT_FALSE(t.t0);
  EXPECT_FALSE(t.t8_5);
  EXPECT_FALSE(t.rate);
  EXPECT_FALSE(t.start);
  const CctTimes top = ComputeCctTimes(curve, 722.5, std::nullopt, 10, T0Choice{});
  ASSERT_TRUE(top.t0 && top.start);
  EXPECT_NEAR(*top.start, 27.5 / 2, 1e-6);
  EXPECT_FALSE(top.mid);
  EXPECT_FALSE(top.finish);
  // An event above t0 lies before it.
  const CctTimes after = ComputeCctTimes(curve, 722.5, std::nullopt, std::nullopt, T0Choice{700});
  ASSERT_TRUE(after.start);
  EXPECT_NEAR(*after.start, -22.5 / 2, 1e-6);
  EXPECT_FALSE(ComputeCctTimes(CoolingCurve{}, 700, 600, 500, T0Choice{}).t0);
  CoolingCurve mismatched = curve;
  mismatched.t.pop_back();
  EXPECT_FALSE(ComputeCctTimes(mismatched, 700, 600, 500, T0Choice{}).t0);
}

// Recalescence: the temperature runs back up for a while. The first crossing in point order is
// the one a reader of the raw record finds.
TEST(CctTimes, ATemperatureRunningBackIsCrossedFirstWhereItFirstFalls) {
  CoolingCurve c;
  const double T[] = {900, 850, 800, 700, 690, 680, 684, 688, 686, 670, 600, 500, 400};
  for (int k = 0; k < 13; ++k) {
    c.T.push_back(T[k]);
    c.t.push_back(10.0 * k);
  }
  EXPECT_NEAR(*TimeAtTemperature(c, 685), 45, 1e-9);
  EXPECT_NEAR(*TimeAtTemperature(c, 685, 6), 60 + 10 * 0.25, 1e-9);
  EXPECT_FALSE(TimeAtTemperature(c, 950));
  EXPECT_EQ(TopEnd(c.T), 0u);
  // A flat stretch at the temperature gives its first point.
  CoolingCurve flat{{800, 700, 700, 600}, {0, 1, 2, 3}};
  EXPECT_EQ(*TimeAtTemperature(flat, 700), 1);
}

TEST(CctTimes, RateLabelsAsASeriesNamesItsRuns) {
  EXPECT_EQ(RateLabel(0.99997),
            "1 \xC2\xB0"
            "C/s");
  EXPECT_EQ(RateLabel(24.954),
            "25 \xC2\xB0"
            "C/s");
  EXPECT_EQ(RateLabel(0.15),
            "0.15 \xC2\xB0"
            "C/s");
  EXPECT_EQ(RateLabel(2.5),
            "2.5 \xC2\xB0"
            "C/s");
  EXPECT_EQ(RateLabel(123.4),
            "123 \xC2\xB0"
            "C/s");
  EXPECT_EQ(RateLabel(0), "");
}

}  // namespace
}  // namespace plottool
