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
#include <string_view>
#include <vector>

#include "base/text.h"

namespace {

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
        const char32_t cp =
            zk::NextUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), at);
        if (cp == zk::kNotUtf8) {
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
  if (FindGlyph(font, zk::Cp437Unicode[code], rows)) return rows;
  rows.assign(static_cast<std::size_t>(font.height), 0);
  std::vector<std::uint8_t> borrowed;
  if (FindGlyph(other, zk::Cp437Unicode[code], borrowed)) {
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
                 static_cast<unsigned>(zk::Cp437Unicode[code]), code);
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
  std::fprintf(out, "}  // namespace zk\n");
  const bool ok = std::fclose(out) == 0;
  if (!ok) std::fprintf(stderr, "zk-fontgen: cannot write %s\n", argv[3]);
  return ok ? 0 : 1;
}
