// The methods' options that every tool with transformation temperatures takes alike: the fit
// windows, the levels of start and finish, the baseline's kind and the offset method's strain,
// registered with CLI11 once and read into the methods' settings once. The combinations each
// tool allows, and the order in which it reads them, stay the tool's.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "methods/methods.h"
#include "methods/sample_events.h"

namespace zk::tools {

// The texts as given; what they say is read by MethodsWindows and MethodsEventSettings.
struct MethodsOptions {
  std::optional<std::string> levels;
  // --fit-low and --fit-high for both branches, then one window of one branch each.
  std::optional<std::string> fitLow;
  std::optional<std::string> fitHigh;
  std::optional<std::string> heatingFitLow;
  std::optional<std::string> heatingFitHigh;
  std::optional<std::string> coolingFitLow;
  std::optional<std::string> coolingFitHigh;
  std::optional<std::string> baseline;
  // Only a tool that writes the offset method's temperatures offers --offset, and adds it itself.
  std::optional<std::string> offset;

  bool AnyWindow() const {
    return fitLow || fitHigh || heatingFitLow || heatingFitHigh || coolingFitLow || coolingFitHigh;
  }
  bool Any() const { return AnyWindow() || levels || baseline || offset; }
};

// How a tool adds an option that keeps its text: by default CLI11's own add_option.
using AddTextOption =
    std::function<CLI::Option*(const std::string& name, std::optional<std::string>& text)>;

// --levels, the six windows and --baseline, in that order, each with its value's name and the
// help that a tool other than zornikat-export shows (zornikat-export's help explains them).
void AddMethodsOptions(CLI::App& app, MethodsOptions& o, const AddTextOption& add = {});

// The windows given, each named in messages as it was typed ("--fit-low 100:200"). A text that
// is not two numbers is a UsageFailure, T1 >= T2 a Failure; read in the order of the fields.
zk::methods::WindowChoice MethodsWindows(const MethodsOptions& o);

// The levels, the offset and the baseline, in that order: a text that is no number (or no kind)
// is a UsageFailure, numbers the methods cannot use a Failure.
zk::methods::EventSettings MethodsEventSettings(const MethodsOptions& o);

}  // namespace zk::tools
