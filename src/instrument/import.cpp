// The whole way from an instrument's text to the samples of a data file, each step from the
// room's other files, every failure one ImportError, and the notices and lines a program shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "instrument/instrument.h"

namespace zk::instrument {

namespace {

// A rate beyond this is no measurement; it would only crowd the plot header.
constexpr double kMaxRate = 1e6;
// Notices list this many holds or reversals, then say how many more.
constexpr std::size_t kListed = 3;

// The literal is in two pieces because a hex escape takes in every hex digit that follows: written
// as one, the C would join \xB0 and make an invalid character. The text is UTF-8 and brings its
// own leading space, so callers put it straight after a number.
constexpr const char* kDegrees =
    " \xC2\xB0"
    "C";

// A value that rounds to zero is written without its sign: "-0.0 to 195.0" reads as a fault.
std::string Unsigned0(std::string text) {
  // Only text made up wholly of '-', '0' and '.' loses its sign: "-0.0" becomes "0.0", while
  // "-0.4" holds another digit and "-nan" holds letters, so both stay as they are.
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// The sign is judged after rounding, on the printed text: -0.04 prints as "-0.0" and is returned
// as "0.0", while -0.06 stays "-0.1".
std::string Fixed1(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return Unsigned0(buffer);
}

std::string Whole(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", v);
  return Unsigned0(buffer);
}

// For numbers quoted back from options or the file: up to ten significant digits without trailing
// zeros, so 25.0 reads "25" and 25.125 stays whole where Fixed1 would round it.
std::string Shortest(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

std::string UnitList() {
  return ChangeUnitNames() + " or a ratio (um/m)";
}

// Settles the unit from two witnesses, the column's heading and --unit. Either is enough alone;
// when both speak they must agree, and when neither does the import stops rather than assume a
// unit, since a wrong one would scale every dilatation value.
ChangeUnit ChooseUnit(const TableLayout& layout, const ColumnChoice& columns,
                      const ImportOptions& options) {
  // The column index counts from 0; messages add 1 to it, so index 1 is told to the user as column
  // 2.
  const auto c = static_cast<std::size_t>(columns.change);
  const std::string title = layout.titles.empty() ? std::string() : FullTitle(layout, c);
  std::optional<ChangeUnit> titled = title.empty() ? std::nullopt : ChangeUnitFromTitle(title);
  // A units row's "-" or "1" under the change: a strain, a pure number.
  if (!titled && c < layout.titleUnits.size() &&
      (layout.titleUnits[c] == "-" || layout.titleUnits[c] == "1")) {
    // Reached only when the title itself gave no unit, so a title that names one outranks the
    // units row.
    titled = kStrain;
  }
  // The option fills in for a silent title but does not override one that names a unit.
  if (!options.unit.empty()) {
    const std::optional<ChangeUnit> unit = ParseChangeUnit(options.unit);
    if (!unit) throw ImportError("unknown unit '" + options.unit + "': use " + UnitList());
    // The parsed units are compared, not their spelling, so an option and a title that write the
    // same unit differently still agree.
    if (titled && *titled != *unit) {
      throw ImportError("--unit " + options.unit + " is " + ChangeUnitName(*unit) +
                        ", but the title of the change column, '" + title + "', says " +
                        ChangeUnitName(*titled) + "; leave --unit out, or give --change COL if " +
                        "that is not the change column");
    }
    return *unit;
  }
  // Told apart from the last error below because there is no title to quote here; the column
  // number is all that can identify the column.
  if (layout.titles.empty()) {
    throw ImportError("no title tells the unit of the change column (column " +
                      std::to_string(columns.change + 1) + "); give --unit: " + UnitList());
  }
  if (titled) return *titled;
  throw ImportError("the title of the change column, '" + title +
                    "', names no one unit; give --unit: " + UnitList());
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Gives, for example, "run.txt: 1 isothermal hold left out (120 points, 600.0 s, at 650.0 °C, 4 of
// them settling at its start and 6 at its end)". The holds must still carry the indices FindHolds
// gave them; the record itself is not needed.
std::string HoldNotice(std::string_view input, const std::vector<Hold>& holds, bool timed,
                       HoldMode mode) {
  std::string text = std::string(input) + ": " +
                     Plural(holds.size(), "isothermal hold", "isothermal holds") +
                     (mode == HoldMode::kDrop ? " left out (" : " kept in the samples (");
  for (std::size_t h = 0; h < holds.size(); ++h) {
    const Hold& hold = holds[h];
    if (h > 0) text += "; ";
    // The separator is already written when the limit is met, so five holds read as three
    // descriptions, then "; and 2 more".
    if (h == kListed) {
      text += "and " + std::to_string(holds.size() - kListed) + " more";
      break;
    }
    // Both ends belong to the hold, hence the + 1, and they include the settling points, which is
    // why the text below can say "of them".
    text += Plural(hold.last - hold.first + 1, "point", "points");
    // Without time FindHolds stores a count of points in duration, so it must not be printed as
    // seconds.
    if (timed) text += ", " + Fixed1(hold.duration) + " s,";
    text += " at " + Fixed1(hold.temperature) + kDegrees;
    if (hold.settleBefore > 0 || hold.settleAfter > 0) {
      text += ", " + std::to_string(hold.settleBefore) + " of them settling at its start and " +
              std::to_string(hold.settleAfter) + " at its end";
    }
  }
  return text + ")";
}

std::string TransformationNotice(std::string_view input, const Hold& hold, HoldMode mode) {
  // 0 stands for "no ratio": it avoids dividing by a noise of zero, and the test on times below
  // then leaves the phrase out.
  const double times = hold.dilatationNoise > 0 ? hold.dilatationChange / hold.dilatationNoise : 0;
  std::string text = std::string(input) + ": while the temperature stands at " +
                     Fixed1(hold.temperature) + kDegrees + ", the dilatation changes by " +
                     Whole(hold.dilatationChange) + " units of 1E-6";
  // A record without noise (one written by a program) has no ratio worth telling.
  if (times > 0 && times < 1e4) text += ", " + Whole(times) + " times its noise";
  text += ": a change at constant temperature, such as a transformation; ";
  text += mode == HoldMode::kDrop ? "left out with the hold (--holds keep keeps it)"
                                  : "kept with the hold";
  return text;
}

// Reversals listed here did not split the record: each one is told with the number and direction
// of the branch that contains it, so the reader can find it among the samples.
std::string ReversalNotice(std::string_view input, const std::vector<Reversal>& reversals) {
  std::string text = std::string(input) + ": ";
  for (std::size_t k = 0; k < reversals.size(); ++k) {
    const Reversal& r = reversals[k];
    if (k > 0) text += "; ";
    if (k == kListed) {
      text += "and " + std::to_string(reversals.size() - kListed) + " more";
      break;
    }
    text += "a reversal of " + Whole(r.size) + kDegrees + " at " + Whole(r.temperature) + kDegrees +
            " kept inside the " + (r.direction > 0 ? "heating" : "cooling") + " branch (branch " +
            std::to_string(r.branch) + ")";
  }
  return text;
}

// spikeCount is the full number, while spikes may hold fewer of them in detail. The wording and
// every "more" are therefore worked out from spikeCount, not from the length of the list.
std::string SpikeNotice(std::string_view input, const RecordNotes& read) {
  std::string text =
      std::string(input) + ": " +
      (read.spikeCount == 1
           ? std::string("a temperature far from both points beside it")
           : std::to_string(read.spikeCount) + " temperatures far from both points beside them") +
      ", a sensor's glitch rather than the sample's, left out with " +
      (read.spikeCount == 1 ? "its point (" : "their points (");
  for (std::size_t k = 0; k < read.spikes.size(); ++k) {
    const Spike& spike = read.spikes[k];
    if (k > 0) text += "; ";
    // With 5 spikes in detail out of 9, three are described and the rest come to 9 - 3 = 6 more.
    if (k == kListed) {
      text += "and " + std::to_string(read.spikeCount - kListed) + " more";
      break;
    }
    text += "line " + std::to_string(spike.line) + ", " + Fixed1(spike.temperature) + kDegrees +
            " between " + Fixed1(spike.before) + " and " + Fixed1(spike.after) + kDegrees;
  }
  // Covers a detail list too short to reach the limit in the loop: 2 described out of 5 gives "and
  // 3 more". The loop's own remainder needs more than kListed entries, so the two endings cannot
  // both appear.
  if (read.spikes.size() <= kListed && read.spikeCount > read.spikes.size()) {
    text += "; and " + std::to_string(read.spikeCount - read.spikes.size()) + " more";
  }
  return text + ")";
}

// Numbers count from 1, as --branch does. Eight are listed at most; a ninth turns the rest into
// "...".
std::string BranchList(const std::vector<Branch>& branches) {
  std::string out;
  for (std::size_t k = 0; k < branches.size() && k < 8; ++k) {
    if (k > 0) out += ", ";
    out += std::to_string(k + 1) + (branches[k].direction > 0 ? " heating" : " cooling");
  }
  if (branches.size() > 8) out += ", ...";
  return out;
}

}  // namespace

// The order of the steps matters: layout, columns and units must be settled before the points are
// read, since the reading plan needs them; holds are found before they are removed, and the branch
// threshold is taken before --keep cuts the range. Any ImportError abandons the whole result,
// notices included.
ImportResult ImportInstrument(ByteSource& source, std::string_view fileName,
                              const ImportOptions& options) {
  // Written as a negated test so that NaN, which fails every comparison, is refused along with
  // zero, negative and infinite lengths.
  if (options.lengthMm && !(std::isfinite(*options.lengthMm) && *options.lengthMm > 0)) {
    throw ImportError("the sample length must be a positive number of millimetres");
  }
  if (options.from && options.to && *options.from > *options.to) {
    throw ImportError("--from " + Shortest(*options.from) + " lies after --to " +
                      Shortest(*options.to));
  }
  ImportResult result;
  std::vector<std::string>& notices = result.notices;
  const std::string input(fileName);

  // The layout is a reference obtained from the reader, and the same reader goes on to deliver the
  // points, so it has to stay alive throughout.
  InstrumentReader reader(source);
  const TableLayout& layout = reader.Layout();
  const ColumnChoice columns = ChooseColumns(layout, options.columns);

  std::optional<double> length = options.lengthMm;
  if (layout.length) {
    const LengthStatement& stated = *layout.length;
    const std::string where = "line " + std::to_string(stated.line) + ", '" + stated.text + "'";
    // The tolerance is relative, to let through differences of rounding: for 25 mm it is 2.5e-8
    // mm, so 25.00000001 agrees and 25.001 does not. When they agree, the option's value is the
    // one used.
    if (length && std::fabs(*length - stated.mm) > 1e-9 * std::max(*length, stated.mm)) {
      throw ImportError("--length " + Shortest(*length) + " differs from the sample length the " +
                        "file states, " + Shortest(stated.mm) + " mm (" + where +
                        "); leave --length out, or correct it");
    }
    if (!length) {
      length = stated.mm;
      notices.push_back(input + ": the sample length, " + Shortest(stated.mm) +
                        " mm, as the file states it (" + where + ")");
    }
  }
  const ChangeUnit unit = ChooseUnit(layout, columns, options);
  // From here on, a unit that needs a length has one.
  if (UnitNeedsLength(unit) && !length) {
    throw ImportError("the change is in " + ChangeUnitName(unit) +
                      ", so it needs the sample length: give --length MM");
  }
  RecordPlan plan;
  plan.columns = columns;
  // The 1 is only a filler for units that need no length; the check above has already stopped the
  // others.
  plan.microStrainPerUnit = MicroStrainPerUnit(unit, length.value_or(1));
  // Without titles there is nothing to read units from, so the plan keeps its default temperature
  // and time units.
  if (!layout.titles.empty()) {
    const auto tc = static_cast<std::size_t>(columns.temperature);
    plan.temperatureUnit = TemperatureUnitFromTitle(FullTitle(layout, tc));
    if (plan.temperatureUnit != TemperatureUnit::kCelsius) {
      notices.push_back(input + ": the temperature, column " + std::to_string(tc + 1) + " '" +
                        FullTitle(layout, tc) + "', is in " +
                        TemperatureUnitName(plan.temperatureUnit) +
                        ": converted to \xC2\xB0"
                        "C");
    }
    if (columns.time >= 0) {
      plan.secondsPerTimeUnit =
          SecondsPerTimeUnit(FullTitle(layout, static_cast<std::size_t>(columns.time)));
    }
  }
  // Checked before the points are read, so the mistake shows at once, and the time window further
  // down can rely on a time column.
  if ((options.from || options.to) && columns.time < 0) {
    throw ImportError(
        "--from and --to need the time: the record has no time column; give "
        "--time COL");
  }

  RecordNotes read;
  Record record = ReadRecord(reader, plan, &read);
  // Asked only after ReadRecord has gone through the rows. A footer line of 0 means that the data
  // ran to the end; otherwise the first footer line is quoted and those after it are just counted.
  if (reader.FooterLine() != 0) {
    notices.push_back(
        input + ": the data end at line " + std::to_string(reader.LastDataLine()) + "; line " +
        std::to_string(reader.FooterLine()) + ", " + reader.FooterText() +
        (reader.FooterLines() > 1
             ? ", and the " +
                   Plural(static_cast<std::size_t>(reader.FooterLines() - 1), "line", "lines") +
                   " after it are not data, left out"
             : ", is not data, left out"));
  }
  // Rows without a value are dropped in two places, by the reader and while the record is built;
  // the user gets one sum.
  const std::size_t withoutValue =
      read.linesWithoutValue + static_cast<std::size_t>(reader.EmptyRowsLeftOut());
  if (withoutValue > 0) {
    int first = read.firstLineWithoutValue;
    if (reader.EmptyRowsLeftOut() > 0 && (first == 0 || reader.FirstEmptyRowLeftOut() < first)) {
      first = reader.FirstEmptyRowLeftOut();
    }
    notices.push_back(input + ": " + Plural(withoutValue, "data line", "data lines") +
                      " with a value missing (NaN, ---, an empty field...: a sensor that " +
                      "dropped out) left out; " + (withoutValue == 1 ? "it is" : "the first is") +
                      " line " + std::to_string(first));
  }
  if (read.spikeCount > 0) notices.push_back(SpikeNotice(input, read));
  // Taken before the window, the holds and --keep remove anything, so pointsRead counts the points
  // of the record as read.
  result.hasTime = record.Timed();
  result.pointsRead = record.size();

  if (options.from || options.to) {
    // The end time is saved first because KeepTimeWindow may leave the record empty, and the error
    // message still needs it.
    const double end = record.time[record.size() - 1];
    KeepTimeWindow(record, options.from, options.to);
    if (record.size() == 0) {
      throw ImportError("no point between --from and --to: the record's time runs from 0 to " +
                        Fixed1(end) + " s");
    }
  }
  // The holds are indices into the record as it is now, so RemoveHolds must run before any other
  // step takes points out. They stay in the result even when they are kept in the samples.
  result.holds = FindHolds(record);
  // The range is taken with the holds still in, for messages that describe the record before the
  // later cuts.
  double lowest = record.temperature[0], highest = lowest;
  for (std::size_t i = 1; i < record.size(); ++i) {
    lowest = std::min(lowest, record.temperature[i]);
    highest = std::max(highest, record.temperature[i]);
  }
  if (options.holds == HoldMode::kDrop) RemoveHolds(record, result.holds);
  // The threshold of the whole run: a segment kept by temperature has the branches, and their
  // numbers, that the run has.
  const double threshold = ReversalThreshold(record.temperature);
  if (options.keep) {
    KeepTemperatureRange(record, options.keep->first, options.keep->second);
    if (record.size() == 0) {
      throw ImportError("no point between " + Shortest(options.keep->first) + " and " +
                        Shortest(options.keep->second) + kDegrees + " (--keep): the record runs " +
                        "from " + Fixed1(lowest) + " to " + Fixed1(highest) + kDegrees);
    }
  }
  const BranchSearch search = SearchBranches(record.temperature, threshold);
  std::vector<SampleRun> runs;
  // Too many turns leave no branches to number or choose from, so the only way on is one sample of
  // the whole record, and only if the user asked for no split and named no branch.
  if (search.tooMany) {
    if (options.split != SplitMode::kNone || !options.branches.empty()) {
      throw ImportError("the temperature turns back more than " + std::to_string(kMaxBranches) +
                        " times: noise rather than heating and cooling; give --split none to " +
                        "take the record as one sample");
    }
    // The run's branch list and numbers stay empty; SampleLine takes that as the sign to say
    // nothing of branches.
    SampleRun run;
    run.first = 0;
    run.last = record.size() - 1;
    runs.push_back(run);
  } else {
    const std::vector<Branch>& branches = search.branches;
    if (branches.empty() && options.keep) {
      // The threshold is the whole run's, so name the points kept and what a turn needs.
      double low = record.temperature[0], high = low;
      for (std::size_t i = 1; i < record.size(); ++i) {
        low = std::min(low, record.temperature[i]);
        high = std::max(high, record.temperature[i]);
      }
      throw ImportError("no heating or cooling in the points --keep kept: their temperature " +
                        std::string("stays between ") + Fixed1(low) + " and " + Fixed1(high) +
                        kDegrees + ", and a branch must run " + Fixed1(threshold) + kDegrees +
                        " one way");
    }
    if (branches.empty()) {
      throw ImportError("no heating or cooling, a hold only: the temperature stays between " +
                        Fixed1(lowest) + " and " + Fixed1(highest) + kDegrees);
    }
    // All requested numbers are checked before splitting: asking for branch 5 of a record with 3
    // ends here, with the list of those there are.
    for (int k : options.branches) {
      if (static_cast<std::size_t>(k) > branches.size()) {
        throw ImportError("--branch " + std::to_string(k) + ": the record has " +
                          Plural(branches.size(), "branch", "branches") + " (" +
                          BranchList(branches) + ")");
      }
    }
    runs = SplitRecord(branches, options.split, options.branches);
  }
  result.branchCount = search.branches.size();
  result.reversals = search.reversals;
  if (!result.holds.empty()) {
    notices.push_back(HoldNotice(input, result.holds, result.hasTime, options.holds));
    std::size_t told = 0;
    for (const Hold& hold : result.holds) {
      // The counter moves only for holds that transform, because && stops before it for the
      // others; at most kListed such notices are written, however many plain holds lie between.
      if (hold.transforms && told++ < kListed) {
        notices.push_back(TransformationNotice(input, hold, options.holds));
      }
    }
  }
  if (!result.reversals.empty()) notices.push_back(ReversalNotice(input, result.reversals));

  const std::filesystem::path path{input};
  // The stem drops only the last extension: "run.01.txt" gives "run.01".
  const std::string base = options.name.empty() ? path.stem().string() : options.name;
  const std::string fileText = ToCp437Text(path.filename().string());
  const std::string note = ToCp437Text(options.note);
  // A limit outside the range is moved to its nearer end without an error: 0 becomes 3.
  const std::size_t maxPoints = std::clamp<std::size_t>(options.maxPoints, 3, kMaxPointsPerSample);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const SampleRun& run = runs[k];
    const ReducedPoints reduced = ReducePoints(record, run, maxPoints);
    ImportedSample imported;
    DataFileSample& s = imported.sample;
    s.name = SampleName(base, k + 1, runs.size());
    s.text = fileText;
    s.number = length.value_or(0);
    // The clamp comes before the rounding and keeps a tiny time span from putting an enormous rate
    // in the header.
    s.heatingRate = std::round(std::clamp(HeatingRate(record, run), -kMaxRate, kMaxRate));
    s.note = note;
    s.T.reserve(reduced.size());
    s.Y.reserve(reduced.size());
    for (std::size_t i = 0; i < reduced.size(); ++i) {
      // Values are narrowed to float here, after the reduction has worked in the record's own
      // precision.
      s.T.push_back(static_cast<float>(reduced.temperature[i]));
      s.Y.push_back(static_cast<float>(reduced.dilatation[i]));
    }
    s.time = reduced.time;
    imported.pointsIn = run.size();
    // Taken from the reduced, narrowed values, so the range shown is that of the points written.
    // Dereferencing needs at least one point in the sample.
    const auto [low, high] = std::minmax_element(s.T.begin(), s.T.end());
    imported.temperatureMin = *low;
    imported.temperatureMax = *high;
    imported.branchNumbers = run.numbers;
    // Kept in step with branchNumbers: SampleLine uses one index for both.
    for (const Branch& b : run.branches) imported.branchDirections.push_back(b.direction);
    result.samples.push_back(std::move(imported));
  }
  return result;
}

ImportResult ImportInstrumentText(std::string_view text, std::string_view fileName,
                                  const ImportOptions& options) {
  TextSource source(text);
  return ImportInstrument(source, fileName, options);
}

ImportResult ImportInstrumentFile(const std::string& path, const ImportOptions& options) {
  // Its own errors name the file already; those of the import are about what it holds.
  FileSource source(path);
  // Only ImportError gets the path put in front; any other exception passes through unchanged.
  try {
    return ImportInstrument(source, path, options);
  } catch (const ImportError& e) {
    throw ImportError(path + ": " + e.what());
  }
}

// Gives, for example, "run: 5000 points in, 800 out, 20.0 to 900.0 °C, 5 °C/min, branch 1
// (heating)". The name is turned back from code page 437 to UTF-8, like the rest of the line.
std::string SampleLine(const ImportedSample& s) {
  std::string line = Cp437ToUtf8(s.sample.name);
  line += ": " + std::to_string(s.pointsIn) + " points in, " + std::to_string(s.sample.T.size()) +
          " out, " + Fixed1(s.temperatureMin) + " to " + Fixed1(s.temperatureMax) + kDegrees + ", ";
  // Without time there is no rate to tell; the header's rate field holds 0 all the same.
  line += s.sample.time.empty() ? std::string("no time")
                                : Whole(s.sample.heatingRate) + kDegrees + "/min";
  const std::vector<int>& numbers = s.branchNumbers;
  if (numbers.empty()) return line;
  auto one = [&](std::size_t k) {
    return std::to_string(numbers[k]) + (s.branchDirections[k] > 0 ? " (heating)" : " (cooling)");
  };
  if (numbers.size() == 1) return line + ", branch " + one(0);
  // Beyond four branches only the first and last numbers are given, without directions, to keep
  // the line short.
  if (numbers.size() > 4) {
    return line + ", branches " + std::to_string(numbers.front()) + " to " +
           std::to_string(numbers.back());
  }
  line += ", branches ";
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    // The last item is joined by "and", the others by commas: "1 (heating), 2 (cooling) and 3
    // (heating)".
    if (k > 0) line += k + 1 == numbers.size() ? " and " : ", ";
    line += one(k);
  }
  return line;
}

std::string LongNameNotice(const ImportedSample& s, std::size_t wholeLength) {
  // The stored name is in code page 437, one byte a character, so its size is the width on screen;
  // the UTF-8 form could be longer. An empty return means the name fits, and the caller then adds
  // no notice.
  const std::size_t length = s.sample.name.size();
  if (length <= kListColumnWidth) return {};
  std::string notice = "the name " + Cp437ToUtf8(s.sample.name) + " has " + std::to_string(length) +
                       " characters; the list screen has room for " +
                       std::to_string(kListColumnWidth);
  if (wholeLength > length) {
    notice += " (cut from " + std::to_string(wholeLength) + ", the most a name may have is " +
              std::to_string(kMaxNameLength) + ")";
  }
  return notice;
}

ImportedDataFile ImportToDataFileText(const std::string& path, const ImportOptions& options) {
  const ImportResult result = ImportInstrumentFile(path, options);
  ImportedDataFile out;
  out.notices = result.notices;
  std::vector<DataFileSample> samples;
  // The base name is worked out again, as in ImportInstrument, because the sample's own name may
  // already be cut and no longer tells its full length.
  const std::string base =
      options.name.empty() ? std::filesystem::path(path).stem().string() : options.name;
  const std::size_t count = result.samples.size();
  for (std::size_t k = 0; k < count; ++k) {
    const ImportedSample& s = result.samples[k];
    samples.push_back(s.sample);
    out.sampleLines.push_back(SampleLine(s));
    // The length before any cut: the base, and with several samples one separator and the digits
    // of the number. A base of 8 characters and sample 12 make 8 + 1 + 2 = 11.
    const std::size_t whole =
        ToCp437Text(base).size() + (count > 1 ? 1 + std::to_string(k + 1).size() : 0);
    if (std::string notice = LongNameNotice(s, whole); !notice.empty()) {
      out.notices.push_back(std::move(notice));
    }
  }
  out.samples = count;
  out.text = DataFileText(samples, 1);
  return out;
}

}  // namespace zk::instrument
