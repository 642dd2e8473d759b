// The one way a failing operation ends the run: a message and a location, handed to the handler
// that the top of the program installed. Nothing here knows what a report looks like.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace zk {

// Receives the message and the location text ("1A2B:015B"). It must not return: the viewer's
// handler writes the report and exits; tools install one that exits with their own message.
using FatalErrorHandler = void (*)(std::string_view message, std::string_view location);

// Ends the run. The location names the calling source line, so every place that can fail has a
// location of its own in the report. Without an installed handler it throws FatalErrorThrown.
[[noreturn]] void FatalError(std::string_view message,
                             std::source_location where = std::source_location::current());

// Four upper-case hexadecimal digits, a colon and four more, derived from the source location.
std::string FatalErrorLocation(const std::source_location& where);

// Installs a handler; nullptr goes back to throwing FatalErrorThrown.
void SetFatalErrorHandler(FatalErrorHandler handler);

// What a fatal error is when no handler takes it: for tests, the tools and the fuzz targets.
struct FatalErrorThrown {
  std::string message;
  std::string location;
};
[[noreturn]] void ThrowingFatalErrorHandler(std::string_view message, std::string_view location);

}  // namespace zk
