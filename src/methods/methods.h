// Transformation temperatures and expansion coefficients of a dilatometry run, by the methods of
// the field: the lever rule and the offset method for the start and finish of a transformation,
// the mean, technical and instantaneous expansion coefficients. Double precision over plain
// arrays, apart from the viewer's single-precision arithmetic, so that every function can be
// checked on a curve built in a test and nothing the viewer computes changes.
//
// Temperatures are in °C, dilatations in units of 1E-6 of the sample length, so coefficients come
// out in 1E-6/K.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zk::methods {

// Widths in °C, never in points, so that a run sampled at another spacing gives the same numbers.
// The second derivative that finds a transformation is smoothed over this width, or over five
// point spacings where a run is sampled so coarsely that this is wider.
inline constexpr double kCurvatureWidth = 20;
// The instantaneous coefficient dY/dT is smoothed over this width.
inline constexpr double kCteWidth = 20;
// Automatic fit windows: this long, this far from the transformation region, and this far from
// the ends of the branch (where the run turns or starts).
inline constexpr double kFitLength = 50;
inline constexpr double kFitGap = 10;
inline constexpr double kFitEndMargin = 10;
// The shortest automatic fit window, and the fewest points any fit window must hold.
inline constexpr double kMinFitWidth = 15;
inline constexpr int kMinFitPoints = 5;
// How far below the first point of a branch the technical coefficient may extrapolate it.
inline constexpr double kMaxExtrapolation = 20;

// A temperature interval, low < high.
struct Range {
  double low = 0;
  double high = 0;
};

// One branch of a sample, in point order: heating is points 1 to IMax, cooling IMax to N, so the
// point of the highest temperature belongs to both.
struct Branch {
  bool heating = true;
  int first = 0;  // the sample's number of the branch's first point, from 1; 0 when empty
  std::vector<double> T;
  std::vector<double> Y;

  std::size_t size() const { return T.size(); }
};

struct SampleBranches {
  int IMax = 0;  // the first point of the highest temperature, from 1; 0 for a sample of no points
  Branch heating;
  Branch cooling;
};

// T and Y hold the sample's points 1 to N (element 0 is point 1), as loaded.
SampleBranches SplitBranches(std::span<const float> T, std::span<const float> Y);

// Y = intercept + slope * T.
struct Line {
  double intercept = 0;
  double slope = 0;

  double At(double t) const { return intercept + slope * t; }
};

// A least-squares line through the points of a branch whose temperature lies in the range.
struct FitWindow {
  Range range;
  Line line;
  int points = 0;
  double rms = 0;  // the root mean square of the residuals
};

// The points of the branch in range, fitted; nullopt when fewer than kMinFitPoints lie there or
// their temperatures are all the same.
std::optional<FitWindow> FitLine(const Branch& branch, Range range);

// The second derivative d2Y/dT2 at every point, from a least-squares parabola over the points
// around it (in point order) within width/2 °C; NaN where that window does not reach width/4 °C
// to both sides or holds fewer than 5 points.
std::vector<double> SmoothedSecondDerivative(const Branch& branch, double width = kCurvatureWidth);

// The span of the branch that departs from a straight line. Indices into the branch, in point
// order.
struct Region {
  std::size_t first = 0;
  std::size_t last = 0;
  double TLow = 0;  // the lowest and highest temperature of its points
  double THigh = 0;
};
// The stretch of large curvature around an extreme of the smoothed second derivative, with the
// extreme of the other sign next to it. Of the extremes that stand out, the one whose stretch
// parts the straight lines beside it most clearly, in units of their scatter: not always the
// strongest, which may be a step in the signal or the noise of a recalescence loop.
std::optional<Region> FindRegion(const Branch& branch);

struct EventSettings {
  std::optional<Range> fitLow;   // overrides the automatic window below the region
  std::optional<Range> fitHigh;  // and above it
  double levelStart = 0.01;      // fractions that mark start and finish, 0 < start <= 0.5
  double levelFinish = 0.99;     // 0.5 <= finish < 1
  double offset = 100;           // the offset method's strain, in the units of Y
};

// A fit window given in the settings that the branch cannot use.
enum class WindowProblem { None, Low, High };

struct BranchEvents {
  // Without a region nothing else is filled: no event, not a guess. Where the lever rule applies,
  // the region is no longer the curvature's but the fraction's: from beyond its 5% crossing to
  // beyond its 95% one, by half their distance from the 50% one, and the automatic windows lie
  // beside that. Placed again from the fraction they give until they stay, the windows do not
  // depend on where the curvature sinks into a record's noise.
  std::optional<Region> region;
  // The windows used: low is always the lower temperatures (the parent phase on heating, the
  // product on cooling).
  std::optional<FitWindow> low;
  std::optional<FitWindow> high;
  // Lever rule: where the transformed fraction crosses levelStart, 0.5 and levelFinish.
  std::optional<double> start;
  std::optional<double> mid;
  std::optional<double> finish;
  // Offset method: where the curve leaves the parent line, and joins the product line, by offset.
  std::optional<double> offsetStart;
  std::optional<double> offsetFinish;
  // The transformed fraction at every point of the branch; NaN where there is no lever rule.
  std::vector<double> fraction;

  WindowProblem problem = WindowProblem::None;
  int problemPoints = 0;  // the points the unusable window holds
};

// Crossings are found in point order, so a branch whose temperature runs backwards for a while
// (recalescence) still gives one temperature for each: the temperature at the crossing point.
BranchEvents FindEvents(const Branch& branch, const EventSettings& settings);

// Y at temperature t, interpolated between the two points of the first segment (in point order)
// that reaches t; nullopt when no segment does.
std::optional<double> YAt(const Branch& branch, double t);

// (Y(T2) - Y(T1)) / (T2 - T1), both interpolated on the branch; nullopt where it does not reach.
std::optional<double> MeanCte(const Branch& branch, Range range);

// (Y(t) - Y(t0)) / (t - t0). Below the branch's first point (by at most kMaxExtrapolation), Y(t0)
// comes from the line fitted to the branch's first kCteWidth degrees.
std::optional<double> TechnicalCte(const Branch& branch, double t0, double t);

// dY/dT at every point, from a least-squares parabola over the points around it within width/2
// °C; NaN where that window spans less than width/4 °C or holds fewer than 4 points.
std::vector<double> InstantaneousCte(const Branch& branch, double width = kCteWidth);

}  // namespace zk::methods
