// The fatal-error core: the location text and the hand-over to the installed handler.
#include "base/fatal_error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zk {
namespace {

FatalErrorHandler currentHandler = nullptr;

}  // namespace

std::string FatalErrorLocation(const std::source_location& where) {
  // The file's own name, not its path, so a location stays the same whatever the build tree.
  std::string_view file = where.file_name();
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : file) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment,
                static_cast<unsigned>(where.line()) & 0xFFFFu);
  return text;
}

void SetFatalErrorHandler(FatalErrorHandler handler) {
  currentHandler = handler;
}

void ThrowingFatalErrorHandler(std::string_view message, std::string_view location) {
  throw FatalErrorThrown{std::string(message), std::string(location)};
}

void FatalError(std::string_view message, std::source_location where) {
  const std::string location = FatalErrorLocation(where);
  if (currentHandler == nullptr) ThrowingFatalErrorHandler(message, location);
  currentHandler(message, location);
  // A handler that comes back would let the failed operation go on with nonsense.
  std::abort();
}

}  // namespace zk
