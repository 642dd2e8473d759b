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
// A tick is drawn in the colour its sample's flag gives: 1, the lit colour of the two-colour
// screen, when ticked, and 0 when not.
constexpr float kTicked = 1;

// Selected has room for 960 slots only; a larger count must not let the cursor or the list run
// past the table.
int ListedCount() {
  return std::clamp(SampleTable.SampleCount, 0, kMaxSamples);
}

void DrawPage() {
  auto& font = SmallFont;
  ClearScreen();
  std::string prompt = "Selecione (x) usando <";
  prompt += static_cast<char>(25);
  prompt += ">, <";
  prompt += static_cast<char>(24);
  prompt += "> e <ENTER>.   Plotagem (O)riginal ou (C)orrigida?";
  PrintText(prompt, true);

  font.TextRow = 3;
  font.TextColumn = 2;
  const int count = ListedCount();
  for (int i = Selection.PageFirst; i <= Selection.PageFirst + kPageSlots - 1; ++i) {
    if (font.TextRow >= font.GridRows) {
      font.TextRow = 3;
      font.TextColumn = font.TextColumn + 10;
    }
    // Names only: a tick drawn earlier is not redrawn, though its flag is kept. A name in
    // UTF-8 takes one cell per character, as one in code page 437 does.
    if (i <= count) {
      DrawSmallText(HeaderTextAsCp437(SampleTable.SampleName[i]));
    }
  }
}

void DrawGlyph(const PixelOffset (&glyph)[5], float cx, float cy, float colour) {
  for (const PixelOffset& p : glyph) {
    SetPixel(cx + static_cast<float>(p.dx), cy + static_cast<float>(p.dy), colour);
  }
}

// The list again as it was left for the overlay: the page, and the ticks of its samples, which
// the user has just seen overlaid.
void ReturnFromOverlay() {
  SetScreenMode(ScreenMode::kTwoColours);
  HideKeyLabels();
  DrawPage();
  const int count = ListedCount();
  for (int i = Selection.PageFirst; i <= Selection.PageFirst + kPageSlots - 1; ++i) {
    if (i > count || SampleTable.Selected[i] == 0) continue;
    const int k = i - Selection.PageFirst;
    DrawGlyph(kTickGlyph, static_cast<float>((k / kSlotsPerColumn * 10 + 1) * 4 - 4),
              static_cast<float>((k % kSlotsPerColumn + 3) * 6 - 6), kTicked);
  }
}

}  // namespace

void ResetSelection() {
  Selection = SelectionData{};
}

void ShowSelectionScreen() {
  auto& sel = Selection;
  SetScreenMode(ScreenMode::kTwoColours);
  HideKeyLabels();
  SmallFont.GridColumns = 160;
  SmallFont.GridRows = 33;
  SmallFont.GridWidthPx = SmallFont.GridColumns * 4;
  SmallFont.GridHeightPx = SmallFont.GridRows * 6;
  sel.PageFirst = 1;
  sel.CursorSample = 1;

  DrawPage();
  for (;;) {
    const int k = sel.CursorSample - sel.PageFirst;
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
      if (sel.PageFirst + kPageSlots <= count) {
        sel.PageFirst += kPageSlots;
        sel.CursorSample += kPageSlots;
        DrawPage();
      }
    } else if (key == KeyPgDn) {
      if (sel.PageFirst > 1) {
        sel.PageFirst -= kPageSlots;
        sel.CursorSample -= kPageSlots;
        DrawPage();
      }
    } else if (key == KeyLeft) {
      if (sel.CursorSample - kSlotsPerColumn >= sel.PageFirst) {
        sel.CursorSample -= kSlotsPerColumn;
      }
    } else if (key == KeyRight) {
      if (sel.CursorSample + kSlotsPerColumn < sel.PageFirst + kPageSlots &&
          sel.CursorSample + kSlotsPerColumn <= count) {
        sel.CursorSample += kSlotsPerColumn;
      }
    } else if (key == KeyUp) {
      if (sel.CursorSample - 1 >= sel.PageFirst) {
        sel.CursorSample -= 1;
      }
    } else if (key == KeyDown) {
      if (sel.CursorSample + 1 < sel.PageFirst + kPageSlots && sel.CursorSample < count) {
        sel.CursorSample += 1;
      }
    } else if (key == KeyEnter) {
      SampleTable.Selected[sel.CursorSample] = 1 - SampleTable.Selected[sel.CursorSample];
      DrawGlyph(kTickGlyph, cx, cy, static_cast<float>(SampleTable.Selected[sel.CursorSample]));
      if (sel.CursorSample + 1 < sel.PageFirst + kPageSlots && sel.CursorSample < count) {
        sel.CursorSample += 1;
      }
    } else if ((key == "S" || key == "s") && ShowOverlayHook != nullptr) {
      const OverlayResult overlay = ShowOverlayHook();
      if (overlay.exit == OverlayExit::kBackToList) {
        ReturnFromOverlay();
        continue;
      }
      sel.ModeKey.assign(1, overlay.corrected ? 'C' : 'O');
      sel.ViewMode = overlay.corrected ? ViewModes::Corrected : ViewModes::Original;
      sel.EndRun = overlay.exit == OverlayExit::kEndRun;
      return;
    } else if (key == "O" || key == "o") {
      sel.ModeKey = key;
      sel.ViewMode = ViewModes::Original;
      return;
    } else if (key == "C" || key == "c") {
      sel.ModeKey = key;
      sel.ViewMode = ViewModes::Corrected;
      return;
    }
  }
}

}  // namespace zk
