// The import's options, defined once: their names, values and help for every program that
// imports, and the setter that checks a value and puts it into ImportOptions.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "instrument/instrument.h"

namespace zk::instrument {

namespace {

// Looks options up in one constant table and turns their text values into typed import settings.
// SetImportOption finds the entry by name, then compares that entry's name in a chain of cases, so
// a new table row also needs a case there. Number and Whole parse strictly, and each case writes
// its setting only after its checks have passed, so a refused value leaves the settings as they
// were. The help strings break after \xB0 because a C or F straight after it would be read as more
// hex digits of the escape.
constexpr std::array<ImportOptionInfo, 14> kOptions = {{
    {"temperature", "COL",
     "column of the temperature (\xC2\xB0"
     "C; K and \xC2\xB0"
     "F when its title says so): a number from 1 or its title, letter case ignored, e.g. "
     "--temperature 3 or --temperature \"Temp [\xC2\xB0"
     "C]\""},
    {"change", "COL", "column of the length change, e.g. --change 4 or --change dL"},
    {"time", "COL",
     "column of the time (s; ms, min or h when its title says so), for the holds, the heating "
     "rate and the times kept with the points, e.g. --time 2"},
    {"unit", "UNIT",
     "what the change column holds: um|mm|nm (need a length), percent, permille, strain, ppm or "
     "a ratio such as um/m; default from its title, and a title that names another unit is an "
     "error, e.g. --unit percent"},
    {"length", "MM",
     "sample length in mm, written in the header's number field; default the length the file "
     "states, e.g. --length 10"},
    {"split", "MODE",
     "cycle: each heating with its cooling (default); branch: each heating and each cooling; "
     "none: the record as one sample, e.g. --split branch"},
    {"points", "MAX",
     "at most this many points per sample (10 to 960, default 960), averaged over temperature "
     "bins, e.g. --points 480"},
    {"name", "NAME",
     "sample name (-1, -2... added when there are several), at most 20 characters, the list "
     "shows 9; default the file name without extension, e.g. --name SA540"},
    {"note", "NOTE",
     "the header's note, shown after the starting value (room for 5 characters), e.g. --note T6"},
    {"holds", "MODE",
     "drop: isothermal holds left out (default); keep: kept in the samples, for a study of "
     "what happens at constant temperature, e.g. --holds keep"},
    {"keep", "TMIN:TMAX",
     "only the points between these temperatures (\xC2\xB0"
     "C), e.g. --keep 20:520"},
    {"from", "SECONDS",
     "only the points from this time on, in seconds from the first point, e.g. --from 1200"},
    {"to", "SECONDS",
     "only the points up to this time, in seconds from the first point, e.g. --to 3600"},
    {"branch", "LIST",
     "only these branches, numbered as the lines for each sample list them, e.g. --branch 2,3 "
     "or --branch 2-4"},
}};

// The whole text must be the number: 12mm stops before the end and is refused, as are an empty
// text, a leading blank or a plus sign. from_chars ignores the locale, so the decimal separator is
// always a point.
std::optional<double> Number(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, v);
  // from_chars also accepts inf and nan, which the isfinite test turns away.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Like Number but for integers: 3.5 stops at the point and gives nothing, and so does a value too
// large for long.
std::optional<long> Whole(std::string_view text) {
  long v = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, v);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return v;
}

std::string Quote(std::string_view value) {
  return "'" + std::string(value) + "'";
}

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run.
std::span<const ImportOptionInfo> ImportOptionTable() {
  return kOptions;
}

// Accepts the name with or without its leading dashes; the match is exact, letter case included.
// The pointer leads into the constant table, so nobody frees it.
const ImportOptionInfo* FindImportOption(std::string_view name) {
  if (name.starts_with("--")) name.remove_prefix(2);
  for (const ImportOptionInfo& o : kOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// False for an unknown name too, so false alone does not tell that the option exists.
bool ImportOptionTakesValue(std::string_view name) {
  const ImportOptionInfo* o = FindImportOption(name);
  return o != nullptr && !o->value.empty();
}

// Returns nothing on success and the message to show on failure. Setting an option again replaces
// its earlier value; branch lists are not joined.
std::optional<std::string> SetImportOption(ImportOptions& o, std::string_view name,
                                           std::string_view value) {
  const ImportOptionInfo* info = FindImportOption(name);
  if (info == nullptr) return "no such option: " + std::string(name);
  // The table's spelling has no dashes, which the comparisons below rely on.
  const std::string_view n = info->name;
  if (n == "temperature" || n == "change" || n == "time") {
    if (value.empty()) return std::string("a column is a number from 1 or a title");
    std::string& column = n == "temperature" ? o.columns.temperature
                          : n == "change"    ? o.columns.change
                                             : o.columns.time;
    column = std::string(value);
  } else if (n == "unit") {
    // Parsed only to check it; the text itself is stored.
    if (!ParseChangeUnit(value)) {
      return Quote(value) + " is no unit: use " + ChangeUnitNames() + " or a ratio such as um/m";
    }
    o.unit = std::string(value);
  } else if (n == "length") {
    const std::optional<double> v = Number(value);
    if (!v || !(*v > 0)) return Quote(value) + " is not a positive number of millimetres";
    o.lengthMm = *v;
  } else if (n == "split") {
    const std::optional<SplitMode> mode = ParseSplitMode(value);
    if (!mode) return Quote(value) + " is none of cycle, branch, none";
    o.split = *mode;
  } else if (n == "points") {
    const std::optional<long> v = Whole(value);
    // The range is tested while the value is still signed: cast first, -5 would become a huge
    // size.
    if (!v || *v < 10 || *v > static_cast<long>(kMaxPointsPerSample)) {
      return Quote(value) + " is not a whole number from 10 to " +
             std::to_string(kMaxPointsPerSample);
    }
    o.maxPoints = static_cast<std::size_t>(*v);
  } else if (n == "name") {
    o.name = std::string(value);
  } else if (n == "note") {
    o.note = std::string(value);
  } else if (n == "holds") {
    if (value == "drop") {
      o.holds = HoldMode::kDrop;
    } else if (value == "keep") {
      o.holds = HoldMode::kKeep;
    } else {
      return Quote(value) + " is neither keep nor drop";
    }
  } else if (n == "keep") {
    // A colon parts the two: a minus sign may start either.
    const std::size_t colon = value.find(':');
    // Without the npos test, a lone 20 would be read as both ends, since substr(0, npos) is the
    // whole text and npos + 1 wraps to 0.
    const std::optional<double> lo =
        colon == std::string_view::npos ? std::nullopt : Number(value.substr(0, colon));
    const std::optional<double> hi =
        colon == std::string_view::npos ? std::nullopt : Number(value.substr(colon + 1));
    if (!lo || !hi) return Quote(value) + " is not two temperatures TMIN:TMAX, e.g. 20:520";
    // Equal ends are refused too, so 20:20 is an error.
    if (!(*lo < *hi)) return Quote(value) + ": TMIN must be below TMAX";
    o.keep = std::pair{*lo, *hi};
  } else if (n == "from" || n == "to") {
    const std::optional<double> v = Number(value);
    if (!v || *v < 0) return Quote(value) + " is not a number of seconds from the first point";
    (n == "from" ? o.from : o.to) = *v;
  } else if (n == "branch") {
    std::vector<int> list;
    std::string_view rest = value;
    // Takes one item per turn: 2,4-6 gives 2 with 4-6 left, then 4-6 with nothing left, so the
    // list becomes 2, 4, 5, 6. Order and repeats stay as typed.
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      const std::size_t dash = item.find('-');
      const std::optional<long> a = Whole(item.substr(0, dash));
      const std::optional<long> b =
          dash == std::string_view::npos ? a : Whole(item.substr(dash + 1));
      // A record never has more branches than this; a larger number is a typing error.
      constexpr long kMost = static_cast<long>(kMaxBranches);
      // Refuses 0, a falling range such as 4-2, and empty items: -3 has nothing before its dash.
      // The upper bound also limits how many numbers one range can add.
      if (!a || !b || *a < 1 || *b < *a || *b > kMost) {
        return Quote(value) + " is not a list of branch numbers from 1, e.g. 2,3 or 2-4";
      }
      for (long k = *a; k <= *b; ++k) list.push_back(static_cast<int>(k));
      // A comma with nothing after it, as in 2, would otherwise end the loop unnoticed.
      if (comma != std::string_view::npos && rest.empty()) {
        return Quote(value) + " is not a list of branch numbers from 1, e.g. 2,3 or 2-4";
      }
    }
    // Reached only when the value itself is empty, since each accepted item adds at least one
    // number.
    if (list.empty()) return Quote(value) + " is not a list of branch numbers from 1";
    o.branches = std::move(list);
  }
  return std::nullopt;
}

}  // namespace zk::instrument
