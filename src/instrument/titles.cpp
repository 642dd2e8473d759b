// The lines above the data: which one names the columns (split however the instrument parts its
// names), the units row under it (fewer fields aligned to the right columns), the words of a
// title in the languages instrument software writes, and a sample length stated in the head.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "instrument/instrument.h"
#include "instrument/text_parts.h"
#include "instrument/title_words.h"

namespace zk::instrument {

std::string AsUtf8(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

namespace {

// Characters beyond ASCII that part words rather than belong to them.
bool PartsWords(char32_t cp) {
  return cp == 0xA0 || cp == 0xD7 || cp == 0xB7 || cp == 0x2030 || cp == 0x2013 || cp == 0x2014 ||
         cp == 0x2212 || cp == kNotUtf8;
}

bool IsWordChar(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  }
  return !PartsWords(cp);
}

void AppendFolded(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp);
    return;
  }
  // Latin-1 letters without their accents, in both cases.
  static constexpr const char* kLatin1[64] = {
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
      "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
      "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};
  if (cp >= 0xC0 && cp <= 0xFF && kLatin1[cp - 0xC0][0] != '\0') {
    out += kLatin1[cp - 0xC0];
    return;
  }
  switch (cp) {
    case 0xB5:   // micro sign
    case 0x3BC:  // Greek mu
      out += 'u';
      return;
    case 0x394:  // Greek capital delta, as in ΔL
    case 0x3B4:
      out += 'd';
      return;
    case 0xBA:  // the ordinal sign, often written for the degree sign
      out += "\xC2\xB0";
      return;
    case 0x2103:  // ℃
      out +=
          "\xC2\xB0"
          "c";
      return;
    case 0x2109:  // ℉
      out +=
          "\xC2\xB0"
          "f";
      return;
    default:
      AppendUtf8(out, cp);
  }
}

}  // namespace

std::string Folded(std::string_view utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) AppendFolded(out, NextUtf8(utf8, at));
  return out;
}

std::vector<Word> Words(std::string_view s) {
  std::vector<Word> words;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t start = at;
    char32_t cp = NextUtf8(s, at);
    if (!IsWordChar(cp)) continue;
    Word w;
    w.begin = start;
    AppendFolded(w.folded, cp);
    std::size_t end = at;
    while (end < s.size()) {
      std::size_t next = end;
      cp = NextUtf8(s, next);
      if (!IsWordChar(cp)) break;
      AppendFolded(w.folded, cp);
      end = next;
    }
    w.end = end;
    w.text = s.substr(start, end - start);
    at = end;
    words.push_back(std::move(w));
  }
  return words;
}

namespace {

// A title says something: a letter, a digit, a character beyond ASCII or a '%'.
bool SaysSomething(std::string_view field) {
  return std::any_of(field.begin(), field.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || u >= 0x80 || c == '%';
  });
}

std::string Unquote(std::string_view field) {
  field = TrimBlanks(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    out += field[i];
    if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') ++i;
  }
  return std::string(TrimBlanks(out));
}

// Fields at an explicit delimiter, quotes respected, as the data lines are cut.
std::vector<std::string> DelimitedFields(std::string_view line, char d) {
  std::vector<std::string> out;
  line = TrimBlanks(line);
  if (line.empty()) return out;
  if (line.back() == d) line.remove_suffix(1);
  std::size_t at = 0;
  for (;;) {
    bool quoted = false;
    std::size_t end = at;
    for (; end < line.size(); ++end) {
      if (line[end] == '"') quoted = !quoted;
      if (!quoted && line[end] == d) break;
    }
    out.push_back(Unquote(line.substr(at, end - at)));
    if (end >= line.size()) return out;
    at = end + 1;
  }
}

bool Bracketed(std::string_view piece) {
  return piece.size() >= 2 && (piece.front() == '(' || piece.front() == '[') &&
         (piece.back() == ')' || piece.back() == ']');
}

enum SplitAt : unsigned { kEveryBlank = 1, kWideBlanks = 2, kSeparators = 4 };

// Names between blanks: at tabs always; at every blank, at runs of two or more, and at a lone
// '-' or '/' between blanks, as asked. A piece that is only a unit in brackets belongs to the
// name before it. Empty when a piece says nothing (a separator left over, say).
std::vector<std::string> SplitNames(std::string_view line, unsigned at) {
  struct Atom {
    std::size_t begin, end;
    bool tabBefore = false;
    std::size_t blanksBefore = 0;
  };
  std::vector<Atom> atoms;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t blanks = 0;
    bool tab = false;
    while (i < line.size() && IsBlank(line[i])) {
      tab = tab || line[i] == '\t';
      ++blanks;
      ++i;
    }
    if (i >= line.size()) break;
    const std::size_t begin = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    atoms.push_back({begin, i, tab, blanks});
  }
  std::vector<std::string> pieces;
  std::size_t pieceBegin = std::string_view::npos, pieceEnd = 0;
  auto close = [&] {
    if (pieceBegin == std::string_view::npos) return;
    const std::string_view piece = line.substr(pieceBegin, pieceEnd - pieceBegin);
    if ((at & (kEveryBlank | kWideBlanks)) != 0 && Bracketed(piece) && !pieces.empty()) {
      pieces.back() += ' ';
      pieces.back() += piece;
    } else {
      pieces.emplace_back(piece);
    }
    pieceBegin = std::string_view::npos;
  };
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const Atom& a = atoms[k];
    const std::string_view text = line.substr(a.begin, a.end - a.begin);
    const bool separator =
        (at & kSeparators) != 0 && (text == "-" || text == "/") && k > 0 && k + 1 < atoms.size();
    if (separator) {
      close();
      continue;
    }
    const bool split =
        a.tabBefore || (at & kEveryBlank) != 0 || ((at & kWideBlanks) != 0 && a.blanksBefore >= 2);
    if (split) close();
    if (pieceBegin == std::string_view::npos) pieceBegin = a.begin;
    pieceEnd = a.end;
  }
  close();
  for (const std::string& p : pieces) {
    if (!SaysSomething(p)) return {};
  }
  return pieces;
}

}  // namespace

std::vector<std::string> NamesFitting(std::string_view text, Delimiter delimiter, int columns,
                                      bool indexColumn) {
  const auto n = static_cast<std::size_t>(columns);
  std::vector<std::vector<std::string>> splits;
  if (delimiter == Delimiter::kBlanks) {
    splits.push_back(SplitNames(text, kEveryBlank));
  } else {
    const char d = delimiter == Delimiter::kTab         ? '\t'
                   : delimiter == Delimiter::kSemicolon ? ';'
                                                        : ',';
    std::vector<std::string> fields = DelimitedFields(text, d);
    // An empty field is a column without a title; one that says nothing is no title at all.
    const bool says = std::all_of(fields.begin(), fields.end(), [](const std::string& f) {
      return f.empty() || SaysSomething(f);
    });
    splits.push_back(says ? fields : std::vector<std::string>{});
  }
  splits.push_back(SplitNames(text, kSeparators));
  splits.push_back(SplitNames(text, kSeparators | kWideBlanks));
  splits.push_back(SplitNames(text, kWideBlanks));
  for (const std::vector<std::string>& s : splits) {
    if (s.size() == n) return s;
  }
  if (indexColumn) {
    for (const std::vector<std::string>& s : splits) {
      if (s.size() + 1 == n && !s.empty()) {
        std::vector<std::string> names{std::string()};
        names.insert(names.end(), s.begin(), s.end());
        return names;
      }
    }
  }
  return {};
}

namespace {

// The tokens of a line cut at blanks, with their first and last character positions.
struct Token {
  std::string text;
  std::size_t begin = 0, end = 0;  // in characters
};

std::vector<Token> BlankTokens(std::string_view utf8) {
  std::vector<Token> out;
  std::size_t at = 0, position = 0;
  bool in = false;
  while (at < utf8.size()) {
    const std::size_t start = at;
    const char32_t cp = NextUtf8(utf8, at);
    const bool blank = cp == ' ' || cp == '\t' || cp == 0xA0;
    if (!blank) {
      if (!in) out.push_back({std::string(), position, position});
      out.back().text.append(utf8, start, at - start);
      out.back().end = position + 1;
    }
    in = !blank;
    ++position;
  }
  return out;
}

// The fields of a units row in a file whose data are cut at semicolons or commas, trimmed of
// blanks, an empty one where a column has no unit (trailing empty fields dropped); nothing for
// another delimiter or a row without it, which is cut at blanks.
std::optional<std::vector<std::string>> DelimitedUnits(std::string_view text, Delimiter delimiter) {
  const char cut = delimiter == Delimiter::kSemicolon ? ';'
                   : delimiter == Delimiter::kComma   ? ','
                                                      : '\0';
  if (cut == '\0' || text.find(cut) == std::string_view::npos) return std::nullopt;
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = std::min(text.find(cut, at), text.size());
    std::string_view field = text.substr(at, end - at);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
      field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    fields.emplace_back(field);
    if (end == text.size()) break;
    at = end + 1;
  }
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields;
}

// A row of units: every token a unit (s, °C, %, µm, kN...), at most one per column; the tokens
// cut at the data's semicolons or commas where the row holds them, else at blanks.
bool IsUnitsRow(std::string_view text, const TableLayout& layout) {
  const auto columns = static_cast<std::size_t>(layout.columnCount);
  if (const auto fields = DelimitedUnits(text, layout.delimiter)) {
    if (fields->size() > columns) return false;
    bool any = false;
    for (const std::string& f : *fields) {
      if (f.empty()) continue;
      if (!IsUnitToken(f)) return false;
      any = true;
    }
    return any;
  }
  const std::vector<Token> tokens = BlankTokens(text);
  if (tokens.empty() || tokens.size() > columns) return false;
  return std::all_of(tokens.begin(), tokens.end(),
                     [](const Token& t) { return IsUnitToken(t.text); });
}

// The units of a row with fewer fields than the data, each to the column of the first data line
// under which it stands; nothing when some would share a column or run out of order.
std::vector<std::string> UnitsByPosition(const std::vector<Token>& units,
                                         const TableLayout& layout) {
  const auto n = static_cast<std::size_t>(layout.columnCount);
  if (layout.delimiter != Delimiter::kBlanks ||
      layout.firstDataText.find('\t') != std::string::npos) {
    return {};
  }
  const std::vector<Token> data = BlankTokens(layout.firstDataText);
  if (data.size() != n) return {};
  std::vector<std::string> out(n);
  std::size_t last = 0;
  bool any = false;
  for (const Token& u : units) {
    const double centre = (static_cast<double>(u.begin) + static_cast<double>(u.end)) / 2;
    std::size_t best = 0;
    double bestDistance = 1e300;
    for (std::size_t c = 0; c < n; ++c) {
      const double lo = static_cast<double>(data[c].begin);
      const double hi = static_cast<double>(data[c].end);
      const double d = centre < lo ? lo - centre : centre > hi ? centre - hi : 0;
      if (d < bestDistance) {
        bestDistance = d;
        best = c;
      }
    }
    if (any && best <= last) return {};
    out[best] = u.text;
    last = best;
    any = true;
  }
  return out;
}

std::vector<std::string> AlignUnits(std::string_view text, const TableLayout& layout) {
  const auto n = static_cast<std::size_t>(layout.columnCount);
  std::vector<std::string> out(n);
  if (const auto fields = DelimitedUnits(text, layout.delimiter)) {
    // Cut as the data are: field k stands over column k, or over column k + 1 after an index
    // that has no unit.
    const std::size_t shift = fields->size() == n                             ? 0
                              : layout.indexColumn && fields->size() + 1 == n ? 1
                                                                              : n;
    if (shift == n) return {};
    for (std::size_t c = 0; c < fields->size(); ++c) out[c + shift] = (*fields)[c];
    return out;
  }
  const std::vector<Token> tokens = BlankTokens(text);
  if (tokens.size() == n) {
    for (std::size_t c = 0; c < n; ++c) out[c] = tokens[c].text;
    return out;
  }
  if (std::vector<std::string> placed = UnitsByPosition(tokens, layout); !placed.empty()) {
    return placed;
  }
  if (layout.indexColumn && tokens.size() + 1 == n) {
    for (std::size_t c = 1; c < n; ++c) out[c] = tokens[c - 1].text;
    return out;
  }
  return {};
}

bool NamesSomeRole(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& name) { return TitleRoleHint(name); });
}

}  // namespace

void FindTitles(TableLayout& layout) {
  const std::vector<HeadLine>& heads = layout.headLines;
  struct Found {
    std::vector<std::string> names, units;
    int titleLine = 0, unitsLine = 0;
  };
  std::optional<Found> fallback;
  for (std::size_t h = heads.size(); h-- > 0;) {
    const HeadLine& line = heads[h];
    std::optional<Found> found;
    if (h > 0 && heads[h - 1].line == line.line - 1 && IsUnitsRow(line.text, layout)) {
      std::vector<std::string> names =
          NamesFitting(heads[h - 1].text, layout.delimiter, layout.columnCount, layout.indexColumn);
      if (!names.empty()) {
        std::vector<std::string> units = AlignUnits(line.text, layout);
        if (units.empty()) units.assign(names.size(), {});
        found = Found{std::move(names), std::move(units), heads[h - 1].line, line.line};
      }
    }
    if (!found) {
      std::vector<std::string> names =
          NamesFitting(line.text, layout.delimiter, layout.columnCount, layout.indexColumn);
      if (!names.empty()) {
        found = Found{names, std::vector<std::string>(names.size()), line.line, 0};
      }
    }
    if (!found) continue;
    if (NamesSomeRole(found->names) || NamesSomeRole(found->units)) {
      fallback = std::move(found);
      break;
    }
    if (!fallback) fallback = std::move(found);
  }
  if (!fallback) return;
  layout.titles = std::move(fallback->names);
  layout.titleUnits = std::move(fallback->units);
  layout.titleLine = fallback->titleLine;
  layout.unitsLine = fallback->unitsLine;
}

std::optional<double> StatedLengthMm(std::string_view line) {
  const std::vector<Word> words = Words(line);
  std::size_t keyEnd = std::string_view::npos;
  for (const Word& w : words) {
    if (NamesAChangeOfLength(w.folded)) return std::nullopt;  // a change of length is no length
    if (keyEnd == std::string_view::npos && IsLengthKey(w.folded)) keyEnd = w.end;
  }
  if (keyEnd == std::string_view::npos) return std::nullopt;
  const std::string rest = Folded(line.substr(keyEnd));
  // The first number after the key.
  std::size_t at = 0;
  while (at < rest.size() && !(rest[at] >= '0' && rest[at] <= '9')) ++at;
  if (at >= rest.size()) return std::nullopt;
  std::size_t end = at;
  while (end < rest.size() &&
         ((rest[end] >= '0' && rest[end] <= '9') || rest[end] == '.' || rest[end] == ',')) {
    ++end;
  }
  std::string digits = rest.substr(at, end - at);
  while (!digits.empty() && (digits.back() == '.' || digits.back() == ',')) digits.pop_back();
  if (std::count(digits.begin(), digits.end(), '.') +
          std::count(digits.begin(), digits.end(), ',') >
      1) {
    return std::nullopt;
  }
  std::replace(digits.begin(), digits.end(), ',', '.');
  const std::optional<double> value = ParseNumber(digits, '.');
  if (!value || !(*value > 0)) return std::nullopt;
  // The unit: mm or µm standing alone (or right after the number) anywhere after the key.
  auto isLetter = [](char c) { return c >= 'a' && c <= 'z'; };
  for (std::size_t k = 0; k + 1 < rest.size(); ++k) {
    const bool mm = rest.compare(k, 2, "mm") == 0;
    const bool um = rest.compare(k, 2, "um") == 0;
    if (!mm && !um) continue;
    if (k > 0 && isLetter(rest[k - 1])) continue;
    if (k + 2 < rest.size() && isLetter(rest[k + 2])) continue;
    return mm ? *value : *value / 1000;
  }
  return std::nullopt;
}

}  // namespace zk::instrument
