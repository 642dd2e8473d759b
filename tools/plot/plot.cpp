// zornikat-plot: figures for a report from data files. The curves of several runs in one frame
// with the expansion coefficient, the transformed fraction or the second derivative below, and
// the CCT diagram of a series of cooling runs, as SVG, PDF or PNG. The samples are read by the
// viewer's reader, the numbers come from the methods, the drawing from the plot room; this file
// is the command line, the files written and the lines on standard error.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/methods_options.h"
#include "common/tool_cli.h"
#include "common/tool_files.h"
#include "common/tool_text.h"
#include "figures.h"
#include "output.h"
#include "samples.h"

namespace {

using plottool::Failure;
using plottool::UsageFailure;

constexpr std::string_view kProgram = "zornikat-plot";

// The command line as typed. The optional fields tell an option that was left out from one that
// was given, and the initial values are the defaults that Run compares against. Ranges, sizes and
// the start temperature stay text here and are parsed in Run, so that a bad value gets the tool's
// own message.
struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::string x = "temperature";
  std::string y = "units";
  std::string panel = "alpha";
  bool events = false;
  std::optional<std::string> range;
  std::optional<std::string> size;
  std::string title;
  bool cct = false;
  std::optional<std::string> csv;
  std::optional<std::string> t0;
  // No --offset: a figure shows no offset temperatures.
  zk::tools::MethodsOptions methods;
};

constexpr const char* kDescription =
    "Draws figures for a report from ZORNIKAT data files, as SVG, PDF or PNG (by OUT's "
    "extension): the curves of several runs in one frame with a panel below, or the CCT diagram "
    "of a series of cooling runs.";

// The literal is broken after the degree sign because the C that follows is a hex digit and would
// be read as part of the escape.
constexpr const char* kFooter =
    "INPUT is FILE (every sample) or FILE:K[,K...] (those samples); FILE gets \".ZNK\" when it\n"
    "holds no point, and letter case is ignored when it is looked up.\n"
    "\n"
    "Examples:\n"
    "  zornikat-plot cc1.znk cc10.znk -o cc.pdf --events\n"
    "      both runs in one frame, the expansion coefficient below, the transformations marked\n"
    "  zornikat-plot steel.znk:1,3 -o steel.png --panel fraction --range 500:950 --size 1600x1800\n"
    "      samples 1 and 3, the lever rule's fraction below, a large PNG\n"
    "  zornikat-plot --cct cc*.znk -o cct.svg --csv cct.csv --t0 900 --levels 0.05:0.95\n"
    "      the CCT diagram, times from 900 \xC2\xB0"
    "C, start and finish at 5 and 95 %, and its table\n"
    "\n"
    "Exit status: 0 done, 1 error (one line on standard error: a file, sample or time missing,\n"
    "an unknown extension, a file that cannot be written), 2 wrong command line.";

// Every notice goes through here, to standard error, so that a table sent to standard output stays
// free of other text.
void Line(std::string_view text) {
  zk::tools::WriteErrorLine(kProgram, text);
}

// Each option is bound to its field in o by reference, so o has to outlive the parsing. The
// IsMember checks refuse other words during parsing, which is why Run can compare a few strings
// and let the remaining case stand for the default.
void AddOptions(CLI::App& app, Options& o) {
  app.add_option("INPUT", o.inputs, "data files, or FILE:K[,K...] for some of their samples")
      ->required()
      ->type_name("");
  app.add_option("-o,--output", o.output,
                 "the figure to write, OUT.svg, OUT.pdf or OUT.png; replaced when it exists")
      ->required()
      ->type_name("OUT");
  app.add_option("--x", o.x,
                 "temperature (default) or time: the x axis; with time the temperature is drawn "
                 "as well, against a right-hand axis")
      ->type_name("AXIS")
      ->check(CLI::IsMember({"temperature", "time"}));
  app.add_option("--y", o.y, "units (1E-6, default) or percent: the dilatation's unit")
      ->type_name("UNIT")
      ->check(CLI::IsMember({"units", "percent"}));
  app.add_option("--panel", o.panel,
                 "the panel below: alpha (the expansion coefficient dY/dT over 20 \xC2\xB0"
                 "C, "
                 "default), fraction (the lever rule's), d2 (the viewer's second derivative) or "
                 "none")
      ->type_name("KIND")
      ->check(CLI::IsMember({"alpha", "fraction", "d2", "none"}));
  app.add_flag("--events", o.events,
               "mark start, mid and finish of each branch where the lever rule holds, with their "
               "temperatures, and shade its fit windows along the curve");
  app.add_option("--range", o.range,
                 "the temperature span of the x axis, e.g. --range 300:1000 (default: the "
                 "data's, rounded out)")
      ->type_name("TMIN:TMAX");
  app.add_option("--size", o.size,
                 "the picture's size, pixels for PNG and points for SVG and PDF; text and lines "
                 "grow with it (default 640x720 with a panel, 640x480 without, 640x520 for --cct)")
      ->type_name("WxH");
  app.add_option("--title", o.title, "a title over the figure")->type_name("TEXT");
  app.add_flag("--cct", o.cct,
               "the CCT diagram instead: temperature against the logarithm of the time, for "
               "every sample with a cooling branch and times");
  app.add_option("--csv", o.csv,
                 "with --cct, its table: file,number,name,rate,t8_5,start,start.t,mid,mid.t,"
                 "finish,finish.t,status ('-' for standard output)")
      ->type_name("TABLE.csv");
  app.add_option("--t0", o.t0,
                 "with --cct, where the time starts: top (the start of the cooling, default) or "
                 "a temperature the cooling crosses, e.g. --t0 900")
      ->type_name("top|T");
  zk::tools::AddMethodsOptions(app, o.methods);
  // This has to follow AddMethodsOptions, which registers --baseline: get_option throws for a name
  // the app does not know.
  app.get_option("--baseline")->check(CLI::IsMember({"linear", "quadratic"}));
}

using zk::tools::RangeOption;
using zk::tools::ReadNumber;

// W x H in whole units; large enough for the text, small enough for memory.
constexpr int kMinSize = 100;
// Both limits are inclusive and hold for each side separately.
constexpr int kMaxSize = 8000;

// Splits at the first x or X and reads a whole number on each side. For "1600x1800" x is 4, the
// first number ends at offset 4 and the second runs from 5 to the end, giving {1600, 1800}.
std::pair<double, double> SizeOption(const std::string& text) {
  const std::size_t x = text.find_first_of("xX");
  // The values stay 0 when a number cannot be read, but ok is then false and they are not used.
  int w = 0;
  int h = 0;
  bool ok = x != std::string::npos;
  if (ok) {
    const char* begin = text.data();
    const auto a = std::from_chars(begin, begin + x, w);
    const auto b = std::from_chars(begin + x + 1, begin + text.size(), h);
    // Both pointers must have reached the end of their part, otherwise "640.5x480" or "640x480pt"
    // would pass with the rest dropped. The test of ok above keeps npos out of the pointer
    // arithmetic.
    ok = a.ec == std::errc() && a.ptr == begin + x && b.ec == std::errc() &&
         b.ptr == begin + text.size() && x > 0;
  }
  if (!ok) throw UsageFailure{"--size needs WxH, two whole numbers, not '" + text + "'"};
  if (w < kMinSize || h < kMinSize || w > kMaxSize || h > kMaxSize) {
    throw UsageFailure{"--size " + text + ": each side from " + std::to_string(kMinSize) + " to " +
                       std::to_string(kMaxSize)};
  }
  return {w, h};
}

// The combinations the command line allows; the values are read where they are used.
void CheckCombinations(const Options& o, const CLI::App& app) {
  // Counts what was typed rather than comparing values, so "--x temperature" is refused with --cct
  // although it only repeats the default.
  auto given = [&](const char* name) { return app.count(name) > 0; };
  if (o.cct) {
    for (const char* name : {"--x", "--y", "--panel", "--events", "--range"}) {
      if (given(name)) {
        throw UsageFailure{std::string(name) + " belongs to the curves; it does not go with --cct"};
      }
    }
  } else {
    for (const char* name : {"--csv", "--t0"}) {
      if (given(name)) throw UsageFailure{std::string(name) + " needs --cct"};
    }
    // The curves use these settings just for the event marks and the fraction panel; without
    // either they would have no effect, so they are refused rather than silently ignored.
    if (o.methods.Any() && !o.events && o.panel != "fraction") {
      throw UsageFailure{
          "--levels, --baseline and the fit windows need --events, --panel fraction or "
          "--cct"};
    }
    if (o.range && o.x == "time") {
      throw UsageFailure{"--range is a span of temperature; it does not go with --x time"};
    }
  }
  // The parser's required() is content with an empty argument, as from -o "", so the empty name is
  // caught here.
  if (o.output.empty()) throw UsageFailure{"-o needs a file name"};
  if (o.csv && o.csv->empty()) throw UsageFailure{"--csv needs a file name"};
}

// Goes from cheap to costly: option values first, then the output paths and the font, then the
// data files, the figure and the writing. A mistake in the command line therefore ends the run
// before a sample is read. Errors leave as UsageFailure or Failure exceptions; the return value is
// 0 on success.
int Run(const Options& o, const CLI::App& app) {
  CheckCombinations(o, app);
  std::optional<std::pair<double, double>> size;
  if (o.size) size = SizeOption(*o.size);
  // Empty stands for the top of the run, whether --t0 was left out or given as "top".
  std::optional<double> t0;
  if (o.t0 && *o.t0 != "top") {
    t0 = ReadNumber(*o.t0);
    if (!t0) throw UsageFailure{"--t0 needs top or a temperature, not '" + *o.t0 + "'"};
  }
  std::optional<zk::methods::Range> range;
  if (o.range) range = RangeOption("--range", *o.range, "TMIN:TMAX");
  const zk::methods::EventSettings settings = zk::tools::MethodsEventSettings(o.methods);
  const zk::methods::WindowChoice windows = zk::tools::MethodsWindows(o.methods);
  plottool::CheckWritable(o.output);
  const zk::plot::ImageFormat format = plottool::FormatOf(o.output);
  // "-" means standard output and has no folder to check.
  if (o.csv && *o.csv != "-") plottool::CheckWritable(*o.csv);
  const std::string font = plottool::ReadFont();

  std::vector<std::string> notices;
  // The second derivative is computed only when its panel will be drawn; AddSecondDerivative reads
  // D2 and TD, which stay empty otherwise.
  const std::vector<plottool::PlotSample> samples =
      plottool::LoadSamples(o.inputs, !o.cct && o.panel == "d2", notices);
  for (const std::string& notice : notices) Line("notice: " + notice);
  // Just a notice, since the figure is still drawn: a sample's colour number is its position in
  // the list, and repeated colours make curves harder to tell apart.
  if (samples.size() > static_cast<std::size_t>(zk::plot::kPaletteSize)) {
    Line("notice: " + std::to_string(samples.size()) + " samples and " +
         std::to_string(zk::plot::kPaletteSize) + " colours: from the " +
         std::to_string(zk::plot::kPaletteSize + 1) + "th on, the colours come round again");
  }
  zk::plot::Figure figure;
  std::string csv;
  if (o.cct) {
    plottool::CctRequest request;
    request.t0.temperature = t0;
    request.title = o.title;
    // Assigns both sides at once. Without --size both stay empty and the figure picks its own
    // default.
    if (size) std::tie(request.width, request.height) = *size;
    request.settings = settings;
    request.windows = windows;
    plottool::CctResult result = plottool::CctDiagram(samples, request);
    for (const std::string& notice : result.notices) Line("notice: " + notice);
    figure = std::move(result.figure);
    csv = std::move(result.csv);
  } else {
    plottool::CurvesRequest request;
    request.x = o.x == "time" ? plottool::XAxis::kTime : plottool::XAxis::kTemperature;
    if (request.x == plottool::XAxis::kTime) {
      for (const plottool::PlotSample& s : samples) {
        // A sample without points is let through, as it has no curve to place in time; it gets a
        // notice below instead. One with points must have times, because the curves index the time
        // array by point number.
        if (s.time.empty() && !s.T.empty()) {
          throw Failure{plottool::Subject(s) +
                        " has no times for --x time: " + plottool::kTimesNeeded};
        }
      }
    }
    request.percent = o.y == "percent";
    // The last branch covers "alpha", the one word left after the parser's check.
    request.panel = o.panel == "fraction" ? plottool::PanelKind::kFraction
                    : o.panel == "d2"     ? plottool::PanelKind::kD2
                    : o.panel == "none"   ? plottool::PanelKind::kNone
                                          : plottool::PanelKind::kAlpha;
    for (const plottool::PlotSample& s : samples) {
      if (s.T.empty()) Line("notice: " + plottool::NamedSubject(s) + " has no points");
    }
    request.events = o.events;
    request.range = range;
    request.title = o.title;
    if (size) std::tie(request.width, request.height) = *size;
    request.settings = settings;
    request.windows = windows;
    // A list of its own, because the entries in notices have been printed already and would appear
    // twice.
    std::vector<std::string> said;
    figure = plottool::CurvesFigure(samples, request, said);
    for (const std::string& notice : said) Line("notice: " + notice);
  }

  const zk::plot::Rendered picture = zk::plot::Render(figure, format, font);
  // Comes before the error test so that the caches are released on the failing path as well.
  zk::plot::ReleaseCaches();
  if (!picture.error.empty()) throw Failure{"cannot draw " + o.output + ": " + picture.error};
  // Reached only once the picture has been drawn, so a failed drawing leaves an existing output
  // file as it was.
  zk::tools::WriteThroughRename(o.output, picture.bytes);
  if (o.csv) {
    // The table is written after the figure, so an error in writing the figure means no table
    // either.
    if (*o.csv == "-") {
      zk::tools::WriteStandardOutput(csv);
    } else {
      zk::tools::WriteThroughRename(*o.csv, csv);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kDescription, std::string(kProgram)};
  app.get_formatter()->column_width(26);
  app.footer(kFooter);
  Options options;
  AddOptions(app, options);
  // The lambda holds references to options and app, both of which live in main until RunTool
  // returns. Run needs app itself to ask which options were typed.
  return zk::tools::RunTool(app, argc, argv, [&] { return Run(options, app); });
}
