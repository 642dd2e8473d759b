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

// The place in the program that asked for the work in which a fatal error may happen: the
// index, a load, the preparation, a view. While one is in scope it names the first half of every
// location, so the same failing read reports one location at the index and another at a load.
class FatalErrorPlace {
 public:
  explicit FatalErrorPlace(const char* name,
                           std::source_location where = std::source_location::current());
  ~FatalErrorPlace();
  FatalErrorPlace(const FatalErrorPlace&) = delete;
  FatalErrorPlace& operator=(const FatalErrorPlace&) = delete;

  const char* name() const { return name_; }
  const std::source_location& where() const { return where_; }

 private:
  const char* name_;
  std::source_location where_;
  const FatalErrorPlace* outer_;
};

// The name of the innermost place in scope; "" outside every place.
std::string_view CurrentFatalErrorPlace();

// Four upper-case hexadecimal digits, a colon and four more: the first four from the place in
// scope (the file of the failing line when there is none), the last four from the failing line.
std::string FatalErrorLocation(const std::source_location& where);

// Installs a handler; nullptr goes back to throwing FatalErrorThrown.
void SetFatalErrorHandler(FatalErrorHandler handler);

// What a fatal error is when no handler takes it: for tests, the tools and the fuzz targets.
struct FatalErrorThrown {
  std::string message;
  std::string location;
  std::string place;  // CurrentFatalErrorPlace when it was thrown
};
[[noreturn]] void ThrowingFatalErrorHandler(std::string_view message, std::string_view location);

}  // namespace zk
