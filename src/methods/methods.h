// Transformation temperatures and expansion coefficients of a dilatometry run, by the methods of
// the field: the lever rule and the offset method for the start and finish of a transformation,
// with a status for every branch that says whether they may be trusted, and the mean, technical and
// instantaneous expansion coefficients. Double precision over plain arrays, apart from the
// viewer's single-precision arithmetic, so that every function can be checked on a curve built in
// a test and nothing the viewer computes changes.
//
// Temperatures are in °C, dilatations in units of 1E-6 of the sample length, so coefficients come
// out in 1E-6/K. Every threshold is in degrees, in units of the signal's own scatter, or a share of
// the transformation's step, never in points, so that a run sampled at another spacing or measured
// on another instrument gives the same answers. docs/methods.md gives each one with its reason.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zk::methods {

// The second derivative that finds a bend is smoothed over this width, or over five point spacings
// where a run is sampled so coarsely that this is wider.
inline constexpr double kCurvatureWidth = 20;
// The instantaneous coefficient dY/dT is smoothed over this width.
inline constexpr double kCteWidth = 20;
// Automatic fit windows are this long (twice as long for a quadratic baseline, whose third
// coefficient needs the room) and keep this far from the ends of the branch, where the run starts,
// turns or is cut from a hold: the degrees there belong to the instrument, not to the sample.
inline constexpr double kFitLength = 50;
inline constexpr double kFitEndMargin = 10;
// The shortest automatic fit window, and the fewest points any fit window must hold.
inline constexpr double kMinFitWidth = 15;
inline constexpr int kMinFitPoints = 5;
// How far below the first point of a branch the technical coefficient may extrapolate it.
inline constexpr double kMaxExtrapolation = 20;
// The lever rule needs the two lines apart by this many times their scatter.
inline constexpr double kStepToScatter = 10;
// The least departure, in the units of Y, that counts at all, whatever the scatter: of the curve
// from a straight line for it to bend, of two lines from each other for a step between them. A
// noiseless record must give nothing, whatever its rounding.
inline constexpr double kMinDeparture = 2;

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
  int IMax = 0;  // the point of the highest temperature, from 1; 0 for a sample of no points
  Branch heating;
  Branch cooling;
};

// T and Y hold the sample's points 1 to N (element 0 is point 1), as loaded. IMax is the point of
// the highest temperature as the viewer's analysis takes it (the first highest prepared
// temperature), so that the branches here are the ones the viewer colours; it is brought into
// 1..N (0 without points).
SampleBranches SplitBranches(std::span<const float> T, std::span<const float> Y, int IMax);

// Y = intercept + slope * T + quadratic * (T - center)^2; a straight line has quadratic 0.
struct Line {
  double intercept = 0;
  double slope = 0;
  double quadratic = 0;
  double center = 0;

  double At(double t) const {
    const double d = t - center;
    return intercept + slope * t + quadratic * d * d;
  }
  double SlopeAt(double t) const { return slope + 2 * quadratic * (t - center); }
};

// The phase's own expansion over a fit window: a straight line, or a parabola for long windows
// where the expansion coefficient itself changes with temperature.
enum class Baseline { kLinear, kQuadratic };

// A least-squares fit through the points of a branch whose temperature lies in the range.
struct FitWindow {
  Range range;
  Line line;
  int points = 0;
  double rms = 0;  // the root mean square of the residuals
  // Set where the slope (and curvature) came from another branch's window and only the level from
  // this one: a heating that ends a few degrees past its transformation, continued by the cooling
  // branch in the same phase.
  std::optional<Range> borrowed;
};

// The points of the branch in range, fitted; nullopt when fewer than kMinFitPoints lie there, or
// their temperatures cannot carry the fit (all the same, or too few distinct for a parabola).
std::optional<FitWindow> FitLine(const Branch& branch, Range range,
                                 Baseline baseline = Baseline::kLinear);

// The second derivative d2Y/dT2 at every point, from a least-squares parabola over the points
// around it (in point order) within width/2 °C; NaN where that window does not reach width/4 °C
// to both sides or holds fewer than 5 points.
std::vector<double> SmoothedSecondDerivative(const Branch& branch, double width = kCurvatureWidth);

// dY/dT at every point, from a least-squares parabola over the points around it within width/2
// °C; NaN where that window spans less than width/4 °C or holds fewer than 4 points.
std::vector<double> InstantaneousCte(const Branch& branch, double width = kCteWidth);

// The scatter of a single point about the smooth curve, from the second differences of the branch
// (a robust standard deviation, so that bends and steps do not count as noise); 0 for a branch of
// fewer than 3 points or a noiseless one.
double PointScatter(const Branch& branch);

// A step in the signal: the dilatation jumps by `jump` between point `before` and point `after`
// (at most three spacings apart) while the curve runs on with the same slope on both sides, as
// when the push rod slips. No sample changes its length so.
struct SignalStep {
  std::size_t before = 0;
  std::size_t after = 0;
  double jump = 0;
};
std::vector<SignalStep> FindSignalSteps(const Branch& branch);
// The branch with each step taken out of the points after it (points inside a step are set onto
// the line they left).
Branch WithoutSignalSteps(const Branch& branch, const std::vector<SignalStep>& steps);

// The span of the branch that departs from the lines of its phases. Indices into the branch, in
// point order.
struct Region {
  std::size_t first = 0;
  std::size_t last = 0;
  double tLow = 0;  // the lowest and highest temperature of its points
  double tHigh = 0;
};
// The candidate transformation of a branch (after its steps are taken out) that parts two lines
// most clearly, from the bends that stand out in its curvature, before any of the checks that
// decide its status; nullopt where nothing bends.
std::optional<Region> FindRegion(const Branch& branch);

enum class Status {
  kOk,          // a transformation between two lines, and every check passes
  kNone,        // no transformation: a plain expansion or contraction
  kIncomplete,  // the branch ends (or begins) inside its transformation: one line only
  kUnclear,     // something bends, but no pair of lines passes the checks
};
const char* StatusName(Status status);

struct EventSettings {
  std::optional<Range> fitLow;   // overrides the automatic window below the region
  std::optional<Range> fitHigh;  // and above it
  double levelStart = 0.01;      // fractions that mark start and finish, 0 < start <= 0.5
  double levelFinish = 0.99;     // 0.5 <= finish < 1
  double offset = 100;           // the offset method's strain, in the units of Y
  Baseline baseline = Baseline::kLinear;
};

// A fit window given in the settings that the branch cannot use.
enum class WindowProblem { kNone, kLow, kHigh };

struct BranchEvents {
  Status status = Status::kNone;
  // The span between the windows; with no region nothing else is filled.
  std::optional<Region> region;
  // The windows used: low is always the lower temperatures (the parent phase on heating, the
  // product on cooling). Filled only where the status is Ok, or Incomplete for the one line.
  std::optional<FitWindow> low;
  std::optional<FitWindow> high;
  // Lever rule: where the transformed fraction crosses levelStart, 0.5 and levelFinish.
  std::optional<double> start;
  std::optional<double> mid;
  std::optional<double> finish;
  // Half the range of each over window placements around the chosen ones.
  std::optional<double> startSpread;
  std::optional<double> midSpread;
  std::optional<double> finishSpread;
  // Two transformations one after the other: where the rate of the second is lowest before it
  // rises again. stages is 0 where there is no lever rule.
  int stages = 0;
  std::optional<double> stage2Start;
  // Offset method: where the curve leaves the parent line, and joins the product line, by offset.
  std::optional<double> offsetStart;
  std::optional<double> offsetFinish;
  // The transformed fraction at every point of the branch; NaN where there is no lever rule.
  std::vector<double> fraction;
  // The steps in the signal that were taken out before anything else.
  std::vector<SignalStep> steps;
  // Other transformations of the branch whose lines pass the checks too, but are no stage of the
  // one given (the stretch between is a phase of its own): where they lie, in temperature.
  std::vector<Range> others;

  WindowProblem problem = WindowProblem::kNone;
  int problemPoints = 0;  // the points the unusable window holds
};

// Crossings are found in point order, so a branch whose temperature runs backwards for a while
// (recalescence) still gives one temperature for each: the temperature at the crossing point.
// `following` is the branch after this one in the sample (the cooling after a heating), whose
// first degrees may lend their slope where this branch ends a few degrees past its
// transformation; it may be null.
BranchEvents FindEvents(const Branch& branch, const EventSettings& settings,
                        const Branch* following = nullptr);

// Y at temperature t, interpolated between the two points of the first segment (in point order)
// that reaches t; nullopt when no segment does.
std::optional<double> YAt(const Branch& branch, double t);

// (Y(T2) - Y(T1)) / (T2 - T1), both interpolated on the branch; nullopt where it does not reach.
std::optional<double> MeanCte(const Branch& branch, Range range);

// (Y(t) - Y(t0)) / (t - t0). Below the branch's first point (by at most kMaxExtrapolation, that
// distance included), Y(t0) comes from the line fitted to the branch's first kCteWidth degrees.
std::optional<double> TechnicalCte(const Branch& branch, double t0, double t);

}  // namespace zk::methods
