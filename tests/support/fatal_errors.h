// How the tests look at fatal errors: the message a call ends with, and the form of a location.
#pragma once

#include <cctype>
#include <functional>
#include <string>

#include "base/fatal_error.h"

namespace zk {

// The message of the fatal error the call ends with; "" when it ends normally. The throwing
// handler must be in place (no handler at all throws too).
inline std::string FatalMessageOf(const std::function<void()>& call,
                                  std::string* location = nullptr) {
  try {
    call();
  } catch (const FatalErrorThrown& error) {
    if (location != nullptr) *location = error.location;
    return error.message;
  }
  return {};
}

// Four upper-case hexadecimal digits, a colon and four more.
inline bool HasLocationForm(const std::string& text) {
  if (text.size() != 9 || text[4] != ':') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && !std::isdigit(static_cast<unsigned char>(text[i])) &&
        (text[i] < 'A' || text[i] > 'F'))
      return false;
  }
  return true;
}

}  // namespace zk
