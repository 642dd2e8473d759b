// The code page 437 glyphs of the VGA console fonts, generated at build time by zk-fontgen.
#pragma once

#include <cstdint>

namespace zk {

// One byte per pixel row, top row first; bit 7 is the left pixel.
extern const std::uint8_t VgaFont8[256][8];
extern const std::uint8_t VgaFont16[256][16];

}  // namespace zk
