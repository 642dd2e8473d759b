// Reading the small font back from the framebuffer, cell by cell, as the glyph listing writes it.
#pragma once

#include "display/screen.h"

namespace zk {

// The 3x5 pixels of the cell at (x, y) as a 15-bit number, top-left pixel in bit 14, so that it
// can be compared with the octal glyph listing.
inline int ReadCell(int x, int y) {
  int bits = 0;
  for (int dy = 0; dy <= 4; ++dy) {
    for (int dx = 0; dx <= 2; ++dx) {
      bits = bits * 2 + (PixelAt(x + dx, y + dy) != 0 ? 1 : 0);
    }
  }
  return bits;
}

}  // namespace zk
