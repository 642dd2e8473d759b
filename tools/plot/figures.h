// The two figures of zornikat-plot, assembled from the samples and the methods' results: the
// curves of several runs in one frame with a panel below, and the CCT diagram with its table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cct.h"
#include "methods/methods.h"
#include "plot/plot.h"
#include "samples.h"

namespace plottool {

// The lever rule's verdict on a branch, as the CCT table and the marks use it: "ok" when it
// gives start, mid and finish; "none" when no transformation was found; "unclear" otherwise.
// The one place that decides which branches get points.
std::string BranchStatus(const zk::methods::BranchEvents& events);

enum class XAxis { kTemperature, kTime };
enum class PanelKind { kAlpha, kFraction, kD2, kNone };

struct CurvesRequest {
  XAxis x = XAxis::kTemperature;
  bool percent = false;
  PanelKind panel = PanelKind::kAlpha;
  bool events = false;
  std::optional<zk::methods::Range> range;
  std::string title;
  std::optional<double> width;  // the picture's size; a default for the figure when not given
  std::optional<double> height;
  zk::methods::EventSettings settings;
};

zk::plot::Figure CurvesFigure(const std::vector<PlotSample>& samples, const CurvesRequest& request);

struct CctRequest {
  T0Choice t0;
  std::string title;
  std::optional<double> width;
  std::optional<double> height;
  zk::methods::EventSettings settings;
};

struct CctResult {
  zk::plot::Figure figure;
  std::string csv;                   // the table, header first
  std::vector<std::string> notices;  // samples drawn without points or left out, and why
};

// A Failure when no sample can be drawn; one without times is a Failure at once.
CctResult CctDiagram(const std::vector<PlotSample>& samples, const CctRequest& request);

// What a sample without times lacks.
inline constexpr const char* kTimesNeeded =
    "not every data line is followed by a TEM line with the seconds of its point";

// Fixed decimals, never "-0.0".
std::string Fixed(double value, int decimals);
// A level as the legend gives it: 0.01 is "1 %", 0.035 "3.5 %".
std::string Percent(double level);

}  // namespace plottool
