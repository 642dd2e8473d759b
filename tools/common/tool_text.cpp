// The tools' shared text: error lines, one-line text, fixed decimals, numbers read whole.
#include "tool_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/text.h"

namespace zk::tools {

std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    // The cast keeps bytes above 127, which UTF-8 and code page 437 use for letters: where char is
    // signed they are negative and would count as below 32.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return line;
}

std::string Utf8Line(std::string_view text) {
  return zk::HeaderTextAsUtf8(OneLine(text));
}

void WriteErrorLine(std::string_view program, std::string_view text) {
  std::fflush(stdout);
  const std::string line = Utf8Line(text);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               line.c_str());
}

std::string Fixed(double value, int decimals) {
  char text[400];  // the longest double in fixed notation, 309 digits, with its decimals
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, result.ptr);
  // The sign goes only when nothing but zeros follows it: -0.04 with one decimal is "-0.0" and
  // becomes "0.0", while "-0.1" holds a 1 and keeps it.
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::optional<double> ReadNumber(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "20x" ends before `end` and is
  // refused; it also reads "inf" and "nan", which only the isfinite test keeps out.
  if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

zk::methods::Range RangeOption(std::string_view option, const std::string& text,
                               std::string_view names) {
  // The first colon splits the text, so "1:2:3" leaves "2:3" as the second number, which does not
  // read whole. Without a colon both stay empty and end in the same UsageFailure.
  const std::size_t colon = text.find(':');
  std::optional<double> low;
  std::optional<double> high;
  if (colon != std::string::npos) {
    low = ReadNumber(std::string_view(text).substr(0, colon));
    high = ReadNumber(std::string_view(text).substr(colon + 1));
  }
  if (!low || !high) {
    throw UsageFailure{std::string(option) + " needs " + std::string(names) +
                       ", two numbers, not '" + text + "'"};
  }
  if (!(*low < *high)) {
    throw Failure{std::string(option) + " " + text + ": the first number must be below the second"};
  }
  return {*low, *high};
}

}  // namespace zk::tools
