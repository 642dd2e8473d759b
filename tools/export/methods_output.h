// The numbers of the methods of dilatometry in zornikat-export: transformation temperatures
// (--events), expansion coefficients (--cte, --ref), the fraction curve (--fraction), the marks
// on the PNG, and every sample of a file as CSV rows (--sample all).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/methods_options.h"
#include "common/tool_text.h"
#include "methods/methods.h"
#include "sample_output.h"

namespace exporttool {

inline constexpr std::string_view kProgram = "zornikat-export";

// The tool's ways out, which main turns into the error line: exit 1, and a wrong command line,
// exit 2.
[[noreturn]] inline void Fail(const std::string& text) {
  throw zk::tools::Failure{text};
}
[[noreturn]] inline void UsageError(const std::string& reason) {
  throw zk::tools::UsageFailure{reason};
}
// A line on standard error that says what the tool did instead of what was asked, and goes on.
inline void Notice(std::string_view text) {
  zk::tools::WriteErrorLine(kProgram, "notice: " + std::string(text));
}
// A file ('-': standard output), written through a rename.
void WriteOutput(const std::string& path, const std::string& text);

struct MethodsRequest {
  bool events = false;
  std::optional<std::string> cte;
  std::optional<std::string> ref;
  std::optional<std::string> fraction;
  // The windows, levels, offset and baseline.
  zk::tools::MethodsOptions options;

  // Options that write something of their own.
  bool Writes() const { return events || cte || fraction; }
  bool Any() const { return Writes() || ref || options.Any(); }
};

// The values of the options, read once from the command line and passed on as they are.
struct MethodsSettings {
  // Levels, offset and baseline; the windows given, from which those of each branch are chosen
  // per sample.
  zk::methods::EventSettings events;
  zk::methods::WindowChoice windows;
  zk::methods::Range cte;
  double ref = 20;
};

// The combinations the command line allows, and the values (ranges, levels, offset, baseline): a
// wrong combination or a value that is no number is a wrong command line; numbers that do not fit
// together (T1 >= T2, levels outside (0, 1)) are an error.
MethodsSettings CheckMethodsCommandLine(const MethodsRequest& request, bool allSamples, bool png,
                                        bool csv);

// The methods' results for the sample just shown (T, Y, N, and IMax as the analysis took it), and
// the key=value lines of --events and --cte. A value that does not suit the sample (a window of
// one branch that the branch cannot use, a --fit-low or --fit-high that no branch can use, a
// --cte range that neither branch reaches, a --ref the heating branch does not reach) is
// described in `problem`, and what it concerns is left out. A --fit-low or --fit-high that one
// branch cannot use leaves that branch its automatic window, with a notice.
struct SampleNumbers {
  zk::methods::SampleBranches branches;
  zk::methods::BranchEvents heating;
  zk::methods::BranchEvents cooling;
  bool hasHeating = false;  // a branch of at least two points
  bool hasCooling = false;
  std::vector<std::pair<std::string, std::string>> keys;
  std::string problem;
};
SampleNumbers ComputeNumbers(const MethodsRequest& request, const MethodsSettings& settings,
                             const std::string& subject);

// The start and finish marks of --events over the plot just drawn, when asked for.
void DrawMethodsMarks(const MethodsRequest& request, const SampleNumbers& numbers);
// The key=value lines and the --fraction file.
void WriteMethodsOutput(const MethodsRequest& request, const SampleNumbers& numbers);

// --sample all: one CSV row per sample of the indexed file, on standard output. A sample with a
// problem gets empty cells where it has no value; when every sample has one, the first is the
// error.
void WriteAllSamples(const MethodsRequest& request, const MethodsSettings& settings, bool summary,
                     Subjects& subjects);

}  // namespace exporttool
