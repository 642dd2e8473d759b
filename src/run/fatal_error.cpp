// PLACEHOLDER until the error report is built.
#include "run/fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace zk {
namespace {
// Null until a handler is installed; FatalError then prints its own report.
FatalErrorHandler currentHandler = nullptr;
}
std::string FatalErrorLocation(const std::source_location& where) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", 0u, static_cast<unsigned>(where.line()) & 0xFFFFu);
  return text;
}
void SetFatalErrorHandler(FatalErrorHandler handler) { currentHandler = handler; }
void ThrowingFatalErrorHandler(std::string_view message, std::string_view location) {
  throw FatalErrorThrown{std::string(message), std::string(location)};
}
void FatalError(std::string_view message, std::source_location where) {
  const std::string location = FatalErrorLocation(where);
  // A handler that throws leaves here; one that returns falls through to the exit below, which
  // keeps [[noreturn]] true.
  if (currentHandler != nullptr) currentHandler(message, location);
  std::printf("\n%.*s in module ZORNIKAT at address %s\n", static_cast<int>(message.size()),
              message.data(), location.c_str());
  std::exit(1);
}
}  // namespace zk
