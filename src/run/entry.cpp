// The program's entry: the command line, the usage line, the file name, an instrument file
// imported in memory, then the run sequence.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "datafile/datafile.h"
#include "display/screen.h"
#include "instrument/instrument.h"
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
    "word does. The name gets \".ZNK\" when its last part holds no point.\n"
    "\n"
    "A file without header lines that zornikat-import reads (an instrument's export, a CSV\n"
    "file) is imported in memory as zornikat-import imports it, and shown; nothing is\n"
    "written. The import's options, all but -o and --append, are taken here too:\n";

// The import's options from its own table, for the help: name and value, then what it does.
std::string ImportOptionsHelp() {
  std::string text;
  for (const instrument::ImportOptionInfo& o : instrument::ImportOptionTable()) {
    std::string head = "  --" + std::string(o.name);
    if (!o.value.empty()) head += " " + std::string(o.value);
    // The help wrapped at word ends, each line after the first under the first.
    constexpr std::size_t kIndent = 22;
    constexpr std::size_t kWidth = 96;
    std::string out = head.size() < kIndent ? head + std::string(kIndent - head.size(), ' ')
                                            : head + "\n" + std::string(kIndent, ' ');
    std::size_t column =
        out.size() - (out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    std::string_view rest = o.help;
    bool first = true;
    while (!rest.empty()) {
      const std::size_t blank = rest.find(' ');
      const std::string_view word = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
      if (!first && column + 1 + word.size() > kWidth) {
        out += "\n" + std::string(kIndent, ' ');
        column = kIndent;
      } else if (!first) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      first = false;
    }
    text += out + "\n";
  }
  return text;
}

// The command line as the viewer reads it: options begin with "--"; every other word is part
// of the file name.
struct CommandLine {
  std::string fileName;
  bool help = false;
  bool rangeGiven = false;
  std::string range;
  // The import's options, as given, for a file that turns out to be an instrument's.
  instrument::ImportOptions import;
  std::vector<std::string> importGiven;
  std::string importFault;
  std::string error;  // why the line cannot be used; "" when it can
};

// One of the import's options, "--name VALUE" or "--name=VALUE"; false when word names none.
bool TakeImportOption(std::string_view word, int& i, int argc, char** argv, CommandLine& line) {
  std::string_view name = word.substr(2);
  std::string_view value;
  bool inlineValue = false;
  if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
    inlineValue = true;
  }
  const instrument::ImportOptionInfo* info = instrument::FindImportOption(name);
  if (info == nullptr) return false;
  const std::string option = "--" + std::string(name);
  if (!info->value.empty() && !inlineValue) {
    if (i + 1 >= argc) {
      line.error = option + " needs " + std::string(info->value);
      return true;
    }
    value = argv[++i];
  }
  if (const auto reason = instrument::SetImportOption(line.import, name, value)) {
    // A unit the import does not know is a fault of the data's description, as zornikat-import
    // has it: status 1, once the file is known to be imported.
    if (name == "unit") {
      line.importFault = option + ": " + *reason;
    } else {
      line.error = option + ": " + *reason;
    }
    return true;
  }
  line.importGiven.push_back(option);
  return true;
}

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
      } else if (word == "--append" || word == "--output" || word.starts_with("--output=")) {
        line.error = std::string(word) + " is zornikat-import's: the viewer writes no file";
      } else if (!TakeImportOption(word, i, argc, argv, line)) {
        line.error = "unknown option " + std::string(word);
      }
      continue;
    }
    if (!optionsEnded && word == "-o") {
      line.error = "-o is zornikat-import's: the viewer writes no file";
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
    const std::string importHelp = ImportOptionsHelp();
    std::fwrite(importHelp.data(), 1, importHelp.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (line.rangeGiven) {
    const std::string reason = ReadTemperatureRange(line.range, TemperatureRange);
    if (!reason.empty()) return Usage("--range " + line.range + ": " + reason);
  }
  if (line.fileName.find_first_not_of(' ') == std::string::npos) return Usage("");
  SampleTable.DataFileName = CompleteDataFileName(line.fileName);

  // An instrument's file is imported in memory; a data file, or a file the reader will report
  // on, goes its way as it always did.
  InMemoryDataFile imported;
  // The file in memory lives as long as the run; a fatal error that ends the process ends it too.
  struct CloseAtEnd {
    const int& fd;
    ~CloseAtEnd() {
      if (fd >= 0) ::close(fd);
    }
  } closeAtEnd{imported.fd};
  const std::string path = ResolveFileName(SampleTable.DataFileName);
  const FileKind kind = KindOfFile(path);
  if (kind == FileKind::kInstrument && !line.importFault.empty()) {
    std::fprintf(stderr, "ZORNIKAT: %s\n", line.importFault.c_str());
    return 1;
  }
  if (kind == FileKind::kInstrument) {
    imported = ImportInMemory(path, line.import);
    for (const std::string& notice : imported.notices) {
      std::fprintf(stderr, "ZORNIKAT: notice: %s\n", notice.c_str());
    }
    if (!imported.error.empty()) {
      std::fprintf(stderr, "ZORNIKAT: %s\n", imported.error.c_str());
      return 1;
    }
    RunInput.ShownName = SampleTable.DataFileName;
    SampleTable.DataFileName = imported.path;
  } else if (kind == FileKind::kDataFile && !line.importGiven.empty()) {
    return Usage(line.importGiven.front() + ": " + SampleTable.DataFileName +
                 " is a data file; the import's options are for an instrument's file");
  }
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
