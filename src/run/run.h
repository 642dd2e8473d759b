// The program's entry and its one sequence of work.
#pragma once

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

// Every room's state as at the start of the program: no file, no sample, no range, the list
// screen's defaults. The display and its backend are not part of it.
void ResetRunState();

}  // namespace zk
