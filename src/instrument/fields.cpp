// The fields of an instrument file's line: split at its delimiter with quoted parts kept whole,
// the numbers in them with either decimal point, the marks of a missing value, and a line as a
// message quotes it.
#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "instrument/instrument.h"
#include "instrument/lines.h"
#include "instrument/text_parts.h"

namespace zk::instrument {

namespace {

// The end of a field that may be quoted: a double quote opens a part in which delimiters do not
// count, up to the next double quote.
std::size_t FieldEnd(std::string_view line, std::size_t at, char delimiter, bool blanks) {
  bool quoted = false;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (blanks ? IsBlank(c) : c == delimiter)) {
      break;
    }
  }
  return at;
}

// The fields between the delimiters d, each trimmed, the first and the last too when empty.
void SplitAt(std::string_view line, char d, std::vector<std::string_view>& out) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = FieldEnd(line, at, d, false);
    out.push_back(TrimBlanks(line.substr(at, end - at)));
    if (end >= line.size()) return;
    at = end + 1;
  }
}

}  // namespace

void SplitFields(std::string_view line, Delimiter delimiter, std::vector<std::string_view>& out) {
  out.clear();
  if (delimiter == Delimiter::kBlanks) {
    std::size_t at = 0;
    for (;;) {
      while (at < line.size() && IsBlank(line[at])) ++at;
      if (at >= line.size()) return;
      const std::size_t end = FieldEnd(line, at, ' ', true);
      out.push_back(line.substr(at, end - at));
      at = end;
    }
  }
  const char d = DelimiterChar(delimiter);
  line = TrimBlanks(line);
  if (line.empty()) return;
  // One delimiter at the end of the line closes the last field rather than opening one more.
  if (line.back() == d) line.remove_suffix(1);
  SplitAt(line, d, out);
}

void SplitKeepingEmpty(std::string_view line, char d, std::vector<std::string_view>& out) {
  out.clear();
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  SplitAt(line, d, out);
}

bool ReadGeneralDataLine(std::string_view line, Delimiter delimiter, char decimalPoint,
                         std::size_t columns, double* out, std::vector<std::string_view>& fields) {
  SplitFields(line, delimiter, fields);
  if (fields.size() != columns) return false;
  for (std::size_t c = 0; c < columns; ++c) {
    const std::optional<double> value = ParseNumber(fields[c], decimalPoint);
    if (!value) return false;
    out[c] = *value;
  }
  return true;
}

bool MarksAMissingValue(std::string_view field) {
  field = TrimBlanks(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = TrimBlanks(field.substr(1, field.size() - 2));
  }
  if (field.empty()) return true;
  if (field.find_first_not_of('-') == std::string_view::npos) return true;
  if (field.size() > 12) return false;
  std::string f;
  for (char c : field) f += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (f.front() == '+' || f.front() == '-') f.erase(0, 1);
  static constexpr std::array<std::string_view, 18> kMarks = {
      "nan",    "nan(ind)", "inf", "infinity", "1.#inf", "1,#inf",  "1.#qnan", "1,#qnan", "1.#ind",
      "1,#ind", "#n/a",     "n/a", "na",       "#nv",    "#div/0!", "#value!", "#wert!",  "#num!"};
  return std::find(kMarks.begin(), kMarks.end(), f) != kMarks.end();
}

const char* DelimiterName(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::kTab:
      return "tabs";
    case Delimiter::kSemicolon:
      return "semicolons";
    case Delimiter::kComma:
      return "commas";
    case Delimiter::kBlanks:
      break;
  }
  return "blanks";
}

std::optional<double> ParseNumber(std::string_view field, char decimalPoint) {
  field = TrimBlanks(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = TrimBlanks(field.substr(1, field.size() - 2));
  }
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) return std::nullopt;
  }
  if (field.empty()) return std::nullopt;
  // Only what a number starts with: fast_float would also take "inf" and "nan".
  const char first = field.front() == '-' && field.size() > 1 ? field[1] : field.front();
  if (!(first >= '0' && first <= '9') && first != decimalPoint) return std::nullopt;
  double value = 0;
  const char* end = field.data() + field.size();
  const auto result = fast_float::from_chars_advanced(
      field.data(), end, value,
      fast_float::parse_options{fast_float::chars_format::general, decimalPoint});
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string QuotedLine(std::string_view line) {
  // A line quoted in a message is cut to this many characters.
  constexpr std::size_t kQuoteLength = 60;
  const std::string text = AsUtf8(TrimBlanks(line.substr(0, 4 * kQuoteLength)));
  std::string out = "'";
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t cp = NextUtf8(text, at);
    if (++count > kQuoteLength) {
      out += "...";
      break;
    }
    if (cp == '\t') {
      // A tab shown as one: the message may say the fields are separated by tabs.
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F || cp == kNotUtf8) {
      out += '?';
    } else {
      out.append(text, start, at - start);
    }
  }
  out += '\'';
  return out;
}

}  // namespace zk::instrument
