// Inside the methods room: what the region finder hands to the lever rule. A branch is examined
// once (its steps taken out, its scatter, its interior, the bends of its curvature), and every
// bend that stands out gives a candidate transformation with the windows beside it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "methods/methods.h"

namespace zk::methods::detail {

// Settled: dL/dT at the point within kSlopeShare of its departure at the height of the
// transformation from the window's slope, everywhere in the window within kWindowSlopeShare, or
// within kSlopeSigmas of its own scatter where that is more. A side that reaches the end of its
// branch without settling offers the window at the end, where every dL/dT lies within
// kEndSlopeShare: there is no farther place to look, and the checks of the lever rule judge it.
inline constexpr double kSlopeShare = 0.02;
inline constexpr double kWindowSlopeShare = 0.05;
inline constexpr double kEndSlopeShare = 0.1;
inline constexpr double kSlopeSigmas = 3;

// The points of a branch outside its end zones (within kFitEndMargin of its first and of its last
// temperature), in point order, and the temperatures that bound them; empty when no point is.
struct Interior {
  std::size_t first = 0;
  std::size_t last = 0;
  bool empty = true;
};

// One side of a candidate: the point where the curve has settled onto the phase's line, in point
// order from the bend, and the window from there on.
struct Side {
  std::size_t edge = 0;  // the first settled point, or where the walk gave up
  bool settled = false;
  std::optional<FitWindow> window;  // from edge
  // Every settled point offered, the first (edge) first; the later ones lie a window farther out
  // each, for when the lines from the first fail the checks.
  std::vector<std::size_t> edges;
  // The only offer is the window at the end of the branch, which the walk never found settled:
  // where its lines fail, the branch may end inside its transformation.
  bool atEnd = false;
  double endLength = 0;  // the length of that window
};

struct Candidate {
  std::size_t seed = 0;
  std::size_t scale = 0;  // the smoothing of dL/dT its walks were judged on (Examined::scales)
  Side parent;            // before the bend in point order: the phase the branch starts in
  Side product;           // after it
  // The distance between the two lines at the middle of the region, in units of their scatter;
  // 0 with one line.
  double clarity = 0;
  double step = 0;  // product minus parent at the middle of the region

  Region RegionOf(const Branch& branch) const;
  bool TwoLines() const { return parent.window && product.window; }
};

// Running sums over a branch's points in point order: least-squares polynomials of degree 1 or 2
// over any run of points in constant time.
class RunningPolynomials {
 public:
  RunningPolynomials() = default;
  explicit RunningPolynomials(const Branch& b);
  struct Fit {
    int degree = 1;
    double c[3] = {0, 0, 0};
    double inverse[3][3] = {};
    double rms = 0;
    bool ok = false;
  };
  Fit Over(std::size_t first, std::size_t last, int degree) const;

 private:
  double U(double t) const { return (t - tc_) / 50; }
  double tc_ = 0, yc_ = 0;
  std::vector<double> u_[5], yu_[3], yy_;
};

// dL/dT and the curvature over one width of smoothing, with what stands out on it. A branch is
// looked at over several widths, each twice the last: a broad, weak transformation on a noisy
// record stands out only where the smoothing is as broad as it is.
struct Scale {
  double width = 0;
  std::vector<bool> bends;           // points whose curvature seeds, on this width or a finer one
  std::vector<bool> nearBend;        // points within the curvature's reach of one
  std::vector<double> alpha;         // dL/dT over the width, NaN outside the interior
  std::vector<double> alphaScatter;  // its scatter from a point's
  double typical = 0;                // the median of alpha
};

struct Examined {
  Branch branch;  // with its steps taken out, and ended at a reheat
  // The branch was ended at a reversal of its temperature that was no recalescence (a quench
  // stopped and reheated): its end is the programme's, not an artefact of the instrument.
  bool reheated = false;
  std::vector<SignalStep> steps;
  double scatter = 0;  // of a point
  Interior interior;
  RunningPolynomials sums;
  std::vector<Scale> scales;          // the finest first
  std::vector<Candidate> candidates;  // the clearest first: two lines before one
};

// Every candidate of the branch, with windows of the given baseline; `endAtReheat` ends the branch
// at a reversal of its temperature that is no recalescence (where no window was given by hand).
Examined Examine(const Branch& raw, Baseline baseline, bool endAtReheat = true);

// The number of points of the branch before a reversal of its temperature that ends it for the
// methods, or its size where none does: a reversal that climbs back by more than a recalescence
// can, or one that the transformation runs into and does not come out of (the curve is straight
// after it and was not before it: a quench stopped and reheated, the transformation stopped by
// the programme, not by its kinetics).
std::size_t PointsBeforeReheat(const Branch& branch, double scatter);

// The automatic window that starts at point `edge` and runs away from the bend in `direction`
// (+1 towards the end of the branch, -1 towards its start), within the interior; nullopt where
// there is less than kMinFitWidth of room or too few points.
std::optional<FitWindow> WindowFrom(const Examined& e, std::size_t edge, int direction,
                                    Baseline baseline, double length);

// FindSignalSteps with the branch's point scatter already known.
std::vector<SignalStep> FindSignalSteps(const Branch& branch, double sigma);

// InstantaneousCte and SmoothedSecondDerivative of a branch from one pass of parabolas.
void LocalDerivatives(const Branch& branch, double width, std::vector<double>& slope,
                      std::vector<double>& curvature, std::vector<int>* points = nullptr);
// The same over a broad width, from running sums where the temperature runs one way (the same
// parabolas to rounding, in time independent of the width); `points` the points of each.
void BroadDerivatives(const Branch& branch, double width, std::vector<double>& slope,
                      std::vector<double>& curvature, std::vector<int>& points);

// One side of the candidate from `seed` in `direction` (+1 towards the end of the branch, -1
// towards its start), judged on the width `sc`: up to kSettleTries settled points, or the window
// at the branch's end.
Side WalkSide(const Examined& e, const Scale& sc, std::size_t seed, int direction);
// The windows of both sides of c from their edges, and how clearly its two lines stand apart.
void CompleteWindows(const Examined& e, Candidate& c, Baseline baseline);

// The window length of a baseline: a parabola needs twice the room of a line.
double WindowLength(Baseline baseline);

// The temperature limits of the interior: windows keep within them.
Range InteriorRange(const Examined& e);

}  // namespace zk::methods::detail
