// Instrument records into data files: the text that dilatometers and spreadsheets export, its
// columns and units, the isothermal holds taken out, the run cut into samples and averaged down
// to what a sample holds, and the data file lines that carry the result.
//
// Plain structs and functions in double precision, apart from the viewer's arithmetic: a later
// tool can take any step on its own. Every failure is an ImportError whose text is one line that
// says what was found and what to give instead.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zk::instrument {

struct ImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Reading ------------------------------------------------------------------------------

enum class Delimiter { Tab, Semicolon, Comma, Blanks };

// A line before the data, kept for the column titles and for messages.
struct HeadLine {
  int line = 0;                     // from 1
  std::string text;                 // UTF-8 (Latin-1 lines converted), line end removed
  std::vector<std::string> fields;  // cut as the data lines are
};

struct InstrumentTable {
  Delimiter delimiter = Delimiter::Blanks;
  char decimalPoint = '.';
  int columnCount = 0;
  int firstDataLine = 0;
  std::vector<std::vector<double>> columns;  // columns[c][row]
  std::vector<int> rowLine;                  // the line number of each row
  std::vector<HeadLine> headLines;           // non-blank lines before the first data line
  // One title per column (UTF-8) when a line before the data has as many fields as the data;
  // two such lines directly one above the other are read as one title and its units.
  std::vector<std::string> titles;
  std::vector<std::string> titleUnits;  // the lower of two title lines, else empty
  int titleLine = 0;                    // the (lower) title line, 0 when there is none
};

// Lines end in CR LF, LF or CR; a Ctrl-Z ends the text. The delimiter (tab, semicolon, comma or
// runs of blanks) and the decimal point ('.' or ',') are those under which most lines are data
// lines: lines of at least two fields that are all numbers. From the first data line on, every
// non-blank line must be a data line with as many fields.
InstrumentTable ReadInstrumentTable(std::string_view text);

// A number as instrument files write it: an optional sign, digits with the given decimal point,
// an optional exponent; the whole field, finite. Blanks and double quotes around it are allowed.
std::optional<double> ParseNumber(std::string_view field, char decimalPoint);

const char* DelimiterName(Delimiter delimiter);

// ---- Columns and units --------------------------------------------------------------------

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

// Automatic choice: from the titles (temperature: "temp", "T", "°C"; change: "change", "dL",
// "length", "strain", "dilat", "%"; time: "time", "s"), each role matched by exactly one column;
// a file with nothing before its data of 2 columns is temperature, change, of 3 time,
// temperature, change. Everything else is an ImportError that names the columns found.
ColumnChoice ChooseColumns(const InstrumentTable& table, const ColumnRequest& request);

enum class ChangeUnit { Micrometre, Millimetre, Nanometre, Percent, Permille, Strain, Ppm };

// um, mm, nm, percent, permille, strain, ppm (also µm, %, ‰), letter case ignored.
std::optional<ChangeUnit> ParseChangeUnit(std::string_view text);
// The one unit a column title names (µm, um, mm, nm, %, ‰, ppm); none when it names none or
// several.
std::optional<ChangeUnit> ChangeUnitFromTitle(std::string_view title);
const char* ChangeUnitName(ChangeUnit unit);
bool UnitNeedsLength(ChangeUnit unit);
// What one unit of the change column is in units of 1E-6 of the sample length.
double MicroStrainPerUnit(ChangeUnit unit, double lengthMm);
// Seconds per unit of the time column, from its title: min, ms, h; seconds otherwise.
double SecondsPerTimeUnit(std::string_view title);

// ---- The record and its cleaning -------------------------------------------------------------

// The run as measured, in order: temperature in °C, dilatation in units of 1E-6 of the sample
// length, time in seconds (empty when the record has no time).
struct Record {
  std::vector<double> time;
  std::vector<double> temperature;
  std::vector<double> dilatation;
  std::size_t size() const { return temperature.size(); }
};

// Rows of the table as a record (the table's columns move into it); the time must never go back.
Record MakeRecord(InstrumentTable table, const ColumnChoice& columns, double microStrainPerUnit,
                  double secondsPerTimeUnit);

// An isothermal hold: points first to last (inclusive) of the record.
struct Hold {
  std::size_t first = 0;
  std::size_t last = 0;
  double temperature = 0;  // median
  double duration = 0;     // seconds, or points when the record has no time
};

// A hold is a stretch in which the temperature stays within a band (twice the larger of 0.5 °C
// and four times the point-to-point noise) for longer than a ramp at a small rate would: with
// time, 0.5 °C/min and at least 60 s; without time, 5% of the record's brisk rate (the 90th
// percentile of its trend, a least-squares slope over 51 points) and at least 51 points.
inline constexpr double kHoldRatePerMinute = 0.5;
inline constexpr double kHoldMinSeconds = 60;
inline constexpr double kHoldStepFraction = 0.05;
inline constexpr double kHoldBandFloor = 0.5;
inline constexpr double kHoldBandNoise = 4;
// Half the width of the band, in °C, for these temperatures.
double HoldBand(const std::vector<double>& temperature);
std::vector<Hold> FindHolds(const Record& record);
Record WithoutHolds(Record record, const std::vector<Hold>& holds);

// A branch of steady heating (+1) or cooling (-1): points first to last of the record.
struct Branch {
  std::size_t first = 0;
  std::size_t last = 0;
  int direction = 0;
};

// The temperature a reversal must cover before a new branch begins: 10 °C, or 5% of the
// record's range when that is more. Short rises while cooling (recalescence) and control noise
// stay inside their branch.
double ReversalThreshold(const std::vector<double>& temperature);
// Branches in order, alternating; each turning point ends the branch that reached it. Empty when
// the temperature never moves by the threshold: a record without heating or cooling.
std::vector<Branch> FindBranches(const std::vector<double>& temperature, double threshold);

enum class SplitMode { Cycle, Branch, None };
std::optional<SplitMode> ParseSplitMode(std::string_view text);

// One sample's points and its branches, the branches counted from its first point.
struct SampleRun {
  Record points;
  std::vector<Branch> branches;
};

// Cycle: each heating with the cooling after it (a leading cooling, or a last heating without
// cooling, alone); Branch: each branch; None: everything as one.
std::vector<SampleRun> SplitRecord(const Record& record, const std::vector<Branch>& branches,
                                   SplitMode mode);

// At most maxPoints points (3 or more): each branch is cut into bins of one temperature width for
// the whole run, the finest whose bins that hold points fit, along its direction (a bin never
// goes back, so noise stays inside its bin); each bin becomes the mean of its points, so no point
// is dropped, and the highest temperature is a point of its own. The branches must follow one
// another from the run's first point to its last, else the run counts as one branch. Time is
// not kept. A run of at most maxPoints points comes back as it is.
Record ReducePoints(const SampleRun& run, std::size_t maxPoints);

// The median dT/dt of the heating branches in °C/min (of the cooling ones, negative, when there
// is no heating); 0 without time.
double HeatingRate(const SampleRun& run);

// ---- Data files ---------------------------------------------------------------------------

inline constexpr std::size_t kMaxSamplesPerFile = 960;
inline constexpr std::size_t kMaxPointsPerSample = 960;
inline constexpr std::size_t kMaxNameLength = 20;
// The width of a column on the list screen.
inline constexpr std::size_t kListColumnWidth = 9;

// UTF-8 (or, when it is not UTF-8, Latin-1) as code page 437: characters the code page lacks,
// control characters and the symbols of codes below 32 become '?', a double quote becomes '\''
// so that the quoted field stays one field.
std::string ToCp437Text(std::string_view text);
// base, with "-k" when count > 1, in code page 437 and cut to kMaxNameLength (the suffix kept).
std::string SampleName(std::string_view base, std::size_t k, std::size_t count);

// One sample as a data file holds it: texts in code page 437.
struct DataFileSample {
  std::string name;
  std::string text;
  double number = 0;
  double heatingRate = 0;
  std::string note;
  std::vector<float> T;
  std::vector<float> Y;
};

// Header line, data lines and an end line "FIM,k" per sample (k counted from firstNumber), each
// line ended by CR LF.
std::string DataFileText(const std::vector<DataFileSample>& samples, std::size_t firstNumber);

// ---- The whole way from instrument text to samples -----------------------------------------

struct ImportOptions {
  ColumnRequest columns;
  std::string unit;  // empty: from the change column's title
  std::optional<double> lengthMm;
  SplitMode split = SplitMode::Cycle;
  std::size_t maxPoints = kMaxPointsPerSample;
  std::string name;  // empty: the file name without its extension
  std::string note;
};

struct ImportedSample {
  DataFileSample sample;
  std::size_t pointsIn = 0;
  double temperatureMin = 0;
  double temperatureMax = 0;
};

struct ImportResult {
  std::vector<ImportedSample> samples;
  std::vector<Hold> holds;
  bool hasTime = false;
  std::size_t pointsRead = 0;
};

// Reads, chooses, converts, cleans, splits, reduces and names; fileName (as given) is used for
// the default name and for the header's text field.
ImportResult ImportInstrumentText(std::string_view text, std::string_view fileName,
                                  const ImportOptions& options);

}  // namespace zk::instrument
