// The fatal-error core: the location text and the hand-over to the installed handler.
#include "base/fatal_error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zk {
namespace {

FatalErrorHandler CurrentHandler = nullptr;
const FatalErrorPlace* InnermostPlace = nullptr;

// The file's own name, not its path, so a location stays the same whatever the build tree.
std::string_view FileName(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  return file;
}

// FNV-1a over the text and, when given, the line, folded to 16 bits.
unsigned Hash16(std::string_view text, unsigned line, bool withLine) {
  std::uint32_t hash = 2166136261u;
  auto add = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  for (const char c : text) add(static_cast<unsigned char>(c));
  if (withLine) {
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<unsigned char>(line >> shift));
  }
  return (hash ^ (hash >> 16)) & 0xFFFFu;
}

}  // namespace

FatalErrorPlace::FatalErrorPlace(const char* name, std::source_location where)
    : name_(name), where_(where), outer_(InnermostPlace) {
  InnermostPlace = this;
}

FatalErrorPlace::~FatalErrorPlace() {
  InnermostPlace = outer_;
}

std::string_view CurrentFatalErrorPlace() {
  return InnermostPlace == nullptr ? std::string_view{} : std::string_view(InnermostPlace->name());
}

std::string FatalErrorLocation(const std::source_location& where) {
  unsigned segment = 0;
  unsigned offset = 0;
  if (InnermostPlace == nullptr) {
    segment = Hash16(FileName(where), 0, false);
    offset = where.line() & 0xFFFFu;
  } else {
    const std::source_location& asked = InnermostPlace->where();
    segment =
        Hash16(std::string(FileName(asked)) + ':' + InnermostPlace->name(), asked.line(), true);
    // Places span several files: the failing line counts with its file.
    offset = Hash16(FileName(where), where.line(), true);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

void SetFatalErrorHandler(FatalErrorHandler handler) {
  CurrentHandler = handler;
}

void ThrowingFatalErrorHandler(std::string_view message, std::string_view location) {
  throw FatalErrorThrown{std::string(message), std::string(location),
                         std::string(CurrentFatalErrorPlace())};
}

void FatalError(std::string_view message, std::source_location where) {
  const std::string location = FatalErrorLocation(where);
  if (CurrentHandler == nullptr) ThrowingFatalErrorHandler(message, location);
  CurrentHandler(message, location);
  // A handler that comes back would let the failed operation go on with nonsense.
  std::abort();
}

}  // namespace zk
