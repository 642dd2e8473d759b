// The palette and the line styles: the choices a reader of several figures must find the same
// in each.
#include "plot/plot.h"

namespace zk::plot {
namespace {

constexpr Rgb Hex(unsigned rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// Okabe and Ito (2008). Yellow comes last: on white it is the one that is hard to see.
constexpr Rgb kPalette[kPaletteSize] = {Hex(0x0072B2), Hex(0xD55E00), Hex(0x009E73), Hex(0xCC79A7),
                                        Hex(0xE69F00), Hex(0x56B4E9), Hex(0x000000), Hex(0xF0E442)};

}  // namespace

Rgb PaletteColor(int index) {
  const int wrapped = ((index % kPaletteSize) + kPaletteSize) % kPaletteSize;
  return kPalette[wrapped];
}

Rgb ColorOf(int index) {
  return index == kInk ? Rgb{0, 0, 0} : PaletteColor(index);
}

Stroke BranchStroke(bool heating) {
  return heating ? Stroke::kSolid : Stroke::kDashed;
}

}  // namespace zk::plot
