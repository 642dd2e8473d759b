// Inside the methods room: the lever rule over a pair of lines, the checks that decide whether
// its temperatures stand, the offset method, and the stages and spread of an accepted
// transformation; transformation.cpp places the lines.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "methods/methods.h"

namespace zk::methods::detail {

// A fraction whose noise reaches a level within this many of its standard deviations is too noisy
// for its crossings to be read off it point by point; a dip between two stages must lie as far
// below them in units of the rate's noise.
inline constexpr double kNoiseSigmas = 3;

// The temperature where `value` crosses `level` rising between points j and j + 1.
double CrossingTemperature(const Branch& branch, const std::vector<double>& value, double level,
                           std::size_t j);
// The last rising crossing at or before segment `from`, and the first at or after it.
std::optional<std::size_t> CrossingBefore(const std::vector<double>& value, double level,
                                          std::size_t from);
std::optional<std::size_t> CrossingAfter(const std::vector<double>& value, double level,
                                         std::size_t from);

bool Inside(double t, Range r);

// The lines of a lever rule: parent and product, and where the transformation lies between them
// in point order.
struct Lines {
  FitWindow parent;
  FitWindow product;
  std::size_t centre = 0;  // a point of the transformation, where the step is measured
};

// The temperatures that the lever rule gives on a pair of lines.
struct Lever {
  std::vector<double> fraction;
  std::vector<double> read;  // the curve the crossings are read off: the fraction, or its
                             // never-falling fit where it is noisy
  double step = 0;
  double sign = 0;
  std::optional<std::size_t> startSegment, midSegment, finishSegment;
  std::optional<double> start, mid, finish;
};

// The fraction, its crossing of one half nearest the centre, and the start and finish on either
// side of it; no check.
Lever ApplyLever(const Branch& b, const Lines& lines, const EventSettings& settings);
// The standard error of a window's line at temperature t, from its scatter, its points and its
// length (the points taken as spread evenly over it): least at its middle, twice a point's share
// at its ends, and growing as the line is carried away from it.
double LineError(const FitWindow& w, double t);

// Where the curve the crossings are read off reaches each level moved by its own noise
// (kNoiseSigmas standard deviations of its average over kCurvatureWidth) either way: the
// temperatures that noise alone could have given. A level that the noise carries past 0 or 1 could
// lie anywhere up to the inner edge of its window.
struct NoiseReach {
  std::vector<double> start, mid, finish;
};
NoiseReach ReachOfNoise(const Branch& b, const Lines& lines, const Lever& lever,
                        const EventSettings& settings);

// The step at least kStepToScatter times the lines' scatter, and kMinDeparture.
bool StepStandsOut(const Lines& lines, double step);
// The span of both windows and what lies between them, in temperature.
Range Spanned(const Lines& lines);
// Crossings in point order, equal allowed: the order of the branch in time, which is also its
// order in temperature except where the temperature runs backwards for a while (recalescence).
bool InOrder(const std::vector<std::optional<std::size_t>>& segments);

struct Verdict {
  Status status = Status::kNone;
  Lever lever;
};
// The lever rule on a pair of lines and its checks: Ok, None (too small a step, or a rise that is
// a step in the signal) or Unclear. `scatter` is the points' own.
Verdict Judge(const Branch& b, double scatter, const Lines& lines, const EventSettings& settings);

// Offset method on accepted lines: fills events.offsetStart and events.offsetFinish.
void OffsetMethod(const Branch& b, const Lines& lines, const Lever& lever,
                  const EventSettings& settings, BranchEvents& events);

// The stages and the spread (stages.cpp).
// The stages of an accepted transformation between points first and last, its rate taken over
// `width`: events.stages, and where a second stage starts.
void FindStages(const Branch& b, const Lines& lines, const Lever& lever, std::size_t first,
                std::size_t last, double width, BranchEvents& events);
// The spread of each temperature over the windows placed a little otherwise, within `allowed`.
void Spread(const Branch& b, const Lines& lines, const EventSettings& settings, Range allowed,
            BranchEvents& events);
// The window between two transformations holds a mix of the first's parent and the second's
// product: the two are stages of one.
bool IsAMix(const FitWindow& middle, const FitWindow& parent, const FitWindow& product);
// The middle of the flattest stretch of the fraction f between the stages' shares.
std::optional<double> StageBetween(const Branch& b, const std::vector<double>& f);

}  // namespace zk::methods::detail
