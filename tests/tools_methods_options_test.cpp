// The methods' options that zornikat-export and zornikat-plot share (tools/common): each option
// lands in its own window or setting, named as it was typed, and each fault is the same message
// and kind of failure in every tool, the first fault in the order the options are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/methods_options.h"
#include "common/tool_text.h"

namespace {

using zk::tools::MethodsOptions;

// The options as CLI11 reads them from a command line.
MethodsOptions Parsed(std::vector<std::string> args) {
  CLI::App app{"", "tool"};
  MethodsOptions o;
  zk::tools::AddMethodsOptions(app, o);
  std::reverse(args.begin(), args.end());
  app.parse(args);
  return o;
}

TEST(ToolsMethodsOptions, EachWindowLandsInItsOwnPlaceNamedAsTyped) {
  const zk::methods::WindowChoice w = zk::tools::MethodsWindows(Parsed(
      {"--fit-low", "1:2", "--fit-high", "3:4", "--heating-fit-low", "5:6", "--heating-fit-high",
       "7:8", "--cooling-fit-low", "9:10", "--cooling-fit-high", "11:12"}));
  const std::pair<const std::optional<zk::methods::GivenWindow>*, const char*> expected[] = {
      {&w.fitLow, "--fit-low 1:2"},
      {&w.fitHigh, "--fit-high 3:4"},
      {&w.heatingFitLow, "--heating-fit-low 5:6"},
      {&w.heatingFitHigh, "--heating-fit-high 7:8"},
      {&w.coolingFitLow, "--cooling-fit-low 9:10"},
      {&w.coolingFitHigh, "--cooling-fit-high 11:12"},
  };
  double low = 1;
  for (const auto& [window, named] : expected) {
    ASSERT_TRUE(window->has_value()) << named;
    EXPECT_EQ((*window)->named, named);
    EXPECT_EQ((*window)->range.low, low);
    EXPECT_EQ((*window)->range.high, low + 1);
    low += 2;
  }
}

TEST(ToolsMethodsOptions, OnlyTheWindowsGivenAreThere) {
  const zk::methods::WindowChoice w =
      zk::tools::MethodsWindows(Parsed({"--cooling-fit-high", "700:800.5"}));
  EXPECT_FALSE(w.fitLow || w.fitHigh || w.heatingFitLow || w.heatingFitHigh || w.coolingFitLow);
  ASSERT_TRUE(w.coolingFitHigh);
  EXPECT_EQ(w.coolingFitHigh->range.high, 800.5);
  EXPECT_FALSE(Parsed({"--levels", "0.1:0.9"}).AnyWindow());
  EXPECT_FALSE(Parsed({}).Any());
}

TEST(ToolsMethodsOptions, SettingsFromLevelsOffsetAndBaseline) {
  MethodsOptions o = Parsed({"--levels", "0.05:0.95", "--baseline", "quadratic"});
  o.offset = "50";
  const zk::methods::EventSettings s = zk::tools::MethodsEventSettings(o);
  EXPECT_EQ(s.levelStart, 0.05);
  EXPECT_EQ(s.levelFinish, 0.95);
  EXPECT_EQ(s.offset, 50);
  EXPECT_EQ(s.baseline, zk::methods::Baseline::kQuadratic);
  // Nothing given, or "linear", is the methods' default.
  const zk::methods::EventSettings plain = zk::tools::MethodsEventSettings(Parsed({}));
  const zk::methods::EventSettings defaults;
  EXPECT_EQ(plain.levelStart, defaults.levelStart);
  EXPECT_EQ(plain.levelFinish, defaults.levelFinish);
  EXPECT_EQ(plain.offset, defaults.offset);
  EXPECT_EQ(zk::tools::MethodsEventSettings(Parsed({"--baseline", "linear"})).baseline,
            defaults.baseline);
}

// The first fault of a command line: its message, and whether it is a wrong command line (exit 2)
// or a value the methods cannot use (exit 1).
struct Fault {
  std::vector<std::string> args;
  const char* offset;  // --offset is a tool's own option: set apart from the command line
  bool usage;
  const char* message;
};

std::pair<bool, std::string> FirstFault(const Fault& f) {
  MethodsOptions o = Parsed(f.args);
  if (f.offset) o.offset = f.offset;
  try {
    zk::tools::MethodsWindows(o);
    zk::tools::MethodsEventSettings(o);
  } catch (const zk::tools::UsageFailure& e) {
    return {true, e.message};
  } catch (const zk::tools::Failure& e) {
    return {false, e.message};
  }
  return {false, "no fault"};
}

TEST(ToolsMethodsOptions, FaultsAreNamedOneAtATimeInTheirOrder) {
  const Fault faults[] = {
      {{"--fit-high", "800:"}, nullptr, true, "--fit-high needs T3:T4, two numbers, not '800:'"},
      {{"--heating-fit-low", "3:2"},
       nullptr,
       false,
       "--heating-fit-low 3:2: the first number must be below the second"},
      {{"--levels", "x"}, nullptr, true, "--levels needs START:FINISH, two numbers, not 'x'"},
      {{"--levels", "0.6:0.9"},
       nullptr,
       false,
       "--levels 0.6:0.9: the levels must lie in 0 < START <= 0.5 <= FINISH < 1"},
      {{"--levels", "0.1:1"},
       nullptr,
       false,
       "--levels 0.1:1: the levels must lie in 0 < START <= 0.5 <= FINISH < 1"},
      {{}, "abc", true, "--offset needs a number, not 'abc'"},
      {{}, "0", false, "--offset 0: must be above 0"},
      {{"--baseline", "cubic"}, nullptr, true, "--baseline needs linear or quadratic, not 'cubic'"},
      // The windows in the order of their fields, before the levels, the offset and the baseline.
      {{"--cooling-fit-high", "x", "--fit-low", "2:1"},
       nullptr,
       false,
       "--fit-low 2:1: the first number must be below the second"},
      {{"--levels", "x", "--cooling-fit-low", "x"},
       nullptr,
       true,
       "--cooling-fit-low needs T1:T2, two numbers, not 'x'"},
      {{"--baseline", "cubic", "--levels", "0.7:0.9"},
       "0",
       false,
       "--levels 0.7:0.9: the levels must lie in 0 < START <= 0.5 <= FINISH < 1"},
      {{"--baseline", "cubic"}, "-1", false, "--offset -1: must be above 0"},
  };
  for (const Fault& f : faults) {
    const auto [usage, message] = FirstFault(f);
    EXPECT_EQ(message, f.message);
    EXPECT_EQ(usage, f.usage) << f.message;
  }
}

// A tool that takes the options its own way (zornikat-export marks and checks each value) gets
// every one of them, in the order of the help.
TEST(ToolsMethodsOptions, AToolsOwnWayOfAddingGetsEveryOption) {
  CLI::App app{"", "tool"};
  MethodsOptions o;
  std::vector<std::string> names;
  zk::tools::AddMethodsOptions(app, o,
                               [&](const std::string& name, std::optional<std::string>& text) {
                                 names.push_back(name);
                                 return app.add_option(name, text);
                               });
  EXPECT_EQ(names,
            (std::vector<std::string>{"--levels", "--fit-low", "--fit-high", "--heating-fit-low",
                                      "--heating-fit-high", "--cooling-fit-low",
                                      "--cooling-fit-high", "--baseline"}));
  app.parse(std::vector<std::string>{"quadratic", "--baseline"});
  EXPECT_EQ(o.baseline, "quadratic");
}

}  // namespace
