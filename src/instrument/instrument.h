// Instrument records into data files: the text that dilatometers and spreadsheets export, read
// line by line from a file, a pipe or memory; its columns, titles and units; the isothermal holds
// taken out; the run cut into branches, segments and samples, averaged down to what a sample
// holds; and the data file lines that carry the result, each point with its time.
//
// Plain structs and functions in double precision, apart from the viewer's arithmetic: a later
// tool can take any step on its own. Every failure is an ImportError whose text is one line that
// says what was found and what to give instead. Nothing here prints: notices come back as values.
//
// Memory stays bounded whatever the input: lines are read through a fixed buffer, a line longer
// than kMaxLineBytes is refused before its fields are looked at, only the three columns in use
// are kept (in blocks, so that a growing record is never copied), and everything else a step
// needs is a fixed amount or a few thousand samples of the record.
//
// record.h holds the reading of the text into a record; this header, what is done with the record.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instrument/record.h"

namespace zk::instrument {

// ---- Holds ------------------------------------------------------------------------------------

// An isothermal hold: points first to last (inclusive) of the record, the settling at its start
// and end included.
struct Hold {
  std::size_t first = 0;
  std::size_t last = 0;
  // Points at its start and end where the temperature settles, before and after the stretch in
  // which it stands still: an overshoot, the last of the approach, the drift of the signal.
  std::size_t settleBefore = 0;
  std::size_t settleAfter = 0;
  double temperature = 0;  // median
  double duration = 0;     // seconds, or points when the record has no time
  // How far the dilatation moves while the temperature stands still (the range of its running
  // mean, in units of 1E-6), its point-to-point noise, and whether that is far beyond the noise:
  // a transformation at constant temperature.
  double dilatationChange = 0;
  double dilatationNoise = 0;
  bool transforms = false;
};

// A hold is where the temperature does not move. Candidates are stretches that stay within a
// band (twice the larger of 0.5 °C and four times the point-to-point noise) for longer than a
// ramp at kSeedRatePerMinute would (and at least 60 s); without time, at kHoldStepFraction of the
// record's brisk rate (the 90th percentile of its trend, a least-squares slope over 51 points).
// Candidates one after the other (with less than that length between them) form a chain. A
// chain whose trend is below kStillRatePerMinute (without time, kStillStepFraction of the brisk
// rate) is a hold; so is a chain that drifts less than kHoldDriftMax, at less than kDriftRatio of
// the rate on either side of it: a dwell whose temperature creeps. In any other chain, a slow
// ramp, only the candidates whose own trend is below the still rate are holds: a steady ramp of
// kStillRatePerMinute or more stays, whatever its length.
inline constexpr double kSeedRatePerMinute = 0.5;
inline constexpr double kStillRatePerMinute = 0.05;
inline constexpr double kHoldMinSeconds = 60;
inline constexpr double kHoldStepFraction = 0.05;
inline constexpr double kStillStepFraction = 0.005;
inline constexpr double kHoldBandFloor = 0.5;
inline constexpr double kHoldBandNoise = 4;
inline constexpr double kHoldDriftMax = 10;
inline constexpr double kDriftRatio = 0.25;
// A change of the dilatation during a hold beyond this many times its noise, and beyond
// kTransformationFloor units (1E-4, the strain at which the offset method sees a transformation
// begin), is a transformation.
inline constexpr double kTransformationNoise = 20;
inline constexpr double kTransformationFloor = 100;

// Half the width of the band, in °C, for these temperatures.
double HoldBand(const Column& temperature);
std::vector<Hold> FindHolds(const Record& record);
// In place: the points of the holds go, the others move up.
void RemoveHolds(Record& record, const std::vector<Hold>& holds);

// ---- Branches and segments --------------------------------------------------------------------

// A branch of steady heating (+1) or cooling (-1): points first to last of the record.
struct Branch {
  std::size_t first = 0;
  std::size_t last = 0;
  int direction = 0;
};

// A turn shorter than the threshold, kept inside its branch: the temperature went back by size
// °C from `temperature`, then on past it.
struct Reversal {
  std::size_t at = 0;  // the point where it turned back
  double temperature = 0;
  double size = 0;
  int direction = 0;       // of the branch it stays in
  std::size_t branch = 0;  // from 1
};

// Reversals smaller than this are control noise or recalescence, not worth a notice.
inline constexpr double kReversalNotice = 10;
// A record that turns more often than this is noise: its branches are not listed.
inline constexpr std::size_t kMaxBranches = 65536;

struct BranchSearch {
  std::vector<Branch> branches;
  std::vector<Reversal> reversals;  // of at least kReversalNotice, at most 64
  bool tooMany = false;             // more than kMaxBranches: branches is empty
};

// The temperature a reversal must cover before a new branch begins: 10 °C, or 5% of the
// record's range when that is more. A reversal of exactly the threshold turns.
double ReversalThreshold(const Column& temperature);
// Branches in order, alternating; each turning point ends the branch that reached it. Empty when
// the temperature never moves by the threshold: a record without heating or cooling.
BranchSearch SearchBranches(const Column& temperature, double threshold);
std::vector<Branch> FindBranches(const Column& temperature, double threshold);

// Segments a user keeps: points from..to seconds (each end optional), points between two
// temperatures. In place.
void KeepTimeWindow(Record& record, std::optional<double> from, std::optional<double> to);
void KeepTemperatureRange(Record& record, double low, double high);

enum class SplitMode { kCycle, kBranch, kNone };
std::optional<SplitMode> ParseSplitMode(std::string_view text);

// One sample: points first to last of the record and its branches (indices into the record),
// each with its number among the record's branches (from 1).
struct SampleRun {
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<Branch> branches;
  std::vector<int> numbers;
  std::size_t size() const { return last - first + 1; }
};

// The branches of the record (all of them, or those numbered in `keep`, from 1) grouped into
// samples. Cycle: each heating with the cooling right after it (a leading cooling, or a last
// heating without cooling, alone); Branch: each branch; None: everything as one.
std::vector<SampleRun> SplitRecord(const std::vector<Branch>& branches, SplitMode mode,
                                   const std::vector<int>& keep = {});

// ---- Reduction --------------------------------------------------------------------------------

struct ReducedPoints {
  std::vector<double> temperature;
  std::vector<double> dilatation;
  std::vector<double> time;  // empty without time
  std::size_t size() const { return temperature.size(); }
};

// At most maxPoints points (3 or more): each branch is cut into bins of one temperature width for
// the whole run, the finest whose bins that hold points fit, along its direction (a bin never
// goes back, so noise stays inside its bin); each bin becomes the mean of its points (and of
// their times), so no point is dropped, and the highest temperature is a point of its own. The
// branches must follow one another from the run's first point to its last, else the run counts as
// one branch. A run of at most maxPoints points comes back as it is.
ReducedPoints ReducePoints(const Record& record, const SampleRun& run, std::size_t maxPoints);

// The median dT/dt of the heating branches in °C/min (of the cooling ones, negative, when there
// is no heating); 0 without time.
double HeatingRate(const Record& record, const SampleRun& run);

// ---- Data files -------------------------------------------------------------------------------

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

// One sample as a data file holds it: texts in code page 437; times in seconds from the input's
// first point, one per point, or none.
struct DataFileSample {
  std::string name;
  std::string text;
  double number = 0;
  double heatingRate = 0;
  std::string note;
  std::vector<float> T;
  std::vector<float> Y;
  std::vector<double> time;
};

// Header line, data lines and an end line "FIM,k" per sample (k counted from firstNumber), each
// line ended by lineEnd. A sample with times has after each data line a line "TEM,SECONDS", the
// shortest text that reads back as the same double, which every reader of the format passes over.
std::string DataFileText(const std::vector<DataFileSample>& samples, std::size_t firstNumber,
                         std::string_view lineEnd = "\r\n");
void AppendDataFileSample(std::string& out, const DataFileSample& sample, std::size_t number,
                          std::string_view lineEnd = "\r\n");

// ---- Options ----------------------------------------------------------------------------------

enum class HoldMode { kDrop, kKeep };

struct ImportOptions {
  ColumnRequest columns;
  std::string unit;  // empty: from the change column's title
  std::optional<double> lengthMm;
  SplitMode split = SplitMode::kCycle;
  std::size_t maxPoints = kMaxPointsPerSample;
  std::string name;  // empty: the file name without its extension
  std::string note;
  HoldMode holds = HoldMode::kDrop;
  std::optional<std::pair<double, double>> keep;  // TMIN, TMAX
  std::optional<double> from;                     // seconds from the first point
  std::optional<double> to;
  std::vector<int> branches;  // numbers from 1, in order; empty: all
};

// One option of the import, as every program that imports names it.
struct ImportOptionInfo {
  std::string_view name;   // without the leading "--"
  std::string_view value;  // what its value is called (COL, MM...); empty for a flag
  std::string_view help;   // one sentence and an example
};

// Every option, in the order the help lists them.
std::span<const ImportOptionInfo> ImportOptionTable();
// The option by its name, with or without "--"; null when there is none.
const ImportOptionInfo* FindImportOption(std::string_view name);
bool ImportOptionTakesValue(std::string_view name);
// Sets the option from its text (a flag takes an empty value); the reason when the name or the
// value is wrong, as one line such as "'5' is not from 10 to 960".
std::optional<std::string> SetImportOption(ImportOptions& options, std::string_view name,
                                           std::string_view value);

// ---- The whole way from instrument text to samples --------------------------------------------

struct ImportedSample {
  DataFileSample sample;
  std::size_t pointsIn = 0;
  double temperatureMin = 0;
  double temperatureMax = 0;
  std::vector<int> branchNumbers;
  std::vector<int> branchDirections;
};

struct ImportResult {
  std::vector<ImportedSample> samples;
  std::vector<Hold> holds;
  std::vector<Reversal> reversals;
  bool hasTime = false;
  std::size_t pointsRead = 0;
  std::size_t branchCount = 0;
  // What a user should know (units converted, holds, footers, a length from the file...), each
  // a line without the program's name; the input's name starts those about the input.
  std::vector<std::string> notices;
};

// Reads, chooses, converts, cleans, cuts, splits, reduces and names; fileName (as given) is used
// for the default name, the header's text field and the notices.
ImportResult ImportInstrument(ByteSource& source, std::string_view fileName,
                              const ImportOptions& options);
ImportResult ImportInstrumentText(std::string_view text, std::string_view fileName,
                                  const ImportOptions& options);
// The input file at path (a folder or a device refused); every error names the file.
ImportResult ImportInstrumentFile(const std::string& path, const ImportOptions& options);

// The line a program shows for each sample: name, points in and out, temperature range, heating
// rate, its branches by number.
std::string SampleLine(const ImportedSample& sample);
// The notice for a name longer than a list column, or "" for one that fits; wholeLength is what
// the name would have had without the cut to kMaxNameLength.
std::string LongNameNotice(const ImportedSample& sample, std::size_t wholeLength);

// One input imported whole into the text of a data file (samples numbered from 1, lines ended by
// CR LF), with what a program would show: the notices and one line per sample.
struct ImportedDataFile {
  std::string text;
  std::size_t samples = 0;
  std::vector<std::string> notices;
  std::vector<std::string> sampleLines;
};
ImportedDataFile ImportToDataFileText(const std::string& path, const ImportOptions& options);

}  // namespace zk::instrument
