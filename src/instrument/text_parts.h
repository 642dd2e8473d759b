// Small text helpers the room's files share: blanks, Latin-1 to UTF-8, and words folded for
// matching names in several languages. Not part of the room's interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zk::instrument {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The text as UTF-8: kept when it is well-formed UTF-8, read as Latin-1 otherwise.
std::string AsUtf8(std::string_view bytes);

// A word of a title: letters, digits and characters beyond ASCII, with the byte after it.
struct Word {
  std::string_view text;  // as written
  std::string folded;     // lower case, accents dropped (é as e, ä as a, ß as ss), Δ as d
  std::size_t begin = 0;  // byte offsets in the title
  std::size_t end = 0;
};
std::vector<Word> Words(std::string_view utf8);
// Lower case with accents dropped, as Word::folded.
std::string Folded(std::string_view utf8);

}  // namespace zk::instrument
