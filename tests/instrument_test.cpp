// The instrument room: reading exports and CSV files, the column and unit choice, holds,
// branches and samples, the reduction to a sample's points, names in the viewer's code page, and
// data file lines that the viewer's own reader reads back.
#include "instrument/instrument.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"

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
  if (withTime) r.time = p.t;
  r.temperature = p.T;
  for (double T : p.T) r.dilatation.push_back(Micrometres(T) * 100);
  return r;
}

Record RecordOfTemperatures(const std::vector<double>& T) {
  Record r;
  r.temperature = T;
  r.dilatation.assign(T.size(), 0);
  return r;
}

ImportOptions MicrometreOptions() {
  ImportOptions o;
  o.unit = "um";
  o.lengthMm = 10;
  return o;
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
      {"comma, LF", "T,dL\n20,1.5\n30,2.5\n", Delimiter::Comma, '.', 2, {20, 1.5}, 2, {"T", "dL"}},
      {"comma, CR LF",
       "T,dL\r\n20,1.5\r\n30,2.5\r\n",
       Delimiter::Comma,
       '.',
       2,
       {20, 1.5},
       2,
       {"T", "dL"}},
      {"comma, CR alone",
       "T,dL\r20,1.5\r30,2.5",
       Delimiter::Comma,
       '.',
       2,
       {20, 1.5},
       2,
       {"T", "dL"}},
      {"tab", "a\tb\tc\n1\t2\t3\n4\t5\t6\n", Delimiter::Tab, '.', 3, {1, 2, 3}, 2, {"a", "b", "c"}},
      {"semicolon, decimal comma",
       "x;y\r\n1,5;-2,25\r\n3;4\r\n",
       Delimiter::Semicolon,
       ',',
       2,
       {1.5, -2.25},
       2,
       {"x", "y"}},
      {"blanks, decimal comma, index",
       "\n path\n   Time   Temp\n  1   630,20   0,31\n  2   631,5   0,32\n",
       Delimiter::Blanks,
       ',',
       3,
       {1, 630.2, 0.31},
       2,
       {}},
      {"blanks, decimal point",
       "  1   23.8  0.00\n  2   23.9 -0.09\n",
       Delimiter::Blanks,
       '.',
       3,
       {1, 23.8, 0},
       2,
       {}},
      {"quoted titles holding the delimiter",
       "\"T, C\",\"dL, um\"\n1,2\n",
       Delimiter::Comma,
       '.',
       2,
       {1, 2},
       1,
       {"T, C", "dL, um"}},
      {"a delimiter at each line's end",
       "1;2;\n3;4;\n",
       Delimiter::Semicolon,
       '.',
       2,
       {1, 2},
       2,
       {}},
      {"signs and exponents", "+1.5e2,-2E-1\n3,4\n", Delimiter::Comma, '.', 2, {150, -0.2}, 2, {}},
      {"blank lines inside the data", "1,2\n\n   \n3,4\n", Delimiter::Comma, '.', 2, {1, 2}, 2, {}},
      {"a Ctrl-Z ends the text",
       "1,2\n3,4\n\x1Anot, data\n",
       Delimiter::Comma,
       '.',
       2,
       {1, 2},
       2,
       {}},
      {"the last title line that fits",
       "A,B,C\n\nTime,Temp,dL\n1,2,3\n",
       Delimiter::Comma,
       '.',
       3,
       {1, 2, 3},
       1,
       {"Time", "Temp", "dL"}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    const InstrumentTable t = ReadInstrumentTable(c.text);
    EXPECT_EQ(t.delimiter, c.delimiter);
    EXPECT_EQ(t.decimalPoint, c.decimalPoint);
    ASSERT_EQ(t.columnCount, c.columns);
    ASSERT_EQ(t.rowLine.size(), c.rows);
    for (int k = 0; k < c.columns; ++k) {
      EXPECT_DOUBLE_EQ(t.columns[static_cast<std::size_t>(k)][0],
                       c.firstRow[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(t.titles, c.titles);
  }
}

TEST(InstrumentRead, LineNumbersCountEveryLineEnd) {
  // CR LF is one line end, CR and LF alone one each.
  const InstrumentTable t = ReadInstrumentTable("a,b\r\n\r1,2\n\n3,4\r\n5,6");
  EXPECT_EQ(t.firstDataLine, 3);
  EXPECT_EQ(t.rowLine, (std::vector<int>{3, 5, 6}));
}

TEST(InstrumentRead, TitleTextInLatin1OrUtf8) {
  const std::string utf8 =
      "Temp [\xC2\xB0"
      "C];dL [\xC2\xB5m]\n1;2\n";
  const std::string latin1 =
      "Temp [\xB0"
      "C];dL [\xB5m]\n1;2\n";
  for (const std::string& text : {utf8, latin1}) {
    const InstrumentTable t = ReadInstrumentTable(text);
    ASSERT_EQ(t.titles.size(), 2u);
    EXPECT_EQ(t.titles[0],
              "Temp [\xC2\xB0"
              "C]");
    EXPECT_EQ(t.titles[1], "dL [\xC2\xB5m]");
  }
}

TEST(InstrumentRead, TwoTitleLinesAreNamesAndUnits) {
  const InstrumentTable t = ReadInstrumentTable(
      "Time;Temperature;Change\ns;\xB0"
      "C;%\n1;2;3\n");
  EXPECT_EQ(t.titles, (std::vector<std::string>{"Time", "Temperature", "Change"}));
  EXPECT_EQ(t.titleUnits, (std::vector<std::string>{"s",
                                                    "\xC2\xB0"
                                                    "C",
                                                    "%"}));
  const ColumnChoice c = ChooseColumns(t, {});
  EXPECT_EQ(c.time, 0);
  EXPECT_EQ(c.temperature, 1);
  EXPECT_EQ(c.change, 2);
  EXPECT_EQ(ChooseColumns(t, {"temperature", "CHANGE", "s"}).time, 0);
}

TEST(InstrumentRead, TitlesThatDoNotFitTheColumnsAreKeptOnlyAsLines) {
  // The layout of the Zircaloy exports: the titles span two lines, neither with 5 fields.
  const InstrumentTable t = ReadInstrumentTable(
      "\n C:\\DATA\\RUN.PAR\n   Time - Temperature  /  rel. Change\n   s   \xB0"
      "C   %\n"
      "  1   73,03   630,2   0,31   0,43\n  2   73,09   630,7   0,31   0,43\n");
  EXPECT_TRUE(t.titles.empty());
  ASSERT_EQ(t.headLines.size(), 3u);
  EXPECT_EQ(t.headLines[2].text,
            "s   \xC2\xB0"
            "C   %");
  EXPECT_EQ(t.columnCount, 5);
}

TEST(InstrumentRead, Errors) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "no data line"},
      {"just words\nand more words\n", "no data line: none of its 2 lines"},
      {"1 2\n3 4\n5 6 7\n",
       "line 3: '5 6 7' is not a data line like those from line 1 on (2 numbers "
       "separated by blanks)"},
      {"T;dL\n1,5;2\n3;four\n", "line 3: '3;four' is not a data line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(ErrorOf([&] { ReadInstrumentTable(c.text); }).find(c.message), std::string::npos)
        << ErrorOf([&] { ReadInstrumentTable(c.text); });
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

// ---- Columns and units ----------------------------------------------------------------------

TEST(InstrumentColumns, FromTitles) {
  struct Case {
    std::string titles;
    ColumnChoice expected;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titles);
    const std::size_t n =
        static_cast<std::size_t>(std::count(c.titles.begin(), c.titles.end(), ',')) + 1;
    std::string row = "1";
    for (std::size_t k = 1; k < n; ++k) row += ",2";
    const InstrumentTable t = ReadInstrumentTable(c.titles + "\n" + row + "\n");
    const ColumnChoice got = ChooseColumns(t, {});
    EXPECT_EQ(got.temperature, c.expected.temperature);
    EXPECT_EQ(got.change, c.expected.change);
    EXPECT_EQ(got.time, c.expected.time);
  }
}

TEST(InstrumentColumns, HeaderlessLayoutsAndExplicitColumns) {
  const InstrumentTable two = ReadInstrumentTable("20,1\n30,2\n");
  EXPECT_EQ(ChooseColumns(two, {}).temperature, 0);
  EXPECT_EQ(ChooseColumns(two, {}).change, 1);
  const InstrumentTable three = ReadInstrumentTable("0,20,1\n1,30,2\n");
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
  // By name, letter case ignored.
  const InstrumentTable titled = ReadInstrumentTable("Ta,Tb,Length\n1,2,3\n");
  c = ChooseColumns(titled, {"tB", "3", ""});
  EXPECT_EQ(c.temperature, 1);
  EXPECT_EQ(c.change, 2);
}

TEST(InstrumentColumns, NeverAGuess) {
  const InstrumentTable four = ReadInstrumentTable("1,2,3,4\n5,6,7,8\n");
  const InstrumentTable zry = ReadInstrumentTable(
      " C:\\RUN.PAR\n  Time - Temperature / Change\n  1  73,0  630,2  0,31  0,4\n");
  const InstrumentTable twoChanges =
      ReadInstrumentTable("Time,Temp,rel. Change,dif. Change\n1,2,3,4\n");
  const InstrumentTable both = ReadInstrumentTable("Temperature change,Time\n1,2\n");
  const InstrumentTable titled = ReadInstrumentTable("Temp,dL\n1,2\n");
  struct Case {
    const InstrumentTable* table;
    ColumnRequest request;
    std::string message;
  } cases[] = {
      {&four, {}, "the data has 4 columns and no title row; give the columns by number"},
      {&zry,
       {},
       "no title row matches the 5 columns of the data (line 1 has 1 field "
       "'C:\\RUN.PAR'; line 2 has 5 fields 'Time - Temperature / Change')"},
      {&zry, {"Temperature", "4", ""}, "--temperature Temperature: the file has no title row"},
      {&zry, {"3", "", ""}, "give both --temperature N and --change N"},
      {&twoChanges,
       {},
       "several columns could be the change (3 'rel. Change', 4 'dif. Change'); "
       "give --change COL"},
      {&both, {}, "column 1 'Temperature change' could be the temperature or the change"},
      {&titled, {"", "", "7"}, "--time 7: no such column; the data has 2 columns"},
      {&titled,
       {"Time", "", ""},
       "--temperature Time: no column has this title; the columns "
       "are 1 'Temp', 2 'dL'"},
      {&titled, {"1", "1", ""}, "--temperature and --change both name column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string message = ErrorOf([&] { ChooseColumns(*c.table, c.request); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  // The explicit numbers that the Zircaloy layout needs.
  const ColumnChoice c = ChooseColumns(zry, {"3", "4", "2"});
  EXPECT_EQ(c.temperature, 2);
  EXPECT_EQ(c.change, 3);
  EXPECT_EQ(c.time, 1);
}

TEST(InstrumentUnits, NamesTitlesAndFactors) {
  EXPECT_EQ(ParseChangeUnit("UM"), ChangeUnit::Micrometre);
  EXPECT_EQ(ParseChangeUnit("\xC2\xB5m"), ChangeUnit::Micrometre);
  EXPECT_EQ(ParseChangeUnit("%"), ChangeUnit::Percent);
  EXPECT_EQ(ParseChangeUnit("furlong"), std::nullopt);

  struct Title {
    const char* text;
    std::optional<ChangeUnit> unit;
  } titles[] = {
      {"Change in Length [\xC2\xB5m]", ChangeUnit::Micrometre},
      {"dL (um)", ChangeUnit::Micrometre},
      {"dL/L0 (%)", ChangeUnit::Percent},
      {"dL [mm]", ChangeUnit::Millimetre},
      {"dL nm", ChangeUnit::Nanometre},
      {"strain [ppm]", ChangeUnit::Ppm},
      {"dL/L [\xE2\x80\xB0]", ChangeUnit::Permille},
      {"dL/L0 [\xC2\xB5m/m]", std::nullopt},  // a ratio, not a length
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
      {ChangeUnit::Micrometre, 10, 100}, {ChangeUnit::Millimetre, 25, 40000},
      {ChangeUnit::Nanometre, 4, 0.25},  {ChangeUnit::Percent, 0, 1e4},
      {ChangeUnit::Permille, 0, 1e3},    {ChangeUnit::Strain, 0, 1e6},
      {ChangeUnit::Ppm, 0, 1},
  };
  for (const Factor& f : factors) {
    EXPECT_DOUBLE_EQ(MicroStrainPerUnit(f.unit, f.lengthMm), f.perUnit) << ChangeUnitName(f.unit);
  }
  EXPECT_DOUBLE_EQ(SecondsPerTimeUnit("Time [min]"), 60);
  EXPECT_DOUBLE_EQ(SecondsPerTimeUnit("t (s)"), 1);
}

TEST(InstrumentUnits, TheImportConvertsOrAsks) {
  // 0.12 % is 1200 units of 1E-6; 1.2 µm of a 10 mm sample is 120.
  const std::string ramp =
      "Temp [\xC2\xB0"
      "C];rel. change [%]\n20;0\n100;0,12\n200;0,24\n";
  ImportResult r = ImportInstrumentText(ramp, "ramp.csv", {});
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_FLOAT_EQ(r.samples[0].sample.Y[1], 1200);
  EXPECT_EQ(r.samples[0].sample.number, 0);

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
      {"furlong", {}, "unknown unit 'furlong': use um, mm, nm, percent, permille, strain or ppm"},
      {"mm", {}, "the change is in mm, so it needs the sample length: give --length MM"},
      {"um", -1.0, "the sample length must be a positive number"},
  };
  for (const Case& c : cases) {
    ImportOptions o;
    o.unit = c.unit;
    o.lengthMm = c.length;
    const std::string message = ErrorOf([&] { ImportInstrumentText(headerless, "x.csv", o); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  const std::string untold = "Temp,Change in length\n20,0\n100,1\n";
  EXPECT_NE(ErrorOf([&] {
              ImportInstrumentText(untold, "x.csv", {});
            }).find("the title of the change column, 'Change in length', names no one unit"),
            std::string::npos);
  EXPECT_NE(ErrorOf([&] {
              ImportInstrumentText("1,20,0\n0,30,1\n", "x.csv", MicrometreOptions());
            }).find("line 2: the time (column 1) goes back"),
            std::string::npos);
}

// ---- Holds ----------------------------------------------------------------------------------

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
  const Record r = RecordOf(p, true);
  const std::vector<Hold> holds = FindHolds(r);
  ASSERT_EQ(holds.size(), 2u);
  EXPECT_EQ(holds[0].first, 0u);
  EXPECT_NEAR(holds[0].temperature, 25, 0.3);
  EXPECT_NEAR(static_cast<double>(holds[1].first), static_cast<double>(topStart), 2);
  EXPECT_NEAR(static_cast<double>(holds[1].last), static_cast<double>(topEnd), 2);
  EXPECT_NEAR(holds[1].temperature, 600, 0.3);
  EXPECT_NEAR(holds[1].duration, 600, 2);
  const Record cleaned = WithoutHolds(r, holds);
  EXPECT_EQ(cleaned.size(),
            r.size() - (holds[0].last - holds[0].first + 1) - (holds[1].last - holds[1].first + 1));
}

TEST(InstrumentHolds, SlowRampsAreNoHolds) {
  Programme p;
  p.dt = 2;
  p.noise = 0.05;
  p.Start(20);
  p.Ramp(200, 1).Ramp(100, -2);  // 1 °C/min up, 2 °C/min down
  EXPECT_TRUE(FindHolds(RecordOf(p, true)).empty());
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

TEST(InstrumentHolds, AHoldOnlyIsAnError) {
  Programme p;
  p.dt = 1;
  p.noise = 0.2;
  p.Start(950);
  p.Hold(900);
  for (bool withTime : {true, false}) {
    const std::string message =
        ErrorOf([&] { ImportInstrumentText(CsvOf(p, withTime), "hold.csv", MicrometreOptions()); });
    EXPECT_NE(message.find("no heating or cooling, a hold only: the temperature stays between 949"),
              std::string::npos)
        << message;
  }
}

// ---- Branches and samples -------------------------------------------------------------------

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
  const std::vector<double> T = Path({20, 500, 100, 600, 50}, 5);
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
  const std::vector<Branch> b = FindBranches(T, ReversalThreshold(T));
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].direction, 1);
  EXPECT_EQ(b[1].direction, -1);
  EXPECT_EQ(b[0].last, peak);
}

TEST(InstrumentBranches, NoMoveNoBranch) {
  EXPECT_TRUE(FindBranches({25, 26, 24, 25.5, 27}, 10).empty());
  EXPECT_TRUE(FindBranches({}, 10).empty());
}

TEST(InstrumentSplit, Modes) {
  struct Case {
    const char* what;
    std::vector<double> path;
    SplitMode mode;
    std::vector<std::vector<int>> samples;  // the directions of each sample's branches
  } cases[] = {
      {"cycles", Path({20, 500, 100, 600, 50}, 5), SplitMode::Cycle, {{1, -1}, {1, -1}}},
      {"starting with cooling", Path({800, 100, 500, 50}, 5), SplitMode::Cycle, {{-1}, {1, -1}}},
      {"ending with heating", Path({20, 500, 100, 600}, 5), SplitMode::Cycle, {{1, -1}, {1}}},
      {"branches", Path({20, 500, 100, 600, 50}, 5), SplitMode::Branch, {{1}, {-1}, {1}, {-1}}},
      {"none", Path({20, 500, 100, 600, 50}, 5), SplitMode::None, {{1, -1, 1, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Record r = RecordOfTemperatures(c.path);
    const std::vector<SampleRun> runs =
        SplitRecord(r, FindBranches(c.path, ReversalThreshold(c.path)), c.mode);
    ASSERT_EQ(runs.size(), c.samples.size());
    std::size_t points = 0;
    for (std::size_t s = 0; s < runs.size(); ++s) {
      std::vector<int> directions;
      for (const Branch& b : runs[s].branches) directions.push_back(b.direction);
      EXPECT_EQ(directions, c.samples[s]);
      EXPECT_EQ(runs[s].branches.front().first, 0u);
      EXPECT_EQ(runs[s].branches.back().last, runs[s].points.size() - 1);
      points += runs[s].points.size();
    }
    EXPECT_EQ(points, r.size()) << "every point in one sample";
  }
}

TEST(InstrumentSplit, SamplesAreNamedAndRated) {
  Programme p;
  p.dt = 1;
  p.Start(20);
  p.Ramp(500, 10).Hold(300).Ramp(100, -5).Ramp(600, 20).Ramp(50, -30);
  ImportOptions o = MicrometreOptions();
  ImportResult r = ImportInstrumentText(CsvOf(p, true), "dir/steel run.csv", o);
  ASSERT_EQ(r.samples.size(), 2u);
  EXPECT_EQ(r.samples[0].sample.name, "steel run-1");
  EXPECT_EQ(r.samples[1].sample.name, "steel run-2");
  EXPECT_EQ(r.samples[0].sample.text, "steel run.csv");
  EXPECT_EQ(r.samples[0].sample.heatingRate, 10);
  EXPECT_EQ(r.samples[1].sample.heatingRate, 20);
  ASSERT_EQ(r.holds.size(), 1u);

  o.split = SplitMode::Branch;
  o.name = "A\xC3\xA7o";
  r = ImportInstrumentText(CsvOf(p, true), "x.csv", o);
  ASSERT_EQ(r.samples.size(), 4u);
  EXPECT_EQ(r.samples[3].sample.name, "A\x87o-4");
  EXPECT_EQ(r.samples[1].sample.heatingRate, -5) << "a cooling alone gives its own rate";

  o.split = SplitMode::None;
  r = ImportInstrumentText(CsvOf(p, false), "x.csv", o);
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_EQ(r.samples[0].sample.name, "A\x87o");
  EXPECT_EQ(r.samples[0].sample.heatingRate, 0) << "no time, no rate";
}

// ---- Reduction ------------------------------------------------------------------------------

SampleRun RunOf(const std::vector<double>& T, const std::vector<double>& Y) {
  Record r;
  r.temperature = T;
  r.dilatation = Y;
  std::vector<SampleRun> runs =
      SplitRecord(r, FindBranches(T, ReversalThreshold(T)), SplitMode::None);
  return runs.at(0);
}

TEST(InstrumentReduce, FewPointsStayAsTheyAre) {
  const std::vector<double> T = Path({20, 400, 30}, 10);
  const std::vector<double> Y(T.size(), 7);
  const Record out = ReducePoints(RunOf(T, Y), 960);
  EXPECT_EQ(out.temperature, T);
  EXPECT_EQ(out.dilatation, Y);
}

TEST(InstrumentReduce, MeansAlongTheRunWithThePeakKept) {
  // 20 000 points up to 820 °C and back; the peak is one point off the line.
  std::vector<double> T = Path({20, 820, 20}, 0.08);
  std::vector<double> Y;
  for (double t : T) Y.push_back(12 * t - 240);
  const std::size_t peak =
      static_cast<std::size_t>(std::max_element(T.begin(), T.end()) - T.begin());
  Y[peak] = 5e4;
  for (std::size_t maxPoints : {960u, 500u, 37u}) {
    SCOPED_TRACE(maxPoints);
    const Record out = ReducePoints(RunOf(T, Y), maxPoints);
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

TEST(InstrumentReduce, NoPointIsDropped) {
  // One point stands out: decimation could miss it, a mean over its bin cannot.
  std::vector<double> T = Path({20, 700}, 0.01);
  std::vector<double> Y(T.size(), 0);
  Y[12345] = 1e6;
  const Record out = ReducePoints(RunOf(T, Y), 100);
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
  const Record out = ReducePoints(RunOf(T, Y), 50);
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
  const std::vector<SampleRun> runs = SplitRecord(
      r, FindBranches(r.temperature, ReversalThreshold(r.temperature)), SplitMode::Cycle);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(HeatingRate(runs[0]), 900, 20);
  EXPECT_EQ(HeatingRate(RunOf(r.temperature, r.dilatation)), 0) << "no time";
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
}

class InstrumentReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    std::string pattern = (fs::temp_directory_path() / "zk-instrument-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    SetFatalErrorHandler(nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string dir_;
};

TEST_F(InstrumentReadBack, TheViewersReaderReadsWhatIsWritten) {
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
  const std::string path = (fs::path(dir_) / "out.znk").string();
  std::ofstream(path, std::ios::binary) << DataFileText(samples, 1);

  SampleTable.DataFileName = path;
  BuildSampleIndex(SampleTable.DataFileName);
  ASSERT_EQ(SampleTable.SampleCount, 2);
  EXPECT_EQ(::zk::SampleTable.SampleName[1],
            "\x80"
            "a 'x', y-1");
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    const DataFileSample& s = samples[static_cast<std::size_t>(k - 1)];
    LoadSample(SampleTable.DataFileName, k);
    ASSERT_EQ(LoadedSample.N, static_cast<int>(s.T.size()));
    EXPECT_LE(LoadedSample.N, kMaxPoints);
    for (int i = 1; i <= LoadedSample.N; ++i) {
      ASSERT_EQ(LoadedSample.T[i], s.T[static_cast<std::size_t>(i - 1)]) << i;
      ASSERT_EQ(LoadedSample.Y[i], s.Y[static_cast<std::size_t>(i - 1)]) << i;
    }
    EXPECT_EQ(LoadedSample.SampleHeader.ThirdField, "run.csv");
    EXPECT_EQ(LoadedSample.SampleHeader.FourthField, 10);
    EXPECT_EQ(LoadedSample.SampleHeader.HeatingRate, 30);
    EXPECT_EQ(LoadedSample.SampleHeader.HeaderNote, "recoz");
  }
}

}  // namespace
}  // namespace zk::instrument
