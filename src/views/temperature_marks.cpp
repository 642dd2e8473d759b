// Marks at temperatures, for numbers found on a curve elsewhere (the transformation temperatures
// of the export tool): the views know nothing of how they were found.
#include "views/temperature_marks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/screen.h"
#include "display/vga_font.h"
#include "views/plot_coordinates.h"
#include "views/views.h"

namespace zk {
namespace {

constexpr int kGlyphSize = 8;
constexpr int kScreenWidth = 640;
constexpr int kLineLength = 14;
constexpr int kRowStep = 10;
constexpr int kRows = 3;
// The frame's own lines stay visible beside the marks.
constexpr int kClearance = 2;

}  // namespace

void DrawGlyphText(int x, int y, std::string_view text, VgaColour colour) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto code = static_cast<unsigned char>(text[k]);
    const int left = x + static_cast<int>(k) * kGlyphSize;
    for (int row = 0; row < kGlyphSize; ++row) {
      const std::uint8_t bits = VgaFont8[code][row];
      for (int column = 0; column < kGlyphSize; ++column) {
        if ((bits & (0x80 >> column)) != 0) {
          SetPixel(static_cast<Single>(left + column), static_cast<Single>(y + row), colour);
        }
      }
    }
  }
}

void DrawTemperatureMarks(std::span<const TemperatureMark> marks) {
  struct Placed {
    int x;
    const TemperatureMark* mark;
  };
  std::vector<Placed> placed;
  for (const TemperatureMark& mark : marks) {
    if (!std::isfinite(mark.temperature)) continue;
    const Single x = Column(mark.temperature);
    if (!(x >= FrameLeft && x <= FrameRight)) continue;
    placed.push_back({static_cast<int>(std::nearbyint(x)), &mark});
  }
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.x < b.x; });
  // Per edge and row, where the last text there ends.
  int textEnd[2][kRows];
  std::fill(&textEnd[0][0], &textEnd[0][0] + 2 * kRows, -1000);
  const int top = static_cast<int>(FrameTop) + kClearance;
  const int bottom = static_cast<int>(FrameBottom) - kClearance;
  for (const Placed& p : placed) {
    const int edge = p.mark->atTop ? 0 : 1;
    const int width = static_cast<int>(p.mark->text.size()) * kGlyphSize;
    // The text stands right of its line, or left of it where it would leave the screen.
    int textLeft = p.x + 2;
    if (textLeft + width > kScreenWidth) textLeft = p.x - 1 - width;
    int row = 0;
    while (row + 1 < kRows && textEnd[edge][row] >= textLeft) ++row;
    textEnd[edge][row] = textLeft + width;
    const int length = kLineLength + row * kRowStep;
    const Single x = static_cast<Single>(p.x);
    if (p.mark->atTop) {
      DrawLine(x, static_cast<Single>(top), x, static_cast<Single>(top + length),
               kTemperatureMarkColour);
      DrawGlyphText(textLeft, top + length - kGlyphSize + 1, p.mark->text, kTemperatureMarkColour);
    } else {
      DrawLine(x, static_cast<Single>(bottom), x, static_cast<Single>(bottom - length),
               kTemperatureMarkColour);
      DrawGlyphText(textLeft, bottom - length, p.mark->text, kTemperatureMarkColour);
    }
  }
}

}  // namespace zk
