// The numbers of the methods of dilatometry in zornikat-export: transformation temperatures
// (--events), expansion coefficients (--cte, --ref), the fraction curve (--fraction), the marks
// on the PNG, and every sample of a file as CSV rows (--sample all).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "methods/methods.h"

namespace exporttool {

// The tool's ways out and its writers (export.cpp): an error line and exit 1, a wrong command
// line and exit 2.
[[noreturn]] void Fail(std::string_view text);
[[noreturn]] void UsageError(std::string_view reason);
void WriteStandardOutput(const std::string& text);
void WriteFile(const std::string& path, const std::string& text);
// The viewer's numbers for --summary, of the sample just shown, as key=value lines.
std::string SummaryText(int sample);
// What an error line names while a sample is worked on.
void SetSampleSubject(const std::string& subject);

struct MethodsRequest {
  bool events = false;
  std::optional<std::string> cte;
  std::optional<std::string> ref;
  std::optional<std::string> fitLow;
  std::optional<std::string> fitHigh;
  std::optional<std::string> levels;
  std::optional<std::string> offset;
  std::optional<std::string> fraction;

  // Options that write something of their own.
  bool Writes() const { return events || cte || fraction; }
  bool Any() const { return Writes() || ref || fitLow || fitHigh || levels || offset; }
};

// Takes a methods option at the command line; `value` reads the value after it. False for any
// other argument.
bool TakeMethodsOption(std::string_view arg, const std::function<std::string()>& value,
                       MethodsRequest& request);

// The combinations the command line allows, and the values (ranges, levels, offset): a wrong
// combination or a value that is no number is a wrong command line; numbers that do not fit
// together (T1 >= T2, levels outside (0, 1)) are an error. Reads the values once for the rest.
void CheckMethodsCommandLine(const MethodsRequest& request, bool allSamples, bool png, bool csv);

// The methods' results for the sample just loaded (T, Y, N), and the key=value lines of --events
// and --cte. A value that does not suit the sample (a fit window that a branch with a
// transformation cannot use, a --cte range that neither branch reaches, a --ref the heating branch
// does not reach) is described in `problem`, and what it concerns is left out.
struct SampleNumbers {
  zk::methods::SampleBranches branches;
  zk::methods::BranchEvents heating;
  zk::methods::BranchEvents cooling;
  std::vector<std::pair<std::string, std::string>> keys;
  std::string problem;
};
SampleNumbers ComputeNumbers(const MethodsRequest& request, const std::string& subject);

// The start and finish marks of --events over the plot just drawn, when asked for.
void DrawMethodsMarks(const MethodsRequest& request, const SampleNumbers& numbers);
// The key=value lines and the --fraction file.
void WriteMethodsOutput(const MethodsRequest& request, const SampleNumbers& numbers);

// --sample all: one CSV row per sample of the indexed file, on standard output. A sample with a
// problem gets empty cells where it has no value; when every sample has one, the first is the
// error.
void WriteAllSamples(const MethodsRequest& request, bool summary);

}  // namespace exporttool
