// The 3x5 pixel font with which the list screen fits 480 names on the 640x200 screen.
#pragma once

#include <string_view>

namespace zk {

inline float GlyphTable[129] = {};
inline int GlyphsLoaded = 0;

// The grid position, rows and columns from 1; set by the caller, TextRow moved by DrawSmallText.
inline int TextRow = 1;
inline int TextColumn = 1;

// Set by the selection screen before its first drawing.
inline int GridColumns = 160;
inline int GridRows = 33;
inline int GridWidthPx = 640;
inline int GridHeightPx = 198;

// Draws the text at TextRow, TextColumn in the foreground colour and moves TextRow below it.
void DrawSmallText(std::string_view text);

}  // namespace zk
