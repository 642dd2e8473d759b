// Reading an instrument's text export: lines, the delimiter and decimal point the data lines
// use, the lines before the data and the column titles among them, and the numbers.
#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "instrument/instrument.h"

namespace zk::instrument {

namespace {

constexpr char kCtrlZ = '\x1A';
// Lines looked at to find the layout, from the first one that is a data line under any layout:
// enough to outvote a few odd lines, few enough to cost nothing on a long record.
constexpr int kLayoutLines = 200;
// A line quoted in a message is cut to this many characters.
constexpr std::size_t kQuoteLength = 60;

struct Layout {
  Delimiter delimiter;
  char decimalPoint;
};

// In order of preference when two layouts read equally many data lines.
constexpr std::array<Layout, 7> kLayouts = {{{Delimiter::Tab, '.'},
                                             {Delimiter::Tab, ','},
                                             {Delimiter::Semicolon, '.'},
                                             {Delimiter::Semicolon, ','},
                                             {Delimiter::Comma, '.'},
                                             {Delimiter::Blanks, '.'},
                                             {Delimiter::Blanks, ','}}};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsBlankLine(std::string_view line) {
  return TrimBlanks(line).empty();
}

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

char DelimiterChar(Delimiter d) {
  switch (d) {
    case Delimiter::Tab:
      return '\t';
    case Delimiter::Semicolon:
      return ';';
    case Delimiter::Comma:
      return ',';
    case Delimiter::Blanks:
      break;
  }
  return ' ';
}

void SplitFields(std::string_view line, Delimiter delimiter, std::vector<std::string_view>& out) {
  out.clear();
  if (delimiter == Delimiter::Blanks) {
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
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = FieldEnd(line, at, d, false);
    out.push_back(TrimBlanks(line.substr(at, end - at)));
    if (end >= line.size()) return;
    at = end + 1;
  }
}

bool AllNumbers(const std::vector<std::string_view>& fields, char decimalPoint) {
  if (fields.size() < 2) return false;
  for (std::string_view f : fields) {
    if (!ParseNumber(f, decimalPoint)) return false;
  }
  return true;
}

// The text as UTF-8: kept when it is well-formed UTF-8, read as Latin-1 otherwise.
std::string AsUtf8(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string Unquote(std::string_view field) {
  field = TrimBlanks(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    out += field[i];
    if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') ++i;
  }
  return std::string(TrimBlanks(out));
}

// A line as a message shows it: UTF-8, control characters as '?', cut when long.
std::string Quoted(std::string_view line) {
  std::string text = AsUtf8(TrimBlanks(line));
  std::string out = "'";
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t cp = NextUtf8(text, at);
    if (++count > kQuoteLength) {
      out += "...";
      break;
    }
    if (cp < 0x20 || cp == 0x7F || cp == kNotUtf8) {
      out += '?';
    } else {
      out.append(text, start, at - start);
    }
  }
  out += '\'';
  return out;
}

// The common case of a data line read in one pass: plain numbers, no quotes or signs that need
// the general path. Takes no line that the general path would refuse; false sends the line there.
bool ReadPlainDataLine(std::string_view line, const Layout& layout, std::size_t columns,
                       std::vector<std::vector<double>>& out) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const bool blanks = layout.delimiter == Delimiter::Blanks;
  const char d = DelimiterChar(layout.delimiter);
  const fast_float::parse_options options{fast_float::chars_format::general, layout.decimalPoint};
  // Tabs around a field are blanks unless they are the delimiter.
  const bool tabs = layout.delimiter == Delimiter::Tab;
  auto skip = [&] {
    while (p < end && (*p == ' ' || (*p == '\t' && !tabs))) ++p;
  };
  for (std::size_t c = 0; c < columns; ++c) {
    skip();
    if (p == end) return false;
    const char* digits = *p == '-' ? p + 1 : p;
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == layout.decimalPoint)) {
      return false;
    }
    double value = 0;
    const auto result = fast_float::from_chars_advanced(p, end, value, options);
    if (result.ec != std::errc() || !std::isfinite(value)) return false;
    p = result.ptr;
    skip();
    if (c + 1 < columns) {
      if (!blanks) {
        if (p == end || *p != d) return false;
        ++p;
      } else if (p == result.ptr) {
        return false;
      }
    } else if (p != end) {
      return false;
    }
    out[c].push_back(value);
  }
  return true;
}

// A title says something: a letter, a digit, a character beyond ASCII or a '%'; or it is empty
// (a column without a title, between two delimiters).
bool CouldBeTitle(const std::string& field) {
  if (field.empty()) return true;
  return std::any_of(field.begin(), field.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || u >= 0x80 || c == '%';
  });
}

struct Line {
  std::string_view text;
  int number = 0;
};

// The lines of the text, one after the other, with their numbers. A line ends at CR LF, LF or
// CR; a Ctrl-Z ends the text as it ends a data file.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text.substr(0, text.find(kCtrlZ))) {}

  bool Next(Line& line) {
    if (at_ >= text_.size()) return false;
    if (number_ == std::numeric_limits<int>::max()) {
      throw ImportError("more lines than can be counted");
    }
    const char* const begin = text_.data() + at_;
    const std::size_t left = text_.size() - at_;
    // Line feeds first, with the fast library search; a carriage return inside the stretch
    // found then ends the line sooner (files with CR alone, or mixed ones).
    const void* lf = std::memchr(begin, '\n', left);
    std::size_t end =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : left;
    std::size_t next = end + 1;
    if (const void* cr = std::memchr(begin, '\r', end)) {
      const auto c = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
      next = c + 1 == end && lf != nullptr ? end + 1 : c + 1;
      end = c;
    }
    line.text = std::string_view(begin, end);
    line.number = ++number_;
    at_ += next;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int number_ = 0;
};

std::string LayoutDescription(const Layout& layout, int columns) {
  std::string out = std::to_string(columns) + " numbers separated by ";
  out += DelimiterName(layout.delimiter);
  if (layout.decimalPoint == ',') out += " with a decimal comma";
  return out;
}

}  // namespace

const char* DelimiterName(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Tab:
      return "tabs";
    case Delimiter::Semicolon:
      return "semicolons";
    case Delimiter::Comma:
      return "commas";
    case Delimiter::Blanks:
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

InstrumentTable ReadInstrumentTable(std::string_view text) {
  std::vector<std::string_view> fields;
  Line line;

  // The layout: the one under which most of the lines from the first data line on are data
  // lines with the field count of that layout's own first data line.
  std::array<int, kLayouts.size()> count{};
  std::array<int, kLayouts.size()> width{};
  bool started = false;
  int looked = 0;
  int nonBlank = 0;
  for (LineCursor lines(text); looked < kLayoutLines && lines.Next(line);) {
    if (IsBlankLine(line.text)) continue;
    ++nonBlank;
    for (std::size_t k = 0; k < kLayouts.size(); ++k) {
      if (kLayouts[k].decimalPoint == ',' && kLayouts[k].delimiter == Delimiter::Comma) continue;
      SplitFields(line.text, kLayouts[k].delimiter, fields);
      if (!AllNumbers(fields, kLayouts[k].decimalPoint)) continue;
      const int n = static_cast<int>(fields.size());
      if (width[k] == 0) width[k] = n;
      if (width[k] == n) {
        ++count[k];
        started = true;
      }
    }
    if (started) ++looked;
  }
  std::size_t best = 0;
  for (std::size_t k = 1; k < kLayouts.size(); ++k) {
    if (count[k] > count[best]) best = k;
  }
  if (count[best] == 0) {
    throw ImportError("no data line: none of its " + std::to_string(nonBlank) +
                      " lines holds two or more numbers and nothing else");
  }
  const Layout layout = kLayouts[best];

  InstrumentTable table;
  table.delimiter = layout.delimiter;
  table.decimalPoint = layout.decimalPoint;
  table.columnCount = width[best];
  const auto columns = static_cast<std::size_t>(table.columnCount);
  table.columns.assign(columns, {});

  LineCursor lines(text);
  while (lines.Next(line)) {
    if (IsBlankLine(line.text)) continue;
    SplitFields(line.text, layout.delimiter, fields);
    if (fields.size() == columns && AllNumbers(fields, layout.decimalPoint)) break;
    HeadLine head;
    head.line = line.number;
    head.text = AsUtf8(TrimBlanks(line.text));
    for (std::string_view f : fields) head.fields.push_back(Unquote(AsUtf8(f)));
    table.headLines.push_back(std::move(head));
  }
  table.firstDataLine = line.number;

  // Rows for a guess of the lines left, from the length of the first data line.
  const std::size_t guess = text.size() / (line.text.size() + 1) + 16;
  for (auto& column : table.columns) column.reserve(guess);
  table.rowLine.reserve(guess);
  do {
    if (ReadPlainDataLine(line.text, layout, columns, table.columns)) {
      table.rowLine.push_back(line.number);
      continue;
    }
    // A line the plain reader left half read: back to the rows before it.
    for (auto& column : table.columns) column.resize(table.rowLine.size());
    if (IsBlankLine(line.text)) continue;
    SplitFields(line.text, layout.delimiter, fields);
    bool ok = fields.size() == columns;
    for (std::size_t c = 0; ok && c < columns; ++c) {
      const std::optional<double> value = ParseNumber(fields[c], layout.decimalPoint);
      if (value) {
        table.columns[c].push_back(*value);
      } else {
        ok = false;
      }
    }
    if (!ok) {
      throw ImportError("line " + std::to_string(line.number) + ": " + Quoted(line.text) +
                        " is not a data line like those from line " +
                        std::to_string(table.firstDataLine) + " on (" +
                        LayoutDescription(layout, table.columnCount) + ")");
    }
    table.rowLine.push_back(line.number);
  } while (lines.Next(line));

  // The title row: the last line before the data with as many fields as the data; the line
  // directly above it, when it has as many too, holds the names and this one their units.
  for (std::size_t h = table.headLines.size(); h-- > 0;) {
    const HeadLine& head = table.headLines[h];
    if (head.fields.size() != columns) continue;
    // "Time - Temperature / Change" cut at its blanks has five fields, but "-" and "/" name no
    // column: the fit is a coincidence, and the names would land on the wrong columns.
    if (!std::all_of(head.fields.begin(), head.fields.end(), CouldBeTitle)) break;
    table.titleLine = head.line;
    table.titles = head.fields;
    table.titleUnits.assign(columns, {});
    if (h > 0 && table.headLines[h - 1].line == head.line - 1 &&
        table.headLines[h - 1].fields.size() == columns) {
      table.titles = table.headLines[h - 1].fields;
      table.titleUnits = head.fields;
    }
    break;
  }
  return table;
}

}  // namespace zk::instrument
