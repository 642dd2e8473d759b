// The 3x5 pixel font with which the list screen fits 480 names on the 640x200 screen.
#pragma once

#include <string_view>

namespace zk {

// The font's state for the run: its glyphs, loaded at the first drawing, the grid position and
// the grid the selection screen sets before its first drawing.
struct SmallFontData {
  float GlyphTable[129] = {};
  int GlyphsLoaded = 0;
  // Rows and columns from 1; set by the caller, TextRow moved by DrawSmallText.
  int TextRow = 1;
  int TextColumn = 1;
  int GridColumns = 160;
  int GridRows = 33;
  int GridWidthPx = 640;
  int GridHeightPx = 198;
};
inline SmallFontData SmallFont;
// As at the start of a run: no glyphs loaded, the grid of the list screen, the first cell.
void ResetSmallFont();

// Draws the text at SmallFont.TextRow, TextColumn in the foreground colour and moves TextRow
// below it.
void DrawSmallText(std::string_view text);

}  // namespace zk
