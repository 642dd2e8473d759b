// Reading an instrument's text into a record: the bytes in, the table's layout and titles, the
// columns chosen and their units, and the record of the three columns in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zk::instrument {

struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Bytes in ---------------------------------------------------------------------------------

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `room` bytes into `into`; 0 only at the end. A failure is an ImportError.
  virtual std::size_t Read(char* into, std::size_t room) = 0;
};

// Text in memory, handed out at most `chunk` bytes at a time (tests cut it anywhere).
class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text, std::size_t chunk = static_cast<std::size_t>(-1))
      : text_(text), chunk_(chunk == 0 ? 1 : chunk) {}
  std::size_t Read(char* into, std::size_t room) override;

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t chunk_;
};

// A file or a pipe, read to its end. A folder, a device or a socket is refused when opened: a
// device such as /dev/zero would never end.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  std::size_t Read(char* into, std::size_t room) override;

 private:
  int fd_ = -1;
  std::string path_;
};

// No instrument writes a line this long; a longer one is refused as soon as it is seen.
inline constexpr std::size_t kMaxLineBytes = 65536;

// ---- Reading ----------------------------------------------------------------------------------

enum class Delimiter { kTab, kSemicolon, kComma, kBlanks };
const char* DelimiterName(Delimiter delimiter);

// A non-blank line before the data, as UTF-8 (Latin-1 lines converted), its line end and the
// blanks at its end removed; those at its start stay, for the positions of a units row.
struct HeadLine {
  int line = 0;  // from 1
  std::string text;
};

// A sample length the file states before its data ("#SAMPLE LENGTH /mm: 10", "L0=10 mm").
struct LengthStatement {
  double mm = 0;
  int line = 0;
  std::string text;
};

// What the lines before and at the start of the data say about the table.
struct TableLayout {
  Delimiter delimiter = Delimiter::kBlanks;
  // '.' or ','; while no number has shown one, '.' with decimalKnown false (whole numbers read
  // the same either way), and the first field that shows one decides for the rest of the data.
  char decimalPoint = '.';
  bool decimalKnown = false;
  int columnCount = 0;
  int firstDataLine = 0;
  std::string firstDataText;                 // the first data line as written
  std::vector<std::string> firstDataFields;  // its fields as written
  // The first column counts rows: whole numbers, each one more than the one before (from 0, 1
  // or anywhere), over the data lines looked at for the layout.
  bool indexColumn = false;
  std::vector<HeadLine> headLines;  // the last kKeptHeadLines non-blank lines before the data
  int headLineCount = 0;            // all of them
  // One title per column when a line before the data names the columns: UTF-8, "" for a column
  // without one (an index left untitled). Empty when no line fits.
  std::vector<std::string> titles;
  std::vector<std::string> titleUnits;  // one per column, from a units row; "" where none
  int titleLine = 0;                    // the line of the names, 0 when none
  int unitsLine = 0;                    // the line of the units row, 0 when none
  std::optional<LengthStatement> length;
};

inline constexpr std::size_t kKeptHeadLines = 64;

// The rows of the data, one call per data line: the numbers of all its fields, in order, NaN
// where a value is missing.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Row(const double* values, int line) = 0;
  // count rows of stride numbers each, one after the other, with their lines: as many calls of
  // Row, which a sink may do faster.
  virtual void Rows(const double* values, std::size_t stride, const int* lines, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) Row(values + k * stride, lines[k]);
  }
};

// Reads an instrument's text in one pass through a fixed buffer. Lines end in CR LF, LF or CR;
// a Ctrl-Z ends the text; a UTF-8 byte-order mark at its start is dropped.
//
// The constructor reads up to kLayoutLines lines from the first line of numbers and decides the
// layout: the delimiter (tab, semicolon, comma or runs of blanks) under which most of them are
// data lines (two or more fields, all numbers, as many as that delimiter's first data line), and
// the decimal point those lines use. The lines before the first data line give the titles, the
// units and the sample length. ReadRows then hands every data line to the sink, from the first
// to the last; non-data lines after the last one are a footer, which ends the data (FooterLine
// says where), while one between data lines is an error that quotes it. A line of the data's
// number of fields of which some mark a missing value (NaN, ---, empty, #N/A, inf), as a sensor
// that drops out makes instrument software write, is a data line with NaN in their place.
class InstrumentReader {
 public:
  explicit InstrumentReader(ByteSource& source);
  ~InstrumentReader();
  InstrumentReader(const InstrumentReader&) = delete;
  InstrumentReader& operator=(const InstrumentReader&) = delete;

  const TableLayout& Layout() const;
  void ReadRows(RowSink& sink);
  // After ReadRows: the first line after the data that is not a data line (0 when the data run
  // to the end), the line quoted, and how many non-blank lines the footer holds.
  int FooterLine() const;
  const std::string& FooterText() const;
  int FooterLines() const;
  int LastDataLine() const;
  std::size_t Rows() const;
  // After ReadRows: the lines between data lines that held the data's number of fields, every
  // one a missing value (NaN, ---, empty...), which were left out, and the first of them. A line
  // with some values missing and others numbers goes to the sink as a row with NaN in place of
  // the missing ones.
  int EmptyRowsLeftOut() const;
  int FirstEmptyRowLeftOut() const;

 private:
  void ReadAllRows(RowSink& sink);
  struct State;
  std::unique_ptr<State> state_;
};

inline constexpr int kLayoutLines = 200;

// The whole table in memory, every column (for tests and small files).
struct InstrumentTable {
  TableLayout layout;
  std::vector<std::vector<double>> columns;  // columns[c][row]
  std::vector<int> rowLine;                  // the line of each row
  int footerLine = 0;
};
InstrumentTable ReadInstrumentTable(std::string_view text);

// A number as instrument files write it: an optional sign, digits with the given decimal point,
// an optional exponent; the whole field, finite. Blanks and double quotes around it are allowed.
std::optional<double> ParseNumber(std::string_view field, char decimalPoint);

// A line as a message quotes it: UTF-8, control characters as '?', cut when long.
std::string QuotedLine(std::string_view line);

// ---- Titles ------------------------------------------------------------------------------------

// The names a title line gives, split at the data's delimiter, at tabs, at runs of two or more
// blanks and at " - " and " / " between names: each split that gives as many names as the data
// has columns (or one fewer, when the first column is an untitled index) is tried, the whole
// split first. Empty when none fits.
std::vector<std::string> NamesFitting(std::string_view text, Delimiter delimiter, int columns,
                                      bool indexColumn);
// Finds the title row, and the units row under it, among layout.headLines.
void FindTitles(TableLayout& layout);
// The sample length a line before the data states: a key with "length", "L0" or "Länge" (or
// longueur, longitud, comprimento), then a number, with mm or µm on the line.
std::optional<double> StatedLengthMm(std::string_view line);

// ---- Columns and units ------------------------------------------------------------------------

// Each entry is a column number from 1, a title (letter case ignored), or empty for automatic.
struct ColumnRequest {
  std::string temperature;
  std::string change;
  std::string time;
};

// Column indices from 0; time is -1 when the record has none.
struct ColumnChoice {
  int temperature = -1;
  int change = -1;
  int time = -1;
};

// The title of column c with its unit, as messages show it and as its role is read from.
std::string FullTitle(const TableLayout& layout, std::size_t c);

// Automatic choice: from the titles, in English, German, French, Spanish and Portuguese as
// instrument software writes them (temperature, Temperatur, température, temperatura, T, °C;
// change in length, Längenänderung, dilatation, dL, ΔL, strain, %; time, Zeit, temps, tiempo,
// tempo, t, s), each role claimed by exactly one column. A nominal, set or programme temperature
// is never the measured one, nor a derivative or a rate the change. A file with nothing before
// its data of 2 columns is temperature, change; of 3, time, temperature, change. Everything else
// is an ImportError that names the columns and shows the first data line, its fields numbered.
ColumnChoice ChooseColumns(const TableLayout& layout, const ColumnRequest& request);

// What one number of the change column is: a length (millimetres per unit), or a ratio to the
// sample's length (units of 1E-6 per unit).
struct ChangeUnit {
  enum class Kind { kLength, kRatio };
  Kind kind = Kind::kRatio;
  double perUnit = 1;
  bool operator==(const ChangeUnit&) const = default;

  static constexpr ChangeUnit Length(double mm) { return {Kind::kLength, mm}; }
  static constexpr ChangeUnit Ratio(double microStrain) { return {Kind::kRatio, microStrain}; }
};
inline constexpr ChangeUnit kMicrometre = ChangeUnit::Length(1e-3);
inline constexpr ChangeUnit kMillimetre = ChangeUnit::Length(1);
inline constexpr ChangeUnit kNanometre = ChangeUnit::Length(1e-6);
inline constexpr ChangeUnit kPercent = ChangeUnit::Ratio(1e4);
inline constexpr ChangeUnit kPermille = ChangeUnit::Ratio(1e3);
inline constexpr ChangeUnit kStrain = ChangeUnit::Ratio(1e6);
inline constexpr ChangeUnit kPpm = ChangeUnit::Ratio(1);

// The units' own names, for a message: "um, mm, nm, percent, permille, strain, ppm".
std::string ChangeUnitNames();

// A --unit value: a unit's name or its symbol (µm, %, ‰), letter case ignored, or a ratio written
// as a title writes it (µm/m, 1E-6).
std::optional<ChangeUnit> ParseChangeUnit(std::string_view text);
// The one unit a column title names: µm, um, mm, nm; %, ‰, ppm; ratios of lengths with or
// without blanks (µm/m, µm / m, mm/m) and powers of ten (1E-6, 10^-6). None when it names none,
// or several that differ.
std::optional<ChangeUnit> ChangeUnitFromTitle(std::string_view title);
// "um", "percent"..., or the factor ("1E-9") for a ratio without a name of its own.
std::string ChangeUnitName(const ChangeUnit& unit);
bool UnitNeedsLength(const ChangeUnit& unit);
// What one unit of the change column is in units of 1E-6 of the sample length.
double MicroStrainPerUnit(const ChangeUnit& unit, double lengthMm);

enum class TemperatureUnit { kCelsius, kKelvin, kFahrenheit };
const char* TemperatureUnitName(TemperatureUnit unit);
// The unit a temperature title names (°C, K, °F, spelled out or as a symbol, in a units row, in
// brackets or after a slash); Celsius when it names none. A unit it names that is no unit of
// temperature (mV, %, °R...) is an ImportError.
TemperatureUnit TemperatureUnitFromTitle(std::string_view title);
double ToCelsius(double value, TemperatureUnit unit);

// Seconds per unit of the time column, from its title: ms, s, min, h and their names spelled
// out (msec, seconds, minutes, hr, hours, Minuten, Stunden...); seconds when it names none.
double SecondsPerTimeUnit(std::string_view title);

// ---- The record -------------------------------------------------------------------------------

// A column of a long record, in blocks of kColumnBlock values: it grows without ever copying what
// it holds, so a record never needs twice its room, and shrinks by freeing whole blocks.
class Column {
 public:
  static constexpr std::size_t kBlockBits = 15;
  static constexpr std::size_t kColumnBlock = std::size_t{1} << kBlockBits;

  Column() = default;
  Column(std::initializer_list<double> values);
  explicit Column(const std::vector<double>& values);
  Column(Column&& other) noexcept;
  Column& operator=(Column&& other) noexcept;
  Column(const Column& other);
  Column& operator=(const Column& other);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  double operator[](std::size_t i) const {
    return blocks_[i >> kBlockBits][i & (kColumnBlock - 1)];
  }
  double& operator[](std::size_t i) { return blocks_[i >> kBlockBits][i & (kColumnBlock - 1)]; }
  void push_back(double value) {
    if (next_ == stop_) Grow();
    *next_++ = value;
    ++size_;
  }
  void clear();
  // To at most n values; whole blocks past them are freed.
  void truncate(std::size_t n);
  std::vector<double> ToVector() const;
  bool operator==(const std::vector<double>& values) const;

 private:
  // A block's pages are mapped in one go rather than each at its first touch: a long record
  // would otherwise spend a good part of its reading in page faults.
  struct BlockFree {
    void operator()(double* block) const;
  };
  // Makes room for the next value: in the block it falls in, or in a new one.
  void Grow();
  std::vector<std::unique_ptr<double[], BlockFree>> blocks_;
  std::size_t size_ = 0;
  double* next_ = nullptr;  // where the next value goes, up to stop_
  double* stop_ = nullptr;
};

// The run as measured, in order: temperature in °C, dilatation in units of 1E-6 of the sample
// length, time in seconds from the first point (empty when the record has no time).
struct Record {
  Column time;
  Column temperature;
  Column dilatation;
  std::size_t size() const { return temperature.size(); }
  bool Timed() const { return !time.empty(); }
  // Keeps the points for which keep(i) holds, in order, in place.
  template <class Keep>
  void KeepPoints(Keep keep) {
    const bool timed = Timed();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size(); ++i) {
      if (!keep(i)) continue;
      if (timed) time[kept] = time[i];
      temperature[kept] = temperature[i];
      dilatation[kept] = dilatation[i];
      ++kept;
    }
    if (timed) time.truncate(kept);
    temperature.truncate(kept);
    dilatation.truncate(kept);
  }
};

// How data rows become the record: the columns in use and their conversions.
struct RecordPlan {
  ColumnChoice columns;
  double microStrainPerUnit = 1;
  TemperatureUnit temperatureUnit = TemperatureUnit::kCelsius;
  double secondsPerTimeUnit = 1;
};

// A temperature that jumps alone, far from both points beside it while they agree with each
// other: a sensor's glitch (a thermocouple that reads 0 °C, or the full scale of its type, for
// one point), not the sample's temperature.
struct Spike {
  int line = 0;
  double temperature = 0;  // °C
  double before = 0;       // the points beside it
  double after = 0;
};

// Point `at` of a stretch of temperatures (with their times, or t empty) is a spike: it jumps
// the same way from both points beside it, by more than kSpikeFloor, kSpikeNoise times the
// noise of the points around it (from second differences without it) and kSpikeStep times the
// step they make of their own (the median of their steps, per point and, with time, per second
// over its own interval; and half the step between the two neighbours). A fast quench moves its
// points as far as the points before and after it do, and a turn leaves one side at once.
inline constexpr double kSpikeFloor = 5;
inline constexpr double kSpikeNoise = 10;
inline constexpr double kSpikeStep = 4;
// Points either side of one that are looked at.
inline constexpr std::size_t kSpikeHalfWindow = 5;
bool IsTemperatureSpike(std::span<const double> T, std::span<const double> t, std::size_t at);

// What reading the record left out, for the notices.
struct RecordNotes {
  std::vector<Spike> spikes;  // the first few, in order
  std::size_t spikeCount = 0;
  // Data lines whose temperature, change or time was missing (NaN, ---, empty...).
  std::size_t linesWithoutValue = 0;
  int firstLineWithoutValue = 0;
};

// Reads every row into the record, converting as it goes. The time may stand still (equal
// stamps) but never go back; a value beyond what a data file holds is an error naming its line.
// A row whose temperature, change or time is missing is left out; so is a spike of the
// temperature (IsTemperatureSpike), before any later step looks at the record.
Record ReadRecord(InstrumentReader& reader, const RecordPlan& plan, RecordNotes* notes = nullptr);

}  // namespace zk::instrument
