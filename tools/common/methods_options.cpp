// The methods' options: registered, and read into windows and settings, with the messages every
// tool gives for them.
#include "methods_options.h"

#include "tool_text.h"

namespace zk::tools {
namespace {

using Text = std::optional<std::string> MethodsOptions::*;

// One row ties an option's name to two members, reached through pointers to members: the text the
// command line fills and the window read from it. Registration and reading both walk the same
// table, so a new window needs a row here and no code in either function;
// MethodsOptions::AnyWindow, though, names its fields itself.
struct Window {
  const char* name;
  Text text;
  std::optional<zk::methods::GivenWindow> zk::methods::WindowChoice::*window;
  const char* names;  // the two numbers, as the help and the messages call them
  const char* help;
};

// The order of the rows is the order of the help and of reading: when two windows are malformed,
// the upper row's is the one reported.
constexpr Window kWindows[] = {
    {"--fit-low", &MethodsOptions::fitLow, &zk::methods::WindowChoice::fitLow, "T1:T2",
     "the straight-line window below the transformation, as zornikat-export's"},
    {"--fit-high", &MethodsOptions::fitHigh, &zk::methods::WindowChoice::fitHigh, "T3:T4",
     "and above it"},
    {"--heating-fit-low", &MethodsOptions::heatingFitLow, &zk::methods::WindowChoice::heatingFitLow,
     "T1:T2", "the heating branch's own window below its transformation, as zornikat-export's"},
    {"--heating-fit-high", &MethodsOptions::heatingFitHigh,
     &zk::methods::WindowChoice::heatingFitHigh, "T3:T4", "and above it"},
    {"--cooling-fit-low", &MethodsOptions::coolingFitLow, &zk::methods::WindowChoice::coolingFitLow,
     "T1:T2", "the cooling branch's own window below its transformation"},
    {"--cooling-fit-high", &MethodsOptions::coolingFitHigh,
     &zk::methods::WindowChoice::coolingFitHigh, "T3:T4", "and above it"},
};

}  // namespace

void AddMethodsOptions(CLI::App& app, MethodsOptions& o, const AddTextOption& add) {
  // An empty std::function tests false, so the default argument falls through to CLI11. The
  // options keep references to the fields of o, which must therefore outlive the parse.
  auto option = [&](const std::string& name, std::optional<std::string>& text) {
    return add ? add(name, text) : app.add_option(name, text);
  };
  option("--levels", o.levels)
      ->description("the fractions of start and finish, as zornikat-export's (default 0.01:0.99)")
      ->type_name("L1:L2");
  for (const Window& w : kWindows) {
    option(w.name, o.*w.text)->description(w.help)->type_name(w.names);
  }
  option("--baseline", o.baseline)
      ->description("linear (default) or quadratic: the phases' lines, as zornikat-export's")
      ->type_name("KIND");
}

zk::methods::WindowChoice MethodsWindows(const MethodsOptions& o) {
  zk::methods::WindowChoice windows;
  for (const Window& w : kWindows) {
    // An option that was not given leaves its window empty.
    if (const std::optional<std::string>& text = o.*w.text) {
      // The parentheses make a std::string first, as two plain character pointers cannot be added:
      // "--fit-low" with "100:200" is named "--fit-low 100:200".
      windows.*w.window =
          zk::methods::GivenWindow{RangeOption(w.name, *text, w.names), w.name + (" " + *text)};
    }
  }
  return windows;
}

zk::methods::EventSettings MethodsEventSettings(const MethodsOptions& o) {
  zk::methods::EventSettings settings;
  if (o.levels) {
    const zk::methods::Range levels = RangeOption("--levels", *o.levels, "START:FINISH");
    // Start and finish are looked for on either side of the half-way point.
    if (!(levels.low > 0 && levels.low <= 0.5 && levels.high >= 0.5 && levels.high < 1)) {
      // 0.01:0.99 passes, while 0.6:0.9 ends here because its start lies above 0.5.
      throw Failure{"--levels " + *o.levels +
                    ": the levels must lie in 0 < START <= 0.5 <= FINISH < 1"};
    }
    settings.levelStart = levels.low;
    settings.levelFinish = levels.high;
  }
  if (o.offset) {
    const std::optional<double> offset = ReadNumber(*o.offset);
    if (!offset) throw UsageFailure{"--offset needs a number, not '" + *o.offset + "'"};
    // Asked as "not above 0" so that a NaN, for which every comparison is false, is refused along
    // with 0 and negative numbers.
    if (!(*offset > 0)) throw Failure{"--offset " + *o.offset + ": must be above 0"};
    settings.offset = *offset;
  }
  if (o.baseline) {
    if (*o.baseline == "quadratic") {
      settings.baseline = zk::methods::Baseline::kQuadratic;
    } else if (*o.baseline != "linear") {
      // The word linear passes without setting anything, leaving the baseline that EventSettings
      // starts with. Case counts: "Linear" is refused.
      throw UsageFailure{"--baseline needs linear or quadratic, not '" + *o.baseline + "'"};
    }
  }
  return settings;
}

}  // namespace zk::tools
