// zornikat-export: the viewer's plot screens as PNG and its computed curves as CSV, from the
// command line. Everything is drawn and computed by the library the viewer runs on, through the
// headless backend, so the files show exactly what the viewer shows.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "base/text.h"
#include "datafile/datafile.h"
#include "display/headless.h"
#include "methods_output.h"
#include "selection/selection.h"
#include "views/views.h"

namespace {

constexpr std::string_view kProgram = "zornikat-export";
constexpr std::string_view kUsage =
    "usage: zornikat-export FILE --list | zornikat-export FILE --sample K [--corrected] "
    "[--curvature] [--range TMIN:TMAX] [--png OUT.png] [--csv OUT.csv] [--summary] [--events] "
    "[--cte T1:T2 [--ref T0]] [--fit-low T1:T2] [--fit-high T3:T4] "
    "[--heating-fit-low|--heating-fit-high|--cooling-fit-low|--cooling-fit-high T1:T2] "
    "[--levels L1:L2] [--offset S] [--baseline linear|quadratic] [--fraction OUT.csv] | "
    "zornikat-export FILE --sample all [--events] "
    "[--cte T1:T2] [--summary] ... | zornikat-export --help";

constexpr std::string_view kHelp =
    "Writes what the ZORNIKAT viewer shows of a data file, without opening a window.\n"
    "\n"
    "  zornikat-export FILE --list\n"
    "      one line per sample: number, tab, header line number, tab, name\n"
    "  zornikat-export FILE --sample K [--corrected] [--curvature] [--range TMIN:TMAX]\n"
    "                  [--png OUT.png] [--csv OUT.csv] [--summary]\n"
    "      --corrected   baseline removed, as the viewer's Corrected mode (default: Original)\n"
    "      --range T:T   the temperature scale of the plot, as the viewer's --range: TMin and\n"
    "                    TMax of the picture and the summary (default -200:800, or from the\n"
    "                    lowest temperature below -200)\n"
    "      --png OUT     the 640x480 plot screen; with --curvature the second derivative too\n"
    "      --csv OUT     i,T,Y,TD,YC,D1,D2 for every point ('-' for standard output), and t,\n"
    "                    the point's time in s, when the file gives every point one\n"
    "      --summary     key=value lines: name rate note N IMax TMin TMax YMin YMax D2Min D2Max;\n"
    "                    with times, cooling.rate (mean degrees/s) and t8/5 (s) from 800 to\n"
    "                    500 degrees on cooling, when the cooling branch reaches both\n"
    "\n"
    "  Transformation temperatures and expansion coefficients, on the raw T and Y of each\n"
    "  branch (heating: points 1 to IMax; cooling: IMax to N), in double precision:\n"
    "      --events          key=value lines for each branch (BRANCH heating, cooling):\n"
    "                        BRANCH.status: ok (a transformation between two lines that\n"
    "                        passes every check), none (no transformation), incomplete\n"
    "                        (the branch ends inside it: offset start only), unclear\n"
    "                        (something bends, no pair of lines passes: no temperature);\n"
    "                        then where they hold: BRANCH.start, .finish, .mid (lever\n"
    "                        rule), .offset.start, .offset.finish (offset method),\n"
    "                        .fit.low, .fit.high (windows), .stages (1 or 2),\n"
    "                        .stage2.start, .start.spread, .mid.spread, .finish.spread\n"
    "                        (half the range over windows moved by 10 degrees and 20%\n"
    "                        longer or shorter); with --png, the lever rule's start and\n"
    "                        finish marked in yellow (heating at the top of the frame,\n"
    "                        cooling at the bottom)\n"
    "      --fit-low T1:T2   the window below the transformation, on each branch that\n"
    "                        holds 5 points in it\n"
    "      --fit-high T3:T4  and above it (default: found where the curve has settled\n"
    "                        onto each phase, 50 degrees)\n"
    "      --heating-fit-low, --heating-fit-high, --cooling-fit-low, --cooling-fit-high\n"
    "                        T1:T2, a window of one branch only; with both of a branch\n"
    "                        given, the lever rule runs on them whatever is found\n"
    "      --levels L1:L2    the fractions of start and finish (default 0.01:0.99)\n"
    "      --offset S        the offset method's strain in units of 1E-6 (default 100)\n"
    "      --baseline B      linear (default) or quadratic: the phases' lines as parabolas,\n"
    "                        for long windows (automatic ones then 100 degrees)\n"
    "      --cte T1:T2       heating.cte, cooling.cte: mean coefficient (1E-6/K) between T1\n"
    "                        and T2, and heating.cte.tech: technical coefficient at T2\n"
    "      --ref T0          its reference temperature (default 20)\n"
    "      --fraction OUT    i,T,branch,fraction,alpha for every point ('-' for standard\n"
    "                        output): transformed fraction (empty outside the span\n"
    "                        of the fit windows), dY/dT over 20 degrees\n"
    "  zornikat-export FILE --sample all [--events] [--cte T1:T2] [--summary] [...]\n"
    "      one CSV row per sample on standard output: number, name, one column per key\n"
    "  zornikat-export --help\n"
    "\n"
    "FILE gets \".ZNK\" when it holds no point; letter case is ignored when it is looked up.\n"
    "Text is written in UTF-8: names and notes in code page 437 are converted.\n"
    "Exit status: 0 done, 1 error (file, sample number, output, a value the run cannot use),\n"
    "2 wrong command line.\n";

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
  exporttool::MethodsRequest methods;
  exporttool::MethodsSettings methodsSettings;
};

// What the error line names after the message: the data file while it is read, the sample being
// worked on afterwards.
std::string FileSubject;
std::string SampleSubject;

// Names and other text as one line of UTF-8.
std::string OneLine(std::string_view text);

void WriteErrorLine(std::string_view text) {
  std::fflush(stdout);
  const std::string line = OneLine(text);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kProgram.size()), kProgram.data(),
               line.c_str());
}

[[noreturn]] void Fail(std::string_view text) {
  WriteErrorLine(text);
  std::exit(1);
}

[[noreturn]] void UsageError(std::string_view reason) {
  std::string line(reason);
  line += "; ";
  line += kUsage;
  WriteErrorLine(line);
  std::exit(2);
}

// The library reports a failing operation here; the location is of no use to a script's user.
[[noreturn]] void ExportFatalError(std::string_view message, std::string_view) {
  const std::string_view place = zk::CurrentFatalErrorPlace();
  const bool readingFile = place == "index" || place == "load" || SampleSubject.empty();
  const std::string& subject = readingFile ? FileSubject : SampleSubject;
  std::string line(message);
  if (!subject.empty()) {
    line += ": ";
    line += subject;
  }
  Fail(line);
}

// What the data file room has to say, in the tool's words.
void ExportNotice(const zk::DataFileNotice& notice) {
  WriteErrorLine("notice: " + zk::NoticeText(notice));
}

Options ParseCommandLine(int argc, char** argv) {
  Options options;
  bool haveFile = false;
  auto value = [&](int& i, std::string_view option) {
    if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) {
      UsageError(std::string(option) + " needs a value");
    }
    return std::string(argv[++i]);
  };
  auto once = [](bool given, std::string_view option) {
    if (given) UsageError(std::string(option) + " given twice");
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
      std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    } else if (arg == "--list") {
      once(options.list, arg);
      options.list = true;
    } else if (arg == "--sample") {
      once(options.sample.has_value(), arg);
      options.sample = value(i, arg);
    } else if (arg == "--corrected") {
      once(options.corrected, arg);
      options.corrected = true;
    } else if (arg == "--curvature") {
      once(options.curvature, arg);
      options.curvature = true;
    } else if (arg == "--range") {
      once(options.range.has_value(), arg);
      options.range = value(i, arg);
    } else if (arg.starts_with("--range=")) {
      once(options.range.has_value(), "--range");
      options.range = std::string(arg.substr(8));
    } else if (arg == "--summary") {
      once(options.summary, arg);
      options.summary = true;
    } else if (arg == "--png") {
      once(options.png.has_value(), arg);
      options.png = value(i, arg);
      if (*options.png == "-") UsageError("--png needs a file name");
    } else if (arg == "--csv") {
      once(options.csv.has_value(), arg);
      options.csv = value(i, arg);
    } else if (exporttool::TakeMethodsOption(
                   arg, [&] { return value(i, arg); }, options.methods)) {
    } else if (arg.starts_with("-")) {
      UsageError("unknown option " + std::string(arg));
    } else if (haveFile) {
      UsageError("more than one FILE");
    } else {
      options.file = arg;
      haveFile = true;
    }
  }
  if (!haveFile || options.file.empty()) UsageError("FILE missing");
  const bool sampleWork = options.corrected || options.curvature || options.summary ||
                          options.range.has_value() || options.png.has_value() ||
                          options.csv.has_value() || options.methods.Any();
  if (options.list) {
    if (options.sample || sampleWork) UsageError("--list takes no other option");
  } else if (!options.sample) {
    UsageError("--list or --sample K needed");
  } else if (!options.summary && !options.png && !options.csv && !options.methods.Writes()) {
    UsageError("--sample needs --png, --csv, --summary, --events, --cte or --fraction");
  }
  if (!options.list) {
    options.methodsSettings =
        exporttool::CheckMethodsCommandLine(options.methods, *options.sample == "all",
                                            options.png.has_value(), options.csv.has_value());
  }
  if (options.range) {
    const std::string reason = zk::ReadTemperatureRange(*options.range, zk::TemperatureRange);
    if (!reason.empty()) UsageError("--range " + *options.range + ": " + reason);
  }
  return options;
}

// Quoted names may hold line ends and tabs; a line-oriented output must not be broken by them.
// The rest is written in UTF-8: a text already in it as it is, code page 437 converted.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return zk::HeaderTextAsUtf8(line);
}

// The shortest decimal text that reads back as the same single.
void AppendNumber(std::string& out, zk::Single value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// The shortest decimal text that reads back as the same double: a time as the data file gave it.
void AppendTime(std::string& out, double seconds) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, seconds);
  out.append(text, result.ptr);
}

std::string CsvText() {
  const bool times = zk::LoadedSample.HasTimes;
  std::string out = times ? "i,T,Y,TD,YC,D1,D2,t\n" : "i,T,Y,TD,YC,D1,D2\n";
  for (int i = 1; i <= zk::LoadedSample.N; ++i) {
    out += std::to_string(i);
    for (const zk::Single* column :
         {zk::LoadedSample.T, zk::LoadedSample.Y, zk::CurveAnalysis.TD, zk::CurveAnalysis.YC}) {
      out += ',';
      AppendNumber(out, column[i]);
    }
    // Only the points the estimator reaches have derivatives; the arrays hold stale values
    // elsewhere.
    out += ',';
    if (zk::HasD1(i, zk::LoadedSample.N)) AppendNumber(out, zk::CurveAnalysis.D1[i]);
    out += ',';
    if (zk::HasD2(i, zk::LoadedSample.N)) AppendNumber(out, zk::CurveAnalysis.D2[i]);
    if (times) {
      out += ',';
      AppendTime(out, zk::LoadedSample.Time[i]);
    }
    out += '\n';
  }
  return out;
}

// t8/5, the seconds from 800 to 500 degrees on cooling, and the mean cooling rate between them,
// from the points' times interpolated at both on the cooling branch (from the top of the run, as
// the viewer's analysis takes it, to the last point, as the methods split a run). Nothing without
// times, where the branch does not reach from 800 down to 500, or where its time does not run
// forward between them.
struct CoolingTimes {
  double t85 = 0;
  double rate = 0;
};
std::optional<CoolingTimes> CoolingFrom800To500() {
  const zk::LoadedSampleData& s = zk::LoadedSample;
  if (!s.HasTimes) return std::nullopt;
  const std::span<const float> t(s.T + 1, static_cast<std::size_t>(s.N));
  zk::methods::Branch cooling = zk::methods::SplitBranches(t, t, zk::CurveAnalysis.IMax).cooling;
  cooling.Y.assign(s.Time + cooling.first, s.Time + s.N + 1);
  const std::optional<double> at800 = zk::methods::YAt(cooling, 800);
  const std::optional<double> at500 = zk::methods::YAt(cooling, 500);
  if (!at800 || !at500 || !(*at500 > *at800)) return std::nullopt;
  const CoolingTimes times{*at500 - *at800, 300 / (*at500 - *at800)};
  // Written in single precision, as every number of the summary.
  if (!std::isfinite(static_cast<zk::Single>(times.rate))) return std::nullopt;
  return times;
}

std::string SummaryText(int sample) {
  std::string out;
  auto text = [&](std::string_view key, const std::string& value) {
    out.append(key).append("=").append(OneLine(value)).append("\n");
  };
  auto number = [&](std::string_view key, zk::Single value) {
    out.append(key).append("=");
    AppendNumber(out, value);
    out += '\n';
  };
  text("name", zk::SampleTable.SampleName[sample]);
  number("rate", zk::LoadedSample.SampleHeader.HeatingRate);
  text("note", zk::LoadedSample.SampleHeader.HeaderNote);
  text("N", std::to_string(zk::LoadedSample.N));
  text("IMax", std::to_string(zk::CurveAnalysis.IMax));
  number("TMin", zk::CurveAnalysis.TMin);
  number("TMax", zk::CurveAnalysis.TMax);
  number("YMin", zk::CurveAnalysis.YMin);
  number("YMax", zk::CurveAnalysis.YMax);
  number("D2Min", zk::CurveAnalysis.D2Min);
  number("D2Max", zk::CurveAnalysis.D2Max);
  if (const std::optional<CoolingTimes> cooling = CoolingFrom800To500()) {
    number("cooling.rate", static_cast<zk::Single>(cooling->rate));
    number("t8/5", static_cast<zk::Single>(cooling->t85));
  }
  return out;
}

void WriteStandardOutput(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Fail(std::string("cannot write standard output: ") + std::strerror(errno));
  }
}

void WriteFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int savedErrno = errno;
  if (std::fclose(file) != 0 || !written) {
    Fail("cannot write " + path + ": " + std::strerror(written ? errno : savedErrno));
  }
}

// Whole numbers only; anything else is a wrong command line. A number too large for the
// sample table reads as out of range.
std::optional<long long> ParseSampleNumber(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ptr != end) {
    UsageError("--sample needs a whole number, not '" + text + "'");
  }
  if (result.ec == std::errc::result_out_of_range) return std::nullopt;
  return value;
}

void ListSamples() {
  std::string out;
  for (int i = 1; i <= zk::SampleTable.SampleCount; ++i) {
    out += std::to_string(i) + '\t' + std::to_string(zk::SampleTable.HeaderLine[i]) + '\t' +
           OneLine(zk::SampleTable.SampleName[i]) + '\n';
  }
  WriteStandardOutput(out);
}

void ExportSample(const Options& options) {
  zk::Selection.ModeKey = options.corrected ? "C" : "O";
  zk::Selection.ViewMode = options.corrected ? zk::ViewModes::Corrected : zk::ViewModes::Original;
  if (*options.sample == "all") {
    exporttool::WriteAllSamples(options.methods, options.methodsSettings, options.summary);
    return;
  }
  const std::optional<long long> parsed = ParseSampleNumber(*options.sample);
  if (!parsed || *parsed < 1 || *parsed > zk::SampleTable.SampleCount) {
    Fail("sample " + *options.sample + " out of range: " + zk::SampleTable.DataFileName + " has " +
         std::to_string(zk::SampleTable.SampleCount) +
         (zk::SampleTable.SampleCount == 1 ? " sample" : " samples"));
  }
  const int sample = static_cast<int>(*parsed);

  // The viewer's step. No number depends on the drawing, so it is left out when no picture is
  // asked for.
  SampleSubject = "sample " + std::to_string(sample) + " of " + zk::SampleTable.DataFileName;
  zk::ShowSample(sample, options.png ? zk::SampleDrawing::kPlot : zk::SampleDrawing::kNone);
  bool derivativesComputed = false;
  if (options.png && options.curvature) {
    zk::DrawCurvatureCurve();
    derivativesComputed = true;
  }
  if ((options.csv || options.summary) && !derivativesComputed) zk::ComputeDerivatives();
  // The methods read the points as loaded; their errors come before anything is written.
  const exporttool::SampleNumbers numbers =
      exporttool::ComputeNumbers(options.methods, options.methodsSettings, SampleSubject);
  if (!numbers.problem.empty()) Fail(numbers.problem);
  if (options.png) exporttool::DrawMethodsMarks(options.methods, numbers);

  if (options.png) {
    errno = 0;
    if (!zk::SavePng(*options.png)) {
      Fail("cannot write " + *options.png +
           (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
    }
  }
  if (options.csv) {
    if (*options.csv == "-") {
      WriteStandardOutput(CsvText());
    } else {
      WriteFile(*options.csv, CsvText());
    }
  }
  if (options.summary) WriteStandardOutput(SummaryText(sample));
  exporttool::WriteMethodsOutput(options.methods, numbers);
}

}  // namespace

// What methods_output.cpp shares of the tool.
namespace exporttool {
void Fail(std::string_view text) {
  ::Fail(text);
}
void UsageError(std::string_view reason) {
  ::UsageError(reason);
}
void Notice(std::string_view text) {
  WriteErrorLine("notice: " + std::string(text));
}
void WriteStandardOutput(const std::string& text) {
  ::WriteStandardOutput(text);
}
void WriteFile(const std::string& path, const std::string& text) {
  ::WriteFile(path, text);
}
std::string SummaryText(int sample) {
  return ::SummaryText(sample);
}
void SetSampleSubject(const std::string& subject) {
  SampleSubject = subject;
}
}  // namespace exporttool

int main(int argc, char** argv) {
  const Options options = ParseCommandLine(argc, argv);
  zk::SampleTable.DataFileName = zk::ResolveFileName(zk::CompleteDataFileName(options.file));
  // The name as the user typed it, completed as the file was looked for.
  FileSubject = zk::WithDefaultExtension(
      std::string_view(options.file)
          .substr(std::min(options.file.find_first_not_of(' '), options.file.size())));
  zk::SetFatalErrorHandler(ExportFatalError);
  zk::SetDataFileNoticeHandler(ExportNotice);
  // Never a window: the screen is our own framebuffer, written out as PNG.
  zk::UseHeadlessBackend();

  zk::SayNotices(zk::BuildSampleIndex(zk::SampleTable.DataFileName));
  if (options.list) {
    ListSamples();
  } else {
    ExportSample(options);
  }
  return 0;
}
