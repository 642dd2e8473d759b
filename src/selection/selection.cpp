// The list screen: up to 480 names a page in the small font, a cursor, ticks, and the mode keys.
#include "selection/selection.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "display/small_font.h"

namespace zk {
namespace {

constexpr int kPageSlots = 480;
constexpr int kSlotsPerColumn = 30;

struct PixelOffset {
  int dx;
  int dy;
};

// A ">" and an "x" in the marker cell; they share no pixel, so erasing the cursor keeps the tick.
constexpr PixelOffset kCursorGlyph[5] = {{0, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
constexpr PixelOffset kTickGlyph[5] = {{0, 1}, {0, 3}, {1, 2}, {2, 1}, {2, 3}};

// Selected has room for 960 slots only; a larger count must not let the cursor or the list run
// past the table.
int ListedCount() {
  return std::clamp(SampleCount, 0, kMaxSamples);
}

void DrawPage() {
  ClearScreen();
  std::string prompt = "Selecione (x) usando <";
  prompt += static_cast<char>(25);
  prompt += ">, <";
  prompt += static_cast<char>(24);
  prompt += "> e <ENTER>.   Plotagem (O)riginal ou (C)orrigida?";
  PrintText(prompt, true);

  TextRow = 3;
  TextColumn = 2;
  const int count = ListedCount();
  for (int i = PageFirst; i <= PageFirst + kPageSlots - 1; ++i) {
    if (TextRow >= GridRows) {
      TextRow = 3;
      TextColumn = TextColumn + 10;
    }
    // Names only: a tick drawn earlier is not redrawn, though its flag is kept. A name in
    // UTF-8 takes one cell per character, as one in code page 437 does.
    if (i <= count) {
      DrawSmallText(HeaderTextAsCp437(SampleName[i]));
    }
  }
}

void DrawGlyph(const PixelOffset (&glyph)[5], float cx, float cy, float colour) {
  for (const PixelOffset& p : glyph) {
    SetPixel(cx + static_cast<float>(p.dx), cy + static_cast<float>(p.dy), colour);
  }
}

}  // namespace

void ResetSelection() {
  Selection = SelectionData{};
}

void ShowSelectionScreen() {
  SetScreenMode(2);
  HideKeyLabels();
  GridColumns = 160;
  GridRows = 33;
  GridWidthPx = GridColumns * 4;
  GridHeightPx = GridRows * 6;
  PageFirst = 1;
  CursorSample = 1;

  DrawPage();
  for (;;) {
    const int k = CursorSample - PageFirst;
    const int row = k % kSlotsPerColumn + 3;
    const int column = k / kSlotsPerColumn * 10 + 1;
    const float cy = static_cast<float>(row * 6 - 6);
    const float cx = static_cast<float>(column * 4 - 4);

    // On only while being drawn, off for the rest of the pass: it flickers at the loop's pace.
    DrawGlyph(kCursorGlyph, cx, cy, kForeground);
    DrawGlyph(kCursorGlyph, cx, cy, kForeground);
    for (const PixelOffset& p : kCursorGlyph) {
      ResetPixel(cx + static_cast<float>(p.dx), cy + static_cast<float>(p.dy));
    }

    const std::string key = PollKey();
    const int count = ListedCount();
    if (key == KeyPgUp) {
      if (PageFirst + kPageSlots <= count) {
        PageFirst += kPageSlots;
        CursorSample += kPageSlots;
        DrawPage();
      }
    } else if (key == KeyPgDn) {
      if (PageFirst > 1) {
        PageFirst -= kPageSlots;
        CursorSample -= kPageSlots;
        DrawPage();
      }
    } else if (key == KeyLeft) {
      if (CursorSample - kSlotsPerColumn >= PageFirst) {
        CursorSample -= kSlotsPerColumn;
      }
    } else if (key == KeyRight) {
      if (CursorSample + kSlotsPerColumn < PageFirst + kPageSlots &&
          CursorSample + kSlotsPerColumn <= count) {
        CursorSample += kSlotsPerColumn;
      }
    } else if (key == KeyUp) {
      if (CursorSample - 1 >= PageFirst) {
        CursorSample -= 1;
      }
    } else if (key == KeyDown) {
      if (CursorSample + 1 < PageFirst + kPageSlots && CursorSample < count) {
        CursorSample += 1;
      }
    } else if (key == KeyEnter) {
      Selected[CursorSample] = 1 - Selected[CursorSample];
      DrawGlyph(kTickGlyph, cx, cy, static_cast<float>(Selected[CursorSample]));
      if (CursorSample + 1 < PageFirst + kPageSlots && CursorSample < count) {
        CursorSample += 1;
      }
    } else if (key == "O" || key == "o") {
      ModeKey = key;
      ViewMode = ViewModes::Original;
      return;
    } else if (key == "C" || key == "c") {
      ModeKey = key;
      ViewMode = ViewModes::Corrected;
      return;
    }
  }
}

}  // namespace zk
