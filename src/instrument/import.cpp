// The whole way from an instrument's text to the samples of a data file, each step from the
// room's other files, every failure one ImportError.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "instrument/instrument.h"

namespace zk::instrument {

namespace {

// A rate beyond this is no measurement; it would only crowd the plot header.
constexpr double kMaxRate = 1e6;

std::string Degrees(double t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", t);
  return buffer;
}

constexpr const char* kUnitList = "um, mm, nm, percent, permille, strain or ppm";

ChangeUnit ChooseUnit(const InstrumentTable& table, const ColumnChoice& columns,
                      const ImportOptions& options) {
  if (!options.unit.empty()) {
    if (const std::optional<ChangeUnit> unit = ParseChangeUnit(options.unit)) return *unit;
    throw ImportError("unknown unit '" + options.unit + "': use " + kUnitList);
  }
  if (table.titles.empty()) {
    throw ImportError("no title tells the unit of the change column (column " +
                      std::to_string(columns.change + 1) + "); give --unit: " + kUnitList);
  }
  const auto c = static_cast<std::size_t>(columns.change);
  std::string title = table.titles[c];
  if (!table.titleUnits[c].empty()) title += " " + table.titleUnits[c];
  if (const std::optional<ChangeUnit> unit = ChangeUnitFromTitle(title)) return *unit;
  throw ImportError("the title of the change column, '" + title +
                    "', names no one unit; give --unit: " + kUnitList);
}

}  // namespace

ImportResult ImportInstrumentText(std::string_view text, std::string_view fileName,
                                  const ImportOptions& options) {
  InstrumentTable table = ReadInstrumentTable(text);
  const ColumnChoice columns = ChooseColumns(table, options.columns);
  const ChangeUnit unit = ChooseUnit(table, columns, options);
  if (options.lengthMm && !(std::isfinite(*options.lengthMm) && *options.lengthMm > 0)) {
    throw ImportError("the sample length must be a positive number of millimetres");
  }
  if (UnitNeedsLength(unit) && !options.lengthMm) {
    throw ImportError(std::string("the change is in ") + ChangeUnitName(unit) +
                      ", so it needs the sample length: give --length MM");
  }
  double secondsPerUnit = 1;
  if (columns.time >= 0 && !table.titles.empty()) {
    const auto c = static_cast<std::size_t>(columns.time);
    secondsPerUnit = SecondsPerTimeUnit(table.titles[c] + " " + table.titleUnits[c]);
  }
  Record record =
      MakeRecord(std::move(table), columns, MicroStrainPerUnit(unit, options.lengthMm.value_or(1)),
                 secondsPerUnit);

  ImportResult result;
  result.hasTime = !record.time.empty();
  result.pointsRead = record.size();
  result.holds = FindHolds(record);
  const auto [lo, hi] = std::minmax_element(record.temperature.begin(), record.temperature.end());
  const double lowest = *lo, highest = *hi;
  const Record cleaned = WithoutHolds(std::move(record), result.holds);
  const std::vector<Branch> branches =
      FindBranches(cleaned.temperature, ReversalThreshold(cleaned.temperature));
  if (branches.empty()) {
    throw ImportError("no heating or cooling, a hold only: the temperature stays between " +
                      Degrees(lowest) + " and " + Degrees(highest) +
                      " \xC2\xB0"
                      "C");
  }
  const std::vector<SampleRun> runs = SplitRecord(cleaned, branches, options.split);

  const std::filesystem::path path{std::string(fileName)};
  const std::string base = options.name.empty() ? path.stem().string() : options.name;
  const std::string fileText = ToCp437Text(path.filename().string());
  const std::string note = ToCp437Text(options.note);
  const std::size_t maxPoints = std::clamp<std::size_t>(options.maxPoints, 3, kMaxPointsPerSample);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const SampleRun& run = runs[k];
    const Record reduced = ReducePoints(run, maxPoints);
    ImportedSample imported;
    DataFileSample& s = imported.sample;
    s.name = SampleName(base, k + 1, runs.size());
    s.text = fileText;
    s.number = options.lengthMm.value_or(0);
    s.heatingRate = std::round(std::clamp(HeatingRate(run), -kMaxRate, kMaxRate));
    s.note = note;
    s.T.reserve(reduced.size());
    s.Y.reserve(reduced.size());
    for (std::size_t i = 0; i < reduced.size(); ++i) {
      s.T.push_back(static_cast<float>(reduced.temperature[i]));
      s.Y.push_back(static_cast<float>(reduced.dilatation[i]));
    }
    imported.pointsIn = run.points.size();
    const auto [low, high] = std::minmax_element(s.T.begin(), s.T.end());
    imported.temperatureMin = *low;
    imported.temperatureMax = *high;
    result.samples.push_back(std::move(imported));
  }
  return result;
}

}  // namespace zk::instrument
