// Which column is which, and what the numbers in them mean: the column choice from options and
// titles, the units of the change and time columns, and the record built from them.
#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "instrument/instrument.h"

namespace zk::instrument {

namespace {

enum Role { kTemperature, kChange, kTime, kRoles };
constexpr std::array<const char*, kRoles> kRoleName = {"temperature", "change", "time"};
constexpr std::array<const char*, kRoles> kRoleOption = {"--temperature", "--change", "--time"};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Letters, digits and every byte of a character beyond ASCII make words; all else parts them.
bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80;
}

struct Word {
  std::string_view text;
  char next;  // the byte after the word, 0 at the end
};

std::vector<Word> Words(std::string_view s) {
  std::vector<Word> words;
  std::size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && !IsWordByte(s[at])) ++at;
    const std::size_t start = at;
    while (at < s.size() && IsWordByte(s[at])) ++at;
    if (at > start) words.push_back({s.substr(start, at - start), at < s.size() ? s[at] : '\0'});
  }
  return words;
}

bool HasWord(std::string_view title, std::string_view word, bool ignoreCase) {
  for (const Word& w : Words(title)) {
    if (ignoreCase ? SameIgnoringCase(w.text, word) : w.text == word) return true;
  }
  return false;
}

bool Contains(const std::string& lowerTitle, std::string_view lowerPart) {
  return lowerTitle.find(lowerPart) != std::string::npos;
}

bool TitleSays(Role role, std::string_view title) {
  const std::string lower = Lower(title);
  switch (role) {
    case kTemperature:
      return Contains(lower, "temp") || HasWord(title, "T", false) ||
             Contains(lower,
                      "\xC2\xB0"
                      "c");
    case kChange:
      return Contains(lower, "change") || Contains(lower, "length") || Contains(lower, "strain") ||
             Contains(lower, "dilat") || Contains(lower, "%") || HasWord(title, "dl", true) ||
             HasWord(title, "\xCE\x94L", false) || HasWord(title, "\xCE\x94l", false);
    case kTime:
      return Contains(lower, "time") || HasWord(title, "s", false) || HasWord(title, "sec", true) ||
             HasWord(title, "min", true) || HasWord(title, "ms", false);
    case kRoles:
      break;
  }
  return false;
}

std::string FullTitle(const InstrumentTable& table, std::size_t c) {
  std::string title = table.titles[c];
  if (c < table.titleUnits.size() && !table.titleUnits[c].empty()) {
    if (!title.empty()) title += ' ';
    title += table.titleUnits[c];
  }
  return title;
}

std::string ColumnLabel(const InstrumentTable& table, std::size_t c) {
  std::string label = std::to_string(c + 1);
  if (!table.titles.empty()) label += " '" + FullTitle(table, c) + "'";
  return label;
}

std::string AllColumns(const InstrumentTable& table) {
  std::string out;
  for (std::size_t c = 0; c < static_cast<std::size_t>(table.columnCount); ++c) {
    if (c > 0) out += ", ";
    out += ColumnLabel(table, c);
  }
  return out;
}

std::optional<int> ColumnNumber(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// What the lines before the data hold, for a message that has no title row to show.
std::string WhatPrecedes(const InstrumentTable& table) {
  std::string out;
  const std::size_t n = table.headLines.size();
  for (std::size_t h = n > 2 ? n - 2 : 0; h < n; ++h) {
    const HeadLine& head = table.headLines[h];
    if (!out.empty()) out += "; ";
    std::string text = head.text;
    if (text.size() > 50) text = text.substr(0, 47) + "...";
    out += "line " + std::to_string(head.line) + " has " + std::to_string(head.fields.size()) +
           (head.fields.size() == 1 ? " field" : " fields") + " '" + text + "'";
  }
  return out;
}

int ResolveRequest(const InstrumentTable& table, Role role, const std::string& request) {
  const std::string option = std::string(kRoleOption[role]) + " " + request;
  if (const std::optional<int> n = ColumnNumber(request)) {
    if (*n < 1 || *n > table.columnCount) {
      throw ImportError(option + ": no such column; the data has " +
                        std::to_string(table.columnCount) + " columns");
    }
    return *n - 1;
  }
  if (table.titles.empty()) {
    throw ImportError(option + ": the file has no title row that matches its " +
                      std::to_string(table.columnCount) +
                      " columns, so give the column by its number");
  }
  std::vector<int> found;
  for (std::size_t c = 0; c < table.titles.size(); ++c) {
    const std::string full = FullTitle(table, c);
    if (SameIgnoringCase(table.titles[c], request) || SameIgnoringCase(full, request) ||
        (!table.titleUnits[c].empty() && SameIgnoringCase(table.titleUnits[c], request))) {
      found.push_back(static_cast<int>(c));
    }
  }
  if (found.size() == 1) return found[0];
  if (found.empty()) {
    throw ImportError(option + ": no column has this title; the columns are " + AllColumns(table));
  }
  throw ImportError(option + ": several columns have this title; give its number (columns " +
                    AllColumns(table) + ")");
}

}  // namespace

ColumnChoice ChooseColumns(const InstrumentTable& table, const ColumnRequest& request) {
  const std::array<const std::string*, kRoles> asked = {&request.temperature, &request.change,
                                                        &request.time};
  std::array<int, kRoles> chosen = {-1, -1, -1};
  for (int r = 0; r < kRoles; ++r) {
    if (!asked[r]->empty()) chosen[r] = ResolveRequest(table, static_cast<Role>(r), *asked[r]);
  }
  for (int a = 0; a < kRoles; ++a) {
    for (int b = a + 1; b < kRoles; ++b) {
      if (chosen[a] >= 0 && chosen[a] == chosen[b]) {
        throw ImportError(std::string(kRoleOption[a]) + " and " + kRoleOption[b] +
                          " both name column " + std::to_string(chosen[a] + 1));
      }
    }
  }

  const bool anyAsked = chosen[kTemperature] >= 0 || chosen[kChange] >= 0 || chosen[kTime] >= 0;
  if (!table.titles.empty()) {
    std::array<std::vector<int>, kRoles> candidates;
    for (int r = 0; r < kRoles; ++r) {
      if (chosen[r] >= 0) continue;
      for (int c = 0; c < table.columnCount; ++c) {
        if (c == chosen[kTemperature] || c == chosen[kChange] || c == chosen[kTime]) continue;
        if (TitleSays(static_cast<Role>(r), FullTitle(table, static_cast<std::size_t>(c)))) {
          candidates[r].push_back(c);
        }
      }
    }
    // A column that two roles could take is taken by neither on a guess.
    for (int a = 0; a < kRoles; ++a) {
      for (int b = a + 1; b < kRoles; ++b) {
        for (int c : candidates[a]) {
          for (int d : candidates[b]) {
            if (c != d) continue;
            throw ImportError("column " + ColumnLabel(table, static_cast<std::size_t>(c)) +
                              " could be the " + kRoleName[a] + " or the " + kRoleName[b] +
                              "; say which with " + kRoleOption[a] + " and " + kRoleOption[b]);
          }
        }
      }
    }
    for (int r = 0; r < kRoles; ++r) {
      if (chosen[r] >= 0) continue;
      if (candidates[r].size() == 1) {
        chosen[r] = candidates[r][0];
      } else if (candidates[r].size() > 1) {
        std::string list;
        for (int c : candidates[r]) {
          if (!list.empty()) list += ", ";
          list += ColumnLabel(table, static_cast<std::size_t>(c));
        }
        throw ImportError("several columns could be the " + std::string(kRoleName[r]) + " (" +
                          list + "); give " + kRoleOption[r] + " COL");
      } else if (r != kTime) {
        throw ImportError("no column title says which is the " + std::string(kRoleName[r]) +
                          " (columns " + AllColumns(table) + "); give " + kRoleOption[r] + " COL");
      }
    }
    return {chosen[kTemperature], chosen[kChange], chosen[kTime]};
  }

  // No titles: the usual layouts, but only when nothing at all precedes the data (a line there
  // that fits no column may well say the columns are something else) and every column given
  // agrees with the layout.
  if (table.headLines.empty() && (table.columnCount == 2 || table.columnCount == 3)) {
    const std::array<int, kRoles> usual = table.columnCount == 2 ? std::array<int, kRoles>{0, 1, -1}
                                                                 : std::array<int, kRoles>{1, 2, 0};
    bool agrees = true;
    for (int r = 0; r < kRoles; ++r) agrees = agrees && (chosen[r] < 0 || chosen[r] == usual[r]);
    if (agrees) return {usual[kTemperature], usual[kChange], usual[kTime]};
  }
  if (chosen[kTemperature] >= 0 && chosen[kChange] >= 0) {
    return {chosen[kTemperature], chosen[kChange], chosen[kTime]};
  }
  std::string found;
  if (table.headLines.empty()) {
    found = "the data has " + std::to_string(table.columnCount) + " columns and no title row";
  } else {
    found = "no title row matches the " + std::to_string(table.columnCount) +
            " columns of the data (" + WhatPrecedes(table) + ")";
  }
  const std::string ask = anyAsked ? "give both --temperature N and --change N"
                                   : "give the columns by number: --temperature N --change N "
                                     "(and --time N when there is one)";
  throw ImportError(found + "; " + ask);
}

std::optional<ChangeUnit> ParseChangeUnit(std::string_view text) {
  struct Name {
    const char* text;
    ChangeUnit unit;
  };
  static constexpr Name kNames[] = {{"um", ChangeUnit::Micrometre},
                                    {"\xC2\xB5m", ChangeUnit::Micrometre},
                                    {"\xCE\xBCm", ChangeUnit::Micrometre},
                                    {"mm", ChangeUnit::Millimetre},
                                    {"nm", ChangeUnit::Nanometre},
                                    {"percent", ChangeUnit::Percent},
                                    {"%", ChangeUnit::Percent},
                                    {"permille", ChangeUnit::Permille},
                                    {"\xE2\x80\xB0", ChangeUnit::Permille},
                                    {"strain", ChangeUnit::Strain},
                                    {"ppm", ChangeUnit::Ppm}};
  for (const Name& name : kNames) {
    if (SameIgnoringCase(text, name.text)) return name.unit;
  }
  return std::nullopt;
}

std::optional<ChangeUnit> ChangeUnitFromTitle(std::string_view title) {
  std::optional<ChangeUnit> found;
  bool several = false;
  auto take = [&](ChangeUnit unit) {
    if (found && *found != unit) several = true;
    found = unit;
  };
  for (const Word& w : Words(title)) {
    std::optional<ChangeUnit> unit;
    if (SameIgnoringCase(w.text, "um") || w.text == "\xC2\xB5m" || w.text == "\xCE\xBCm") {
      unit = ChangeUnit::Micrometre;
    } else if (w.text == "mm") {
      unit = ChangeUnit::Millimetre;
    } else if (w.text == "nm") {
      unit = ChangeUnit::Nanometre;
    } else if (SameIgnoringCase(w.text, "ppm")) {
      unit = ChangeUnit::Ppm;
    }
    if (!unit) continue;
    // µm/m, mm/m and the like are ratios, not lengths: better to ask than to guess.
    if (w.next == '/') return std::nullopt;
    take(*unit);
  }
  if (title.find('%') != std::string_view::npos) take(ChangeUnit::Percent);
  if (title.find("\xE2\x80\xB0") != std::string_view::npos) take(ChangeUnit::Permille);
  if (several) return std::nullopt;
  return found;
}

const char* ChangeUnitName(ChangeUnit unit) {
  switch (unit) {
    case ChangeUnit::Micrometre:
      return "um";
    case ChangeUnit::Millimetre:
      return "mm";
    case ChangeUnit::Nanometre:
      return "nm";
    case ChangeUnit::Percent:
      return "percent";
    case ChangeUnit::Permille:
      return "permille";
    case ChangeUnit::Strain:
      return "strain";
    case ChangeUnit::Ppm:
      break;
  }
  return "ppm";
}

bool UnitNeedsLength(ChangeUnit unit) {
  return unit == ChangeUnit::Micrometre || unit == ChangeUnit::Millimetre ||
         unit == ChangeUnit::Nanometre;
}

double MicroStrainPerUnit(ChangeUnit unit, double lengthMm) {
  switch (unit) {
    case ChangeUnit::Micrometre:
      return 1e3 / lengthMm;
    case ChangeUnit::Millimetre:
      return 1e6 / lengthMm;
    case ChangeUnit::Nanometre:
      return 1.0 / lengthMm;
    case ChangeUnit::Percent:
      return 1e4;
    case ChangeUnit::Permille:
      return 1e3;
    case ChangeUnit::Strain:
      return 1e6;
    case ChangeUnit::Ppm:
      break;
  }
  return 1.0;
}

double SecondsPerTimeUnit(std::string_view title) {
  for (const Word& w : Words(title)) {
    if (SameIgnoringCase(w.text, "min")) return 60;
    if (w.text == "ms") return 1e-3;
    if (w.text == "h") return 3600;
  }
  return 1;
}

Record MakeRecord(InstrumentTable table, const ColumnChoice& columns, double microStrainPerUnit,
                  double secondsPerTimeUnit) {
  const int taken[] = {columns.temperature, columns.change, columns.time};
  for (int c : taken) {
    if (c >= table.columnCount) throw ImportError("column " + std::to_string(c + 1) + " missing");
  }
  if (columns.temperature < 0 || columns.change < 0 || columns.temperature == columns.change ||
      (columns.time >= 0 &&
       (columns.time == columns.temperature || columns.time == columns.change))) {
    throw ImportError("the temperature, change and time need columns of their own");
  }
  // The table's columns become the record's, converted where they are.
  Record record;
  record.temperature = std::move(table.columns[static_cast<std::size_t>(columns.temperature)]);
  record.dilatation = std::move(table.columns[static_cast<std::size_t>(columns.change)]);
  // The data file holds single-precision numbers: a value beyond them would arrive as garbage.
  auto fits = [](double v) { return std::fabs(v) <= FLT_MAX; };
  for (std::size_t r = 0; r < record.size(); ++r) {
    const double t = record.temperature[r];
    double& y = record.dilatation[r];
    y *= microStrainPerUnit;
    if (!fits(t) || !fits(y)) {
      throw ImportError("line " + std::to_string(table.rowLine[r]) + ": " +
                        (fits(t) ? "the change" : "the temperature") +
                        " is too large for a data file");
    }
  }
  if (columns.time >= 0) {
    record.time = std::move(table.columns[static_cast<std::size_t>(columns.time)]);
    for (std::size_t r = 0; r < record.time.size(); ++r) {
      double& s = record.time[r];
      s *= secondsPerTimeUnit;
      if (!std::isfinite(s)) {
        throw ImportError("line " + std::to_string(table.rowLine[r]) + ": the time is too large");
      }
      if (r > 0 && s < record.time[r - 1]) {
        throw ImportError("line " + std::to_string(table.rowLine[r]) + ": the time (column " +
                          std::to_string(columns.time + 1) +
                          ") goes back; if that column is not the time, give --time COL with "
                          "the right one");
      }
    }
  }
  return record;
}

}  // namespace zk::instrument
