// The program's entry: the command line, the usage line, the file name, then the run sequence.
#include <cstdio>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "datafile/datafile.h"
#include "display/screen.h"
#include "run/run.h"
#include "views/views.h"

namespace zk {
namespace {

// Exit status of a run that could not start.
constexpr int kUsageStatus = 2;

constexpr std::string_view kUsageLine = "Uso:  ZORNIKAT  arquivo-dos-dados\n";
constexpr std::string_view kOptionsHelp =
    "\n"
    "  --range TMIN:TMAX   the temperature scale of the plot in degrees C, e.g. --range 0:1100\n"
    "                      (without it -200:800, or from the lowest temperature below -200)\n"
    "  --help              this text\n"
    "\n"
    "Words that do not begin with -- make the file name, joined by blanks; after -- every\n"
    "word does. The name gets \".ZNK\" when its last part holds no point.\n";

// The command line as the viewer reads it: options begin with "--"; every other word is part
// of the file name.
struct CommandLine {
  std::string fileName;
  bool help = false;
  bool rangeGiven = false;
  std::string range;
  std::string error;  // why the line cannot be used; "" when it can
};

// The other words, as the shell split them, joined again by single blanks. Blanks inside and at
// the end stay, so a second word becomes part of the file name.
CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  bool optionsEnded = false;
  bool firstWord = true;
  auto setRange = [&line](std::string_view value) {
    if (line.rangeGiven) line.error = "--range given twice";
    line.rangeGiven = true;
    line.range = std::string(value);
  };
  for (int i = 1; i < argc && line.error.empty(); ++i) {
    const std::string_view word = argv[i];
    if (!optionsEnded && word.starts_with("--")) {
      if (word == "--") {
        optionsEnded = true;
      } else if (word == "--help") {
        line.help = true;
      } else if (word == "--range") {
        if (i + 1 >= argc) {
          line.error = "--range needs TMIN:TMAX";
        } else {
          setRange(argv[++i]);
        }
      } else if (word.starts_with("--range=")) {
        setRange(word.substr(8));
      } else {
        line.error = "unknown option " + std::string(word);
      }
      continue;
    }
    if (!firstWord) line.fileName += ' ';
    line.fileName += word;
    firstWord = false;
  }
  return line;
}

int Usage(std::string_view reason) {
  std::fwrite(kUsageLine.data(), 1, kUsageLine.size(), stdout);
  std::fflush(stdout);
  if (!reason.empty()) {
    std::fprintf(stderr, "ZORNIKAT: %.*s\n", static_cast<int>(reason.size()), reason.data());
  }
  return kUsageStatus;
}

// What the data file room has to say, in the viewer's words.
void WriteNotice(const DataFileNotice& notice) {
  std::fprintf(stderr, "ZORNIKAT: %s\n", NoticeText(notice).c_str());
}

}  // namespace

int RunProgram(int argc, char** argv) {
  const CommandLine line = ReadCommandLine(argc, argv);
  if (!line.error.empty()) return Usage(line.error);
  if (line.help) {
    std::fwrite(kUsageLine.data(), 1, kUsageLine.size(), stdout);
    std::fwrite(kOptionsHelp.data(), 1, kOptionsHelp.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.rangeGiven) {
    const std::string reason = ReadTemperatureRange(line.range, TemperatureRange);
    if (!reason.empty()) return Usage("--range " + line.range + ": " + reason);
  }
  if (line.fileName.find_first_not_of(' ') == std::string::npos) return Usage("");
  SampleTable.DataFileName = CompleteDataFileName(line.fileName);
  SetDataFileNoticeHandler(WriteNotice);
  try {
    RunSequence();
  } catch (const QuitRequest&) {
    // The window was closed or Ctrl+C pressed: the run ends as the end command ends it.
    try {
      SetScreenMode(ScreenMode::kText);
    } catch (const QuitRequest&) {
      // Asked twice; the text screen is all that is left to bring back.
    }
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace zk
