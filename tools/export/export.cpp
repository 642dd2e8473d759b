// zornikat-export: the viewer's plot screens as PNG and its computed curves as CSV, from the
// command line. Everything is drawn and computed by the library the viewer runs on, through the
// headless backend, so the files show exactly what the viewer shows.

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/fatal_error.h"
#include "command_line.h"
#include "common/tool_files.h"
#include "common/tool_text.h"
#include "datafile/datafile.h"
#include "display/headless.h"
#include "methods_output.h"
#include "sample_output.h"
#include "selection/selection.h"
#include "views/views.h"

namespace {

using exporttool::Options;
using exporttool::Subjects;

// What the data file room has to say, in the tool's words.
void ExportNotice(const zk::DataFileNotice& notice) {
  exporttool::Notice(zk::NoticeText(notice));
}

// Whole numbers only; anything else is a wrong command line. A number too large for the
// sample table reads as out of range.
std::optional<long long> ParseSampleNumber(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ptr != end) {
    exporttool::UsageError("--sample needs a whole number, not '" + text + "'");
  }
  if (result.ec == std::errc::result_out_of_range) return std::nullopt;
  return value;
}

void ListSamples() {
  std::string out;
  for (int i = 1; i <= zk::SampleTable.SampleCount; ++i) {
    out += std::to_string(i) + '\t' + std::to_string(zk::SampleTable.HeaderLine[i]) + '\t' +
           zk::tools::Utf8Line(zk::SampleTable.SampleName[i]) + '\n';
  }
  zk::tools::WriteStandardOutput(out);
}

void ExportSample(const Options& options, Subjects& subjects) {
  zk::Selection.ModeKey = options.corrected ? "C" : "O";
  zk::Selection.ViewMode = options.corrected ? zk::ViewModes::Corrected : zk::ViewModes::Original;
  if (*options.sample == "all") {
    exporttool::WriteAllSamples(options.methods, options.methodsSettings, options.summary,
                                subjects);
    return;
  }
  const std::optional<long long> parsed = ParseSampleNumber(*options.sample);
  if (!parsed || *parsed < 1 || *parsed > zk::SampleTable.SampleCount) {
    exporttool::Fail("sample " + *options.sample +
                     " out of range: " + zk::SampleTable.DataFileName + " has " +
                     std::to_string(zk::SampleTable.SampleCount) +
                     (zk::SampleTable.SampleCount == 1 ? " sample" : " samples"));
  }
  const int sample = static_cast<int>(*parsed);

  // The viewer's step. No number depends on the drawing, so it is left out when no picture is
  // asked for.
  subjects.sample = "sample " + std::to_string(sample) + " of " + zk::SampleTable.DataFileName;
  zk::ShowSample(sample, options.png ? zk::SampleDrawing::kPlot : zk::SampleDrawing::kNone);
  bool derivativesComputed = false;
  if (options.png && options.curvature) {
    zk::DrawCurvatureCurve();
    derivativesComputed = true;
  }
  if ((options.csv || options.summary) && !derivativesComputed) zk::ComputeDerivatives();
  // The methods read the points as loaded; their errors come before anything is written.
  const exporttool::SampleNumbers numbers =
      exporttool::ComputeNumbers(options.methods, options.methodsSettings, subjects.sample);
  if (!numbers.problem.empty()) exporttool::Fail(numbers.problem);
  if (options.png) exporttool::DrawMethodsMarks(options.methods, numbers);

  if (options.png) {
    zk::tools::WriteThroughRename(*options.png, [&](const std::string& temp) {
      errno = 0;
      if (!zk::SavePng(temp)) {
        exporttool::Fail("cannot write " + *options.png +
                         (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
      }
    });
  }
  if (options.csv) exporttool::WriteOutput(*options.csv, exporttool::CsvText());
  if (options.summary) {
    zk::tools::WriteStandardOutput(
        exporttool::KeyLines(exporttool::SummaryPairs(exporttool::SampleSummary(sample))));
  }
  exporttool::WriteMethodsOutput(options.methods, numbers);
}

// The library's failures name the data file while it is read and the sample worked on afterwards;
// the location is of no use to a script's user.
std::string FatalErrorLine(const zk::FatalErrorThrown& e, const Subjects& subjects) {
  const bool readingFile = e.place == "index" || e.place == "load" || subjects.sample.empty();
  const std::string& subject = readingFile ? subjects.file : subjects.sample;
  return subject.empty() ? e.message : e.message + ": " + subject;
}

int Run(int argc, char** argv) {
  const Options options = exporttool::ParseCommandLine(argc, argv);
  zk::SampleTable.DataFileName = zk::ResolveFileName(zk::CompleteDataFileName(options.file));
  Subjects subjects;
  // The name as the user typed it, completed as the file was looked for.
  subjects.file = zk::WithDefaultExtension(
      std::string_view(options.file)
          .substr(std::min(options.file.find_first_not_of(' '), options.file.size())));
  zk::SetDataFileNoticeHandler(ExportNotice);
  // Never a window: the screen is our own framebuffer, written out as PNG.
  zk::UseHeadlessBackend();
  try {
    zk::SayNotices(zk::BuildSampleIndex(zk::SampleTable.DataFileName));
    if (options.list) {
      ListSamples();
    } else {
      ExportSample(options, subjects);
    }
  } catch (const zk::FatalErrorThrown& e) {
    throw zk::tools::Failure{FatalErrorLine(e, subjects)};
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const zk::tools::UsageFailure& f) {
    zk::tools::WriteErrorLine(exporttool::kProgram,
                              f.message + "; " + std::string(exporttool::kUsage));
    return 2;
  } catch (const zk::tools::Failure& f) {
    zk::tools::WriteErrorLine(exporttool::kProgram, f.message);
    return 1;
  }
}
