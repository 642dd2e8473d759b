// The program's entry: the command line, the usage line, the file name, then the run sequence.
#include <cstdio>
#include <string>

#include "datafile/datafile.h"
#include "display/screen.h"
#include "run/run.h"

namespace zk {
namespace {

// Exit status of a run that could not start.
constexpr int kUsageStatus = 2;

// The rest of the command line after the program name: the arguments as the shell split them,
// joined again by single blanks. Blanks inside and at the end stay, so a second word becomes part
// of the file name.
std::string ArgumentText(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  const std::string argument = ArgumentText(argc, argv);
  if (argument.find_first_not_of(' ') == std::string::npos) {
    std::fputs("Uso:  ZORNIKAT  arquivo-dos-dados\n", stdout);
    std::fflush(stdout);
    return kUsageStatus;
  }
  DataFileName = CompleteDataFileName(argument);
  try {
    RunSequence();
  } catch (const QuitRequest&) {
    // The window was closed or Ctrl+C pressed: the run ends as the end command ends it.
    try {
      SetScreenMode(0);
    } catch (const QuitRequest&) {
      // Asked twice; the text screen is all that is left to bring back.
    }
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace zk
