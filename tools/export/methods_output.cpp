// The methods of dilatometry as zornikat-export writes them: the options, their checks, the
// key=value lines, the fraction file, the marks on the PNG and the CSV rows of --sample all.
#include "methods_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "common/tool_files.h"
#include "datafile/datafile.h"
#include "methods/sample_events.h"
#include "views/temperature_marks.h"
#include "views/views.h"

namespace exporttool {
namespace {

using zk::methods::BranchEvents;
using zk::methods::Range;

const char* const kSummaryColumns[] = {"rate", "note", "N",    "IMax",  "TMin",
                                       "TMax", "YMin", "YMax", "D2Min", "D2Max"};
// Per branch, in the order of the key=value lines.
const char* const kEventKeys[] = {"status",       "start",         "finish",       "mid",
                                  "offset.start", "offset.finish", "fit.low",      "fit.high",
                                  "stages",       "stage2.start",  "start.spread", "mid.spread",
                                  "finish.spread"};
const char* const kCteColumns[] = {"heating.cte", "cooling.cte", "heating.cte.tech"};

using zk::tools::Fixed;
using zk::tools::RangeOption;
using zk::tools::ReadNumber;

double NumberOption(std::string_view option, const std::string& text) {
  const std::optional<double> value = ReadNumber(text);
  if (!value) UsageError(std::string(option) + " needs a number, not '" + text + "'");
  return *value;
}

std::string Temperature(double t) {
  return Fixed(t, 1);
}

std::string WindowText(const zk::methods::FitWindow& window) {
  return Temperature(window.range.low) + ":" + Temperature(window.range.high);
}

// A window as T1:T2; a window that took its slope from the following branch says so.
std::string FitText(const zk::methods::FitWindow& window) {
  std::string text = WindowText(window);
  if (window.borrowed) {
    text += " slope from cooling " + Temperature(window.borrowed->low) + ":" +
            Temperature(window.borrowed->high);
  }
  return text;
}

// The events of one branch as (key, value) pairs: the status always, the temperatures only where
// the status lets them stand.
std::vector<std::pair<std::string, std::string>> EventPairs(const std::string& prefix,
                                                            const BranchEvents& e) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto add = [&](const char* key, const std::optional<double>& t) {
    if (t) pairs.emplace_back(prefix + "." + key, Temperature(*t));
  };
  pairs.emplace_back(prefix + ".status", zk::methods::StatusName(e.status));
  if (e.status != zk::methods::Status::kOk && e.status != zk::methods::Status::kIncomplete) {
    return pairs;
  }
  add("start", e.start);
  add("finish", e.finish);
  add("mid", e.mid);
  add("offset.start", e.offsetStart);
  add("offset.finish", e.offsetFinish);
  if (e.low) pairs.emplace_back(prefix + ".fit.low", FitText(*e.low));
  if (e.high) pairs.emplace_back(prefix + ".fit.high", FitText(*e.high));
  if (e.status != zk::methods::Status::kOk) return pairs;
  pairs.emplace_back(prefix + ".stages", std::to_string(e.stages));
  add("stage2.start", e.stage2Start);
  add("start.spread", e.startSpread);
  add("mid.spread", e.midSpread);
  add("finish.spread", e.finishSpread);
  return pairs;
}

// "heating 23.4 to 820.0", for error lines.
std::string Span(const zk::methods::Branch& branch) {
  std::string text = branch.heating ? "heating" : "cooling";
  if (branch.size() == 0) return text + " empty";
  const auto [low, high] = std::minmax_element(branch.T.begin(), branch.T.end());
  return text + " " + Temperature(*low) + " to " + Temperature(*high);
}

// The coefficients that the branches reach; what they do not reach goes into `problem`.
std::vector<std::pair<std::string, std::string>> CtePairs(const SampleNumbers& numbers,
                                                          const MethodsRequest& request,
                                                          const MethodsSettings& values,
                                                          const std::string& subject,
                                                          std::string& problem) {
  using zk::methods::MeanCte;
  using zk::methods::TechnicalCte;
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::optional<double> heating = MeanCte(numbers.branches.heating, values.cte);
  const std::optional<double> cooling = MeanCte(numbers.branches.cooling, values.cte);
  if (!heating && !cooling) {
    problem = ("--cte " + *request.cte + ": neither branch of " + subject +
               " reaches both temperatures (" + Span(numbers.branches.heating) + ", " +
               Span(numbers.branches.cooling) + ")");
    return pairs;
  }
  const std::optional<double> technical =
      TechnicalCte(numbers.branches.heating, values.ref, values.cte.high);
  if (request.ref && !technical) {
    problem = ("--ref " + *request.ref + ": no technical coefficient up to " +
               Temperature(values.cte.high) + " on the heating branch of " + subject + " (" +
               Span(numbers.branches.heating) + "; it may start at most " +
               Fixed(zk::methods::kMaxExtrapolation, 0) + " degrees above the reference)");
  }
  if (heating) pairs.emplace_back("heating.cte", Fixed(*heating, 3));
  if (cooling) pairs.emplace_back("cooling.cte", Fixed(*cooling, 3));
  if (technical) pairs.emplace_back("heating.cte.tech", Fixed(*technical, 3));
  return pairs;
}

// The shortest text that reads back as the same single, as the other CSV of the tool.
std::string SingleText(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string FractionCsv(const SampleNumbers& numbers) {
  const zk::methods::SampleBranches& b = numbers.branches;
  const std::vector<double> alphaHeating = zk::methods::InstantaneousCte(b.heating);
  const std::vector<double> alphaCooling = zk::methods::InstantaneousCte(b.cooling);
  std::string out = "i,T,branch,fraction,alpha\n";
  auto cell = [&](double v, int decimals) {
    out += ',';
    if (!std::isnan(v)) out += Fixed(v, decimals);
  };
  for (int i = 1; i <= zk::LoadedSample.N; ++i) {
    // The highest point closes the heating branch, as the viewer colours it.
    const bool heating = i <= b.IMax;
    const std::size_t j = static_cast<std::size_t>(heating ? i - 1 : i - b.IMax);
    out += std::to_string(i) + ',' + SingleText(zk::LoadedSample.T[i]) +
           (heating ? ",heating" : ",cooling");
    const BranchEvents& events = heating ? numbers.heating : numbers.cooling;
    const std::vector<double>& fraction = events.fraction;
    // Beyond the windows the lines are extrapolated farther than anything checked them: the
    // fraction there is no measurement.
    double value = j < fraction.size() ? fraction[j] : std::nan("");
    if (events.low && events.high) {
      const double t = zk::LoadedSample.T[i];
      if (t < events.low->range.low || t > events.high->range.high) value = std::nan("");
    }
    cell(value, 5);
    cell((heating ? alphaHeating : alphaCooling)[j], 4);
    out += '\n';
  }
  return out;
}

// Control characters would break a line of CSV; a field with a comma or a quote is quoted.
std::string CsvField(const std::string& text) {
  std::string field = text;
  for (char& c : field) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

void WriteOutput(const std::string& path, const std::string& text) {
  if (path == "-") {
    zk::tools::WriteStandardOutput(text);
  } else {
    zk::tools::WriteThroughRename(path, text);
  }
}

MethodsSettings CheckMethodsCommandLine(const MethodsRequest& request, bool allSamples, bool png,
                                        bool csv) {
  if (allSamples) {
    if (png || csv || request.fraction) {
      UsageError("--sample all writes one CSV row per sample: no --png, --csv or --fraction");
    }
  }
  if (request.options.Any() && !request.events && !request.fraction) {
    UsageError(
        "--fit-low, --fit-high, --heating-fit-low, --heating-fit-high, --cooling-fit-low, "
        "--cooling-fit-high, --levels, --offset and --baseline need --events or --fraction");
  }
  if (request.ref && !request.cte) UsageError("--ref needs --cte");

  MethodsSettings values;
  // The windows first, then the levels, offset and baseline: the first fault named is the one
  // it has always been.
  values.windows = zk::tools::MethodsWindows(request.options);
  values.events = zk::tools::MethodsEventSettings(request.options);
  if (request.cte) values.cte = RangeOption("--cte", *request.cte, "T1:T2");
  if (request.ref) {
    values.ref = NumberOption("--ref", *request.ref);
    if (!(values.ref < values.cte.high)) {
      Fail("--ref " + *request.ref + ": must lie below T2 of --cte " + *request.cte);
    }
  }
  return values;
}

SampleNumbers ComputeNumbers(const MethodsRequest& request, const MethodsSettings& values,
                             const std::string& subject) {
  SampleNumbers numbers;
  const std::size_t n = static_cast<std::size_t>(std::max(zk::LoadedSample.N, 0));
  // The branches meet where the viewer's analysis puts the top of the run.
  numbers.branches = zk::methods::SplitBranches(std::span<const float>(zk::LoadedSample.T + 1, n),
                                                std::span<const float>(zk::LoadedSample.Y + 1, n),
                                                zk::CurveAnalysis.IMax);
  numbers.hasHeating = numbers.branches.heating.size() >= 2;
  numbers.hasCooling = numbers.branches.cooling.size() >= 2;
  if (request.events || request.fraction) {
    zk::methods::SampleEvents found =
        zk::methods::FindSampleEvents(numbers.branches, values.events, values.windows, subject);
    for (const std::string& notice : found.notices) Notice(notice);
    // A second transformation that passed on its own but is no stage of the one given is not
    // dropped without a word either.
    for (const bool heating : {true, false}) {
      for (const Range& other : (heating ? found.heating : found.cooling).others) {
        Notice("the " + std::string(heating ? "heating" : "cooling") + " branch of " + subject +
               " holds another transformation, from " + Temperature(other.low) + " to " +
               Temperature(other.high) + ", whose lines pass too: the one given is the clearest");
      }
    }
    numbers.problem = std::move(found.problem);
    numbers.heating = std::move(found.heating);
    numbers.cooling = std::move(found.cooling);
  }
  // A sample that a window does not suit gives none of its events.
  if (request.events && numbers.problem.empty()) {
    if (numbers.hasHeating) {
      const auto pairs = EventPairs("heating", numbers.heating);
      numbers.keys.insert(numbers.keys.end(), pairs.begin(), pairs.end());
    }
    if (numbers.hasCooling) {
      const auto pairs = EventPairs("cooling", numbers.cooling);
      numbers.keys.insert(numbers.keys.end(), pairs.begin(), pairs.end());
    }
  }
  if (request.cte) {
    std::string problem;
    const auto pairs = CtePairs(numbers, request, values, subject, problem);
    if (numbers.problem.empty()) numbers.problem = problem;
    numbers.keys.insert(numbers.keys.end(), pairs.begin(), pairs.end());
  }
  return numbers;
}

void DrawMethodsMarks(const MethodsRequest& request, const SampleNumbers& numbers) {
  if (!request.events) return;
  std::vector<zk::TemperatureMark> marks;
  for (const bool heating : {true, false}) {
    const BranchEvents& e = heating ? numbers.heating : numbers.cooling;
    for (const std::optional<double>& t : {e.start, e.finish}) {
      if (t) marks.push_back({static_cast<float>(*t), Fixed(*t, 0), heating});
    }
  }
  zk::DrawTemperatureMarks(marks);
}

void WriteMethodsOutput(const MethodsRequest& request, const SampleNumbers& numbers) {
  if (request.fraction) WriteOutput(*request.fraction, FractionCsv(numbers));
  if (!numbers.keys.empty()) zk::tools::WriteStandardOutput(KeyLines(numbers.keys));
}

void WriteAllSamples(const MethodsRequest& request, const MethodsSettings& settings, bool summary,
                     Subjects& subjects) {
  std::vector<std::string> columns;
  if (summary)
    columns.insert(columns.end(), std::begin(kSummaryColumns), std::end(kSummaryColumns));
  if (request.events) {
    for (const char* branch : {"heating", "cooling"}) {
      for (const char* key : kEventKeys) columns.push_back(std::string(branch) + "." + key);
    }
  }
  if (request.cte) columns.insert(columns.end(), std::begin(kCteColumns), std::end(kCteColumns));

  // Written at the end only, so that an error in any sample leaves standard output empty.
  std::string out = "number,name";
  for (const std::string& column : columns) out += "," + column;
  out += '\n';
  // A file of many runs may hold some that a window or a range does not suit: their cells stay
  // empty. When it suits none of them, it is the command line that is wrong.
  int troubled = 0;
  std::string firstProblem;
  for (int s = 1; s <= zk::SampleTable.SampleCount; ++s) {
    const std::string subject =
        "sample " + std::to_string(s) + " of " + zk::SampleTable.DataFileName;
    subjects.sample = subject;
    std::map<std::string, std::string> values;
    if (summary) {
      zk::ShowSample(s, zk::SampleDrawing::kNone);
      zk::ComputeDerivatives();
      for (auto& [key, value] : SummaryPairs(SampleSummary(s))) values[key] = std::move(value);
    } else {
      // The methods read the points as loaded, split where the analysis puts the top.
      zk::ShowSample(s, zk::SampleDrawing::kNone);
    }
    const SampleNumbers numbers = ComputeNumbers(request, settings, subject);
    for (const auto& [key, value] : numbers.keys) values[key] = value;
    if (!numbers.problem.empty()) {
      ++troubled;
      if (firstProblem.empty()) firstProblem = numbers.problem;
    }
    out += std::to_string(s) + "," + CsvField(zk::SampleTable.SampleName[s]);
    for (const std::string& column : columns) {
      out += ',';
      const auto found = values.find(column);
      if (found != values.end()) out += CsvField(found->second);
    }
    out += '\n';
  }
  if (troubled > 0 && troubled == zk::SampleTable.SampleCount) Fail(firstProblem);
  zk::tools::WriteStandardOutput(out);
}

}  // namespace exporttool
