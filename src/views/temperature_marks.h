// Marks on the plot screen at given temperatures: a short vertical line and a text beside it,
// hanging from the top of the frame or standing on its bottom, in a colour of their own.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/arith.h"
#include "display/screen.h"

namespace zk {

// Yellow: no curve, grid line, axis or text of the plot screen is drawn in it.
inline constexpr VgaColour kTemperatureMarkColour = VgaColour::kYellow;

struct TemperatureMark {
  Single temperature = 0;
  std::string text;   // printable ASCII; the 8x8 VGA glyphs
  bool atTop = true;  // hangs from the top of the frame, or stands on its bottom
};

// A text in the 8x8 VGA glyphs with its top-left pixel at (x, y), only the glyphs' strokes set,
// so the plot shows through between them. The marks' texts, and the added lines of the views.
void DrawGlyphText(int x, int y, std::string_view text, VgaColour colour);

// Through the plot scale of the curve drawn last. Marks whose temperature falls outside the
// frame are left out; texts that would overlap step down (or up) a row.
void DrawTemperatureMarks(std::span<const TemperatureMark> marks);

}  // namespace zk
