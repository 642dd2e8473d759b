// The two figures of zornikat-plot, assembled from the samples and the methods' results: the
// curves of several runs in one frame with a panel below, and the CCT diagram with its table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cct.h"
#include "methods/methods.h"
#include "methods/sample_events.h"
#include "plot/plot.h"
#include "samples.h"

namespace plottool {

// The events of a sample as zornikat-export finds them (the same windows per branch, the heating
// lent the cooling's first degrees); a window the sample cannot use is a Failure, and what was
// done instead of what was asked goes into notices.
zk::methods::SampleEvents EventsOf(const PlotSample& sample,
                                   const zk::methods::SampleBranches& branches,
                                   const zk::methods::EventSettings& settings,
                                   const zk::methods::WindowChoice& windows,
                                   std::vector<std::string>& notices);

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
  zk::methods::WindowChoice windows;
};

// What was done instead of what was asked (a window one branch does not hold) goes into notices.
zk::plot::Figure CurvesFigure(const std::vector<PlotSample>& samples, const CurvesRequest& request,
                              std::vector<std::string>& notices);

struct CctRequest {
  T0Choice t0;
  std::string title;
  std::optional<double> width;
  std::optional<double> height;
  zk::methods::EventSettings settings;
  zk::methods::WindowChoice windows;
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
using zk::tools::Fixed;
// A level as the legend gives it: 0.01 is "1 %", 0.035 "3.5 %".
std::string Percent(double level);

}  // namespace plottool
