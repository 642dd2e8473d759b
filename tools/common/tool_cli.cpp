// The tools' shared answers to their command line: the help, a wrong command line, a failure.
#include "tool_cli.h"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "tool_text.h"

namespace zk::tools {
namespace {

void WriteUsageLine(std::string_view program, std::string_view reason) {
  WriteErrorLine(program, std::string(reason) + "; see " + std::string(program) + " --help");
}

}  // namespace

int RunTool(CLI::App& app, int argc, char** argv, const std::function<int()>& run) {
  const std::string& program = app.get_name();
  try {
    // Parsing has its own try block, so that run starts only after the whole command line was
    // accepted.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    // Flushed here so that a failed write still shows in the exit status.
    return std::cout.flush() ? 0 : 1;
  } catch (const CLI::ParseError& e) {
    // CLI11 derives CallForHelp from ParseError, so the help must be caught above; in the other
    // order --help would end as a wrong command line with 2.
    WriteUsageLine(program, e.what());
    return 2;
  }
  try {
    // The status that run returns is passed on unchanged.
    return run();
  } catch (const UsageFailure& f) {
    WriteUsageLine(program, f.message);
    return 2;
  } catch (const Failure& f) {
    WriteErrorLine(program, f.message);
    return 1;
  } catch (const zk::FatalErrorThrown& e) {
    WriteErrorLine(program, e.message);
    return 1;
  } catch (const std::exception& e) {
    WriteErrorLine(program, e.what());
    return 1;
  }
}

}  // namespace zk::tools
