// zornikat-export's command line: the options as CLI11 reads them, the combinations allowed, the
// usage and help texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "methods_output.h"

namespace exporttool {

struct Options {
  std::string file;
  bool list = false;
  std::optional<std::string> sample;
  std::optional<std::string> range;
  bool corrected = false;
  bool curvature = false;
  bool summary = false;
  std::optional<std::string> png;
  std::optional<std::string> csv;
  MethodsRequest methods;
  MethodsSettings methodsSettings;
};

// The one-line usage that follows a wrong command line's reason.
extern const std::string_view kUsage;

// The options, checked as they have always been: each error of the command line, in the order
// of the arguments, is a UsageFailure (exit 2), a value the run cannot use a Failure (exit 1).
// --help writes the help and ends the program.
Options ParseCommandLine(int argc, char** argv);

}  // namespace exporttool
