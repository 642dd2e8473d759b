// zk-fontgen: turns the 8x8 and 8x16 VGA console fonts (PSF with a Unicode table) into the
// compiled-in code page 437 glyph tables, so the program needs no font file at run time.
//
//   zk-fontgen IN8.psf.gz IN16.psf.gz OUT.cpp
//
// The console fonts are ordered for the Linux console, not by code page 437, so every glyph is
// found through the font's Unicode table.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437 as Unicode. Code 0 shows as a blank; 1 to 31 and 127 are the PC's symbols.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

struct Font {
  int height = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;  // one row byte per pixel row, bit 7 left
  std::map<char32_t, int> glyphOf;                // Unicode code point -> glyph number
};

bool ReadGzip(const char* path, std::vector<std::uint8_t>& bytes) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return false;
  std::uint8_t buffer[4096];
  int got = 0;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool ok = got == 0;
  gzclose(file);
  return ok;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Decodes one UTF-8 sequence at b[at]; advances at. Returns 0xFFFFFFFF on a malformed sequence.
char32_t NextUtf8(const std::vector<std::uint8_t>& b, std::size_t& at) {
  const std::uint8_t lead = b[at++];
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return 0xFFFFFFFF;
  }
  for (int i = 0; i < extra; ++i) {
    if (at >= b.size() || (b[at] & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b[at++] & 0x3F);
  }
  return cp;
}

// Reads a PSF1 or PSF2 font with a Unicode table; the glyphs must be 8 pixels wide.
bool ReadPsf(const char* path, Font& font, std::string& error) {
  std::vector<std::uint8_t> b;
  if (!ReadGzip(path, b)) {
    error = "cannot read";
    return false;
  }
  std::size_t glyphCount = 0;
  std::size_t glyphBytes = 0;
  std::size_t glyphsAt = 0;
  bool psf2 = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    const std::uint8_t mode = b[2];
    glyphBytes = b[3];
    glyphCount = (mode & 0x01) != 0 ? 512 : 256;
    glyphsAt = 4;
    if ((mode & 0x02) == 0) {
      error = "no Unicode table";
      return false;
    }
    font.height = static_cast<int>(glyphBytes);
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u) {
    psf2 = true;
    glyphsAt = Le32(b, 8);
    const std::uint32_t flags = Le32(b, 12);
    glyphCount = Le32(b, 16);
    glyphBytes = Le32(b, 20);
    font.height = static_cast<int>(Le32(b, 24));
    const std::uint32_t width = Le32(b, 28);
    if (width != 8 || glyphBytes != static_cast<std::size_t>(font.height)) {
      error = "glyphs are not 8 pixels wide";
      return false;
    }
    if ((flags & 0x01) == 0) {
      error = "no Unicode table";
      return false;
    }
  } else {
    error = "not a PSF font";
    return false;
  }
  if (font.height <= 0 || glyphsAt + glyphCount * glyphBytes > b.size()) {
    error = "truncated";
    return false;
  }
  for (std::size_t g = 0; g < glyphCount; ++g) {
    const auto first = b.begin() + static_cast<std::ptrdiff_t>(glyphsAt + g * glyphBytes);
    font.glyphs.emplace_back(first, first + static_cast<std::ptrdiff_t>(glyphBytes));
  }
  std::size_t at = glyphsAt + glyphCount * glyphBytes;
  // Only single code points are kept; combining sequences (after the separator) are skipped.
  for (std::size_t g = 0; g < glyphCount && at < b.size(); ++g) {
    bool inSequence = false;
    if (!psf2) {
      while (at + 1 < b.size()) {
        const char16_t unit = static_cast<char16_t>(b[at] | (b[at + 1] << 8));
        at += 2;
        if (unit == 0xFFFF) break;
        if (unit == 0xFFFE) inSequence = true;
        if (!inSequence) font.glyphOf.emplace(unit, static_cast<int>(g));
      }
    } else {
      while (at < b.size()) {
        if (b[at] == 0xFF) {
          ++at;
          break;
        }
        if (b[at] == 0xFE) {
          ++at;
          inSequence = true;
          continue;
        }
        const char32_t cp = NextUtf8(b, at);
        if (cp == 0xFFFFFFFF) {
          error = "malformed Unicode table";
          return false;
        }
        if (!inSequence) font.glyphOf.emplace(cp, static_cast<int>(g));
      }
    }
  }
  return true;
}

// Code points the console fonts carry in place of a code page 437 one that they lack.
char32_t Alternate(char32_t cp) {
  switch (cp) {
    case 0x25BA:
      return 0x25B6;  // black right-pointing pointer: the triangle
    case 0x25C4:
      return 0x25C0;
    default:
      return 0;
  }
}

bool FindGlyph(const Font& font, char32_t cp, std::vector<std::uint8_t>& rows) {
  auto found = font.glyphOf.find(cp);
  if (found == font.glyphOf.end() && Alternate(cp) != 0) found = font.glyphOf.find(Alternate(cp));
  if (found == font.glyphOf.end()) return false;
  rows = font.glyphs[static_cast<std::size_t>(found->second)];
  return true;
}

// The glyph of a code in the font, or else the other font's glyph fitted to this height (rows
// doubled, or pairs of rows merged), or else a blank with a warning.
std::vector<std::uint8_t> GlyphFor(const Font& font, const Font& other, int code,
                                   const char* path) {
  std::vector<std::uint8_t> rows;
  if (FindGlyph(font, kCp437[code], rows)) return rows;
  rows.assign(static_cast<std::size_t>(font.height), 0);
  std::vector<std::uint8_t> borrowed;
  if (FindGlyph(other, kCp437[code], borrowed)) {
    for (int r = 0; r < font.height; ++r) {
      if (other.height == font.height * 2) {
        rows[r] = borrowed[2 * r] | borrowed[2 * r + 1];
      } else if (other.height * 2 == font.height) {
        rows[r] = borrowed[r / 2];
      }
    }
    return rows;
  }
  if (code != 0 && code != 32)
    std::fprintf(stderr, "zk-fontgen: %s has no glyph for U+%04X (code %d); left blank\n", path,
                 static_cast<unsigned>(kCp437[code]), code);
  return rows;
}

void WriteTable(std::FILE* out, const Font& font, const Font& other, const char* name,
                const char* path) {
  std::fprintf(out, "const std::uint8_t %s[256][%d] = {\n", name, font.height);
  for (int code = 0; code < 256; ++code) {
    const std::vector<std::uint8_t> rows = GlyphFor(font, other, code, path);
    std::fprintf(out, "    {");
    for (int r = 0; r < font.height; ++r)
      std::fprintf(out, "%s0x%02X", r == 0 ? "" : ", ", rows[r]);
    std::fprintf(out, "},  // %d\n", code);
  }
  std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zk-fontgen IN8.psf.gz IN16.psf.gz OUT.cpp\n");
    return 2;
  }
  Font font8;
  Font font16;
  std::string error;
  if (!ReadPsf(argv[1], font8, error) || font8.height != 8) {
    std::fprintf(stderr, "zk-fontgen: %s: %s\n", argv[1],
                 error.empty() ? "not 8x8" : error.c_str());
    return 1;
  }
  error.clear();
  if (!ReadPsf(argv[2], font16, error) || font16.height != 16) {
    std::fprintf(stderr, "zk-fontgen: %s: %s\n", argv[2],
                 error.empty() ? "not 8x16" : error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "zk-fontgen: cannot write %s\n", argv[3]);
    return 1;
  }
  std::fprintf(out, "// Generated by zk-fontgen from the VGA console fonts. Do not edit.\n");
  std::fprintf(out, "#include \"display/vga_font.h\"\n\nnamespace zk {\n\n");
  WriteTable(out, font8, font16, "VgaFont8", argv[1]);
  WriteTable(out, font16, font8, "VgaFont16", argv[2]);
  std::fprintf(out, "const char16_t Cp437Unicode[256] = {");
  for (int code = 0; code < 256; ++code)
    std::fprintf(out, "%s0x%04X,", code % 12 == 0 ? "\n    " : " ",
                 static_cast<unsigned>(kCp437[code]));
  std::fprintf(out, "};\n\n}  // namespace zk\n");
  const bool ok = std::fclose(out) == 0;
  if (!ok) std::fprintf(stderr, "zk-fontgen: cannot write %s\n", argv[3]);
  return ok ? 0 : 1;
}
