// Reading an instrument's text export in one pass: lines through a fixed buffer, the delimiter
// and decimal point the data lines use, the lines before the data, the numbers, and the footer.
#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "instrument/instrument.h"
#include "instrument/text_parts.h"

namespace zk::instrument {

namespace {

constexpr char kCtrlZ = '\x1A';
// Bytes read at a time; a line must fit with room to spare.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
static_assert(kBufferBytes > 2 * kMaxLineBytes);
// The lines kept for the layout's decision may hold at most this much, whatever their number.
constexpr std::size_t kLookAheadBytes = std::size_t{4} << 20;

// The lines of a byte source, one after the other, with their numbers. A line ends at CR LF, LF
// or CR; a Ctrl-Z ends the text as it ends a data file.
class LineReader {
 public:
  explicit LineReader(ByteSource& source) : source_(source), buffer_(kBufferBytes) {}

  // The next line (valid until the next call) and its number; false after the last.
  bool Next(std::string_view& line, int& number) {
    for (;;) {
      if (!lfKnown_ || lf_ < begin_) {
        const void* lf = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
        lf_ = lf != nullptr
                  ? static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.data())
                  : end_;
        lfKnown_ = true;
      }
      std::size_t stop = lf_;
      if (const void* cr = std::memchr(buffer_.data() + begin_, '\r', stop - begin_)) {
        stop = static_cast<std::size_t>(static_cast<const char*>(cr) - buffer_.data());
      }
      if (stop < end_) {
        std::size_t next = stop + 1;
        if (buffer_[stop] == '\r') {
          // A line feed may follow in the bytes not read yet.
          if (next == end_ && !eof_) {
            Fill();
            continue;
          }
          if (next < end_ && buffer_[next] == '\n') ++next;
        }
        if (stop - begin_ > kMaxLineBytes) TooLong(number_ + 1);
        line = std::string_view(buffer_.data() + begin_, stop - begin_);
        begin_ = next;
        number = Count();
        return true;
      }
      if (end_ - begin_ > kMaxLineBytes) TooLong(number_ + 1);
      if (eof_) {
        if (begin_ == end_) return false;
        line = std::string_view(buffer_.data() + begin_, end_ - begin_);
        begin_ = end_;
        number = Count();
        return true;
      }
      Fill();
    }
  }

 private:
  int Count() {
    if (number_ == std::numeric_limits<int>::max()) {
      throw ImportError("more lines than can be counted");
    }
    return ++number_;
  }

  [[noreturn]] static void TooLong(int line) {
    throw ImportError("line " + std::to_string(line) + " is longer than " +
                      std::to_string(kMaxLineBytes) +
                      " bytes, far longer than any instrument writes: is this the instrument's "
                      "text export?");
  }

  // The unread bytes to the front, then more after them.
  void Fill() {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      lfKnown_ = false;
    }
    const std::size_t before = end_;
    // The first bytes of the text are looked at together, for a byte-order mark.
    while (!eof_ && end_ < buffer_.size() && (end_ == before || (started_ == false && end_ < 3))) {
      const std::size_t n = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
      if (n == 0) {
        eof_ = true;
        break;
      }
      end_ += n;
    }
    if (const void* z = std::memchr(buffer_.data() + before, kCtrlZ, end_ - before)) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
      eof_ = true;
    }
    lfKnown_ = false;
    if (!started_) {
      started_ = true;
      const std::string_view head(buffer_.data(), std::min<std::size_t>(end_, 3));
      if (head == "\xEF\xBB\xBF") {
        begin_ = 3;
      } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        throw ImportError(
            "the file is UTF-16 text; save it from the instrument's software as UTF-8 or ANSI "
            "(Latin-1) text");
      }
    }
  }

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes not yet handed out
  std::size_t lf_ = 0;               // the next line feed at or after begin_, or end_ for none
  bool lfKnown_ = false;
  bool eof_ = false;
  bool started_ = false;
  int number_ = 0;
};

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

// Up to 8 digits at q as a number, eight bytes at a time: the count of digits in n (0 when q
// holds none). The bytes must be readable; those after the digits are not used.
inline std::uint64_t EightDigits(const char* q, int& n) {
  std::uint64_t v;
  std::memcpy(&v, q, 8);
  v -= 0x3030303030303030u;
  // A byte that is no digit has its high bit set here, and a carry out of one reaches only the
  // bytes after it: the lowest such bit marks the first byte that is no digit.
  const std::uint64_t nonDigit = ((v + 0x7676767676767676u) | v) & 0x8080808080808080u;
  n = nonDigit == 0 ? 8 : __builtin_ctzll(nonDigit) / 8;
  if (n == 0) return 0;
  // The digits to the top, zeros (leading zeros of the number) below them, then pairs, fours
  // and eights combined.
  v <<= 8 * (8 - n);
  v = (v * 10) + (v >> 8);
  return (((v & 0x000000FF000000FFu) * 0x000F424000000064u) +
          (((v >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
         32;
}

// A run of digits at q, appended to digits; how many there were.
inline int DigitRun(const char*& q, const char* end, std::uint64_t& digits) {
  constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};
  int total = 0;
  while (end - q >= 8) {
    int n = 0;
    const std::uint64_t v = EightDigits(q, n);
    digits = digits * kPowers[n] + v;
    q += n;
    total += n;
    if (n < 8) return total;
  }
  while (q < end && static_cast<unsigned>(*q - '0') < 10) {
    digits = digits * 10 + static_cast<unsigned>(*q - '0');
    ++q;
    ++total;
  }
  return total;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal number at p ("-12.345", "7", ".5"): the digits as a whole number and a power
// of ten, both exact in a double, so one division rounds it correctly, as fast_float would.
// Anything else (an exponent, many digits) goes to fast_float. False when no number starts here.
inline bool ReadNumberAt(const char*& p, const char* end, char decimalPoint, double& value) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  std::uint64_t digits = 0;
  int count = DigitRun(q, end, digits), fraction = 0;
  if (q < end && *q == decimalPoint) {
    ++q;
    fraction = count <= 19 ? DigitRun(q, end, digits) : 20;
    count += fraction;
  }
  const bool none = count == 0;
  const bool exponent = q < end && (*q == 'e' || *q == 'E');
  if (!none && !exponent && count <= 19 && digits <= (std::uint64_t{1} << 53) && fraction <= 22) {
    const double v = static_cast<double>(digits) / kExactPowers[fraction];
    value = negative ? -v : v;
    p = q;
    return true;
  }
  const fast_float::parse_options options{fast_float::chars_format::general, decimalPoint};
  const auto result = fast_float::from_chars_advanced(p, end, value, options);
  if (result.ec != std::errc() || !std::isfinite(value)) return false;
  p = result.ptr;
  return true;
}

// The common case of a data line read in one pass: plain numbers, no quotes or signs that need
// the general path. Takes no line that the general path would refuse; false sends the line there.
bool ReadPlainDataLine(std::string_view line, Delimiter delimiter, char decimalPoint,
                       std::size_t columns, double* out) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const bool blanks = delimiter == Delimiter::Blanks;
  const char d = DelimiterChar(delimiter);
  // Tabs around a field are blanks unless they are the delimiter.
  const bool tabs = delimiter == Delimiter::Tab;
  auto skip = [&] {
    while (p < end && (*p == ' ' || (*p == '\t' && !tabs))) ++p;
  };
  for (std::size_t c = 0; c < columns; ++c) {
    skip();
    if (p == end) return false;
    const char* digits = *p == '-' ? p + 1 : p;
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == decimalPoint)) {
      return false;
    }
    const char* start = p;
    if (!ReadNumberAt(p, end, decimalPoint, out[c])) return false;
    const char* after = p;
    skip();
    if (c + 1 < columns) {
      if (!blanks) {
        if (p == end || *p != d) return false;
        ++p;
      } else if (p == after || p == start) {
        return false;
      }
    } else if (p != end) {
      return false;
    }
  }
  return true;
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

struct LineVerdict {
  bool data = false;
  int width = 0;
  bool dot = false;    // all numbers with a decimal point
  bool comma = false;  // all numbers with a decimal comma
};

LineVerdict Judge(std::string_view line, Delimiter d, std::vector<std::string_view>& fields) {
  SplitFields(line, d, fields);
  LineVerdict v;
  if (fields.size() < 2) return v;
  v.width = static_cast<int>(fields.size());
  v.dot = std::all_of(fields.begin(), fields.end(),
                      [](std::string_view f) { return ParseNumber(f, '.').has_value(); });
  v.comma = d != Delimiter::Comma &&
            std::all_of(fields.begin(), fields.end(),
                        [](std::string_view f) { return ParseNumber(f, ',').has_value(); });
  v.data = v.dot || v.comma;
  return v;
}

constexpr std::array<Delimiter, 4> kDelimiters = {Delimiter::Tab, Delimiter::Semicolon,
                                                  Delimiter::Comma, Delimiter::Blanks};

struct Tally {
  int width = 0;
  int lines = 0;
  int needDot = 0;
  int needComma = 0;
};

struct PendingLine {
  int number = 0;
  std::string text;
};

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
    if (cp < 0x20 || cp == 0x7F || cp == kNotUtf8) {
      out += '?';
    } else {
      out.append(text, start, at - start);
    }
  }
  out += '\'';
  return out;
}

struct InstrumentReader::State {
  explicit State(ByteSource& source) : lines(source) {}

  LineReader lines;
  TableLayout layout;
  std::deque<PendingLine> pending;  // lines read for the layout, not yet handed out
  std::vector<std::string_view> fields;
  std::vector<double> values;
  int footerLine = 0;
  std::string footerText;
  int footerLines = 0;
  int lastDataLine = 0;
  std::size_t rows = 0;
  bool rowsRead = false;

  void AddHeadLine(int number, std::string_view text) {
    // Leading blanks stay: a units row stands under its columns by position.
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    HeadLine head{number, AsUtf8(text)};
    if (!layout.length) {
      if (const std::optional<double> mm = StatedLengthMm(head.text)) {
        layout.length = LengthStatement{*mm, number, head.text};
      }
    }
    ++layout.headLineCount;
    layout.headLines.push_back(std::move(head));
    if (layout.headLines.size() > kKeptHeadLines) {
      layout.headLines.erase(layout.headLines.begin());
    }
  }

  std::string Description() const {
    std::string out = std::to_string(layout.columnCount) + " numbers separated by ";
    out += DelimiterName(layout.delimiter);
    if (layout.decimalKnown && layout.decimalPoint == ',') out += " with a decimal comma";
    return out;
  }

  // A data line of the layout, its numbers in values; the first number with a decimal
  // separator decides the decimal point where the lines so far left it open.
  bool ParseRow(std::string_view line) {
    const auto n = static_cast<std::size_t>(layout.columnCount);
    const Delimiter d = layout.delimiter;
    auto read = [&](char point) {
      return ReadPlainDataLine(line, d, point, n, values.data()) ||
             ReadGeneralDataLine(line, d, point, n, values.data(), fields);
    };
    if (read(layout.decimalPoint)) {
      if (!layout.decimalKnown && d != Delimiter::Comma &&
          line.find('.') != std::string_view::npos) {
        layout.decimalKnown = true;
      }
      return true;
    }
    if (!layout.decimalKnown && d != Delimiter::Comma && read(',')) {
      layout.decimalPoint = ',';
      layout.decimalKnown = true;
      return true;
    }
    return false;
  }

  void Hand(std::string_view text, int number, RowSink& sink) {
    if (TrimBlanks(text).empty()) return;
    if (ParseRow(text)) {
      if (footerLine != 0) {
        throw ImportError("line " + std::to_string(footerLine) + ": " + footerText +
                          " is not a data line like those from line " +
                          std::to_string(layout.firstDataLine) + " on (" + Description() + ")");
      }
      sink.Row(values.data(), number);
      ++rows;
      lastDataLine = number;
      return;
    }
    if (footerLine == 0) {
      footerLine = number;
      footerText = QuotedLine(text);
    }
    ++footerLines;
  }
};

InstrumentReader::InstrumentReader(ByteSource& source) : state_(std::make_unique<State>(source)) {
  State& s = *state_;
  TableLayout& layout = s.layout;
  std::array<Tally, kDelimiters.size()> tally{};
  std::string_view text;
  int number = 0;
  int nonBlank = 0;
  int looked = 0;
  std::size_t pendingBytes = 0;
  while (looked < kLayoutLines && pendingBytes < kLookAheadBytes && s.lines.Next(text, number)) {
    if (TrimBlanks(text).empty()) continue;
    ++nonBlank;
    bool data = false;
    for (std::size_t k = 0; k < kDelimiters.size(); ++k) {
      const LineVerdict v = Judge(text, kDelimiters[k], s.fields);
      if (!v.data) continue;
      data = true;
      Tally& t = tally[k];
      if (t.width == 0) t.width = v.width;
      if (t.width != v.width) continue;
      ++t.lines;
      t.needDot += v.dot && !v.comma ? 1 : 0;
      t.needComma += v.comma && !v.dot ? 1 : 0;
    }
    if (s.pending.empty() && !data) {
      s.AddHeadLine(number, text);
      continue;
    }
    s.pending.push_back({number, std::string(text)});
    pendingBytes += text.size();
    ++looked;
  }
  std::size_t best = 0;
  for (std::size_t k = 1; k < kDelimiters.size(); ++k) {
    if (tally[k].lines > tally[best].lines) best = k;
  }
  if (tally[best].lines == 0) {
    throw ImportError("no data line: none of its " + std::to_string(nonBlank) +
                      " lines holds two or more numbers and nothing else");
  }
  layout.delimiter = kDelimiters[best];
  layout.columnCount = tally[best].width;
  if (layout.delimiter == Delimiter::Comma) {
    layout.decimalKnown = true;
  } else if (tally[best].needComma > tally[best].needDot) {
    layout.decimalPoint = ',';
    layout.decimalKnown = true;
  } else if (tally[best].needDot > 0) {
    layout.decimalKnown = true;
  }
  s.values.assign(static_cast<std::size_t>(layout.columnCount), 0);

  // The first data line of the layout; the lines before it belong to the head. (While the
  // decimal point is open, these lines hold no number with either, so none decides it.)
  while (!s.pending.empty() && !s.ParseRow(s.pending.front().text)) {
    s.AddHeadLine(s.pending.front().number, s.pending.front().text);
    s.pending.pop_front();
  }
  if (s.pending.empty()) throw ImportError("no data line of " + s.Description());
  const PendingLine& first = s.pending.front();
  layout.firstDataLine = first.number;
  layout.firstDataText = first.text;
  SplitFields(first.text, layout.delimiter, s.fields);
  for (std::string_view f : s.fields) layout.firstDataFields.emplace_back(f);

  // An index counts rows, one up from each line to the next.
  int indexRows = 0;
  bool counts = true;
  double previous = 0;
  for (const PendingLine& line : s.pending) {
    if (!counts) break;
    if (!s.ParseRow(line.text)) continue;
    const double v = s.values[0];
    if (v != std::floor(v) || (indexRows > 0 && v != previous + 1)) counts = false;
    previous = v;
    ++indexRows;
  }
  layout.indexColumn = counts && indexRows >= 2;
  FindTitles(layout);
}

InstrumentReader::~InstrumentReader() = default;

const TableLayout& InstrumentReader::Layout() const {
  return state_->layout;
}

void InstrumentReader::ReadRows(RowSink& sink) {
  State& s = *state_;
  if (s.rowsRead) throw ImportError("the rows were read already");
  s.rowsRead = true;
  while (!s.pending.empty()) {
    s.Hand(s.pending.front().text, s.pending.front().number, sink);
    s.pending.pop_front();
  }
  s.pending.shrink_to_fit();
  std::string_view text;
  int number = 0;
  while (s.lines.Next(text, number)) s.Hand(text, number, sink);
}

int InstrumentReader::FooterLine() const {
  return state_->footerLine;
}
const std::string& InstrumentReader::FooterText() const {
  return state_->footerText;
}
int InstrumentReader::FooterLines() const {
  return state_->footerLines;
}
int InstrumentReader::LastDataLine() const {
  return state_->lastDataLine;
}
std::size_t InstrumentReader::Rows() const {
  return state_->rows;
}

InstrumentTable ReadInstrumentTable(std::string_view text) {
  TextSource source(text);
  InstrumentReader reader(source);
  InstrumentTable table;
  table.columns.assign(static_cast<std::size_t>(reader.Layout().columnCount), {});
  struct AllColumns : RowSink {
    InstrumentTable& t;
    explicit AllColumns(InstrumentTable& table) : t(table) {}
    void Row(const double* values, int line) override {
      for (std::size_t c = 0; c < t.columns.size(); ++c) t.columns[c].push_back(values[c]);
      t.rowLine.push_back(line);
    }
  } sink(table);
  reader.ReadRows(sink);
  table.layout = reader.Layout();
  table.footerLine = reader.FooterLine();
  return table;
}

}  // namespace zk::instrument
