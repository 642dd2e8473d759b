// What every tool on CLI11 answers alike: --help on standard output, a wrong command line as one
// error line that points to the help (exit 2), any other failure as one error line (exit 1).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace zk::tools {

// A tool's main: the arguments read into the options `app` holds, then `run`. After --help the
// status is 0 (1 when standard output fails). A wrong command line, CLI11's or a UsageFailure of
// `run`, is "PROGRAM: REASON; see PROGRAM --help" and 2, PROGRAM being the app's name; a Failure,
// a fatal error of the library or another exception of `run` is "PROGRAM: TEXT" and 1.
int RunTool(CLI::App& app, int argc, char** argv, const std::function<int()>& run);

}  // namespace zk::tools
