// The program's entry and its one sequence of work.
#pragma once

#include <string>
#include <vector>

#include "instrument/instrument.h"

namespace zk {

// Makes the report on screen and terminal, with its key wait, the answer to every fatal error.
void InstallFatalErrorReport();

// The whole program: command line, usage, file name, then RunSequence. Returns the exit status.
int RunProgram(int argc, char** argv);

// Index, selection, the walk over the ticked samples, and the return to the text screen.
void RunSequence();

// Gives the views what they show of the rooms above them: the methods' events for key E, the
// overlay of the ticked samples for key S on the list. RunSequence and RunSampleLoop install it.
void InstallViewHooks();

// The sample loop alone, over the table as the selection screen left it.
void RunSampleLoop();

// What the command line named: a data file, an instrument's export (no header line, and some
// line that is none of the format's), or a file that cannot be read as a file (left to the data
// file's reader, which reports it). An empty file, or one of blank, data and end lines only, is a
// data file without samples, as it always was.
enum class FileKind { kDataFile, kInstrument, kUnreadable };
FileKind KindOfFile(const std::string& path);

// An instrument file imported into a data file in memory (memfd), which the reader opens by
// path; error is the import's reason when it failed, and nothing is open then.
struct InMemoryDataFile {
  int fd = -1;
  std::string path;
  std::string error;
  std::vector<std::string> notices;
};
InMemoryDataFile ImportInMemory(const std::string& path, const instrument::ImportOptions& options);

// The run's input as the window names it: the file as given, where the data file read is an
// import in memory.
struct RunInputData {
  std::string ShownName;
};
inline RunInputData RunInput;

// Every room's state as at the start of the program: no file, no sample, no range, the list
// screen's defaults. The display and its backend are not part of it.
void ResetRunState();

}  // namespace zk
