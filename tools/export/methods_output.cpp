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

#include "datafile/datafile.h"
#include "views/temperature_marks.h"
#include "views/views.h"

namespace exporttool {
namespace {

using zk::methods::BranchEvents;
using zk::methods::Range;

// The values of the options, read once by CheckMethodsCommandLine.
struct MethodsValues {
  zk::methods::EventSettings settings;
  Range cte;
  double ref = 20;
};
MethodsValues Values;

const char* const kSummaryColumns[] = {"rate", "note", "N",    "IMax",  "TMin",
                                       "TMax", "YMin", "YMax", "D2Min", "D2Max"};
const char* const kEventKeys[] = {"start",         "finish",  "mid",     "offset.start",
                                  "offset.finish", "fit.low", "fit.high"};
const char* const kCteColumns[] = {"heating.cte", "cooling.cte", "heating.cte.tech"};

// A whole text that is one finite number.
std::optional<double> ReadNumber(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

double NumberOption(std::string_view option, const std::string& text) {
  const std::optional<double> value = ReadNumber(text);
  if (!value) UsageError(std::string(option) + " needs a number, not '" + text + "'");
  return *value;
}

// "A:B" with A < B; a text that is not two numbers is a wrong command line.
Range RangeOption(std::string_view option, const std::string& text, std::string_view names) {
  const std::size_t colon = text.find(':');
  std::optional<double> low;
  std::optional<double> high;
  if (colon != std::string::npos) {
    low = ReadNumber(std::string_view(text).substr(0, colon));
    high = ReadNumber(std::string_view(text).substr(colon + 1));
  }
  if (!low || !high) {
    UsageError(std::string(option) + " needs " + std::string(names) + ", two numbers, not '" +
               text + "'");
  }
  if (!(*low < *high)) {
    Fail(std::string(option) + " " + text + ": the first number must be below the second");
  }
  return {*low, *high};
}

// One decimal, as temperatures are given; never "-0.0".
std::string Fixed(double value, int decimals) {
  char text[400];  // the longest double in fixed notation, 309 digits, with its decimals
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, result.ptr);
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string Temperature(double t) {
  return Fixed(t, 1);
}

std::string WindowText(const zk::methods::FitWindow& window) {
  return Temperature(window.range.low) + ":" + Temperature(window.range.high);
}

bool HasEvent(const BranchEvents& e) {
  return e.start || e.finish || e.mid || e.offsetStart || e.offsetFinish;
}

// The events of one branch as (key, value) pairs; nothing for a branch without one.
std::vector<std::pair<std::string, std::string>> EventPairs(const std::string& prefix,
                                                            const BranchEvents& e) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!HasEvent(e)) return pairs;
  auto add = [&](const char* key, const std::optional<double>& t) {
    if (t) pairs.emplace_back(prefix + "." + key, Temperature(*t));
  };
  add("start", e.start);
  add("finish", e.finish);
  add("mid", e.mid);
  add("offset.start", e.offsetStart);
  add("offset.finish", e.offsetFinish);
  if (e.low) pairs.emplace_back(prefix + ".fit.low", WindowText(*e.low));
  if (e.high) pairs.emplace_back(prefix + ".fit.high", WindowText(*e.high));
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
                                                          const std::string& subject,
                                                          std::string& problem) {
  using zk::methods::MeanCte;
  using zk::methods::TechnicalCte;
  std::vector<std::pair<std::string, std::string>> pairs;
  const std::optional<double> heating = MeanCte(numbers.branches.heating, Values.cte);
  const std::optional<double> cooling = MeanCte(numbers.branches.cooling, Values.cte);
  if (!heating && !cooling) {
    problem = ("--cte " + *request.cte + ": neither branch of " + subject +
               " reaches both temperatures (" + Span(numbers.branches.heating) + ", " +
               Span(numbers.branches.cooling) + ")");
    return pairs;
  }
  const std::optional<double> technical =
      TechnicalCte(numbers.branches.heating, Values.ref, Values.cte.high);
  if (request.ref && !technical) {
    problem = ("--ref " + *request.ref + ": no technical coefficient up to " +
               Temperature(Values.cte.high) + " on the heating branch of " + subject + " (" +
               Span(numbers.branches.heating) + "; it may start at most " +
               Fixed(zk::methods::kMaxExtrapolation, 0) + " degrees above the reference)");
  }
  if (heating) pairs.emplace_back("heating.cte", Fixed(*heating, 3));
  if (cooling) pairs.emplace_back("cooling.cte", Fixed(*cooling, 3));
  if (technical) pairs.emplace_back("heating.cte.tech", Fixed(*technical, 3));
  return pairs;
}

std::string KeyLines(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) out += key + "=" + value + "\n";
  return out;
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
    cell((heating ? numbers.heating : numbers.cooling).fraction[j], 5);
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

bool TakeMethodsOption(std::string_view arg, const std::function<std::string()>& value,
                       MethodsRequest& request) {
  auto once = [&](bool given) {
    if (given) UsageError(std::string(arg) + " given twice");
  };
  auto text = [&](std::optional<std::string>& field) {
    once(field.has_value());
    field = value();
  };
  if (arg == "--events") {
    once(request.events);
    request.events = true;
  } else if (arg == "--cte") {
    text(request.cte);
  } else if (arg == "--ref") {
    text(request.ref);
  } else if (arg == "--fit-low") {
    text(request.fitLow);
  } else if (arg == "--fit-high") {
    text(request.fitHigh);
  } else if (arg == "--levels") {
    text(request.levels);
  } else if (arg == "--offset") {
    text(request.offset);
  } else if (arg == "--fraction") {
    text(request.fraction);
  } else {
    return false;
  }
  return true;
}

void CheckMethodsCommandLine(const MethodsRequest& request, bool allSamples, bool png, bool csv) {
  if (allSamples) {
    if (png || csv || request.fraction) {
      UsageError("--sample all writes one CSV row per sample: no --png, --csv or --fraction");
    }
  }
  if ((request.fitLow || request.fitHigh || request.levels || request.offset) && !request.events &&
      !request.fraction) {
    UsageError("--fit-low, --fit-high, --levels and --offset need --events or --fraction");
  }
  if (request.ref && !request.cte) UsageError("--ref needs --cte");

  zk::methods::EventSettings& settings = Values.settings;
  if (request.fitLow) settings.fitLow = RangeOption("--fit-low", *request.fitLow, "T1:T2");
  if (request.fitHigh) settings.fitHigh = RangeOption("--fit-high", *request.fitHigh, "T3:T4");
  if (request.levels) {
    const Range levels = RangeOption("--levels", *request.levels, "START:FINISH");
    // Start and finish are looked for on either side of the half-way point.
    if (!(levels.low > 0 && levels.low <= 0.5 && levels.high >= 0.5 && levels.high < 1)) {
      Fail("--levels " + *request.levels +
           ": the levels must lie in 0 < START <= 0.5 <= FINISH < 1");
    }
    settings.levelStart = levels.low;
    settings.levelFinish = levels.high;
  }
  if (request.offset) {
    settings.offset = NumberOption("--offset", *request.offset);
    if (!(settings.offset > 0)) Fail("--offset " + *request.offset + ": must be above 0");
  }
  if (request.cte) Values.cte = RangeOption("--cte", *request.cte, "T1:T2");
  if (request.ref) {
    Values.ref = NumberOption("--ref", *request.ref);
    if (!(Values.ref < Values.cte.high)) {
      Fail("--ref " + *request.ref + ": must lie below T2 of --cte " + *request.cte);
    }
  }
}

SampleNumbers ComputeNumbers(const MethodsRequest& request, const std::string& subject) {
  SampleNumbers numbers;
  const std::size_t n = static_cast<std::size_t>(std::max(zk::LoadedSample.N, 0));
  numbers.branches = zk::methods::SplitBranches(std::span<const float>(zk::LoadedSample.T + 1, n),
                                                std::span<const float>(zk::LoadedSample.Y + 1, n));
  if (request.events || request.fraction) {
    for (const bool heating : {true, false}) {
      const zk::methods::Branch& branch =
          heating ? numbers.branches.heating : numbers.branches.cooling;
      BranchEvents& events = heating ? numbers.heating : numbers.cooling;
      events = zk::methods::FindEvents(branch, Values.settings);
      if (events.problem == zk::methods::WindowProblem::None) continue;
      const bool low = events.problem == zk::methods::WindowProblem::Low;
      const int points = events.problemPoints;
      if (!numbers.problem.empty()) continue;
      numbers.problem = (std::string(low ? "--fit-low " : "--fit-high ") +
                         *(low ? request.fitLow : request.fitHigh) + " holds " +
                         std::to_string(points) + (points == 1 ? " point" : " points") +
                         " of the " + (heating ? "heating" : "cooling") + " branch of " + subject +
                         " (at least " + std::to_string(zk::methods::kMinFitPoints) + " needed)");
    }
  }
  if (request.events) {
    for (auto&& pairs :
         {EventPairs("heating", numbers.heating), EventPairs("cooling", numbers.cooling)}) {
      numbers.keys.insert(numbers.keys.end(), pairs.begin(), pairs.end());
    }
  }
  if (request.cte) {
    std::string problem;
    const auto pairs = CtePairs(numbers, request, subject, problem);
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
  if (request.fraction) {
    if (*request.fraction == "-") {
      WriteStandardOutput(FractionCsv(numbers));
    } else {
      WriteFile(*request.fraction, FractionCsv(numbers));
    }
  }
  if (!numbers.keys.empty()) WriteStandardOutput(KeyLines(numbers.keys));
}

void WriteAllSamples(const MethodsRequest& request, bool summary) {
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
    SetSampleSubject(subject);
    std::map<std::string, std::string> values;
    if (summary) {
      zk::ShowSample(s, zk::SampleDrawing::kNone);
      zk::ComputeDerivatives();
      const std::string lines = SummaryText(s);
      for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        const std::string line = lines.substr(at, end - at);
        const std::size_t equals = line.find('=');
        values[line.substr(0, equals)] = line.substr(equals + 1);
        at = end + 1;
      }
    } else {
      // The methods read the points as loaded; nothing the viewer prepares is needed.
      zk::SayNotices(zk::LoadSample(zk::SampleTable.DataFileName, s));
    }
    const SampleNumbers numbers = ComputeNumbers(request, subject);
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
  WriteStandardOutput(out);
}

}  // namespace exporttool
