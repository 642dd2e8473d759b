// Reading an instrument's text export in one pass: lines through a fixed buffer, the delimiter
// and decimal point the data lines use, the lines before the data, the numbers, and the footer.
// The syntax of one line's fields is in fields.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/text.h"
#include "instrument/instrument.h"
#include "instrument/lines.h"
#include "instrument/text_parts.h"

namespace zk::instrument {

namespace {

// The lines kept for the layout's decision may hold at most this much, whatever their number.
constexpr std::size_t kLookAheadBytes = std::size_t{4} << 20;
// A block of lines this large is read by kThreads threads at once (a small file by one alone:
// starting threads would cost more than they save).
constexpr std::size_t kParallelBlock = std::size_t{512} << 10;
constexpr std::size_t kThreads = 4;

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
  v.comma = d != Delimiter::kComma &&
            std::all_of(fields.begin(), fields.end(),
                        [](std::string_view f) { return ParseNumber(f, ',').has_value(); });
  v.data = v.dot || v.comma;
  return v;
}

constexpr std::array<Delimiter, 4> kDelimiters = {Delimiter::kTab, Delimiter::kSemicolon,
                                                  Delimiter::kComma, Delimiter::kBlanks};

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

struct InstrumentReader::State {
  explicit State(ByteSource& source) : lines(source) {}

  LineReader lines;
  TableLayout layout;
  std::deque<PendingLine> pending;  // lines read for the layout, not yet handed out
  std::vector<std::string_view> fields;
  std::vector<double> values;
  std::vector<int> lineNumbers;
  // The first line after the data that is no data line, which a data line after it makes an
  // error; and the footer as told once the data have ended, which may start before it with
  // lines of missing values alone.
  int footerLine = 0;
  std::string footerText;
  int footerLines = 0;
  int footerStart = 0;
  std::string footerStartText;
  int footerStartLines = 0;
  // Lines of the data's width whose values are all missing, not yet followed by a data line:
  // the footer's start when none follows.
  int emptyRows = 0;
  int emptyRowFirst = 0;
  std::string emptyRowText;
  // Such lines between data lines, left out.
  int emptyRowsLeftOut = 0;
  int emptyRowLeftOutFirst = 0;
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

  // Where the line does not read with the decimal point and nothing has settled it yet: the line
  // read with a decimal comma, which then holds for the lines after it.
  template <class Read>
  bool TryDecimalComma(Read read) {
    if (layout.decimalKnown || layout.delimiter == Delimiter::kComma || !read(',')) return false;
    layout.decimalPoint = ',';
    layout.decimalKnown = true;
    return true;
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
      if (!layout.decimalKnown && d != Delimiter::kComma &&
          line.find('.') != std::string_view::npos) {
        layout.decimalKnown = true;
      }
      return true;
    }
    return TryDecimalComma(read);
  }

  // A data line with values missing: the data's number of fields, each a number or a mark of a
  // missing value, which becomes NaN. anyNumber: whether one of them is a number.
  bool ParseRowWithGaps(std::string_view line, bool& anyNumber) {
    const auto n = static_cast<std::size_t>(layout.columnCount);
    const Delimiter d = layout.delimiter;
    if (d == Delimiter::kBlanks) {
      SplitFields(line, d, fields);
    } else {
      // Every field, empty ones at either end too: tabs around the line are fields when they
      // are the delimiter.
      SplitKeepingEmpty(line, DelimiterChar(d), fields);
      // The delimiter that closes a line is no empty field of its own.
      if (fields.size() == n + 1 && fields.back().empty()) fields.pop_back();
    }
    if (fields.size() != n) return false;
    auto read = [&](char point) {
      anyNumber = false;
      bool marks = false;
      for (std::size_t c = 0; c < n; ++c) {
        if (const std::optional<double> v = ParseNumber(fields[c], point)) {
          values[c] = *v;
          anyNumber = true;
        } else if (MarksAMissingValue(fields[c])) {
          values[c] = std::numeric_limits<double>::quiet_NaN();
          marks = true;
        } else {
          return false;
        }
      }
      return marks;
    };
    if (read(layout.decimalPoint)) {
      if (!layout.decimalKnown && d != Delimiter::kComma) {
        for (std::string_view f : fields) {
          if (ParseNumber(f, layout.decimalPoint) && f.find('.') != std::string_view::npos) {
            layout.decimalKnown = true;
          }
        }
      }
      return true;
    }
    return TryDecimalComma(read);
  }

  // Lines of missing values alone lie between data lines once a data line follows them.
  void EmptyRowsBetween() {
    if (emptyRows == 0) return;
    if (emptyRowsLeftOut == 0) emptyRowLeftOutFirst = emptyRowFirst;
    emptyRowsLeftOut += emptyRows;
    emptyRows = 0;
  }

  void DataRows(const double* numbers, std::size_t stride, const int* dataLineNumbers,
                std::size_t count, RowSink& sink) {
    if (footerLine != 0) DataRow(numbers, dataLineNumbers[0], sink);  // the error
    EmptyRowsBetween();
    sink.Rows(numbers, stride, dataLineNumbers, count);
    rows += count;
    lastDataLine = dataLineNumbers[count - 1];
  }

  void DataRow(const double* numbers, int number, RowSink& sink) {
    if (footerLine != 0) {
      throw ImportError("line " + std::to_string(footerLine) + ": " + footerText +
                        " is not a data line like those from line " +
                        std::to_string(layout.firstDataLine) + " on (" + Description() + ")");
    }
    EmptyRowsBetween();
    sink.Row(numbers, number);
    ++rows;
    lastDataLine = number;
  }

  void Hand(std::string_view text, int number, RowSink& sink) {
    if (TrimBlanks(text).empty()) return;
    if (ParseRow(text)) {
      DataRow(values.data(), number, sink);
      return;
    }
    // A sensor that gave no value: the line goes on as a data line with NaN where the value is
    // missing, for the record to leave out when it needs that column. A line of missing values
    // alone waits to be known as one between data lines or as part of the footer.
    bool anyNumber = false;
    if (ParseRowWithGaps(text, anyNumber)) {
      if (anyNumber) {
        DataRow(values.data(), number, sink);
        return;
      }
      if (footerLine == 0) {
        if (emptyRows == 0) {
          emptyRowFirst = number;
          emptyRowText = QuotedLine(text);
        }
        ++emptyRows;
        return;
      }
    }
    if (footerLine == 0) {
      footerLine = number;
      footerText = QuotedLine(text);
    }
    ++footerLines;
  }

  // After the last line: where the footer starts, lines of missing values alone included.
  void EndOfData() {
    footerStart = footerLine;
    footerStartText = footerText;
    footerStartLines = footerLines;
    if (emptyRows > 0) {
      footerStart = emptyRowFirst;
      footerStartText = emptyRowText;
      footerStartLines += emptyRows;
    }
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
  if (layout.delimiter == Delimiter::kComma) {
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
  ReadAllRows(sink);
  s.EndOfData();
}

void InstrumentReader::ReadAllRows(RowSink& sink) {
  State& s = *state_;
  while (!s.pending.empty()) {
    s.Hand(s.pending.front().text, s.pending.front().number, sink);
    s.pending.pop_front();
  }
  s.pending.shrink_to_fit();
  std::string_view text;
  int number = 0;
  // While the decimal point is open a line decides it for those after: one at a time.
  while (!s.layout.decimalKnown) {
    if (!s.lines.Next(text, number)) return;
    s.Hand(text, number, sink);
  }
  // Then whole blocks of lines, read by several threads when there are many; their rows are
  // handed on in the order of their lines, the lines that are no plain data lines through Hand.
  const auto n = static_cast<std::size_t>(s.layout.columnCount);
  std::unique_ptr<RowBlocks> blocks;
  std::string_view block;
  while (s.lines.NextBlock(block)) {
    if (!blocks) {
      const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
      const std::size_t threads = block.size() >= kParallelBlock ? std::min(cores, kThreads) : 1;
      blocks = std::make_unique<RowBlocks>(threads, s.layout.delimiter, s.layout.decimalPoint, n);
    }
    blocks->Read(block);
    int first = s.lines.LinesHandedOut() + 1;
    for (const RowBlocks::Piece& piece : blocks->Pieces()) {
      // The data lines up to the next other line go on together.
      std::size_t d = 0, o = 0;
      const std::uint32_t stop = piece.tooLong != 0 ? piece.tooLong - 1 : piece.lines;
      while (d < piece.dataLines.size() || o < piece.otherLines.size()) {
        const std::uint32_t other =
            o < piece.otherLines.size() ? std::min(piece.otherLines[o], stop) : stop;
        std::size_t run = d;
        while (run < piece.dataLines.size() && piece.dataLines[run] < other) ++run;
        if (run > d) {
          s.lineNumbers.resize(run - d);
          for (std::size_t k = d; k < run; ++k) {
            s.lineNumbers[k - d] = first + static_cast<int>(piece.dataLines[k]);
          }
          s.DataRows(piece.values.data() + d * n, n, s.lineNumbers.data(), run - d, sink);
          d = run;
        }
        if (o >= piece.otherLines.size() || piece.otherLines[o] >= stop) break;
        s.Hand(piece.others[o], first + static_cast<int>(piece.otherLines[o]), sink);
        ++o;
      }
      if (piece.tooLong != 0) LineReader::TooLong(first + static_cast<int>(piece.tooLong) - 1);
      first += static_cast<int>(piece.lines);
    }
    s.lines.AddLines(first - 1 - s.lines.LinesHandedOut());
  }
}

int InstrumentReader::FooterLine() const {
  return state_->footerStart;
}
const std::string& InstrumentReader::FooterText() const {
  return state_->footerStartText;
}
int InstrumentReader::FooterLines() const {
  return state_->footerStartLines;
}
int InstrumentReader::EmptyRowsLeftOut() const {
  return state_->emptyRowsLeftOut;
}
int InstrumentReader::FirstEmptyRowLeftOut() const {
  return state_->emptyRowLeftOutFirst;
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
