// Which column is which, and what the numbers in them mean: the column choice from options and
// titles, the units of the change, temperature and time columns, and the record read from them.
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "instrument/instrument.h"
#include "instrument/spikes.h"
#include "instrument/text_parts.h"
#include "instrument/title_words.h"

namespace zk::instrument {

namespace {

// Three parallel tables: index 0 is the temperature, 1 the change, 2 the time. ChooseColumns uses
// the same index for what was asked, chosen and usual, so a new order here has to be matched
// there.
constexpr std::array<Role, 3> kRoles = {Role::kTemperature, Role::kChange, Role::kTime};
constexpr std::array<const char*, 3> kRoleName = {"temperature", "change", "time"};
constexpr std::array<const char*, 3> kRoleOption = {"--temperature", "--change", "--time"};

// The index c counts from 0 and the label from 1, the way a user counts: c = 0 with the title
// "Temp" and the unit "K" gives 1 'Temp K'.
std::string ColumnLabel(const TableLayout& layout, std::size_t c) {
  std::string label = std::to_string(c + 1);
  if (!layout.titles.empty()) label += " '" + FullTitle(layout, c) + "'";
  return label;
}

std::string AllColumns(const TableLayout& layout) {
  std::string out;
  for (std::size_t c = 0; c < static_cast<std::size_t>(layout.columnCount); ++c) {
    if (c > 0) out += ", ";
    out += ColumnLabel(layout, c);
  }
  return out;
}

// The first data line with its fields numbered, so that a user counts columns in one look.
std::string FirstDataLine(const TableLayout& layout) {
  constexpr std::size_t kShownFields = 24;
  std::string out = "line " + std::to_string(layout.firstDataLine) + " holds";
  for (std::size_t c = 0; c < layout.firstDataFields.size(); ++c) {
    if (c == kShownFields) {
      out += " ...";
      break;
    }
    std::string field = layout.firstDataFields[c];
    // A field of more than 20 characters becomes 17 and three dots, so what is shown never exceeds
    // 20.
    if (field.size() > 20) field = field.substr(0, 17) + "...";
    out += " [" + std::to_string(c + 1) + "] " + field;
  }
  return out;
}

// Takes plain digits and nothing else, so "+3" or "-1" is no number and is looked up as a title
// instead. Six digits at most keep n far below the overflow of an int. "0" passes here and is
// refused by the range check in ResolveRequest.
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
std::string WhatPrecedes(const TableLayout& layout) {
  std::string out;
  const std::size_t n = layout.headLines.size();
  // At most the last two lines, the ones nearest the data: with n = 5 it starts at 3. The test n >
  // 2 also keeps the unsigned n - 2 from wrapping round when there are fewer.
  for (std::size_t h = n > 2 ? n - 2 : 0; h < n; ++h) {
    const HeadLine& head = layout.headLines[h];
    if (!out.empty()) out += "; ";
    std::string text(TrimBlanks(head.text));
    if (text.size() > 50) text = text.substr(0, 47) + "...";
    out += "line " + std::to_string(head.line) + " '" + text + "'";
  }
  return out;
}

// Turns the text of one option into a column index from 0, or throws an ImportError that starts
// with the option as the user gave it. A number is tried before a title, so a column titled "300"
// can be reached by its position but not by that title.
int ResolveRequest(const TableLayout& layout, std::size_t role, const std::string& request) {
  const std::string option = std::string(kRoleOption[role]) + " " + request;
  if (const std::optional<int> n = ColumnNumber(request)) {
    if (*n < 1 || *n > layout.columnCount) {
      throw ImportError(option + ": no such column; the data has " +
                        std::to_string(layout.columnCount) + " columns (" + FirstDataLine(layout) +
                        ")");
    }
    // Users count columns from 1, the code from 0.
    return *n - 1;
  }
  if (layout.titles.empty()) {
    throw ImportError(option + ": the file has no title row that matches its " +
                      std::to_string(layout.columnCount) +
                      " columns, so give the column by its number (" + FirstDataLine(layout) + ")");
  }
  // All matches are gathered instead of stopping at the first, so that a title that stands twice
  // is reported and not settled by position.
  std::vector<int> found;
  for (std::size_t c = 0; c < layout.titles.size(); ++c) {
    const std::string& unit = layout.titleUnits[c];
    // Three ways to name a column: for the title "Temp" with the unit "K", the requests "temp",
    // "temp k" and "k" all match. The test for an empty unit keeps a column without one out of the
    // unit comparison.
    if (SameIgnoringCase(layout.titles[c], request) ||
        SameIgnoringCase(FullTitle(layout, c), request) ||
        (!unit.empty() && SameIgnoringCase(unit, request))) {
      found.push_back(static_cast<int>(c));
    }
  }
  if (found.size() == 1) return found[0];
  if (found.empty()) {
    throw ImportError(option + ": no column has this title; the columns are " + AllColumns(layout));
  }
  throw ImportError(option + ": several columns have this title; give its number (columns " +
                    AllColumns(layout) + ")");
}

}  // namespace

// An index beyond the titles or the units counts as an empty one, so the result may be empty. The
// blank is put in only between two parts that are both there.
std::string FullTitle(const TableLayout& layout, std::size_t c) {
  std::string title = c < layout.titles.size() ? layout.titles[c] : std::string();
  if (c < layout.titleUnits.size() && !layout.titleUnits[c].empty()) {
    if (!title.empty()) title += ' ';
    title += layout.titleUnits[c];
  }
  return title;
}

// Settles the columns in three stages: what the options name, then what the titles say, and
// without titles the usual positions. The result holds indices from 0; temperature and change are
// set on each return, while time is -1 when there is none. Whatever stays undecided throws with a
// hint at the option to give.
ColumnChoice ChooseColumns(const TableLayout& layout, const ColumnRequest& request) {
  const std::array<const std::string*, 3> asked = {&request.temperature, &request.change,
                                                   &request.time};
  // -1 means that no column is chosen yet for this role.
  std::array<int, 3> chosen = {-1, -1, -1};
  for (std::size_t r = 0; r < 3; ++r) {
    if (!asked[r]->empty()) chosen[r] = ResolveRequest(layout, r, *asked[r]);
  }
  for (std::size_t a = 0; a < 3; ++a) {
    for (std::size_t b = a + 1; b < 3; ++b) {
      // Without the test for >= 0, two roles that are both still open would compare equal at -1
      // and be reported as a clash.
      if (chosen[a] >= 0 && chosen[a] == chosen[b]) {
        throw ImportError(std::string(kRoleOption[a]) + " and " + kRoleOption[b] +
                          " both name column " + std::to_string(chosen[a] + 1));
      }
    }
  }
  // Reads chosen by reference. While the candidates are gathered it holds just the columns given
  // by option, so a column the user assigned is no candidate for another role.
  auto taken = [&](int c) { return c == chosen[0] || c == chosen[1] || c == chosen[2]; };

  const bool anyAsked = chosen[0] >= 0 || chosen[1] >= 0 || chosen[2] >= 0;
  if (!layout.titles.empty()) {
    std::array<std::vector<int>, 3> candidates;
    for (std::size_t r = 0; r < 3; ++r) {
      if (chosen[r] >= 0) continue;
      for (int c = 0; c < layout.columnCount; ++c) {
        if (taken(c)) continue;
        if (TitleSays(kRoles[r], FullTitle(layout, static_cast<std::size_t>(c)))) {
          candidates[r].push_back(c);
        }
      }
    }
    // A column that two roles could take is taken by neither on a guess.
    for (std::size_t a = 0; a < 3; ++a) {
      // This runs before any candidate is chosen, so a column that fits two roles is refused even
      // when one of them has a second candidate. Roles given by option have empty lists here and
      // cannot clash.
      for (std::size_t b = a + 1; b < 3; ++b) {
        for (int c : candidates[a]) {
          for (int d : candidates[b]) {
            if (c != d) continue;
            throw ImportError("column " + ColumnLabel(layout, static_cast<std::size_t>(c)) +
                              " could be the " + kRoleName[a] + " or the " + kRoleName[b] +
                              "; say which with " + kRoleOption[a] + " and " + kRoleOption[b]);
          }
        }
      }
    }
    for (std::size_t r = 0; r < 3; ++r) {
      if (chosen[r] >= 0) continue;
      // One candidate is taken and several are an error. The clash check above has made sure that
      // this column belongs to no other role.
      if (candidates[r].size() == 1) {
        chosen[r] = candidates[r][0];
      } else if (candidates[r].size() > 1) {
        std::string list;
        for (int c : candidates[r]) {
          if (!list.empty()) list += ", ";
          list += ColumnLabel(layout, static_cast<std::size_t>(c));
        }
        throw ImportError("several columns could be the " + std::string(kRoleName[r]) + " (" +
                          list + "); give " + kRoleOption[r] + " COL");
      } else if (kRoles[r] != Role::kTime) {
        // Reached for temperature and change alone. A missing time is no error: its index stays
        // -1.
        throw ImportError("no column title says which is the " + std::string(kRoleName[r]) +
                          " (columns " + AllColumns(layout) + "); give " + kRoleOption[r] +
                          " COL (" + FirstDataLine(layout) + ")");
      }
    }
    return {chosen[0], chosen[1], chosen[2]};
  }

  // No titles: the usual layouts, but only when nothing at all precedes the data (a line there
  // that fits no column may well say the columns are something else) and every column given
  // agrees with the layout.
  if (layout.headLineCount == 0 && (layout.columnCount == 2 || layout.columnCount == 3)) {
    // Indexed by role, not by column. Two columns are temperature, change; three are time,
    // temperature, change, hence {1, 2, 0}.
    const std::array<int, 3> usual =
        layout.columnCount == 2 ? std::array<int, 3>{0, 1, -1} : std::array<int, 3>{1, 2, 0};
    bool agrees = true;
    // A role that was not asked for agrees with anything. With three columns "--change 3" gives
    // index 2 and agrees; "--change 2" gives 1, so the usual layout is dropped and the temperature
    // has to be given as well.
    for (std::size_t r = 0; r < 3; ++r) agrees = agrees && (chosen[r] < 0 || chosen[r] == usual[r]);
    if (agrees) return {usual[0], usual[1], usual[2]};
  }
  // The two columns that are needed were both given by number, so what precedes the data no longer
  // matters. The time is the one asked for, or -1.
  if (chosen[0] >= 0 && chosen[1] >= 0) return {chosen[0], chosen[1], chosen[2]};
  std::string found;
  if (layout.headLineCount == 0) {
    found = "the data has " + std::to_string(layout.columnCount) + " columns and no title row";
  } else {
    found = "no title row matches the " + std::to_string(layout.columnCount) +
            " columns of the data (" + WhatPrecedes(layout) + ")";
  }
  const std::string ask = anyAsked ? "give both --temperature N and --change N"
                                   : "give the columns by number: --temperature N --change N "
                                     "(and --time N when there is one)";
  throw ImportError(found + "; " + ask + "; " + FirstDataLine(layout));
}

// ---- Units --------------------------------------------------------------------------------

namespace {

// Tokens of a title between blanks and brackets.
std::vector<std::string> Pieces(std::string_view title) {
  // Runs of blanks and brackets leave no empty pieces: "dl/l0 [1e-6]" gives "dl/l0" and "1e-6".
  // The brackets themselves are lost.
  std::vector<std::string> out;
  std::string piece;
  for (char c : title) {
    if (c == ' ' || c == '\t' || c == '[' || c == ']' || c == '(' || c == ')') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

// 1E-6, e-6, 10^-6 (and 10-6 in brackets): the power of ten, or none.
std::optional<int> PowerOfTen(std::string_view folded, bool bracketed) {
  // The text must already be folded, as the tests look for a small "x" and "e". The prefix is
  // stripped step by step until a sign and digits remain: "x10^-6" becomes "10^-6", then "-6", and
  // gives -6.
  std::string_view p = folded;
  if (p.starts_with("x") || p.starts_with("*")) p.remove_prefix(1);
  // The multiplication sign takes two bytes in UTF-8, so two are removed.
  if (p.starts_with("\xC3\x97")) p.remove_prefix(2);  // ×
  if (p.starts_with("10^")) {
    p.remove_prefix(3);
  } else if (p.starts_with("1e")) {
    p.remove_prefix(2);
  } else if (p.starts_with("e")) {
    p.remove_prefix(1);
  } else if (bracketed && p.starts_with("10") && p.size() > 2 && p[2] == '-') {
    // Only the "10" goes; the minus after it is left for the sign step below, so "10-6" gives -6.
    p.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  int sign = 1;
  if (p.starts_with("-")) {
    sign = -1;
    p.remove_prefix(1);
  } else if (p.starts_with("+")) {
    p.remove_prefix(1);
  }
  // One or two digits, so the result lies within -99 to 99. "1e" with nothing after it is no power
  // of ten, nor is "1e-006".
  if (p.empty() || p.size() > 2) return std::nullopt;
  int n = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return sign * n;
}

// The names a --unit value may give, each unit's own name first (the one ChangeUnitName gives),
// then the symbols that stand for it.
struct ChangeUnitSpelling {
  std::string_view text;
  ChangeUnit unit;
};
// Spellings of one unit must stay next to each other, since ChangeUnitNames starts a new name
// wherever the unit differs from the entry before. The micro sign and the Greek mu look alike but
// have different bytes, so both are listed.
inline constexpr ChangeUnitSpelling kChangeUnitSpellings[] = {{"um", kMicrometre},
                                                              {"\xC2\xB5m", kMicrometre},
                                                              {"\xCE\xBCm", kMicrometre},
                                                              {"mm", kMillimetre},
                                                              {"nm", kNanometre},
                                                              {"percent", kPercent},
                                                              {"%", kPercent},
                                                              {"permille", kPermille},
                                                              {"\xE2\x80\xB0", kPermille},
                                                              {"strain", kStrain},
                                                              {"ppm", kPpm}};

}  // namespace

// Collects each unit that the title mentions in any notation and accepts the result when they all
// agree. The caller gets nullopt both for a title without a unit and for one with two different
// units.
std::optional<ChangeUnit> ChangeUnitFromTitle(std::string_view title) {
  std::optional<ChangeUnit> found;
  bool several = false;
  // The same unit found twice does no harm. Once two different ones were seen, several stays true
  // whatever follows.
  auto take = [&](ChangeUnit unit) {
    if (found && *found != unit) several = true;
    found = unit;
  };
  const std::vector<Word> words = Words(title);
  for (std::size_t k = 0; k < words.size(); ++k) {
    const double mm = LengthUnitMm(words[k].folded);
    if (mm == 0) {
      if (words[k].folded == "ppm") take(kPpm);
      continue;
    }
    // A length over a length, with or without blanks about the slash, is a ratio.
    if (k + 1 < words.size()) {
      // The offsets of the words point into title itself, so this has to cut from title and not
      // from a folded copy.
      const std::string_view between =
          TrimBlanks(title.substr(words[k].end, words[k + 1].begin - words[k].end));
      const double below = LengthUnitMm(words[k + 1].folded);
      if (between == "/" && below > 0) {
        // Microstrain per unit of the column. For um/m that is 1e6 * 0.001 mm / 1000 mm = 1.
        take(ChangeUnit::Ratio(1e6 * mm / below));
        // Skips the word below the slash. Otherwise the "mm" of "um/mm" would be taken next as a
        // length and contradict the ratio.
        ++k;
        continue;
      }
    }
    // A metre or a centimetre alone is no change of a sample.
    if (words[k].folded != "m" && words[k].folded != "cm") take(ChangeUnit::Length(mm));
  }
  const std::string folded = Folded(title);
  for (const std::string& piece : Pieces(folded)) {
    if (const std::optional<int> p = PowerOfTen(piece, true)) {
      // The exponent is shifted by 6 because a ratio is kept in microstrain: 1E-6 gives 10^0 = 1,
      // 1E-3 gives 1000.
      take(ChangeUnit::Ratio(std::pow(10.0, 6 + *p)));
    }
  }
  // A strain titled as a pure number: "[-]", "(1)", "Strain/1".
  for (std::size_t open = folded.find_first_of("[("); open != std::string::npos;
       open = folded.find_first_of("[(", open + 1)) {
    // Either kind of closing bracket ends the part. An opening one that is never closed ends the
    // search.
    const std::size_t close = folded.find_first_of("])", open + 1);
    if (close == std::string::npos) break;
    const std::string_view inside =
        TrimBlanks(std::string_view(folded).substr(open + 1, close - open - 1));
    if (inside == "-" || inside == "1") take(kStrain);
  }
  // The last slash counts, so what follows it is the denominator: "strain/1" leaves "1", while
  // "dl/l0" leaves "l0" and takes nothing.
  if (const std::size_t slash = folded.rfind('/'); slash != std::string::npos) {
    const std::string_view after = TrimBlanks(std::string_view(folded).substr(slash + 1));
    if (after == "-" || after == "1") take(kStrain);
  }
  if (title.find('%') != std::string_view::npos) take(kPercent);
  if (title.find("\xE2\x80\xB0") != std::string_view::npos) take(kPermille);
  if (several) return std::nullopt;
  return found;
}

// Reads the text of an option more strictly than a title. The whole text is compared with the
// table first; then a ratio is accepted if each of its words can be part of one.
std::optional<ChangeUnit> ParseChangeUnit(std::string_view text) {
  for (const ChangeUnitSpelling& spelling : kChangeUnitSpellings) {
    if (SameIgnoringCase(text, spelling.text)) return spelling.unit;
  }
  // Ratios as titles write them (um/m, 1E-6); a text that holds anything else is no unit.
  const std::vector<Word> words = Words(text);
  // ChangeUnitFromTitle passes over words it does not know, so without this check "about um" would
  // be read as micrometres. Bare digits pass here as possible parts of a power of ten; whether
  // they make up a unit is decided by the call below.
  for (const Word& w : words) {
    if (LengthUnitMm(w.folded) == 0 && w.folded != "ppm" && !PowerOfTen(w.folded, false) &&
        !(w.folded == "1e" || w.folded == "10" || w.folded == "e" ||
          (!w.folded.empty() && w.folded.find_first_not_of("0123456789") == std::string::npos))) {
      return std::nullopt;
    }
  }
  return ChangeUnitFromTitle(text);
}

std::string ChangeUnitNames() {
  std::string out;
  const ChangeUnitSpelling* previous = nullptr;
  for (const ChangeUnitSpelling& spelling : kChangeUnitSpellings) {
    // Prints the first of each run of entries with the same unit, so "um" stands for its other two
    // spellings too.
    if (previous == nullptr || previous->unit != spelling.unit) {
      if (!out.empty()) out += ", ";
      out += spelling.text;
    }
    previous = &spelling;
  }
  return out;
}

// A unit in the table gets its listed name. Others are written out from their factor, as a length
// in mm, a power of ten or a fraction of the length.
std::string ChangeUnitName(const ChangeUnit& unit) {
  for (const ChangeUnitSpelling& spelling : kChangeUnitSpellings) {
    if (spelling.unit == unit) return std::string(spelling.text);
  }
  char text[48];
  if (unit.kind == ChangeUnit::Kind::kLength) {
    std::snprintf(text, sizeof text, "%.6g mm", unit.perUnit);
  } else {
    // Undoes the shift by 6: nm/m has perUnit 0.001, so the logarithm is -3 and the name 1E-9.
    const double exponent = std::round(std::log10(unit.perUnit)) - 6;
    // The factor may come from a division or from pow, so it is compared with a relative tolerance
    // and not for equality.
    if (std::fabs(std::pow(10.0, exponent + 6) / unit.perUnit - 1) < 1e-9) {
      std::snprintf(text, sizeof text, "1E%d", static_cast<int>(exponent));
    } else {
      // From microstrain back to a plain fraction: perUnit 25000 reads "0.025 of the length".
      std::snprintf(text, sizeof text, "%.6g of the length", unit.perUnit * 1e-6);
    }
  }
  return text;
}

bool UnitNeedsLength(const ChangeUnit& unit) {
  return unit.kind == ChangeUnit::Kind::kLength;
}

// For a length, perUnit is in mm: 1 um on a sample of 25 mm is 1e6 * 0.001 / 25 = 40 microstrain.
// In that case lengthMm must not be zero; for a ratio it is not used.
double MicroStrainPerUnit(const ChangeUnit& unit, double lengthMm) {
  return unit.kind == ChangeUnit::Kind::kLength ? 1e6 * unit.perUnit / lengthMm : unit.perUnit;
}

const char* TemperatureUnitName(TemperatureUnit unit) {
  switch (unit) {
    case TemperatureUnit::kKelvin:
      return "K";
    case TemperatureUnit::kFahrenheit:
      // The literal is in two parts because F is a hexadecimal digit: written together, the escape
      // would run on into the letter. The same holds for the C below.
      return "\xC2\xB0"
             "F";
    case TemperatureUnit::kCelsius:
      break;
  }
  return "\xC2\xB0"
         "C";
}

// Looks at the words of the title first and then at the places where a unit stands. Two different
// known units throw, and so does a foreign unit with no known one beside it; a title that names no
// unit means Celsius.
TemperatureUnit TemperatureUnitFromTitle(std::string_view title) {
  std::optional<TemperatureUnit> found;
  std::string unknown;
  auto take = [&](TemperatureUnit unit) {
    if (found && *found != unit) {
      throw ImportError("the temperature column's title, '" + std::string(title) +
                        "', names both " + TemperatureUnitName(*found) + " and " +
                        TemperatureUnitName(unit));
    }
    found = unit;
  };
  // A lone "c", "f" or "k" may be any abbreviation, so it counts as a unit only when unitPlace is
  // set.
  auto classify = [&](std::string_view folded, bool unitPlace) {
    if (folded ==
            "\xC2\xB0"
            "c" ||
        folded == "degc" || folded == "celsius" || (unitPlace && folded == "c")) {
      take(TemperatureUnit::kCelsius);
    } else if (folded ==
                   "\xC2\xB0"
                   "f" ||
               folded == "degf" || folded == "fahrenheit" || (unitPlace && folded == "f")) {
      take(TemperatureUnit::kFahrenheit);
    } else if (folded == "kelvin" || (unitPlace && folded == "k")) {
      take(TemperatureUnit::kKelvin);
    } else if (folded.find("\xC2\xB0") != std::string_view::npos ||
               (unitPlace && IsUnitToken(folded))) {
      // Keeps the first foreign unit for the message but does not throw yet, as a known unit may
      // still follow.
      if (unknown.empty()) unknown = std::string(folded);
    }
  };
  for (const Word& w : Words(title)) classify(w.folded, false);
  // Where a unit stands: in brackets, after a slash, or last after the name (a units row).
  const std::string folded = Folded(title);
  // One unit may be found at several places, or among the words as well; take accepts the
  // repetition.
  std::vector<std::string> places;
  for (std::size_t open = folded.find_first_of("[("); open != std::string::npos;
       open = folded.find_first_of("[(", open + 1)) {
    const std::size_t close = folded.find_first_of("])", open + 1);
    if (close == std::string::npos) break;
    places.push_back(std::string(TrimBlanks(folded.substr(open + 1, close - open - 1))));
  }
  if (const std::size_t slash = folded.rfind('/'); slash != std::string::npos) {
    places.push_back(std::string(TrimBlanks(folded.substr(slash + 1))));
  }
  if (const std::size_t blank = folded.rfind(' '); blank != std::string::npos) {
    places.push_back(folded.substr(blank + 1));
  }
  for (const std::string& place : places) {
    // A place with a blank inside is a phrase and not a unit, such as the brackets in "T (of the
    // sample)".
    if (!place.empty() && place.find(' ') == std::string::npos) classify(place, true);
  }
  // A known unit outweighs a foreign one, so this has to come before the test of unknown.
  if (found) return *found;
  if (!unknown.empty()) {
    throw ImportError("the temperature column's title, '" + std::string(title) + "', gives '" +
                      unknown +
                      "', which is no unit of temperature (\xC2\xB0"
                      "C, K or \xC2\xB0"
                      "F)");
  }
  return TemperatureUnit::kCelsius;
}

double ToCelsius(double value, TemperatureUnit unit) {
  switch (unit) {
    case TemperatureUnit::kKelvin:
      return value - 273.15;
    case TemperatureUnit::kFahrenheit:
      // Multiplying first keeps the arithmetic in double; 5 / 9 by itself would be an integer
      // division and give 0. For 212 this is 180 * 5 / 9 = 100.
      return (value - 32) * 5 / 9;
    case TemperatureUnit::kCelsius:
      break;
  }
  return value;
}

// The first word that is a unit of time decides. A title without one, or an empty title, means
// seconds.
double SecondsPerTimeUnit(std::string_view title) {
  for (const Word& w : Words(title)) {
    if (const double s = TimeUnitSeconds(w.folded); s > 0) return s;
  }
  return 1;
}

// ---- The record ----------------------------------------------------------------------------

Record ReadRecord(InstrumentReader& reader, const RecordPlan& plan, RecordNotes* notes) {
  // The indices are checked before reading, because Row uses them on the values without a further
  // check. A time of -1 stands for no time column and passes both checks.
  const ColumnChoice& c = plan.columns;
  const int n = reader.Layout().columnCount;
  if (c.temperature < 0 || c.change < 0 || c.temperature == c.change ||
      (c.time >= 0 && (c.time == c.temperature || c.time == c.change))) {
    throw ImportError("the temperature, change and time need columns of their own");
  }
  for (int col : {c.temperature, c.change, c.time}) {
    if (col >= n) throw ImportError("column " + std::to_string(col + 1) + " missing");
  }
  // Receives the rows while the reader runs: each is checked, converted to Celsius, microstrain
  // and seconds, and handed to the spike filter, which passes points on to Keep.
  struct Sink final : RowSink {
    Record record;
    const RecordPlan& plan;
    RecordNotes found;
    SpikeFilter spikes;
    double firstTime = 0, lastTime = 0;
    bool started = false;
    explicit Sink(const RecordPlan& p) : plan(p), spikes(p.columns.time >= 0) {}
    void Rows(const double* values, std::size_t stride, const int* lines,
              std::size_t count) override {
      // Consecutive rows lie stride values apart; lines[k] is the line number that goes with row
      // k.
      for (std::size_t k = 0; k < count; ++k) Row(values + k * stride, lines[k]);
    }
    void Keep(const SpikeFilter::Point& p) {
      // The time is filled for each point or for none, so record.time is either empty or as long
      // as the other two.
      if (plan.columns.time >= 0) record.time.push_back(p.t);
      record.temperature.push_back(p.T);
      record.dilatation.push_back(p.Y);
    }
    void Row(const double* values, int line) override {
      const ColumnChoice& c = plan.columns;
      // A sensor that gave no value for a column in use: no point here.
      if (std::isnan(values[c.temperature]) || std::isnan(values[c.change]) ||
          (c.time >= 0 && std::isnan(values[c.time]))) {
        // The old count is compared, so the line number is stored for the first such line and left
        // alone afterwards. These lines return before the time is looked at and do not set its
        // zero.
        if (found.linesWithoutValue++ == 0) found.firstLineWithoutValue = line;
        return;
      }
      const double t = ToCelsius(values[c.temperature], plan.temperatureUnit);
      const double y = values[c.change] * plan.microStrainPerUnit;
      // The data file holds single-precision numbers: a value beyond them would arrive as
      // garbage.
      const bool tFits = std::fabs(t) <= FLT_MAX, yFits = std::fabs(y) <= FLT_MAX;
      // Infinity fails the comparison with FLT_MAX too, so it ends here and never reaches the
      // filter.
      if (!tFits || !yFits) {
        throw ImportError("line " + std::to_string(line) + ": " +
                          (tFits ? "the change" : "the temperature") +
                          " is too large for a data file");
      }
      // Stays 0 for each point when there is no time column.
      double seconds = 0;
      if (c.time >= 0) {
        const double s = values[c.time] * plan.secondsPerTimeUnit;
        if (!std::isfinite(s)) {
          throw ImportError("line " + std::to_string(line) + ": the time is too large");
        }
        // The first row with all its values sets the zero of time. Later rows may repeat a time
        // but not go back.
        if (!started) {
          firstTime = s;
          started = true;
        } else if (s < lastTime) {
          throw ImportError("line " + std::to_string(line) + ": the time (column " +
                            std::to_string(c.time + 1) +
                            ") goes back; if that column is not the time, give --time COL with "
                            "the right one");
        }
        lastTime = s;
        // Times of 2 and 2.5 minutes are 120 and 150 seconds and are recorded as 0 and 30.
        seconds = s - firstTime;
      }
      spikes.Add({seconds, t, y, line}, [this](const SpikeFilter::Point& p) { Keep(p); });
    }
  } sink(plan);
  reader.ReadRows(sink);
  // Must follow the last row and precede the use of the record: points the filter still holds
  // reach Keep through this call.
  sink.spikes.Finish([&sink](const SpikeFilter::Point& p) { sink.Keep(p); });
  if (notes != nullptr) {
    *notes = std::move(sink.found);
    // Set after the assignment of found, which replaces the whole of notes and would wipe these
    // two.
    notes->spikes = sink.spikes.Spikes();
    notes->spikeCount = sink.spikes.Count();
  }
  // The record is a member of sink and not a local variable of its own, so without std::move the
  // vectors would be copied.
  return std::move(sink.record);
}

}  // namespace zk::instrument
