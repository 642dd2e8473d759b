// The text conversions of the program: upper case of a to z, UTF-8, code page 437.
#include "base/text.h"

namespace zk {

std::string UpperCaseLetters(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCaseLetter(c);
  return out;
}

// The sizes must match first, as the loop reads b at the positions of a.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCaseLetter(a[i]) != UpperCaseLetter(b[i])) return false;
  }
  return true;
}

// Does no check of its own, so cp must already be a valid code point. U+00E9 takes the two-byte
// branch: 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29 give A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Needs at < text.size(). On kNotUtf8, at stands just one byte past the lead, so a loop over
// broken text still moves on and tries the very next byte as a lead.
char32_t NextUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t start = at++;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  char32_t least = 0;
  // C0 and C1 are left out because they could only begin an overlong form of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    least = 0x10000;
  } else {
    return kNotUtf8;
  }
  std::size_t p = start + 1;
  for (int i = 0; i < extra; ++i, ++p) {
    if (p >= text.size()) return kNotUtf8;
    const auto next = static_cast<unsigned char>(text[p]);
    if ((next & 0xC0) != 0x80) return kNotUtf8;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Catches what the lead byte alone can't: E0 80 AF decodes to 0x2F, below the least of 0x800 for
  // three bytes, and is refused as overlong.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotUtf8;
  at = p;
  return cp;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (NextUtf8(text, at) == kNotUtf8) return false;
  }
  return true;
}

// False for pure ASCII as well as for broken UTF-8; one bad sequence anywhere decides for the
// whole text.
bool IsUtf8BeyondAscii(std::string_view text) {
  bool beyond = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t cp = NextUtf8(text, at);
    if (cp == kNotUtf8) return false;
    if (cp >= 0x80) beyond = true;
  }
  return beyond;
}

int UnicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<int>(cp);
  // Starts at 1, so code 0 is never an answer.
  for (int code = 1; code < 256; ++code) {
    if (code >= 32 && code < 127) continue;
    if (Cp437Unicode[code] == cp) return code;
  }
  return -1;
}

// Control codes go through the table too, unlike in HeaderTextAsCp437, which keeps them.
std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 32 && code < 127) {
      out += ch;
    } else {
      AppendUtf8(out, Cp437Unicode[code]);
    }
  }
  return out;
}

// Text that is not valid UTF-8 is taken to be in code page 437 already and comes back unchanged.
std::string HeaderTextAsCp437(std::string_view text) {
  if (!IsUtf8BeyondAscii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char32_t cp = NextUtf8(text, at);
    // ASCII stays byte for byte, control codes included: they are the same in both encodings.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    const int code = UnicodeToCp437(cp);
    // One byte per code point, so the result can be shorter than the text.
    out += code < 0 ? kNoCp437Glyph : static_cast<char>(code);
  }
  return out;
}

// Uses the same test as HeaderTextAsCp437, so both judge a text's encoding alike. A lone byte 0x82
// is no valid lead, so it is converted through the table.
std::string HeaderTextAsUtf8(std::string_view text) {
  return IsUtf8BeyondAscii(text) ? std::string(text) : Cp437ToUtf8(text);
}

}  // namespace zk
