// The instrument room: reading exports and CSV files through a fixed buffer, titles and units in
// the languages instruments write, the column and unit choice, holds, branches, segments and
// samples, the reduction to a sample's points with their times, names in the viewer's code page,
// data file lines that the viewer's own reader reads back, the import's options, and the import
// of a file to a data file's text in memory.
#include "instrument/instrument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"
#include "support/temp_dir.h"

namespace zk::instrument {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The message of the ImportError the call throws; "" when it throws none.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ImportError& e) {
    return e.what();
  }
  return {};
}

#define EXPECT_ERROR(call, text)                                                          \
  do {                                                                                    \
    const std::string message_ = ErrorOf([&] { call; });                                  \
    EXPECT_NE(message_.find(text), std::string::npos) << "message: '" << message_ << "'"; \
  } while (false)

// ---- Synthetic runs -------------------------------------------------------------------------

// A temperature programme sampled every dt seconds, with control noise of the given amplitude.
struct Programme {
  double dt = 1;
  double noise = 0;
  std::vector<double> t, T;
  std::mt19937 random{12345};

  double Noise() { return noise * (2.0 * static_cast<double>(random()) / 4294967296.0 - 1.0); }
  double level = 0;  // the programme's temperature, without the noise
  void Start(double temperature) {
    t.push_back(0);
    T.push_back(temperature);
    level = temperature;
  }
  // To `to` at `ratePerMinute` (its sign taken from the direction).
  Programme& Ramp(double to, double ratePerMinute) {
    const double from = level;
    const double steps =
        std::max(1.0, std::round(std::fabs(to - from) / (std::fabs(ratePerMinute) / 60 * dt)));
    for (int i = 1; i <= static_cast<int>(steps); ++i) {
      t.push_back(t.back() + dt);
      T.push_back(from + (to - from) * i / steps + Noise());
    }
    level = to;
    return *this;
  }
  Programme& Hold(double seconds) {
    const double at = level;
    for (double s = dt; s <= seconds; s += dt) {
      t.push_back(t.back() + dt);
      T.push_back(at + Noise());
    }
    return *this;
  }
};

// A dilatation of 12E-6 per kelvin, as µm of a 10 mm sample.
double Micrometres(double T) {
  return 0.12 * (T - 20);
}

std::string CsvOf(const Programme& p, bool withTime) {
  std::string out;
  char line[128];
  for (std::size_t i = 0; i < p.T.size(); ++i) {
    if (withTime) {
      std::snprintf(line, sizeof line, "%.3f,%.4f,%.5f\n", p.t[i], p.T[i], Micrometres(p.T[i]));
    } else {
      std::snprintf(line, sizeof line, "%.4f,%.5f\n", p.T[i], Micrometres(p.T[i]));
    }
    out += line;
  }
  return out;
}

Record RecordOf(const Programme& p, bool withTime) {
  Record r;
  if (withTime) r.time = Column(p.t);
  r.temperature = Column(p.T);
  for (double T : p.T) r.dilatation.push_back(Micrometres(T) * 100);
  return r;
}

ImportOptions MicrometreOptions() {
  ImportOptions o;
  o.unit = "um";
  o.lengthMm = 10;
  return o;
}

TableLayout LayoutOf(const std::string& text) {
  return ReadInstrumentTable(text).layout;
}

// ---- Reading --------------------------------------------------------------------------------

struct LayoutCase {
  const char* what;
  std::string text;
  Delimiter delimiter;
  char decimalPoint;
  int columns;
  std::vector<double> firstRow;
  std::size_t rows;
  std::vector<std::string> titles;
};

TEST(InstrumentRead, FindsDelimiterDecimalPointAndTitles) {
  const LayoutCase cases[] = {
      {"comma, LF", "T,dL\n20,1.5\n30,2.5\n", Delimiter::kComma, '.', 2, {20, 1.5}, 2, {"T", "dL"}},
      {"comma, CR LF",
       "T,dL\r\n20,1.5\r\n30,2.5\r\n",
       Delimiter::kComma,
       '.',
       2,
       {20, 1.5},
       2,
       {"T", "dL"}},
      {"comma, CR alone",
       "T,dL\r20,1.5\r30,2.5",
       Delimiter::kComma,
       '.',
       2,
       {20, 1.5},
       2,
       {"T", "dL"}},
      {"tab",
       "a\tb\tc\n1\t2\t3\n4\t5\t6\n",
       Delimiter::kTab,
       '.',
       3,
       {1, 2, 3},
       2,
       {"a", "b", "c"}},
      {"semicolon, decimal comma",
       "x;y\r\n1,5;-2,25\r\n3;4\r\n",
       Delimiter::kSemicolon,
       ',',
       2,
       {1.5, -2.25},
       2,
       {"x", "y"}},
      {"blanks, decimal comma, index",
       "\n path\n  1   630,20   0,31\n  2   631,5   0,32\n",
       Delimiter::kBlanks,
       ',',
       3,
       {1, 630.2, 0.31},
       2,
       {}},
      {"blanks, decimal point",
       "  1   23.8  0.00\n  2   23.9 -0.09\n",
       Delimiter::kBlanks,
       '.',
       3,
       {1, 23.8, 0},
       2,
       {}},
      {"quoted titles holding the delimiter",
       "\"T, C\",\"dL, um\"\n1,2\n",
       Delimiter::kComma,
       '.',
       2,
       {1, 2},
       1,
       {"T, C", "dL, um"}},
      {"a delimiter at each line's end",
       "1;2;\n3;4;\n",
       Delimiter::kSemicolon,
       '.',
       2,
       {1, 2},
       2,
       {}},
      {"signs and exponents", "+1.5e2,-2E-1\n3,4\n", Delimiter::kComma, '.', 2, {150, -0.2}, 2, {}},
      {"blank lines inside the data",
       "1,2\n\n   \n3,4\n",
       Delimiter::kComma,
       '.',
       2,
       {1, 2},
       2,
       {}},
      {"a Ctrl-Z ends the text",
       "1,2\n3,4\n\x1Anot, data\n",
       Delimiter::kComma,
       '.',
       2,
       {1, 2},
       2,
       {}},
      {"the last title line that fits",
       "A,B,C\n\nTime,Temp,dL\n1,2,3\n",
       Delimiter::kComma,
       '.',
       3,
       {1, 2, 3},
       1,
       {"Time", "Temp", "dL"}},
      // Two lines do not decide the layout: the third shows the decimal comma.
      {"a decimal comma on the third line",
       "1;2\n3;4\n5,5;6,5\n",
       Delimiter::kSemicolon,
       ',',
       2,
       {1, 2},
       3,
       {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const InstrumentTable t = ReadInstrumentTable(c.text);
    EXPECT_EQ(t.layout.delimiter, c.delimiter);
    EXPECT_EQ(t.layout.decimalPoint, c.decimalPoint);
    ASSERT_EQ(t.layout.columnCount, c.columns);
    ASSERT_EQ(t.rowLine.size(), c.rows);
    for (int k = 0; k < c.columns; ++k) {
      EXPECT_DOUBLE_EQ(t.columns[static_cast<std::size_t>(k)][0],
                       c.firstRow[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(t.layout.titles, c.titles);
  }
}

TEST(InstrumentRead, LineNumbersCountEveryLineEnd) {
  // CR LF is one line end, CR and LF alone one each.
  const InstrumentTable t = ReadInstrumentTable("a,b\r\n\r1,2\n\n3,4\r\n5,6");
  EXPECT_EQ(t.layout.firstDataLine, 3);
  EXPECT_EQ(t.rowLine, (std::vector<int>{3, 5, 6}));
}

TEST(InstrumentRead, TheSameWhereverTheBytesArriveCut) {
  // Line ends of every kind, a byte-order mark, a Ctrl-Z: read whole, and handed out a few bytes
  // at a time, so that a CR and its LF, a mark's three bytes and a number fall apart.
  const std::string text =
      "\xEF\xBB\xBFTime [s];Temp [\xB0"
      "C];dL\r\n1;20,5;0,1\r2;21,5;0,2\n3;22,5;0,3\r\n\r\n4;23,5;0,4\r\n\x1A"
      "5;6;7\n";
  auto read = [](const std::string& bytes, std::size_t chunk) {
    TextSource source(bytes, chunk);
    InstrumentReader reader(source);
    std::vector<std::vector<double>> rows;
    struct Sink : RowSink {
      std::vector<std::vector<double>>& rows;
      explicit Sink(std::vector<std::vector<double>>& r) : rows(r) {}
      void Row(const double* v, int line) override {
        rows.push_back({v[0], v[1], v[2], 1.0 * line});
      }
    } sink(rows);
    reader.ReadRows(sink);
    return std::pair{reader.Layout().titles, rows};
  };
  const auto whole = read(text, text.size());
  ASSERT_EQ(whole.second.size(), 4u);
  EXPECT_EQ(whole.first[0], "Time [s]") << "no mark glued to the first title";
  EXPECT_EQ(whole.second[3], (std::vector<double>{4, 23.5, 0.4, 6}));
  for (std::size_t chunk : {1u, 2u, 3u, 5u, 7u}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(read(text, chunk), whole);
  }
}

TEST(InstrumentRead, LongFilesReadInParallelAsShortOnesAreRead) {
  // Megabytes of lines, read in blocks by several threads, against the same bytes handed out a
  // few at a time (blocks too small for threads): blank lines, quoted and signed numbers that
  // need the general reader, missing values, every kind of line end, a footer; and a line
  // between data lines that is no data line, the same error on the same line.
  std::mt19937 random(11);
  std::string text = "Time;Temp;dL\r\n";
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 120000; ++i) {
    std::string line = std::to_string(i) + ";" + std::to_string(20 + (random() % 90000) / 100.0) +
                       ";" + std::to_string(static_cast<int>(random() % 2000) - 1000);
    if (random() % 500 == 0) line = "\"" + std::to_string(i) + "\";+1;2";
    if (random() % 900 == 0) line = std::to_string(i) + ";NaN;---";
    if (random() % 700 == 0) text += "   \t ";
    text += line + ends[random() % 3];
  }
  auto read = [](const std::string& bytes, std::size_t chunk) {
    TextSource source(bytes, chunk);
    InstrumentReader reader(source);
    std::vector<double> values;
    std::vector<int> lines;
    struct Sink : RowSink {
      std::vector<double>& values;
      std::vector<int>& lines;
      Sink(std::vector<double>& v, std::vector<int>& l) : values(v), lines(l) {}
      void Row(const double* v, int line) override {
        // A missing value as a number that compares equal to itself.
        for (int k = 0; k < 3; ++k) values.push_back(std::isnan(v[k]) ? -1e300 : v[k]);
        lines.push_back(line);
      }
    } sink(values, lines);
    reader.ReadRows(sink);
    return std::tuple{values, lines, reader.FooterLine()};
  };
  ASSERT_GT(text.size(), std::size_t{2} << 20);
  const std::string footer = text + "End of data\r\n\r\nOperator\r\n";
  const auto whole = read(footer, footer.size());
  EXPECT_EQ(std::get<1>(whole).size(), 120000u);
  EXPECT_GT(std::get<2>(whole), 120000);
  EXPECT_EQ(read(footer, 4093), whole);
  const std::string broken = text + "End of data\r\n" + text;
  const std::string message = ErrorOf([&] { read(broken, broken.size()); });
  EXPECT_NE(message.find("' is not a data line like those from line 2 on"), std::string::npos)
      << message;
  EXPECT_EQ(ErrorOf([&] { read(broken, 4093); }), message);
}

TEST(InstrumentRead, NumbersReadAsTheGeneralReaderReadsThem) {
  // The quick reading of plain numbers against ParseNumber (fast_float) on the same fields: the
  // same double, bit for bit, at every length of digits and place of the point.
  std::mt19937_64 random(7);
  std::string text;
  std::vector<std::string> fields;
  for (int i = 0; i < 4000; ++i) {
    std::string line;
    for (int c = 0; c < 3; ++c) {
      const int digits = 1 + static_cast<int>(random() % 19);
      std::string f = random() % 4 == 0 ? "-" : "";
      for (int d = 0; d < digits; ++d) f += static_cast<char>('0' + random() % 10);
      if (random() % 3 != 0) f.insert(f.size() - random() % static_cast<unsigned>(digits), ".");
      if (random() % 50 == 0) f += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
      fields.push_back(f);
      line += (c > 0 ? "," : "") + f;
    }
    text += line + "\n";
  }
  const InstrumentTable t = ReadInstrumentTable(text);
  ASSERT_EQ(t.rowLine.size(), 4000u);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::optional<double> expected = ParseNumber(fields[i], '.');
    ASSERT_TRUE(expected) << fields[i];
    const double got = t.columns[i % 3][i / 3];
    ASSERT_EQ(std::memcmp(&got, &*expected, sizeof got), 0) << fields[i];
  }
}

TEST(InstrumentRead, TheDecimalPointComesFromTheWholeData) {
  // Whole numbers on the first 260 data lines, far past the lines the layout is decided from;
  // the decimal comma of line 262 still reads as one.
  std::string text = "T;dL\n";
  for (int i = 0; i < 260; ++i) text += std::to_string(20 + i) + ";" + std::to_string(i) + "\n";
  text += "280,5;260,25\n281,5;261,5\n";
  const InstrumentTable t = ReadInstrumentTable(text);
  ASSERT_EQ(t.rowLine.size(), 262u);
  EXPECT_EQ(t.layout.decimalPoint, ',');
  EXPECT_DOUBLE_EQ(t.columns[0][260], 280.5);
  EXPECT_DOUBLE_EQ(t.columns[1][261], 261.5);
  // Once the comma has decided, a decimal point is no number of the data.
  EXPECT_ERROR(ReadInstrumentTable(text + "282.5;262\n283;263\n"),
               "line 264: '282.5;262' is not a data line like those from line 2 on (2 numbers "
               "separated by semicolons with a decimal comma)");
}

TEST(InstrumentRead, AFooterEndsTheData) {
  const InstrumentTable t =
      ReadInstrumentTable("T,dL\n1,2\n3,4\n5,6\nEnd of data\n\n7 8\nOperator: M. Silva\n");
  EXPECT_EQ(t.rowLine.size(), 3u);
  EXPECT_EQ(t.footerLine, 5);
  // Between data lines, a line that is no data line is an error that quotes it.
  EXPECT_ERROR(ReadInstrumentTable("T,dL\n1,2\n3,4\nEnd of data\n5,6\n"),
               "line 4: 'End of data' is not a data line like those from line 2 on");
}

TEST(InstrumentRead, AMissingValueIsNaNInItsRow) {
  // A sensor that dropped out: NaN, dashes, an empty field (last, or between tabs), #N/A, inf
  // and 1.#INF, each a row with NaN in its place; a line of missing values alone between data
  // lines is left out and counted.
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> rows;      // the lines of the rows
    std::vector<bool> missing;  // per row: the second value is NaN
    int emptyRows;              // lines of missing values alone, left out
  } cases[] = {
      {"NaN and dashes",
       "t\tT\tdL\n1\t20\t0\n2\tNaN\t1\n3\t---\t---\n4\t50\t3\n",
       {2, 3, 4, 5},
       {false, true, true, false},
       0},
      {"empty fields, tabs",
       "t\tT\tdL\n1\t20\t0\n2\t\t1\n3\t40\t\n4\t50\t3\n",
       {2, 3, 4, 5},
       {false, true, false, false},
       0},
      {"empty fields, semicolons",
       "t;T;dL\n1;20;0\n2;;1\n3;;\n4;50;3\n",
       {2, 3, 4, 5},
       {false, true, true, false},
       0},
      {"spreadsheets and C libraries",
       "t,T,dL\n1,20,0\n2,#N/A,1\n3,-inf,2\n4,1.#INF,2\n5,50,3\n",
       {2, 3, 4, 5, 6},
       {false, true, true, true, false},
       0},
      {"blanks", "1 20 0\n2 nan 1\n3 30 2\n", {1, 2, 3}, {false, true, false}, 0},
      {"missing values alone",
       "t;T;dL\n1;20;0\n---;---;---\n;;\n4;50;3\n",
       {2, 5},
       {false, false},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextSource source(c.text);
    InstrumentReader reader(source);
    struct Sink : RowSink {
      std::vector<int> lines;
      std::vector<bool> missing;
      void Row(const double* v, int line) override {
        lines.push_back(line);
        missing.push_back(std::isnan(v[1]));
      }
    } sink;
    reader.ReadRows(sink);
    EXPECT_EQ(sink.lines, c.rows);
    EXPECT_EQ(sink.missing, c.missing);
    EXPECT_EQ(reader.EmptyRowsLeftOut(), c.emptyRows);
    EXPECT_EQ(reader.FooterLine(), 0);
  }
  // Lines of missing values alone after the data are the footer's start.
  const InstrumentTable t = ReadInstrumentTable("T;dL\n1;2\n3;4\n;\n;\nEnd\n");
  EXPECT_EQ(t.footerLine, 4);
  // A word is no missing value: the line stays an error, its tabs shown as such.
  EXPECT_ERROR(ReadInstrumentTable("t\tT\tdL\n1\t20\t0\n2\toff\t1\n3\t40\t2\n"),
               "line 3: '2\\toff\\t1' is not a data line like those from line 2 on (3 numbers "
               "separated by tabs)");
  EXPECT_ERROR(ReadInstrumentTable("T,dL\n1,2\n3\n4,5\n"), "line 3: '3' is not a data line");
}

TEST(InstrumentRead, ALongLineIsRefusedBeforeItsFieldsAreRead) {
  // A line of exactly the most is read; one byte more is refused, whatever follows it.
  const std::string most(kMaxLineBytes, 'x');
  EXPECT_EQ(ReadInstrumentTable(most + "\n1,2\n3,4\n").rowLine.size(), 2u);
  const std::string message = "line 1 is longer than 65536 bytes, far longer than any instrument";
  EXPECT_ERROR(ReadInstrumentTable(most + "x\n1,2\n3,4\n"), message);
  // Ten megabytes of digits without a line end: the same error, read no further than the most.
  std::string numbers(10 << 20, '1');
  numbers[1] = ',';
  EXPECT_ERROR(ReadInstrumentTable(numbers), message);
  EXPECT_ERROR(ReadInstrumentTable("1,2\n3,4\n" + std::string(kMaxLineBytes + 1, '5')),
               "line 3 is longer than 65536 bytes");
}

TEST(InstrumentRead, ByteOrderMarksAndUtf16) {
  const std::string mark = "\xEF\xBB\xBF";
  const ImportResult r =
      ImportInstrumentText(mark + "1,20,0\n2,30,1.2\n3,40,2.4\n", "x.csv", MicrometreOptions());
  EXPECT_EQ(r.samples.size(), 1u) << "a mark before the first number of a headerless file";
  ImportOptions o = MicrometreOptions();
  o.columns.time = "Time [s]";
  EXPECT_EQ(ImportInstrumentText(mark + "Time [s],T,dL\n1,20,0\n2,30,1.2\n3,40,2.4\n", "x.csv", o)
                .samples.size(),
            1u)
      << "a mark before the first title";
  EXPECT_ERROR(ReadInstrumentTable("\xFF\xFE"
                                   "1\0,\0"s),
               "the file is UTF-16 text");
}

TEST(InstrumentRead, TitleTextInLatin1OrUtf8) {
  const std::string utf8 =
      "Temp [\xC2\xB0"
      "C];dL [\xC2\xB5m]\n1;2\n";
  const std::string latin1 =
      "Temp [\xB0"
      "C];dL [\xB5m]\n1;2\n";
  for (const std::string& text : {utf8, latin1}) {
    const TableLayout t = LayoutOf(text);
    ASSERT_EQ(t.titles.size(), 2u);
    EXPECT_EQ(t.titles[0],
              "Temp [\xC2\xB0"
              "C]");
    EXPECT_EQ(t.titles[1], "dL [\xC2\xB5m]");
  }
}

TEST(InstrumentRead, AnIndexCountsByOne) {
  EXPECT_TRUE(LayoutOf("0 5 6\n1 5 6\n2 5 6\n").indexColumn);
  EXPECT_TRUE(LayoutOf("4762 5 6\n4763 5 6\n4764 5 6\n").indexColumn) << "from anywhere";
  EXPECT_FALSE(LayoutOf("1 5 6\n3 5 6\n5 5 6\n").indexColumn);
  EXPECT_FALSE(LayoutOf("1.5 5 6\n2.5 5 6\n").indexColumn);
  EXPECT_FALSE(LayoutOf("1 5 6\n").indexColumn) << "one line counts nothing";
}

TEST(InstrumentRead, Errors) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "no data line"},
      {"just words\nand more words\n", "no data line: none of its 2 lines"},
      {"1 2\n3 4\n5 6 7\n8 9\n",
       "line 3: '5 6 7' is not a data line like those from line 1 on (2 numbers "
       "separated by blanks)"},
      {"T;dL\n1,5;2\n3;four\n4;5\n", "line 3: '3;four' is not a data line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_ERROR(ReadInstrumentTable(c.text), c.message);
  }
}

TEST(InstrumentRead, ParseNumber) {
  struct Case {
    const char* text;
    char point;
    std::optional<double> value;
  } cases[] = {
      {"1.5", '.', 1.5}, {"-2", '.', -2},       {"+3", '.', 3},    {" 1e3 ", '.', 1000},
      {".5", '.', 0.5},  {"\"2.5\"", '.', 2.5}, {"1,5", ',', 1.5}, {"1.5", ',', {}},
      {"1,5", '.', {}},  {"inf", '.', {}},      {"-nan", '.', {}}, {"1e400", '.', {}},
      {"", '.', {}},     {"+-1", '.', {}},      {"0x10", '.', {}}, {"12abc", '.', {}},
      {"1.5e", '.', {}}, {"-", '.', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumber(c.text, c.point), c.value);
  }
}

// ---- Titles and units rows ------------------------------------------------------------------

TEST(InstrumentTitles, SplitWhereverTheInstrumentPartsItsNames) {
  struct Case {
    const char* text;
    Delimiter delimiter;
    int columns;
    bool index;
    std::vector<std::string> names;
  } cases[] = {
      // The quench dilatometer: ' - ' and ' / ' between names that hold blanks, an index
      // without a title.
      {"  Time - rel. Change in Length /  Temperature  /  Nominal Temperature",
       Delimiter::kBlanks,
       5,
       true,
       {"", "Time", "rel. Change in Length", "Temperature", "Nominal Temperature"}},
      // Runs of blanks and a ' - ' in one line; the index titled.
      {"   No.   Temperature [\xC2\xB0"
       "C] - Change in Length [\xC2\xB5m]",
       Delimiter::kBlanks,
       3,
       true,
       {"No.",
        "Temperature [\xC2\xB0"
        "C]",
        "Change in Length [\xC2\xB5m]"}},
      // Thirteen columns whose names hold one blank or two.
      {"Time - rel. Change in Length / Temperature / Nominal Temperature / Force / Stress / "
       "kf (Def.) / Phi  (D) / Phi Point / Work / Power / Pressure",
       Delimiter::kBlanks,
       13,
       true,
       {"", "Time", "rel. Change in Length", "Temperature", "Nominal Temperature", "Force",
        "Stress", "kf (Def.)", "Phi  (D)", "Phi Point", "Work", "Power", "Pressure"}},
      {"Time  Temperature [\xC2\xB0"
       "C]  dL",
       Delimiter::kBlanks,
       3,
       false,
       {"Time",
        "Temperature [\xC2\xB0"
        "C]",
        "dL"}},
      {"Temperature [K] Change [um]",
       Delimiter::kBlanks,
       2,
       false,
       {"Temperature [K]", "Change [um]"}},
      {"No.\tT\tdL", Delimiter::kTab, 3, false, {"No.", "T", "dL"}},
      {",Temp,dL", Delimiter::kComma, 3, false, {"", "Temp", "dL"}},
      // Nothing fits: no names at all rather than names on the wrong columns.
      {"Time - Temperature / Change", Delimiter::kBlanks, 5, false, {}},
      {"a b c d", Delimiter::kBlanks, 3, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NamesFitting(c.text, c.delimiter, c.columns, c.index), c.names);
  }
}

TEST(InstrumentTitles, AShortUnitsRowGoesToItsColumns) {
  // Four units over five columns, the index without one.
  TableLayout t = LayoutOf(
      "   Time - rel. Change in Length /  Temperature  /  Nominal Temperature\n"
      "     s     %     \xB0"
      "C     \xB0"
      "C\n"
      "  1   0,5   0,01   25,3   30\n  2   1,0   0,02   25,9   31\n");
  EXPECT_EQ(t.titleUnits, (std::vector<std::string>{"", "s", "%",
                                                    "\xC2\xB0"
                                                    "C",
                                                    "\xC2\xB0"
                                                    "C"}));
  // The Zircaloy exports: three units under the first three of four titled columns, by where
  // they stand.
  t = LayoutOf(
      "                Time - Temperature  /  rel. Change in Length  /  dif. Change in Length \n"
      "                  s                \xB0"
      "C                    %\n"
      "  2387        73,03217316      630,20642090        0,31001109        0,43539622\n"
      "  2388        73,09141541      630,70526123        0,31052688        0,43500158\n");
  EXPECT_EQ(t.titleUnits, (std::vector<std::string>{"", "s",
                                                    "\xC2\xB0"
                                                    "C",
                                                    "%", ""}));
  const ColumnChoice c = ChooseColumns(t, {});
  EXPECT_EQ(c.time, 1);
  EXPECT_EQ(c.temperature, 2);
  EXPECT_EQ(c.change, 3) << "the differential change is not the change";
  // Eleven units over thirteen columns: one column between them has none.
  std::string units = "      ";
  const char* each[] = {"s",
                        "%",
                        "\xB0"
                        "C",
                        "\xB0"
                        "C",
                        "kN",
                        "MPa",
                        "MPa",
                        "",
                        "1/s",
                        "J",
                        "W",
                        "mbar"};
  for (const char* u : each)
    units +=
        std::string(14 - (std::strlen(u) == 3 && u[0] == '\xB0' ? 2 : std::strlen(u)), ' ') + u;
  std::string row = "     1";
  for (int k = 0; k < 12; ++k) row += "         1.000";
  std::string row2 = "     2";
  for (int k = 0; k < 12; ++k) row2 += "         2.000";
  t = LayoutOf(
      "Time - rel. Change in Length / Temperature / Nominal Temperature / Force / Stress / "
      "kf (Def.) / Phi  (D) / Phi Point / Work / Power / Pressure\n" +
      units + "\n" + row + "\n" + row2 + "\n");
  ASSERT_EQ(t.titleUnits.size(), 13u);
  EXPECT_EQ(t.titleUnits[8], "") << "Phi has no unit";
  EXPECT_EQ(t.titleUnits[9], "1/s");
  EXPECT_EQ(t.titleUnits[12], "mbar");
  EXPECT_EQ(FullTitle(t, 2), "rel. Change in Length %");
}

TEST(InstrumentTitles, RolesInTheLanguagesInstrumentsWrite) {
  struct Case {
    std::string titles;
    ColumnChoice expected;  // temperature, change, time
  } cases[] = {
      {"Time [s],Temperature [\xC2\xB0"
       "C],Change in length [\xC2\xB5m]",
       {1, 2, 0}},
      {"t [s],T [\xC2\xB0"
       "C],dL [um]",
       {1, 2, 0}},
      {"No.,Temp. (C),dL/L0 (%)", {1, 2, -1}},
      {"\xC2\xB0"
       "C,strain",
       {0, 1, -1}},
      {"Index,Sample temperature,Dilatation,Time (min)", {1, 2, 3}},
      {"Zeit [s],Temperatur [\xC2\xB0"
       "C],L\xC3\xA4ngen\xC3\xA4nderung [\xC2\xB5m]",
       {1, 2, 0}},
      {"Temps (s),Temp\xC3\xA9rature (\xC2\xB0"
       "C),Allongement (\xC2\xB5m)",
       {1, 2, 0}},
      {"Tiempo (s),Temperatura (\xC2\xB0"
       "C),Dilataci\xC3\xB3n (\xC2\xB5m)",
       {1, 2, 0}},
      {"Tempo (s),Temperatura (\xC2\xB0"
       "C),Dilata\xC3\xA7\xC3\xA3o (\xC2\xB5m)",
       {1, 2, 0}},
      {"Zeit,Probentemperatur,\xCE\x94L", {1, 2, 0}},
      // A name and its unit after a slash: the time in seconds or minutes, not a rate.
      {"Zeit/s,Temperatur/\xC2\xB0"
       "C,L\xC3\xA4ngen\xC3\xA4nderung/\xC2\xB5m",
       {1, 2, 0}},
      {"t/s,T/\xC2\xB0"
       "C,dL/\xC2\xB5m",
       {1, 2, 0}},
      {"Time/min,T/K,dL/L0/%", {1, 2, 0}},
      // The change as sensors and plain titles name it; the temperature's unit alone.
      {"Time (s),Temperature (\xC2\xB0"
       "C),Delta L (\xC2\xB5m)",
       {1, 2, 0}},
      {"Time [s],Temperature [\xC2\xB0"
       "C],LVDT (\xC2\xB5m)",
       {1, 2, 0}},
      {"Time [s],Temperature [\xC2\xB0"
       "C],Displacement [\xC2\xB5m]",
       {1, 2, 0}},
      {"Zeit [s],Temperatur [\xC2\xB0"
       "C],Weg [\xC2\xB5m]",
       {1, 2, 0}},
      {"Temps (s),Temp\xC3\xA9rature (\xC2\xB0"
       "C),D\xC3\xA9placement (\xC2\xB5m)",
       {1, 2, 0}},
      {"sec,degC,micron", {1, 2, 0}},
      {"s,deg C,microns", {1, 2, 0}},
      {"s,C,um", {1, 2, 0}},
      {"Time [s],Temperature [\xC2\xB0"
       "C],Strain [-]",
       {1, 2, 0}},
      // A nominal, set or programme temperature is never the measured one.
      {"Time,Nominal Temperature,Temperature,Change", {2, 3, 0}},
      {"Time,Temperature,Set T,dL", {1, 3, 0}},
      {"Zeit,Solltemperatur,Temperatur,Dehnung", {2, 3, 0}},
      {"Time,Programmed temperature,T,dL", {2, 3, 0}},
      // A derivative, a rate or a coefficient is no change; a rate no time.
      {"Time,Temperature,rel. Change in Length,dif. Change in Length", {1, 2, 0}},
      {"Time,Temperature,dL,dL/dT", {1, 2, 0}},
      {"Time,Temperature,Heating rate [K/min],Change", {1, 3, 0}},
      {"t/s,T/\xC2\xB0"
       "C,K/min,dL/\xC2\xB5m,\xC2\xB0"
       "C/s,dT/dt,dL/min",
       {1, 3, 0}},
      {"Time,Temperature,dL,Expansion coefficient", {1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titles);
    const std::size_t n =
        static_cast<std::size_t>(std::count(c.titles.begin(), c.titles.end(), ',')) + 1;
    std::string row = "1", row2 = "2";
    for (std::size_t k = 1; k < n; ++k) row += ",2", row2 += ",5";
    const TableLayout t = LayoutOf(c.titles + "\n" + row + "\n" + row2 + "\n");
    const ColumnChoice got = ChooseColumns(t, {});
    EXPECT_EQ(got.temperature, c.expected.temperature);
    EXPECT_EQ(got.change, c.expected.change);
    EXPECT_EQ(got.time, c.expected.time);
  }
}

TEST(InstrumentTitles, HeaderlessLayoutsAndExplicitColumns) {
  const TableLayout two = LayoutOf("20,1\n30,2\n");
  EXPECT_EQ(ChooseColumns(two, {}).temperature, 0);
  EXPECT_EQ(ChooseColumns(two, {}).change, 1);
  const TableLayout three = LayoutOf("0,20,1\n1,30,2\n");
  ColumnChoice c = ChooseColumns(three, {});
  EXPECT_EQ(c.time, 0);
  EXPECT_EQ(c.temperature, 1);
  EXPECT_EQ(c.change, 2);
  // Columns given that agree with the usual layout keep its time; others leave no time.
  EXPECT_EQ(ChooseColumns(three, {"", "", "1"}).temperature, 1);
  c = ChooseColumns(three, {"1", "2", ""});
  EXPECT_EQ(c.temperature, 0);
  EXPECT_EQ(c.change, 1);
  EXPECT_EQ(c.time, -1);
  // A line above the data that fits no column: the columns may be anything, so no guess.
  EXPECT_ERROR(ChooseColumns(LayoutOf("Probe 7\n0,20,1\n1,30,2\n"), {}),
               "no title row matches the 3 columns of the data (line 1 'Probe 7'); give the "
               "columns by number");
  // By name, letter case ignored.
  const TableLayout titled = LayoutOf("Ta,Tb,Length\n1,2,3\n");
  c = ChooseColumns(titled, {"tB", "3", ""});
  EXPECT_EQ(c.temperature, 1);
  EXPECT_EQ(c.change, 2);
}

TEST(InstrumentTitles, NeverAGuess) {
  const TableLayout four = LayoutOf("1,2,3,4\n5,6,7,8\n");
  const TableLayout zry =
      LayoutOf(" C:\\RUN.PAR\n  Time - Temperature / Change\n  1  73,0  630,2  0,31  0,4\n");
  const TableLayout twoChanges = LayoutOf("Time,Temp,rel. Change,abs. Change\n1,2,3,4\n");
  const TableLayout both = LayoutOf("Temperature change,Time\n1,2\n");
  const TableLayout titled = LayoutOf("Temp,dL\n1,2\n");
  struct Case {
    const TableLayout* layout;
    ColumnRequest request;
    std::string message;
  } cases[] = {
      // When the columns must be counted, the first data line shows them numbered.
      {&four,
       {},
       "the data has 4 columns and no title row; give the columns by number: --temperature N "
       "--change N (and --time N when there is one); line 1 holds [1] 1 [2] 2 [3] 3 [4] 4"},
      {&zry,
       {},
       "no title row matches the 5 columns of the data (line 1 'C:\\RUN.PAR'; line 2 'Time - "
       "Temperature / Change'); give the columns by number"},
      {&zry, {"Temperature", "4", ""}, "--temperature Temperature: the file has no title row"},
      {&zry, {"3", "", ""}, "give both --temperature N and --change N"},
      {&twoChanges,
       {},
       "several columns could be the change (3 'rel. Change', 4 'abs. Change'); give --change "
       "COL"},
      {&both, {}, "column 1 'Temperature change' could be the temperature or the change"},
      {&titled,
       {"", "", "7"},
       "--time 7: no such column; the data has 2 columns (line 2 holds [1] 1 [2] 2)"},
      {&titled,
       {"Time", "", ""},
       "--temperature Time: no column has this title; the columns "
       "are 1 'Temp', 2 'dL'"},
      {&titled, {"1", "1", ""}, "--temperature and --change both name column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_ERROR(ChooseColumns(*c.layout, c.request), c.message);
  }
  const ColumnChoice c = ChooseColumns(zry, {"3", "4", "2"});
  EXPECT_EQ(c.temperature, 2);
  EXPECT_EQ(c.change, 3);
  EXPECT_EQ(c.time, 1);
}

TEST(InstrumentTitles, TheSampleLengthTheHeadStates) {
  struct Case {
    const char* line;
    std::optional<double> mm;
  } cases[] = {
      {"#SAMPLE LENGTH /mm: 10", 10},
      {"L0=10 mm", 10},
      {"Probenl\xC3\xA4nge: 25,4 mm", 25.4},
      {"Sample length (\xC2\xB5m) = 10000", 10},
      {"Longueur initiale : 12.5mm", 12.5},
      {"Length: 4", {}},                       // no unit
      {"Change in length: 25 \xC2\xB5m", {}},  // a change, not a length
      {"Sample: steel, 10 mm", {}},            // no key
      {"Length [mm]", {}},                     // no number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<double> got = StatedLengthMm(c.line);
    ASSERT_EQ(got.has_value(), c.mm.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.mm);
    }
  }
  // Used as --length would be, with a notice; a different --length is an error.
  const std::string text =
      "L0=10 mm\nT [\xC2\xB0"
      "C],dL [\xC2\xB5m]\n20,0\n100,9.6\n200,21.6\n";
  ImportResult r = ImportInstrumentText(text, "run.csv", {});
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_EQ(r.samples[0].sample.number, 10);
  EXPECT_FLOAT_EQ(r.samples[0].sample.Y[1], 960);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0],
            "run.csv: the sample length, 10 mm, as the file states it (line 1, "
            "'L0=10 mm')");
  ImportOptions o;
  o.lengthMm = 10;
  EXPECT_TRUE(ImportInstrumentText(text, "run.csv", o).notices.empty()) << "the same: no word";
  o.lengthMm = 12;
  EXPECT_ERROR(ImportInstrumentText(text, "run.csv", o),
               "--length 12 differs from the sample length the file states, 10 mm (line 1, "
               "'L0=10 mm')");
}

// ---- Units ----------------------------------------------------------------------------------

// Each unit's own name, as the messages list them, reads back as that unit, and is the name the
// unit is given.
TEST(InstrumentUnits, EveryNameListedReadsBackAsItsUnit) {
  EXPECT_EQ(ChangeUnitNames(), "um, mm, nm, percent, permille, strain, ppm");
  const ChangeUnit units[] = {kMicrometre, kMillimetre, kNanometre, kPercent,
                              kPermille,   kStrain,     kPpm};
  for (const ChangeUnit& unit : units) {
    const std::string name = ChangeUnitName(unit);
    EXPECT_EQ(ParseChangeUnit(name), unit) << name;
    EXPECT_NE(ChangeUnitNames().find(name), std::string::npos) << name;
  }
  EXPECT_EQ(ParseChangeUnit("\xCE\xBCm"), kMicrometre);  // the Greek mu, as some keyboards give
  EXPECT_EQ(ParseChangeUnit("\xE2\x80\xB0"), kPermille);
  EXPECT_EQ(ParseChangeUnit("PerMille"), kPermille);
}

TEST(InstrumentUnits, NamesTitlesAndFactors) {
  EXPECT_EQ(ParseChangeUnit("UM"), kMicrometre);
  EXPECT_EQ(ParseChangeUnit("\xC2\xB5m"), kMicrometre);
  EXPECT_EQ(ParseChangeUnit("%"), kPercent);
  EXPECT_EQ(ParseChangeUnit("um/m"), kPpm);
  EXPECT_EQ(ParseChangeUnit("1E-6"), kPpm);
  EXPECT_EQ(ParseChangeUnit("furlong"), std::nullopt);
  EXPECT_EQ(ParseChangeUnit("um furlong"), std::nullopt);

  struct Title {
    const char* text;
    std::optional<ChangeUnit> unit;
  } titles[] = {
      {"Change in Length [\xC2\xB5m]", kMicrometre},
      {"dL (um)", kMicrometre},
      {"dL/L0 (%)", kPercent},
      {"dL [mm]", kMillimetre},
      {"dL nm", kNanometre},
      {"strain [ppm]", kPpm},
      {"dL/L [\xE2\x80\xB0]", kPermille},
      // Ratios, with or without blanks about the slash, and powers of ten.
      {"dL/L0 [\xC2\xB5m/m]", kPpm},
      {"dL/L0 [\xC2\xB5m / m]", kPpm},
      {"dL/L0 (mm/m)", kPermille},
      {"dL/L0 [\xC2\xB5m/mm]", kPermille},
      {"dL/L0 [1E-6]", kPpm},
      {"Strain (10^-6)", kPpm},
      {"dL/L0 (x10-6)", kPpm},
      {"dL/L0 [1e-4]", ChangeUnit::Ratio(100)},
      {"dL/\xC2\xB5m", kMicrometre},
      {"dL [micron]", kMicrometre},
      {"microns", kMicrometre},
      // A strain as a pure number is a ratio of 1E6 units.
      {"Strain [-]", kStrain},
      {"Strain (1)", kStrain},
      {"\xCE\xB5/1", kStrain},
      {"Strain 1/s", std::nullopt},
      {"dL [mm] or %", std::nullopt},
      {"Change in length", std::nullopt},
  };
  for (const Title& t : titles) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(ChangeUnitFromTitle(t.text), t.unit);
  }

  struct Factor {
    ChangeUnit unit;
    double lengthMm;
    double perUnit;
  } factors[] = {
      {kMicrometre, 10, 100}, {kMillimetre, 25, 40000}, {kNanometre, 4, 0.25}, {kPercent, 0, 1e4},
      {kPermille, 0, 1e3},    {kStrain, 0, 1e6},        {kPpm, 0, 1},
  };
  for (const Factor& f : factors) {
    EXPECT_DOUBLE_EQ(MicroStrainPerUnit(f.unit, f.lengthMm), f.perUnit) << ChangeUnitName(f.unit);
  }
  EXPECT_EQ(ChangeUnitName(ChangeUnit::Ratio(1e-3)), "1E-9");
}

TEST(InstrumentUnits, TimeUnitsSpelledOut) {
  struct Case {
    const char* title;
    double seconds;
  } cases[] = {
      {"Time [min]", 60},
      {"t (minutes)", 60},
      {"Zeit [Minuten]", 60},
      {"Time [h]", 3600},
      {"time/hr", 3600},
      {"Time (hours)", 3600},
      {"t [ms]", 1e-3},
      {"Time (msec)", 1e-3},
      {"t (s)", 1},
      {"Time [seconds]", 1},
      {"Time", 1},
      {"Zeit/min", 60},
      {"t/s", 1},
      {"Time/h", 3600},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SecondsPerTimeUnit(c.title), c.seconds) << c.title;
  }
  // A ramp at 10 °C/min with its time in minutes: 10, not 600.
  std::string text =
      "t [minutes],T [\xC2\xB0"
      "C],dL [%]\n";
  for (int i = 0; i <= 60; ++i) {
    text += std::to_string(i * 0.5) + "," + std::to_string(20 + 5 * i) + ",0\n";
  }
  const ImportResult r = ImportInstrumentText(text, "x.csv", {});
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_EQ(r.samples[0].sample.heatingRate, 10);
  EXPECT_DOUBLE_EQ(r.samples[0].sample.time.back(), 1800);
}

TEST(InstrumentUnits, TemperaturesInKelvinAndFahrenheit) {
  struct Case {
    const char* title;
    double first;  // the file's first temperature
    std::string notice;
  } cases[] = {
      {"Temperature [K]", 298.15, "x.csv: the temperature, column 1 'Temperature [K]', is in K"},
      {"T/K", 298.15, "is in K"},
      {"Temp (\xC2\xB0"
       "F)",
       77,
       "is in \xC2\xB0"
       "F: converted to \xC2\xB0"
       "C"},
      {"Temperature (Fahrenheit)", 77,
       "is in \xC2\xB0"
       "F"},
      {"Temperatur [\xC2\xB0"
       "C]",
       25, ""},
      {"Temperature (TC1)", 25, ""},
      {"deg C", 25, ""},
      {"Temperature deg F", 77,
       "is in \xC2\xB0"
       "F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::string text = std::string(c.title) + ",dL [%]\n";
    char line[64];
    for (int i = 0; i <= 20; ++i) {
      std::snprintf(line, sizeof line, "%.4f,%.4f\n", c.first + 9.0 * i, 0.001 * i);
      text += line;
    }
    const ImportResult r = ImportInstrumentText(text, "x.csv", {});
    ASSERT_EQ(r.samples.size(), 1u);
    EXPECT_NEAR(r.samples[0].temperatureMin, 25, 1e-3);
    if (c.notice.empty()) {
      EXPECT_TRUE(r.notices.empty());
    } else {
      ASSERT_EQ(r.notices.size(), 1u);
      EXPECT_NE(r.notices[0].find(c.notice), std::string::npos) << r.notices[0];
    }
  }
  EXPECT_ERROR(ImportInstrumentText("Temperature [mV],dL [%]\n1,0\n2,1\n", "x.csv", {}),
               "the temperature column's title, 'Temperature [mV]', gives 'mv', which is no unit "
               "of temperature");
  EXPECT_ERROR(ImportInstrumentText("T [\xC2\xB0"
                                    "R],dL [%]\n1,0\n2,1\n",
                                    "x.csv", {}),
               "which is no unit of temperature");
}

TEST(InstrumentUnits, TheUnitIsCheckedNotOverridden) {
  // 0.12 % is 1200 units of 1E-6; 1.2 µm of a 10 mm sample is 120.
  const std::string percent =
      "Temp [\xC2\xB0"
      "C];rel. change [%]\n20;0\n100;0,12\n200;0,24\n";
  ImportResult r = ImportInstrumentText(percent, "ramp.csv", {});
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_FLOAT_EQ(r.samples[0].sample.Y[1], 1200);
  EXPECT_EQ(r.samples[0].sample.number, 0);
  ImportOptions o;
  o.unit = "percent";
  EXPECT_FLOAT_EQ(ImportInstrumentText(percent, "ramp.csv", o).samples[0].sample.Y[1], 1200)
      << "a --unit that agrees";
  // A title in µm with --unit percent: the coefficient would come out 100 times too large.
  const std::string micrometres =
      "T [\xC2\xB0"
      "C],dL [\xC2\xB5m]\n20,0\n100,9.6\n";
  o.unit = "percent";
  EXPECT_ERROR(ImportInstrumentText(micrometres, "x.csv", o),
               "--unit percent is percent, but the title of the change column, 'dL [\xC2\xB5m]', "
               "says um");
  // A ratio with blanks: 12, not 1200.
  r = ImportInstrumentText("T,dL/L0 [\xC2\xB5m / m]\n20,0\n100,960\n200,2160\n", "x.csv", {});
  EXPECT_FLOAT_EQ(r.samples[0].sample.Y[1], 960);

  const std::string headerless = "20,0\n100,1.2\n200,2.4\n";
  r = ImportInstrumentText(headerless, "ramp.csv", MicrometreOptions());
  EXPECT_FLOAT_EQ(r.samples[0].sample.Y[1], 120);
  EXPECT_EQ(r.samples[0].sample.number, 10);

  struct Case {
    std::string unit;
    std::optional<double> length;
    std::string message;
  } cases[] = {
      {"", {}, "no title tells the unit of the change column (column 2); give --unit"},
      {"furlong", {}, "unknown unit 'furlong': use um, mm, nm, percent, permille, strain, ppm"},
      {"mm", {}, "the change is in mm, so it needs the sample length: give --length MM"},
      {"um", -1.0, "the sample length must be a positive number"},
  };
  for (const Case& c : cases) {
    ImportOptions options;
    options.unit = c.unit;
    options.lengthMm = c.length;
    EXPECT_ERROR(ImportInstrumentText(headerless, "x.csv", options), c.message);
  }
  EXPECT_ERROR(ImportInstrumentText("Temp,Change in length\n20,0\n100,1\n", "x.csv", {}),
               "the title of the change column, 'Change in length', names no one unit");
  // A units row's "-" under a strain: a pure number, 1E6 units each.
  r = ImportInstrumentText(
      "Time  Temperature  Strain\n s  \xC2\xB0"
      "C  -\n0 20 0\n1 30 1.2e-4\n2 40 2.4e-4\n",
      "x.txt", {});
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_FLOAT_EQ(r.samples[0].sample.Y[1], 120);
}

TEST(InstrumentUnits, ATimeTitledWithItsUnitAfterASlash) {
  // The semicolon CSV of a German instrument: its time read as such, not as a rate, so the
  // sample has times and a heating rate, and its hold is found by the clock.
  std::string text =
      "Zeit/s;Temperatur/\xC2\xB0"
      "C;L\xC3\xA4ngen\xC3\xA4nderung/\xC2\xB5m\n";
  Programme p;
  p.dt = 2;
  p.Start(25);
  p.Ramp(400, 30).Hold(300).Ramp(100, -30);
  for (std::size_t i = 0; i < p.T.size(); ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%.1f;%.3f;%.5f\n", p.t[i], p.T[i], Micrometres(p.T[i]));
    std::string l = line;
    std::replace(l.begin(), l.end(), '.', ',');
    text += l;
  }
  ImportOptions o;
  o.lengthMm = 10;
  const ImportResult r = ImportInstrumentText(text, "zeit.csv", o);
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_TRUE(r.hasTime);
  EXPECT_EQ(r.samples[0].sample.heatingRate, 30);
  EXPECT_EQ(r.samples[0].sample.time.size(), r.samples[0].sample.T.size());
  ASSERT_EQ(r.holds.size(), 1u);
  EXPECT_NEAR(r.holds[0].duration, 300, 10) << "seconds, not points";
}

// ---- The record ---------------------------------------------------------------------------

TEST(InstrumentRecord, ColumnsInBlocks) {
  Column c;
  const std::size_t n = 3 * Column::kColumnBlock + 17;
  for (std::size_t i = 0; i < n; ++i) c.push_back(static_cast<double>(i) * 0.5);
  ASSERT_EQ(c.size(), n);
  EXPECT_EQ(c[Column::kColumnBlock], static_cast<double>(Column::kColumnBlock) * 0.5);
  EXPECT_EQ(c[n - 1], static_cast<double>(n - 1) * 0.5);
  const Column copy = c;
  c.truncate(Column::kColumnBlock + 1);
  EXPECT_EQ(c.size(), Column::kColumnBlock + 1);
  c.push_back(-1);
  EXPECT_EQ(c[Column::kColumnBlock + 1], -1);
  EXPECT_EQ(copy.size(), n) << "a copy of its own";
  EXPECT_EQ(copy[Column::kColumnBlock + 1], static_cast<double>(Column::kColumnBlock + 1) * 0.5);
  EXPECT_TRUE((Column{1, 2, 3} == std::vector<double>{1, 2, 3}));
}

TEST(InstrumentRecord, TimeMayStandStillButNeverGoBack) {
  // Equal stamps, as a logger with a coarse clock writes them.
  const ImportResult r = ImportInstrumentText("0,20,0\n0,30,1.2\n1,40,2.4\n1,50,3.6\n2,60,4.8\n",
                                              "x.csv", MicrometreOptions());
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_EQ(r.samples[0].sample.time, (std::vector<double>{0, 0, 1, 1, 2}));
  EXPECT_ERROR(ImportInstrumentText("1,20,0\n0,30,1\n", "x.csv", MicrometreOptions()),
               "line 2: the time (column 1) goes back");
  // Times count from the first point, in the unit's seconds.
  const ImportResult later =
      ImportInstrumentText("Time [min],T,dL [%]\n10,20,0\n10.5,30,0\n", "x.csv", {});
  EXPECT_EQ(later.samples[0].sample.time, (std::vector<double>{0, 30}));
}

TEST(InstrumentRecord, ATemperatureAloneFarFromBothNeighboursIsASpike) {
  // Stretches of temperatures, the point judged in the middle.
  struct Case {
    const char* what;
    std::vector<double> T;
    bool spike;
  } cases[] = {
      {"a thermocouple reading 0 on a ramp",
       {300, 301, 302, 303, 304, 0, 306, 307, 308, 309, 310},
       true},
      {"its full scale on a cooling",
       {650, 649, 648, 647, 646, 1372, 644, 643, 642, 641, 640},
       true},
      {"a steady quench, 10 \xC2\xB0"
       "C a point",
       {500, 490, 480, 470, 460, 450, 440, 430, 420, 410, 400},
       false},
      {"the sharp top of a fast heating and cooling",
       {950, 960, 970, 980, 990, 1000, 990, 980, 970, 960, 950},
       false},
      {"a hold that starts a quench",
       {900, 900, 900, 900, 900, 900, 890, 880, 870, 860, 850},
       false},
      {"a jump to stay", {300, 300, 300, 300, 300, 340, 340, 340, 340, 340, 340}, false},
      {"a recalescence", {520, 510, 500, 490, 480, 470, 476, 479, 481, 480, 478}, false},
      // A jump of exactly the least size of a spike is none.
      {"the least size of a spike", {500, 500, 500, 500, 500, 505, 500, 500, 500, 500, 500}, false},
      {"beyond it", {500, 500, 500, 500, 500, 506, 500, 500, 500, 500, 500}, true},
      // Noise of 3 °C either way: 43 °C is four times its steps but within ten times the noise.
      {"within ten times the noise",
       {500, 503, 497, 503, 497, 540, 497, 503, 497, 503, 497},
       false},
      {"beyond ten times the noise", {500, 503, 497, 503, 497, 580, 497, 503, 497, 503, 497}, true},
      {"with another spike near", {300, 301, 302, 0, 304, 0, 306, 307, 308, 309, 310}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsTemperatureSpike(c.T, {}, 5), c.spike);
  }
  // With time: a point that the clock puts far from both neighbours may lie far from them.
  const std::vector<double> T = {100, 101, 102, 103, 104, 164, 105, 106, 107, 108, 109};
  const std::vector<double> regular = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<double> apart = {0, 1, 2, 3, 4, 64, 124, 125, 126, 127, 128};
  EXPECT_TRUE(IsTemperatureSpike(T, regular, 5));
  EXPECT_FALSE(IsTemperatureSpike(T, apart, 5));
  EXPECT_FALSE(IsTemperatureSpike(T, {}, 0)) << "the first point has one neighbour";
  EXPECT_FALSE(IsTemperatureSpike(T, {}, 10)) << "and the last";
}

TEST(InstrumentRecord, SpikesLeftOutAsTheyAreReadWithTheirLines) {
  // A heating at 60 °C/min, a cooling at 30 °C/min and a quench at 100 °C/s, ten points a
  // second: the glitches go, with their lines and values; every point of the quench stays.
  std::string text =
      "Time [s],Temperature [\xC2\xB0"
      "C],dL [\xC2\xB5m]\n";
  int points = 0;
  auto add = [&](double t, double T) {
    char line[96];
    std::snprintf(line, sizeof line, "%.1f,%.3f,%.5f\n", t, T, Micrometres(T));
    text += line;
    ++points;
  };
  for (int i = 0; i <= 600; ++i) add(i, i == 300 ? 0.0 : 25 + i);
  for (int i = 1; i <= 300; ++i) add(600 + i, i == 150 ? 1372.0 : 625 - 0.5 * i);
  for (int i = 1; i <= 45; ++i) add(900 + 0.1 * i, 475 - 10 * i);
  ImportOptions o;
  o.lengthMm = 10;
  const ImportResult r = ImportInstrumentText(text, "tc.csv", o);
  EXPECT_EQ(r.pointsRead, static_cast<std::size_t>(points - 2));
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_FLOAT_EQ(r.samples[0].temperatureMin, 25);
  EXPECT_FLOAT_EQ(r.samples[0].temperatureMax, 625);
  EXPECT_EQ(r.samples[0].sample.heatingRate, 60);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0],
            "tc.csv: 2 temperatures far from both points beside them, a sensor's glitch rather "
            "than the sample's, left out with their points (line 302, 0.0 \xC2\xB0"
            "C between 324.0 and 326.0 \xC2\xB0"
            "C; line 752, 1372.0 \xC2\xB0"
            "C between 550.5 and 549.5 \xC2\xB0"
            "C)");
  // Glitches at every twentieth point: the first three told, the rest counted.
  std::string many =
      "T [\xC2\xB0"
      "C],dL [%]\n";
  for (int i = 0; i <= 400; ++i) {
    many += std::to_string(i % 20 == 10 ? 0 : 20 + i) + "," + std::to_string(0.001 * i) + "\n";
  }
  const ImportResult m = ImportInstrumentText(many, "m.csv", {});
  EXPECT_EQ(m.pointsRead, 401u - 20u);
  ASSERT_FALSE(m.notices.empty());
  EXPECT_NE(m.notices[0].find("m.csv: 20 temperatures far from both points beside them"),
            std::string::npos);
  EXPECT_NE(m.notices[0].find("line 12, 0.0 \xC2\xB0"
                              "C between 29.0 and 31.0 \xC2\xB0"
                              "C; line 32,"),
            std::string::npos)
      << m.notices[0];
  EXPECT_NE(m.notices[0].find("; and 17 more)"), std::string::npos) << m.notices[0];
}

TEST(InstrumentRecord, LinesWithAValueMissingAreLeftOut) {
  // The temperature's sensor drops out for a few lines, the force's (a column not in use) for
  // one: the lines without a temperature or a change go, with one notice; the force's stays.
  std::string text =
      "Time [s],Temperature [\xC2\xB0"
      "C],dL [%],Force [N]\n";
  for (int i = 0; i <= 100; ++i) {
    const std::string T = i == 40 ? "NaN" : i == 41 ? "---" : std::to_string(20 + 5 * i);
    const std::string dL = i == 70 ? "" : std::to_string(0.006 * i);
    const std::string force = i == 20 ? "#N/A" : "1.5";
    text += std::to_string(i) + "," + T + "," + dL + "," + force + "\n";
    if (i == 80) text += ",,,\n";
  }
  const ImportResult r = ImportInstrumentText(text, "drop.csv", {});
  EXPECT_EQ(r.pointsRead, 101u - 3u);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0],
            "drop.csv: 4 data lines with a value missing (NaN, ---, an empty field...: a sensor "
            "that dropped out) left out; the first is line 42");
  const ImportResult one = ImportInstrumentText("T,dL [%]\n20,0\n30,NaN\n40,0.02\n", "one.csv", {});
  ASSERT_EQ(one.notices.size(), 1u);
  EXPECT_NE(one.notices[0].find("1 data line with a value missing"), std::string::npos);
  EXPECT_NE(one.notices[0].find("; it is line 3"), std::string::npos);
}

// ---- Holds ----------------------------------------------------------------------------------

std::size_t Points(const Hold& h) {
  return h.last - h.first + 1;
}

TEST(InstrumentHolds, FromTheTimeColumn) {
  Programme p;
  p.dt = 0.5;
  p.noise = 0.3;
  p.Start(25);
  p.Hold(300);       // room-temperature dwell
  p.Ramp(600, 300);  // 5 °C/s
  const std::size_t topStart = p.T.size();
  p.Hold(600);  // ten minutes at the top
  const std::size_t topEnd = p.T.size() - 1;
  p.Ramp(100, -60).Hold(40);  // a hold shorter than a minute stays
  Record r = RecordOf(p, true);
  const std::vector<Hold> holds = FindHolds(r);
  ASSERT_EQ(holds.size(), 2u);
  EXPECT_EQ(holds[0].first, 0u);
  EXPECT_NEAR(holds[0].temperature, 25, 0.3);
  EXPECT_NEAR(static_cast<double>(holds[1].first), static_cast<double>(topStart), 2);
  EXPECT_NEAR(static_cast<double>(holds[1].last), static_cast<double>(topEnd), 2);
  EXPECT_NEAR(holds[1].temperature, 600, 0.3);
  EXPECT_NEAR(holds[1].duration, 600, 2);
  EXPECT_FALSE(holds[1].transforms);
  const std::size_t before = r.size();
  RemoveHolds(r, holds);
  EXPECT_EQ(r.size(), before - Points(holds[0]) - Points(holds[1]));
  EXPECT_EQ(r.time.size(), r.size());
}

TEST(InstrumentHolds, SlowRampsStayWhateverTheirLength) {
  struct Case {
    double rate;  // °C/min
    bool holds;
  } cases[] = {
      {0.2, false},  // usual for expansion measurements
      {1, false},
      // The boundary: a steady ramp of 0.05 °C/min stays; a slower one stands still.
      {0.05, false},
      {0.04, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Programme p;
    p.dt = 60;
    p.noise = 0;
    p.Start(20);
    // Up by 30 °C, then down fast: a ramp that travels far beyond any dwell's drift.
    p.Ramp(50, c.rate).Ramp(20, -20);
    EXPECT_EQ(FindHolds(RecordOf(p, true)).empty(), !c.holds);
  }
  Programme p;
  p.dt = 2;
  p.noise = 0.05;
  p.Start(20);
  p.Ramp(200, 1).Ramp(100, -2);  // 1 °C/min up, 2 °C/min down, with noise
  EXPECT_TRUE(FindHolds(RecordOf(p, true)).empty());
  // The turn of a slow ramp is no hold either.
  Programme slow;
  slow.dt = 60;
  slow.noise = 0.02;
  slow.Start(25);
  slow.Ramp(125, 0.2).Ramp(25, -0.2);
  EXPECT_TRUE(FindHolds(RecordOf(slow, true)).empty());
  const ImportResult r = ImportInstrumentText(CsvOf(slow, true), "slow.csv", MicrometreOptions());
  ASSERT_EQ(r.samples.size(), 1u) << "not a hold only";
  EXPECT_NEAR(r.samples[0].temperatureMax, 125, 0.1);
}

TEST(InstrumentHolds, FromTemperatureStepsWithoutTime) {
  // The SA540 record's shape: a dwell, a slow ramp, a hold at the top, cooling, a dwell.
  Programme p;
  p.dt = 1;
  p.noise = 0.05;
  p.Start(23.8);
  p.Hold(400).Ramp(820, 6).Hold(800).Ramp(22, -6).Hold(500);
  const std::vector<Hold> holds = FindHolds(RecordOf(p, false));
  ASSERT_EQ(holds.size(), 3u);
  EXPECT_NEAR(holds[0].temperature, 23.8, 0.1);
  EXPECT_NEAR(holds[1].temperature, 820, 0.1);
  EXPECT_NEAR(holds[1].duration, 800, 60);
  EXPECT_NEAR(holds[2].temperature, 22, 0.1);
}

TEST(InstrumentHolds, TheBandWidensWithTheNoise) {
  // Half an hour at 600 °C with ±1.5 °C of control noise, between ramps with the same noise:
  // one hold, the whole half hour. A band of the noise alone, or of 0.5 °C, would break it up.
  Programme p;
  p.dt = 1;
  p.noise = 1.5;
  p.Start(25);
  p.Ramp(600, 600);
  const std::size_t start = p.T.size();
  p.Hold(1800);
  const std::size_t end = p.T.size() - 1;
  p.Ramp(25, -600);
  const Record r = RecordOf(p, true);
  EXPECT_GT(HoldBand(r.temperature), 2 * 1.5) << "four times the noise";
  const std::vector<Hold> holds = FindHolds(r);
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_NEAR(static_cast<double>(holds[0].first), static_cast<double>(start), 5);
  EXPECT_NEAR(static_cast<double>(holds[0].last), static_cast<double>(end), 5);
}

TEST(InstrumentHolds, ADriftingDwellIsOneHold) {
  // A dwell whose temperature creeps from 25 to 28 °C over 1200 s before the heating: three
  // stretches of the band one after the other, joined into one hold.
  Programme p;
  p.dt = 1;
  p.noise = 0.05;
  p.Start(25);
  p.Ramp(28, 0.15);
  const std::size_t dwellEnd = p.T.size() - 1;
  p.Ramp(600, 300).Hold(300).Ramp(25, -300);
  const std::vector<Hold> holds = FindHolds(RecordOf(p, true));
  ASSERT_EQ(holds.size(), 2u);
  EXPECT_EQ(holds[0].first, 0u);
  EXPECT_NEAR(static_cast<double>(holds[0].last), static_cast<double>(dwellEnd), 5);
  EXPECT_NEAR(holds[0].temperature, 26.5, 0.5);
}

TEST(InstrumentHolds, AStretchOfExactlyTheLeastDurationIsAHold) {
  // Ramps of 2 °C a point, so that no point of them lies in the band of the flat stretch; the
  // band is 0.5 °C, so the least duration is 120 s: 120 s is a hold, 119 s is not.
  for (int seconds : {120, 119}) {
    SCOPED_TRACE(seconds);
    Record r;
    double t = 0;
    auto add = [&](double T) {
      r.time.push_back(t);
      r.temperature.push_back(T);
      r.dilatation.push_back(0);
      t += 1;
    };
    for (int i = 0; i < 100; ++i) add(100 + 2 * i);
    for (int i = 0; i <= seconds; ++i) add(300);
    for (int i = 1; i < 100; ++i) add(300 - 2 * i);
    EXPECT_DOUBLE_EQ(HoldBand(r.temperature), kHoldBandFloor);
    const std::vector<Hold> holds = FindHolds(r);
    ASSERT_EQ(holds.size(), seconds == 120 ? 1u : 0u);
    if (!holds.empty()) {
      EXPECT_EQ(holds[0].first, 100u);
      EXPECT_EQ(Points(holds[0]), 121u);
    }
  }
}

TEST(InstrumentHolds, RemovedWholeWithTheirSettling) {
  // An overshoot to 603 °C before a hold at 600 °C, a bump to 601.2 °C at its end, the
  // dilatation drifting in both: all of it goes with the hold, and the heating's highest point
  // is its own last one before the hold.
  Record r;
  double t = 0;
  auto add = [&](double T, double extra) {
    r.time.push_back(t);
    r.temperature.push_back(T);
    r.dilatation.push_back(12 * (T - 20) + extra);
    t += 2;
  };
  for (int i = 0; i < 576; ++i) add(25 + i, 0);  // to 600 at 30 °C/min
  const std::size_t overshoot = r.size();
  for (double T : {601.5, 603.0, 602.0, 601.0, 600.4}) add(T, 60);
  for (int i = 0; i < 300; ++i) add(600, 0);
  for (double T : {600.7, 601.2, 601.2, 600.9}) add(T, 150);
  const std::size_t bumpEnd = r.size() - 1;
  for (int i = 1; i < 576; ++i) add(600 - i, 0);
  const std::vector<Hold> holds = FindHolds(r);
  ASSERT_EQ(holds.size(), 1u);
  const Hold& h = holds[0];
  EXPECT_LE(h.first, overshoot);
  EXPECT_EQ(h.last, bumpEnd);
  EXPECT_GT(h.settleBefore, 0u);
  EXPECT_GT(h.settleAfter, 0u);
  RemoveHolds(r, holds);
  double top = 0;
  for (std::size_t i = 0; i < r.size(); ++i) top = std::max(top, r.temperature[i]);
  EXPECT_EQ(top, 599) << "no point of the hold is kept, not even as the highest";
  const ImportResult imported = ImportInstrumentText(
      [&] {
        std::string text = "Time [s],T,dL [\xC2\xB5m]\n";
        Record again;
        t = 0;
        char line[96];
        auto row = [&](double T, double extra) {
          std::snprintf(line, sizeof line, "%.0f,%.2f,%.4f\n", t, T, (12 * (T - 20) + extra) / 100);
          text += line;
          t += 2;
        };
        for (int i = 0; i < 576; ++i) row(25 + i, 0);
        for (double T : {601.5, 603.0, 602.0, 601.0, 600.4}) row(T, 60);
        for (int i = 0; i < 300; ++i) row(600, 0);
        for (double T : {600.7, 601.2, 601.2, 600.9}) row(T, 150);
        for (int i = 1; i < 576; ++i) row(600 - i, 0);
        return text;
      }(),
      "settle.csv", MicrometreOptions());
  ASSERT_FALSE(imported.notices.empty());
  EXPECT_NE(imported.notices[0].find("at 600.0 \xC2\xB0"
                                     "C, " +
                                     std::to_string(h.settleBefore) +
                                     " of them settling at its start and " +
                                     std::to_string(h.settleAfter) + " at its end"),
            std::string::npos)
      << imported.notices[0];
}

TEST(InstrumentHolds, ATransformationAtConstantTemperature) {
  // A thermal arrest on a ramp: the temperature stands at 720 °C for 181 s while the sample
  // contracts by 2000 units. A hold, told apart by the change of its dilatation.
  Record r;
  std::mt19937 random(3);
  auto noise = [&] { return 0.4 * (static_cast<double>(random()) / 4294967296.0 - 0.5); };
  double t = 0, shift = 0;
  for (int i = 0; i < 600 + 181 + 300; ++i) {
    const double T = i < 600 ? 120 + i : i < 781 ? 720 : 720 + (i - 780);
    if (i >= 600 && i < 781) shift = -2000.0 * (i - 600) / 180;
    r.time.push_back(t++);
    r.temperature.push_back(T + 0.1 * noise());
    r.dilatation.push_back(12 * (T - 20) + shift + noise());
  }
  const std::vector<Hold> holds = FindHolds(r);
  ASSERT_EQ(holds.size(), 1u);
  EXPECT_TRUE(holds[0].transforms);
  EXPECT_NEAR(holds[0].dilatationChange, 2000, 60);
  EXPECT_LT(holds[0].dilatationNoise, 1);

  std::string text = "Time [s],T,dL [\xC2\xB5m]\n";
  for (std::size_t i = 0; i < r.size(); ++i) {
    text += std::to_string(r.time[i]) + "," + std::to_string(r.temperature[i]) + "," +
            std::to_string(r.dilatation[i] / 100) + "\n";
  }
  ImportOptions o = MicrometreOptions();
  ImportResult dropped = ImportInstrumentText(text, "arrest.csv", o);
  ASSERT_EQ(dropped.notices.size(), 2u);
  EXPECT_NE(dropped.notices[1].find("arrest.csv: while the temperature stands at 720.0 \xC2\xB0"
                                    "C, the dilatation changes by 19"),
            std::string::npos)
      << dropped.notices[1];
  EXPECT_NE(dropped.notices[1].find("such as a transformation; left out with the hold "
                                    "(--holds keep keeps it)"),
            std::string::npos);
  o.holds = HoldMode::kKeep;
  const ImportResult kept = ImportInstrumentText(text, "arrest.csv", o);
  EXPECT_EQ(kept.samples[0].pointsIn, r.size()) << "every point, the arrest's too";
  EXPECT_EQ(dropped.samples[0].pointsIn, r.size() - Points(holds[0]));
  EXPECT_NE(kept.notices[0].find("1 isothermal hold kept in the samples"), std::string::npos);
  EXPECT_NE(kept.notices[1].find("kept with the hold"), std::string::npos);
}

TEST(InstrumentHolds, AHoldOnlyIsAnError) {
  Programme p;
  p.dt = 1;
  p.noise = 0.2;
  p.Start(950);
  p.Hold(900);
  for (bool withTime : {true, false}) {
    EXPECT_ERROR(ImportInstrumentText(CsvOf(p, withTime), "hold.csv", MicrometreOptions()),
                 "no heating or cooling, a hold only: the temperature stays between 949");
  }
}

TEST(InstrumentHolds, LongRecordsKeepTheirDigits) {
  // Four million points of a ramp without time, far from zero: the trend from sums over each
  // window about its own means, never from running sums over the record, so the brisk rate is
  // the ramp's and nothing is a hold.
  Record r;
  const std::size_t n = 4'000'000;
  for (std::size_t i = 0; i < n; ++i) {
    const double T = 20 + 900.0 * static_cast<double>(i < n / 2 ? i : n - i) / (n / 2);
    r.temperature.push_back(T + (i % 2 == 0 ? 1e-4 : -1e-4));
    r.dilatation.push_back(12 * T);
  }
  EXPECT_TRUE(FindHolds(r).empty());
  EXPECT_EQ(FindBranches(r.temperature, ReversalThreshold(r.temperature)).size(), 2u);
  // A day of heating at 1 °C/min, ten points a second: the rate is 1, not lost in the seconds.
  Record day;
  for (std::size_t i = 0; i < 864'000; ++i) {
    day.time.push_back(1e6 + 0.1 * static_cast<double>(i));
    day.temperature.push_back(20 + 0.1 * static_cast<double>(i) / 60);
    day.dilatation.push_back(0);
  }
  const std::vector<Branch> b = FindBranches(day.temperature, ReversalThreshold(day.temperature));
  ASSERT_EQ(b.size(), 1u);
  const std::vector<SampleRun> runs = SplitRecord(b, SplitMode::kCycle);
  EXPECT_NEAR(HeatingRate(day, runs.at(0)), 1, 1e-6);
}

// ---- Branches, reversals and segments -------------------------------------------------------

std::vector<double> Path(std::initializer_list<double> corners, double step) {
  std::vector<double> T{*corners.begin()};
  for (auto it = corners.begin() + 1; it != corners.end(); ++it) {
    const double from = T.back(), to = *it;
    const int n = static_cast<int>(std::fabs(to - from) / step);
    for (int i = 1; i <= n; ++i) T.push_back(from + (to - from) * i / n);
  }
  return T;
}

TEST(InstrumentBranches, TurnsAtTheExtremes) {
  const Column T(Path({20, 500, 100, 600, 50}, 5));
  const std::vector<Branch> b = FindBranches(T, ReversalThreshold(T));
  ASSERT_EQ(b.size(), 4u);
  const int directions[] = {1, -1, 1, -1};
  const double ends[] = {500, 100, 600, 50};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(b[k].direction, directions[k]);
    EXPECT_DOUBLE_EQ(T[b[k].last], ends[k]);
    if (k > 0) {
      EXPECT_EQ(b[k].first, b[k - 1].last + 1);
    }
  }
  EXPECT_EQ(b.front().first, 0u);
  EXPECT_EQ(b.back().last, T.size() - 1);
}

TEST(InstrumentBranches, TheThresholdIsFivePercentOfTheRange) {
  // 880 °C of range: a turn of 60 °C (more than 5%, far less than half) starts a branch.
  const Column T(Path({20, 620, 560, 900, 20}, 2));
  EXPECT_DOUBLE_EQ(ReversalThreshold(T), 44);
  EXPECT_EQ(FindBranches(T, ReversalThreshold(T)).size(), 4u);
}

TEST(InstrumentBranches, ATurnOfExactlyTheThresholdTurns) {
  // Threshold 10 °C (5% of a range of 200 is less): 10 back starts a branch, 9 does not.
  const Column exactly(Path({0, 100, 90, 200}, 1));
  EXPECT_DOUBLE_EQ(ReversalThreshold(exactly), 10);
  EXPECT_EQ(FindBranches(exactly, 10).size(), 3u);
  const Column less(Path({0, 100, 91, 200}, 1));
  EXPECT_EQ(FindBranches(less, 10).size(), 1u);
}

TEST(InstrumentBranches, RecalescenceAndNoiseStayInTheirBranch) {
  // Slow cooling of steel: the temperature rises by 8 °C for a while as ferrite forms, and the
  // control swings by ±3 °C from one point to the next.
  std::vector<double> T = Path({20, 900, 20}, 0.5);
  const std::size_t peak =
      static_cast<std::size_t>(std::max_element(T.begin(), T.end()) - T.begin());
  for (std::size_t i = peak + 400; i < peak + 440; ++i)
    T[i] += 8.0 * static_cast<double>(i - peak - 400) / 40;
  for (std::size_t i = peak + 440; i < peak + 480; ++i)
    T[i] += 8.0 * static_cast<double>(peak + 480 - i) / 40;
  for (std::size_t i = peak + 600; i < T.size(); ++i) T[i] += (i % 2 == 0 ? 3 : -3);
  const BranchSearch found = SearchBranches(Column(T), ReversalThreshold(Column(T)));
  ASSERT_EQ(found.branches.size(), 2u);
  EXPECT_EQ(found.branches[0].direction, 1);
  EXPECT_EQ(found.branches[1].direction, -1);
  EXPECT_EQ(found.branches[0].last, peak);
  EXPECT_TRUE(found.reversals.empty()) << "too small to be told";
}

TEST(InstrumentBranches, AShortTurnIsTold) {
  // An interrupted quench: cooling from 900 °C with a reheat of 22 °C at 330 °C, less than the
  // threshold of 44 °C: one cooling branch, and the reheat told.
  const Column T(Path({20, 900, 330, 352, 20}, 1));
  const BranchSearch found = SearchBranches(T, ReversalThreshold(T));
  ASSERT_EQ(found.branches.size(), 2u);
  ASSERT_EQ(found.reversals.size(), 1u);
  EXPECT_DOUBLE_EQ(found.reversals[0].temperature, 330);
  EXPECT_DOUBLE_EQ(found.reversals[0].size, 22);
  EXPECT_EQ(found.reversals[0].direction, -1);
  EXPECT_EQ(found.reversals[0].branch, 2u);
  std::string text;
  for (std::size_t i = 0; i < T.size(); ++i) text += std::to_string(T[i]) + ",0\n";
  const ImportResult r = ImportInstrumentText(text, "quench.csv", MicrometreOptions());
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ(r.notices[0],
            "quench.csv: a reversal of 22 \xC2\xB0"
            "C at 330 \xC2\xB0"
            "C kept inside the cooling branch (branch 2)");
}

TEST(InstrumentBranches, NoMoveNoBranch) {
  EXPECT_TRUE(FindBranches(Column{25, 26, 24, 25.5, 27}, 10).empty());
  EXPECT_TRUE(FindBranches(Column{}, 10).empty());
}

TEST(InstrumentSplit, Modes) {
  struct Case {
    const char* what;
    std::vector<double> path;
    SplitMode mode;
    std::vector<int> keep;
    std::vector<std::vector<int>> samples;  // the numbers of each sample's branches
  } cases[] = {
      {"cycles", Path({20, 500, 100, 600, 50}, 5), SplitMode::kCycle, {}, {{1, 2}, {3, 4}}},
      {"starting with cooling", Path({800, 100, 500, 50}, 5), SplitMode::kCycle, {}, {{1}, {2, 3}}},
      {"ending with heating", Path({20, 500, 100, 600}, 5), SplitMode::kCycle, {}, {{1, 2}, {3}}},
      {"branches", Path({20, 500, 100, 600, 50}, 5), SplitMode::kBranch, {}, {{1}, {2}, {3}, {4}}},
      {"none", Path({20, 500, 100, 600, 50}, 5), SplitMode::kNone, {}, {{1, 2, 3, 4}}},
      // Branches kept by number: a cooling without its heating is a sample alone, and a
      // sample never leaps over a branch left out.
      {"2,3 by cycle", Path({20, 500, 100, 600, 50}, 5), SplitMode::kCycle, {2, 3}, {{2}, {3}}},
      {"3,4 by cycle", Path({20, 500, 100, 600, 50}, 5), SplitMode::kCycle, {4, 3}, {{3, 4}}},
      {"1,3,4 as one",
       Path({20, 500, 100, 600, 50}, 5),
       SplitMode::kNone,
       {1, 3, 4},
       {{1}, {3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Column T(c.path);
    const std::vector<Branch> branches = FindBranches(T, ReversalThreshold(T));
    const std::vector<SampleRun> runs = SplitRecord(branches, c.mode, c.keep);
    ASSERT_EQ(runs.size(), c.samples.size());
    for (std::size_t s = 0; s < runs.size(); ++s) {
      EXPECT_EQ(runs[s].numbers, c.samples[s]);
      EXPECT_EQ(runs[s].first, runs[s].branches.front().first);
      EXPECT_EQ(runs[s].last, runs[s].branches.back().last);
    }
    if (c.keep.empty()) {
      std::size_t points = 0;
      for (const SampleRun& run : runs) points += run.size();
      EXPECT_EQ(points, T.size()) << "every point in one sample";
    }
  }
}

// A timed record of two cycles, 20 -> 500 -> 100 -> 600 -> 50 °C, a point a second.
std::string TwoCycles() {
  std::string text =
      "Time [s],Temperature [\xC2\xB0"
      "C],dL [\xC2\xB5m]\n";
  const std::vector<double> T = Path({20, 500, 100, 600, 50}, 5);
  for (std::size_t i = 0; i < T.size(); ++i) {
    text += std::to_string(i) + "," + std::to_string(T[i]) + "," +
            std::to_string(Micrometres(T[i])) + "\n";
  }
  return text;
}

TEST(InstrumentSegments, ByBranchNumber) {
  ImportOptions o;
  o.lengthMm = 10;
  ImportResult r = ImportInstrumentText(TwoCycles(), "two.csv", o);
  ASSERT_EQ(r.samples.size(), 2u);
  EXPECT_EQ(SampleLine(r.samples[0]),
            "two-1: 177 points in, 177 out, 20.0 to 500.0 \xC2\xB0"
            "C, 300 \xC2\xB0"
            "C/min, branches 1 (heating) and 2 (cooling)");
  // Without time, no rate to tell: the line says so, and the header's rate is 0.
  std::string untimedText =
      "T [\xC2\xB0"
      "C],dL [\xC2\xB5m]\n";
  for (double T : Path({20, 500, 100, 600, 50}, 5)) {
    untimedText += std::to_string(T) + "," + std::to_string(Micrometres(T)) + "\n";
  }
  ImportResult untimed = ImportInstrumentText(untimedText, "two.csv", o);
  ASSERT_EQ(untimed.samples.size(), 2u);
  EXPECT_EQ(SampleLine(untimed.samples[0]),
            "two-1: 177 points in, 177 out, 20.0 to 500.0 \xC2\xB0"
            "C, no time, branches 1 (heating) and 2 (cooling)");
  EXPECT_EQ(untimed.samples[0].sample.heatingRate, 0);
  o.branches = {2, 3};
  r = ImportInstrumentText(TwoCycles(), "two.csv", o);
  ASSERT_EQ(r.samples.size(), 2u);
  EXPECT_EQ(r.samples[0].branchNumbers, (std::vector<int>{2}));
  EXPECT_EQ(r.samples[0].sample.heatingRate, -300) << "a cooling alone";
  EXPECT_EQ(r.samples[1].branchNumbers, (std::vector<int>{3}));
  EXPECT_NE(SampleLine(r.samples[1]).find(", branch 3 (heating)"), std::string::npos);
  o.branches = {5};
  EXPECT_ERROR(
      ImportInstrumentText(TwoCycles(), "two.csv", o),
      "--branch 5: the record has 4 branches (1 heating, 2 cooling, 3 heating, 4 cooling)");
}

TEST(InstrumentSegments, ByTemperatureAndByTime) {
  ImportOptions o;
  o.lengthMm = 10;
  o.keep = std::pair{150.0, 400.0};
  ImportResult r = ImportInstrumentText(TwoCycles(), "two.csv", o);
  ASSERT_FALSE(r.samples.empty());
  for (const ImportedSample& s : r.samples) {
    EXPECT_GE(s.temperatureMin, 150);
    EXPECT_LE(s.temperatureMax, 400);
  }
  o.keep = std::pair{1000.0, 1100.0};
  EXPECT_ERROR(ImportInstrumentText(TwoCycles(), "two.csv", o),
               "no point between 1000 and 1100 \xC2\xB0"
               "C (--keep): the record runs from 20.0 to 600.0 \xC2\xB0"
               "C");
  o.keep.reset();
  // The second cycle alone, by its times: from 200 s to the end.
  o.from = 200;
  r = ImportInstrumentText(TwoCycles(), "two.csv", o);
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_EQ(r.samples[0].sample.time.front(), 200) << "times stay those of the input";
  EXPECT_EQ(r.samples[0].branchNumbers, (std::vector<int>{1, 2}));
  o.to = 250;
  r = ImportInstrumentText(TwoCycles(), "two.csv", o);
  EXPECT_EQ(r.samples[0].sample.time.back(), 250);
  o.to = 100;
  EXPECT_ERROR(ImportInstrumentText(TwoCycles(), "two.csv", o), "--from 200 lies after --to 100");
  o.to.reset();
  EXPECT_ERROR(ImportInstrumentText("20,0\n30,1\n40,2\n", "x.csv",
                                    [] {
                                      ImportOptions u = MicrometreOptions();
                                      u.from = 1;
                                      return u;
                                    }()),
               "--from and --to need the time: the record has no time column");
}

// ---- Reduction ------------------------------------------------------------------------------

struct RunCase {
  Record record;
  SampleRun run;
};

RunCase RunOf(const std::vector<double>& T, const std::vector<double>& Y,
              const std::vector<double>& t = {}) {
  RunCase r;
  r.record.temperature = Column(T);
  r.record.dilatation = Column(Y);
  if (!t.empty()) r.record.time = Column(t);
  std::vector<SampleRun> runs =
      SplitRecord(FindBranches(r.record.temperature, ReversalThreshold(r.record.temperature)),
                  SplitMode::kNone);
  r.run = runs.at(0);
  return r;
}

TEST(InstrumentReduce, FewPointsStayAsTheyAre) {
  const std::vector<double> T = Path({20, 400, 30}, 10);
  const std::vector<double> Y(T.size(), 7);
  const RunCase r = RunOf(T, Y);
  const ReducedPoints out = ReducePoints(r.record, r.run, 960);
  EXPECT_EQ(out.temperature, T);
  EXPECT_EQ(out.dilatation, Y);
  EXPECT_TRUE(out.time.empty());
}

TEST(InstrumentReduce, MeansAlongTheRunWithThePeakKept) {
  // 20 000 points up to 820 °C and back; the peak is one point off the line.
  std::vector<double> T = Path({20, 820, 20}, 0.08);
  std::vector<double> Y;
  for (double t : T) Y.push_back(12 * t - 240);
  const std::size_t peak =
      static_cast<std::size_t>(std::max_element(T.begin(), T.end()) - T.begin());
  Y[peak] = 5e4;
  const RunCase r = RunOf(T, Y);
  for (std::size_t maxPoints : {960u, 500u, 37u}) {
    SCOPED_TRACE(maxPoints);
    const ReducedPoints out = ReducePoints(r.record, r.run, maxPoints);
    ASSERT_LE(out.size(), maxPoints);
    EXPECT_GE(out.size(), maxPoints * 9 / 10) << "bins spread over the whole run";
    const auto top = static_cast<std::size_t>(
        std::max_element(out.temperature.begin(), out.temperature.end()) - out.temperature.begin());
    EXPECT_DOUBLE_EQ(out.temperature[top], 820);
    EXPECT_DOUBLE_EQ(out.dilatation[top], 5e4);
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (i == top) continue;
      // A mean of points on a line lies on the line.
      EXPECT_NEAR(out.dilatation[i], 12 * out.temperature[i] - 240, 1e-6);
      if (i > 0 && i != top + 1) {
        EXPECT_EQ(out.temperature[i] > out.temperature[i - 1], i < top) << "along the run";
      }
    }
    EXPECT_NEAR(out.temperature.front(), 20, 820.0 / static_cast<double>(maxPoints) * 2);
    EXPECT_NEAR(out.temperature.back(), 20, 820.0 / static_cast<double>(maxPoints) * 2);
  }
}

TEST(InstrumentReduce, EachBinKeepsItsMeanTime) {
  // A ramp of 2 °C/s with times far from zero: the mean time of each bin lies on the same line
  // as its mean temperature, and the times run on.
  std::vector<double> T, Y, t;
  for (int i = 0; i <= 30000; ++i) {
    t.push_back(86400 + 0.25 * i);
    T.push_back(20 + 0.5 * i * (i <= 15000 ? 1 : -1) + (i > 15000 ? 15000 : 0));
    Y.push_back(0);
  }
  for (int i = 15001; i <= 30000; ++i) T[static_cast<std::size_t>(i)] = 20 + 0.5 * (30000 - i);
  const RunCase r = RunOf(T, Y, t);
  const ReducedPoints out = ReducePoints(r.record, r.run, 500);
  ASSERT_EQ(out.time.size(), out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double expected = out.time[i] < 86400 + 3750 ? 20 + 2 * (out.time[i] - 86400)
                                                       : 20 + 2 * (86400 + 7500 - out.time[i]);
    ASSERT_NEAR(out.temperature[i], expected, 1e-6) << i;
    if (i > 0) {
      EXPECT_GT(out.time[i], out.time[i - 1]);
    }
  }
}

TEST(InstrumentReduce, NoPointIsDropped) {
  // One point stands out: decimation could miss it, a mean over its bin cannot.
  std::vector<double> T = Path({20, 700}, 0.01);
  std::vector<double> Y(T.size(), 0);
  Y[12345] = 1e6;
  const RunCase r = RunOf(T, Y);
  const ReducedPoints out = ReducePoints(r.record, r.run, 100);
  double sum = 0;
  for (double y : out.dilatation) sum += y;
  EXPECT_GT(sum, 0);
}

TEST(InstrumentReduce, ANoisyRecordStillFits) {
  // More reversals than points allowed.
  std::vector<double> T;
  for (int i = 0; i < 5000; ++i)
    T.push_back(i % 40 < 20 ? 100 + (i % 20) * 30 : 700 - (i % 20) * 30);
  T[2501] = 900;
  const std::vector<double> Y(T.size(), 1);
  const RunCase r = RunOf(T, Y);
  const ReducedPoints out = ReducePoints(r.record, r.run, 50);
  EXPECT_LE(out.size(), 50u);
  EXPECT_EQ(*std::max_element(out.temperature.begin(), out.temperature.end()), 900);
}

// ---- Heating rate ---------------------------------------------------------------------------

TEST(InstrumentRate, MedianOverTheHeating) {
  Programme p;
  p.dt = 0.3;
  p.noise = 0.5;
  p.Start(388);
  p.Ramp(950, 900).Ramp(100, -60);  // 15 °C/s up, 1 °C/s down
  const Record r = RecordOf(p, true);
  const std::vector<SampleRun> runs =
      SplitRecord(FindBranches(r.temperature, ReversalThreshold(r.temperature)), SplitMode::kCycle);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(HeatingRate(r, runs[0]), 900, 20);
  const Record untimed = RecordOf(p, false);
  EXPECT_EQ(HeatingRate(untimed, runs[0]), 0) << "no time";
}

// ---- Names and data files -------------------------------------------------------------------

TEST(InstrumentNames, CodePage437) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"A\xC3\xA7o 1020", "A\x87o 1020"},  // UTF-8 ç
      {"A\xE7o 1020", "A\x87o 1020"},      // Latin-1 ç
      {"\xC2\xB5m \xC2\xB0"
       "C",
       "\xE6m \xF8"
       "C"},
      {"\xE2\x82\xAC 5", "? 5"},  // the euro sign is not in the code page
      {"say \"hi\"", "say 'hi'"},
      {"a\rb\x1A"
       "c",
       "a?b?c"},
      {"\xE2\x98\xBA", "?"},  // a symbol of code 1 would be a control byte
  };
  for (const Case& c : cases) EXPECT_EQ(ToCp437Text(c.in), c.out) << c.in;
  EXPECT_EQ(SampleName("sa540-820-0.1", 1, 1), "sa540-820-0.1");
  EXPECT_EQ(SampleName("a-name-much-longer-than-twenty", 12, 14), "a-name-much-longe-12");
  EXPECT_EQ(SampleName("a-name-much-longer-than-twenty", 1, 1).size(), kMaxNameLength);
}

TEST(InstrumentDataFile, LinesAsTheFormatWantsThem) {
  DataFileSample s;
  s.name = "A\x87o";
  s.text = "run \"1\".csv";
  s.number = 10;
  s.heatingRate = 14.6;
  s.note = "T6";
  s.T = {20.5f, 100};
  s.Y = {0, 1234.5f};
  EXPECT_EQ(DataFileText({s}, 3),
            "AMO,\"A\x87o\",\"run '1'.csv\",10,15,\"T6\"\r\nTXS,20.5,0\r\nTXS,100,1234.5\r\n"
            "FIM,3\r\n");
  // Each point's time after it, the shortest text that reads back as the same double; the line
  // end the file uses.
  s.time = {0, 0.1 + 0.2};
  EXPECT_EQ(DataFileText({s}, 1, "\n"),
            "AMO,\"A\x87o\",\"run '1'.csv\",10,15,\"T6\"\nTXS,20.5,0\nTEM,0\nTXS,100,1234.5\n"
            "TEM,0.30000000000000004\nFIM,1\n");
}

class InstrumentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    dir_ = temp_.path().string();
  }
  void TearDown() override { SetFatalErrorHandler(nullptr); }
  std::string Write(const std::string& name, const std::string& bytes) {
    return temp_.Write(name, bytes);
  }
  TempDir temp_{"zk-instrument-"};
  std::string dir_;
};

// What the viewer's index and loads see of a data file.
struct Seen {
  std::vector<std::string> names;
  std::vector<std::vector<float>> T, Y;
  std::vector<std::string> headers;
  bool operator==(const Seen&) const = default;
};

Seen Look(const std::string& path) {
  Seen seen;
  BuildSampleIndex(path);
  for (int k = 1; k <= SampleTable.SampleCount; ++k) {
    seen.names.push_back(::zk::SampleTable.SampleName[k]);
    LoadSample(path, k);
    seen.T.emplace_back(LoadedSample.T + 1, LoadedSample.T + 1 + LoadedSample.N);
    seen.Y.emplace_back(LoadedSample.Y + 1, LoadedSample.Y + 1 + LoadedSample.N);
    std::ostringstream header;
    header << LoadedSample.SampleHeader.SampleName << '|' << LoadedSample.SampleHeader.ThirdField
           << '|' << LoadedSample.SampleHeader.FourthField << '|'
           << LoadedSample.SampleHeader.HeatingRate << '|' << LoadedSample.SampleHeader.HeaderNote;
    seen.headers.push_back(header.str());
  }
  return seen;
}

TEST_F(InstrumentFiles, TheViewersReaderReadsWhatIsWritten) {
  Programme p;
  p.dt = 0.5;
  p.noise = 0.2;
  p.Start(25);
  p.Hold(100).Ramp(820, 30).Hold(300).Ramp(30, -20).Ramp(600, 30).Ramp(40, -20);
  ImportOptions o = MicrometreOptions();
  o.note = "recoz";
  o.name =
      "\xC3\x87"
      "a \"x\", y";
  const ImportResult r = ImportInstrumentText(CsvOf(p, true), "run.csv", o);
  ASSERT_EQ(r.samples.size(), 2u);
  std::vector<DataFileSample> samples;
  for (const ImportedSample& s : r.samples) samples.push_back(s.sample);
  const std::string text = DataFileText(samples, 1);
  const std::string path = Write("out.znk", text);
  const Seen seen = Look(path);
  ASSERT_EQ(seen.names.size(), 2u);
  EXPECT_EQ(seen.names[0],
            "\x80"
            "a 'x', y-1");
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(seen.T[k], samples[k].T);
    EXPECT_EQ(seen.Y[k], samples[k].Y);
    EXPECT_LE(seen.T[k].size(), static_cast<std::size_t>(kMaxPoints));
    EXPECT_EQ(seen.headers[k].substr(seen.headers[k].find('|')), "|run.csv|10|30|recoz");
  }
  // The same file without its TEM lines: the same samples, points and headers, with CR LF and
  // with line feeds alone.
  std::string without;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("TEM,")) without += line + "\n";
  }
  ASSERT_NE(without.size(), text.size());
  EXPECT_EQ(Look(Write("without.znk", without)), seen);
  EXPECT_EQ(Look(Write("lf.znk", DataFileText(samples, 1, "\n"))), seen);
}

TEST_F(InstrumentFiles, ImportToTextInMemory) {
  Programme p;
  p.dt = 1;
  p.noise = 0.1;
  p.Start(25);
  p.Ramp(500, 60).Hold(300).Ramp(30, -60);
  const std::string input = Write("steel run.csv",
                                  "Time [s],T [\xC2\xB0"
                                  "C],dL [\xC2\xB5m]\n" +
                                      CsvOf(p, true));
  ImportOptions o;
  ASSERT_FALSE(SetImportOption(o, "--length", "10"));
  ASSERT_FALSE(SetImportOption(o, "points", "480"));
  const ImportedDataFile out = ImportToDataFileText(input, o);
  EXPECT_EQ(out.samples, 1u);
  ASSERT_EQ(out.sampleLines.size(), 1u);
  EXPECT_EQ(out.sampleLines[0].substr(0, 10), "steel run:");
  ASSERT_FALSE(out.notices.empty());
  EXPECT_NE(out.notices[0].find("steel run.csv: 1 isothermal hold left out"), std::string::npos);
  const ImportResult direct = ImportInstrumentFile(input, o);
  EXPECT_EQ(out.text, DataFileText({direct.samples[0].sample}, 1));
  EXPECT_NE(out.text.find("\r\nTEM,"), std::string::npos);
  EXPECT_EQ(Look(Write("mem.znk", out.text)).T[0].size(), direct.samples[0].sample.T.size());
  // A folder and a device are no instrument files; nothing is read from them.
  EXPECT_ERROR(ImportToDataFileText(dir_, o), "is a folder, not an instrument file");
  EXPECT_ERROR(ImportToDataFileText("/dev/zero", o), "/dev/zero is a device, not an instrument");
  EXPECT_ERROR(ImportToDataFileText(dir_ + "/missing.csv", o),
               "cannot read " + dir_ + "/missing.csv: No such file or directory");
}

// ---- Options --------------------------------------------------------------------------------

TEST(InstrumentOptions, OneTableForEveryProgram) {
  for (const ImportOptionInfo& o : ImportOptionTable()) {
    SCOPED_TRACE(std::string(o.name));
    EXPECT_EQ(FindImportOption("--" + std::string(o.name)), &o);
    EXPECT_EQ(ImportOptionTakesValue(o.name), !o.value.empty());
    EXPECT_NE(o.help.find("e.g. --" + std::string(o.name)), std::string_view::npos)
        << "an example in its help";
  }
  EXPECT_EQ(FindImportOption("output"), nullptr) << "the file written is the program's own";
  EXPECT_EQ(FindImportOption("append"), nullptr);
}

TEST(InstrumentOptions, ValuesCheckedAndSet) {
  struct Case {
    const char* name;
    const char* value;
    const char* error;  // "" when the value is good
  } cases[] = {
      {"temperature", "3", ""},
      {"temperature", "", "a column is a number from 1 or a title"},
      {"unit", "um/m", ""},
      {"unit", "furlong", "'furlong' is no unit"},
      {"length", "10.5", ""},
      {"length", "0", "'0' is not a positive number of millimetres"},
      {"length", "ten", "'ten' is not a positive number of millimetres"},
      {"split", "branch", ""},
      {"split", "foo", "'foo' is none of cycle, branch, none"},
      {"points", "10", ""},
      {"points", "960", ""},
      {"points", "9", "'9' is not a whole number from 10 to 960"},
      {"points", "961", "'961' is not a whole number from 10 to 960"},
      {"holds", "keep", ""},
      {"holds", "maybe", "'maybe' is neither keep nor drop"},
      {"keep", "-50:520", ""},
      {"keep", "520:20", "'520:20': TMIN must be below TMAX"},
      {"keep", "20", "'20' is not two temperatures TMIN:TMAX"},
      {"from", "12.5", ""},
      {"from", "-1", "'-1' is not a number of seconds"},
      {"to", "1e3", ""},
      {"branch", "2,3", ""},
      {"branch", "2-4,7", ""},
      {"branch", "0", "'0' is not a list of branch numbers from 1"},
      {"branch", "3-2", "'3-2' is not a list of branch numbers"},
      {"branch", "2,", "'2,' is not a list of branch numbers"},
      {"bogus", "1", "no such option: bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    ImportOptions o;
    const std::optional<std::string> error = SetImportOption(o, c.name, c.value);
    if (std::string(c.error).empty()) {
      EXPECT_FALSE(error) << *error;
    } else {
      ASSERT_TRUE(error);
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
  }
  ImportOptions o;
  EXPECT_FALSE(SetImportOption(o, "branch", "2-4,7"));
  EXPECT_EQ(o.branches, (std::vector<int>{2, 3, 4, 7}));
  EXPECT_FALSE(SetImportOption(o, "keep", "-50:520"));
  EXPECT_EQ(o.keep, (std::pair{-50.0, 520.0}));
  EXPECT_FALSE(SetImportOption(o, "holds", "keep"));
  EXPECT_EQ(o.holds, HoldMode::kKeep);
  EXPECT_FALSE(SetImportOption(o, "--split", "none"));
  EXPECT_EQ(o.split, SplitMode::kNone);
}

}  // namespace
}  // namespace zk::instrument
