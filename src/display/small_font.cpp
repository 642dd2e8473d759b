// The 3x5 pixel font: its glyph data and DrawSmallText, which writes one text and moves a row down.
#include "display/small_font.h"

#include "display/screen.h"

namespace zk {
namespace {

// One glyph per code 0 to 127, octal: each digit is a pixel row from the top, 4 the left pixel,
// 2 the middle, 1 the right. N (15754) and code 64 (25774) keep the shapes they have always had
// on the list screen, odd as they look.
constexpr float kGlyphData[128] = {
    00000,  00000,  00000,  00000,  00000,  00000,  00000,  00000,   // 0-7
    00000,  00000,  00000,  00000,  00000,  00000,  00000,  00000,   // 8-15
    00000,  00000,  00000,  00000,  00000,  00000,  00000,  00000,   // 16-23
    00000,  00000,  00000,  00000,  00000,  00000,  00000,  00000,   // 24-31
    00000,  022202, 055000, 057575, 024712, 041241, 022457, 022000,  // 32-39
    012221, 042224, 052725, 002720, 000012, 000700, 000020, 001224,  // 40-47
    025552, 026227, 061247, 061216, 012471, 074617, 034757, 071222,  // 48-55
    075757, 075716, 002020, 002024, 012421, 007070, 042124, 071202,  // 56-63
    025774, 025755, 065656, 034443, 065556, 074647, 074644, 034553,  // 64-71
    055755, 072227, 011552, 045655, 044447, 057555, 015754, 075557,  // 72-79
    075744, 075572, 065655, 034216, 072222, 055557, 055552, 055575,  // 80-87
    055255, 055222, 071247, 032223, 004221, 062226, 025000, 000007,  // 88-95
    021000, 025755, 065656, 034443, 065556, 074647, 074644, 034553,  // 96-103
    055755, 072227, 011552, 045655, 044447, 057555, 015754, 075557,  // 104-111
    075744, 075572, 065655, 034216, 072222, 055557, 055552, 055575,  // 112-119
    055255, 055222, 071247, 012621, 022222, 042324, 070000, 000000,  // 120-127
};

// Codes above 127 have no glyph of their own; they share the empty last entry of the table.
constexpr int kEmptyGlyph = 128;

void LoadGlyphs(SmallFontData& font) {
  for (int code = 0; code < 128; ++code) {
    font.GlyphTable[code] = kGlyphData[code];
  }
  font.GlyphsLoaded = 1;
}

}  // namespace

void ResetSmallFont() {
  SmallFont = SmallFontData{};
}

void DrawSmallText(std::string_view text) {
  auto& font = SmallFont;
  // Whole numbers far below 2^24, so the float positions are exact.
  float x = static_cast<float>(font.TextColumn) * 4.0f - 4.0f;
  float y = static_cast<float>(font.TextRow) * 6.0f - 6.0f;
  if (font.GlyphsLoaded == 0) {
    LoadGlyphs(font);
  }
  for (char ch : text) {
    const int code = static_cast<unsigned char>(ch);
    float g = font.GlyphTable[code < kEmptyGlyph ? code : kEmptyGlyph];
    // Both wraps come before the character, so a text ending at the right edge does not wrap.
    if (x >= static_cast<float>(font.GridWidthPx)) {
      x = static_cast<float>(font.TextColumn) * 4.0f - 4.0f;
      font.TextRow = font.TextRow + 1;
      y = static_cast<float>(font.TextRow) * 6.0f - 6.0f;
    }
    if (y >= static_cast<float>(font.GridHeightPx)) {
      font.TextRow = 1;
      y = 0.0f;
    }
    // The top-left pixel is bit 14; doubling g brings each next bit into that place.
    for (int dy = 0; dy <= 4; ++dy) {
      for (int dx = 0; dx <= 2; ++dx) {
        if ((static_cast<long>(g / 16384.0f) & 1) != 0) {
          SetPixel(x + static_cast<float>(dx), y + static_cast<float>(dy));
        }
        g = g + g;
      }
    }
    x = x + 4.0f;
  }
  font.TextRow = font.TextRow + 1;
}

}  // namespace zk
