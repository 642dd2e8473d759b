// The one way a failing operation ends the run: the error report, then the end of the program.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace zk {

// Receives the message and the location text ("1A2B:015B"). It must not return: the program's
// handler writes the report and exits; tests and tools install one that throws or exits.
using FatalErrorHandler = void (*)(std::string_view message, std::string_view location);

// Ends the run. The location names the calling source line, so every place that can fail has a
// location of its own in the report.
[[noreturn]] void FatalError(std::string_view message,
                             std::source_location where = std::source_location::current());

// Four upper-case hexadecimal digits, a colon and four more, derived from the source location.
std::string FatalErrorLocation(const std::source_location& where);

// Installs a handler; nullptr restores the program's own report.
void SetFatalErrorHandler(FatalErrorHandler handler);

// What ThrowingFatalErrorHandler throws: for tests, the export tool and the fuzz targets.
struct FatalErrorThrown {
  std::string message;
  std::string location;
};
[[noreturn]] void ThrowingFatalErrorHandler(std::string_view message, std::string_view location);

}  // namespace zk
