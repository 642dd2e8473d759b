// The display services over our own framebuffer: modes, text cells, pixels, lines and boxes, the
// key buffer and the clock. The backends only show the framebuffer and feed keys.
#include "display/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "base/fatal_error.h"
#include "base/text.h"
#include "display/backend.h"
#include "display/headless.h"
#include "display/vga_font.h"

namespace zk {

// Adding 8 to an index adds 0x55 to each channel: 4 is 0xAA0000 and 12 is 0xFF5555. Entry 6 is the
// exception, its green being 0x55 where the pattern would give 0xAA.
const std::uint32_t VgaPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The mask keeps the table access in range, so 17 reads entry 1. In the two-colour mode any
// non-zero index is white and the table is not read.
std::uint32_t ColourRgb(ScreenMode mode, int index) {
  if (mode == ScreenMode::kTwoColours) return index == 0 ? 0x000000 : 0xFFFFFF;
  return VgaPalette[index & 15];
}

namespace {

// Null until InstallBackend or the first call of Backend(); code that must not create a backend
// tests this pointer directly.
std::unique_ptr<DisplayBackend> CurrentBackend;
unsigned DrawCalls = 0;
// The columns that pixels, lines and boxes may set; text is never cut.
int ClipLeft = 0;
// The largest int stands for no limit, so it need not follow the screen width.
int ClipRight = std::numeric_limits<int>::max();

// Beyond this the exact integer rasteriser could overflow; such lines are clipped first in
// floating point (their far ends are not exact as singles anyway).
constexpr double kExactLimit = 268435456.0;  // 2^28
constexpr double kFarMargin = 1024.0;

// Rounded up, so a width that is no multiple of the tile size would still get a last, partial
// tile.
int TileColumns() {
  return (Screen.width + kTileSize - 1) / kTileSize;
}
int TileRows() {
  return (Screen.height + kTileSize - 1) / kTileSize;
}

// Sets everything that depends on the mode and blanks the picture. Text rows times cell height
// must equal the height: 25 x 8 = 200, 30 x 16 = 480, 25 x 16 = 400. The three arrays are sized
// together because PutPixel indexes them without a check, and Screen's width and height must be
// set before the tile counts are taken.
void ResetFramebuffer(ScreenMode mode) {
  ClipLeft = 0;
  ClipRight = std::numeric_limits<int>::max();
  Screen.mode = mode;
  Screen.width = 640;
  Screen.height = mode == ScreenMode::kTwoColours       ? 200
                  : mode == ScreenMode::kSixteenColours ? 480
                                                        : 400;
  Screen.textRows = mode == ScreenMode::kSixteenColours ? 30 : 25;
  Screen.textColumns = 80;
  Screen.cellHeight = mode == ScreenMode::kTwoColours ? 8 : 16;
  Screen.cursorRow = 1;
  Screen.cursorColumn = 1;
  const std::size_t size = static_cast<std::size_t>(Screen.width) * Screen.height;
  Screen.pixels.assign(size, 0);
  LitSinceFrame.assign(size, kNotLit);
  // Every tile starts dirty, so the first frame after a mode change compares the whole screen.
  DirtyTiles.assign(static_cast<std::size_t>(TileColumns() * TileRows()), 1);
}

// An empty pixel array is the sign that no mode was set yet; the services call this first so that
// they can be used in any order.
void EnsureScreen() {
  if (Screen.pixels.empty()) ResetFramebuffer(ScreenMode::kText);
}

int ForegroundColour() {
  if (Screen.mode == ScreenMode::kTwoColours) return 1;
  if (Screen.mode == ScreenMode::kSixteenColours) return static_cast<int>(VgaColour::kWhite);
  return static_cast<int>(VgaColour::kLightGrey);
}

// Does no bounds check, so the caller must keep x and y on the screen. Black is not recorded as
// lit: a pixel set to 12 and then to 0 within one frame keeps 12 in LitSinceFrame, and
// CollectFrame still shows it once.
void PutPixel(int x, int y, std::uint8_t colour) {
  const std::size_t at = static_cast<std::size_t>(y) * Screen.width + x;
  Screen.pixels[at] = colour;
  if (TrackLitPixels) {
    if (colour != 0) LitSinceFrame[at] = colour;
    DirtyTiles[static_cast<std::size_t>((y / kTileSize) * TileColumns() + x / kTileSize)] = 1;
  }
}

// Both clip columns are inclusive. Text goes to PutPixel directly and so passes the clip by.
void PutDrawnPixel(int x, int y, std::uint8_t colour) {
  if (x < ClipLeft || x > ClipRight) return;
  PutPixel(x, y, colour);
}

bool OnScreen(long long x, long long y) {
  return x >= 0 && y >= 0 && x < Screen.width && y < Screen.height;
}

// Gives the backend a turn at each 1024th drawing call, so a long drawing can show frames without
// asking at every pixel. The counter may wrap, as 2^32 is a multiple of 1024. Without a backend
// nothing happens; none is created here.
void NoteDrawing() {
  if ((++DrawCalls & 1023u) == 0 && CurrentBackend) CurrentBackend->DrawingTick();
}

// A colour argument: rounded, -1 for the foreground, otherwise taken modulo the mode's colours
// as the colour planes would. False for a colour that is no number.
bool ResolveColour(float colour, std::uint8_t& out) {
  if (!std::isfinite(colour)) return false;
  const double rounded = std::nearbyint(static_cast<double>(colour));
  // Tested before the modulo, which would otherwise turn -1 into the mode's highest colour instead
  // of its foreground.
  if (rounded == -1.0) {
    out = static_cast<std::uint8_t>(ForegroundColour());
    return true;
  }
  const double count = Screen.mode == ScreenMode::kTwoColours ? 2.0 : 16.0;
  // fmod keeps the sign of its first operand, hence the correction: -3 with 16 colours gives -3,
  // then 13. Working in double also avoids converting a huge colour to an integer.
  double index = std::fmod(rounded, count);
  if (index < 0) index += count;
  out = static_cast<std::uint8_t>(index);
  return true;
}

// ---- text ----

void DrawCell(int row, int column, unsigned char code) {
  // Row and column count from 1 and are not checked here: row 2, column 4 with 16-line cells
  // starts at pixel (24, 16).
  const int x0 = (column - 1) * 8;
  const int y0 = (row - 1) * Screen.cellHeight;
  const std::uint8_t* glyph = Screen.cellHeight == 8 ? VgaFont8[code] : VgaFont16[code];
  const auto fg = static_cast<std::uint8_t>(ForegroundColour());
  for (int r = 0; r < Screen.cellHeight; ++r) {
    for (int c = 0; c < 8; ++c) {
      // Bit 7 of a glyph byte is the leftmost pixel. Unset bits are written as 0, so a character
      // replaces what was in its cell.
      const bool on = ((glyph[r] >> (7 - c)) & 1) != 0;
      PutPixel(x0 + c, y0 + r, on ? fg : 0);
    }
  }
}

void ScrollUp() {
  const std::size_t rowBytes = static_cast<std::size_t>(Screen.width) * Screen.cellHeight;
  const std::size_t size = Screen.pixels.size();
  // Source and destination overlap, which memmove allows and memcpy does not.
  std::memmove(Screen.pixels.data(), Screen.pixels.data() + rowBytes, size - rowBytes);
  std::fill(Screen.pixels.begin() + static_cast<std::ptrdiff_t>(size - rowBytes),
            Screen.pixels.end(), 0);
  // The lit marks belong to positions from before the move; kept, they would flash old colours in
  // the wrong row.
  std::fill(LitSinceFrame.begin(), LitSinceFrame.end(), kNotLit);
  MarkAllDirty();
}

void AdvanceRow() {
  if (Screen.cursorRow >= Screen.textRows) {
    ScrollUp();
    Screen.cursorRow = Screen.textRows;
  } else {
    ++Screen.cursorRow;
  }
}

void NewLine() {
  Screen.cursorColumn = 1;
  AdvanceRow();
}

// The wrap after column 80 waits for the next character, so a text that ends in the last
// column of the last row does not scroll the screen.
void PutCharacter(unsigned char code) {
  // The column may therefore stand at 81 between calls, and is brought back to 1 before DrawCell
  // would use it.
  if (Screen.cursorColumn > Screen.textColumns) NewLine();
  DrawCell(Screen.cursorRow, Screen.cursorColumn, code);
  ++Screen.cursorColumn;
}

// The text screen is the terminal: code page 437 shown as UTF-8, control codes as their
// symbols, so nothing read from a file can drive the terminal.
void WriteToTerminal(std::string_view text, bool endLine) {
  std::string out = Cp437ToUtf8(text);
  if (endLine) out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// ---- lines ----

void RasterLine(long long xs, long long ys, long long xe, long long ye, std::uint8_t colour,
                std::uint16_t style, long long phase) {
  // Walks the longer axis one pixel a step and derives the other coordinate from the step number,
  // so no error adds up. From (0, 0) to (5, 2) the offsets are 0, 0, 1, 1, 2, 2. Phase is the
  // number of style bits already used up before the start.
  const long long dx = xe - xs;
  const long long dy = ye - ys;
  const long long adx = dx < 0 ? -dx : dx;
  const long long ady = dy < 0 ? -dy : dy;
  const long long sx = dx < 0 ? -1 : 1;
  const long long sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx >= ady;
  const long long steps = xMajor ? adx : ady;
  const long long majorStart = xMajor ? xs : ys;
  const long long majorStep = xMajor ? sx : sy;
  const long long majorLimit = (xMajor ? Screen.width : Screen.height) - 1;
  // Only the steps whose major coordinate is on the screen are visited.
  long long first = 0;
  long long last = steps;
  if (majorStep > 0) {
    // For x from -100 to 700 on 640 columns, steps 100 to 739 remain. A line wholly off the screen
    // along this axis ends with last below first, and the loop does not run.
    first = std::max(first, -majorStart);
    last = std::min(last, majorLimit - majorStart);
  } else {
    // The coordinate falls with n here: y from 700 to 0 on 480 rows keeps steps 221 to 700.
    first = std::max(first, majorStart - majorLimit);
    last = std::min(last, majorStart);
  }
  const long long minorDelta = xMajor ? ady : adx;
  for (long long n = first; n <= last; ++n) {
    // Bit 15 styles the first pixel and the pattern repeats after 16. As n counts from the line's
    // start and not from the first visible step, cutting at the screen edge does not shift the
    // dashes.
    if (((style >> (15 - ((n + phase) & 15))) & 1) == 0) continue;
    // Integer division rounded to nearest, halves away from the start. With coordinates up to 2^28
    // the product stays near 2^59, within long long. A line of one point has no steps and must not
    // divide by zero.
    const long long offset = steps == 0 ? 0 : (2 * n * minorDelta + steps) / (2 * steps);
    const long long x = xMajor ? xs + sx * n : xs + sx * offset;
    const long long y = xMajor ? ys + sy * offset : ys + sy * n;
    // Only the major axis was limited above, so the other coordinate still needs this test.
    if (OnScreen(x, y)) PutDrawnPixel(static_cast<int>(x), static_cast<int>(y), colour);
  }
}

// Moves (x, y) along the segment towards (ox, oy) until it lies in the box; false when the
// segment misses the box.
bool ClipEnd(long double& x, long double& y, long double ox, long double oy, long double left,
             long double top, long double right, long double bottom) {
  // Each pass cuts at one edge, and a cut at a side may leave the point above or below the box, so
  // several can be needed. From (-3000, 0) towards (1000, 1000) with left at -1024, the first pass
  // moves 0.494 of the way, to (-1024, 494).
  for (int pass = 0; pass < 4; ++pass) {
    if (x < left) {
      y = y + (oy - y) * ((left - x) / (ox - x));
      // Assigned rather than computed, so rounding cannot leave the point just outside the same
      // edge.
      x = left;
    } else if (x > right) {
      y = y + (oy - y) * ((right - x) / (ox - x));
      x = right;
    } else if (y < top) {
      x = x + (ox - x) * ((top - y) / (oy - y));
      y = top;
    } else if (y > bottom) {
      x = x + (ox - x) * ((bottom - y) / (oy - y));
      y = bottom;
    } else {
      return std::isfinite(x) && std::isfinite(y);
    }
    // A segment parallel to the edge it lies beyond divides by zero; the infinity or NaN that
    // results means a miss.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
  }
  return x >= left && x <= right && y >= top && y <= bottom;
}

// A line with a far end: cut to a box around the screen, keeping the style's phase counted
// from the true start where it is a number at all.
void FarLine(double x1, double y1, double x2, double y2, std::uint8_t colour, std::uint16_t style) {
  const double w = Screen.width;
  const double h = Screen.height;
  // Both ends beyond the same edge: nothing can be visible, and the clipping is spared.
  if ((x1 < 0 && x2 < 0) || (x1 >= w && x2 >= w) || (y1 < 0 && y2 < 0) || (y1 >= h && y2 >= h))
    return;
  constexpr long double kHuge = 1e300L;
  auto tame = [](double v) {
    // An infinite end would make the differences in ClipEnd infinite or NaN. 1e300 is far beyond
    // any finite float, yet leaves those differences finite.
    return std::isinf(v) ? (v < 0 ? -kHuge : kHuge) : static_cast<long double>(v);
  };
  long double sx = tame(x1), sy = tame(y1), ex = tame(x2), ey = tame(y2);
  // The uncut start is kept for two uses: the far end is clipped towards it, and the style's phase
  // is measured from it.
  const long double ox = sx, oy = sy;
  const bool xMajor = std::fabs(ex - sx) >= std::fabs(ey - sy);
  const long double left = -kFarMargin, top = -kFarMargin;
  const long double right = w + kFarMargin, bottom = h + kFarMargin;
  const long double fx = ex, fy = ey;
  if (!ClipEnd(sx, sy, fx, fy, left, top, right, bottom)) return;
  if (!ClipEnd(ex, ey, ox, oy, left, top, right, bottom)) return;
  // Cut ends are rounded to whole pixels for the integer rasteriser. The box reaches 1024 pixels
  // past the screen on each side, so an end that was cut lies well out of sight.
  sx = std::nearbyint(sx);
  sy = std::nearbyint(sy);
  ex = std::nearbyint(ex);
  ey = std::nearbyint(ey);
  long long phase = 0;
  const bool startFinite = std::isfinite(xMajor ? x1 : y1);
  if (startFinite) {
    // The steps lost by the cut, taken along the longer axis, modulo the 16 style bits: a start
    // cut after 1000005 steps gives phase 5, and drawing resumes at bit 10. An infinite start has
    // no such count and keeps phase 0.
    const long double steps = std::fabs((xMajor ? sx : sy) - (xMajor ? ox : oy));
    phase = static_cast<long long>(std::fmod(steps, 16.0L));
  }
  RasterLine(static_cast<long long>(sx), static_cast<long long>(sy), static_cast<long long>(ex),
             static_cast<long long>(ey), colour, style, phase);
}

void StyledLine(double x1, double y1, double x2, double y2, std::uint8_t colour,
                std::uint16_t style) {
  // The style is counted from the end with the smaller x.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const double far = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
  // Infinite ends exceed the limit too, so the conversions to long long below only get finite
  // values.
  if (far > kExactLimit) {
    FarLine(x1, y1, x2, y2, colour, style);
    return;
  }
  RasterLine(static_cast<long long>(x1), static_cast<long long>(y1), static_cast<long long>(x2),
             static_cast<long long>(y2), colour, style, 0);
}

// Takes the corners in either order and cuts the box to the screen while still in double, so huge
// or infinite corners never reach the int conversions. From -5 to 3 the columns 0 to 3 are filled.
void FilledBox(double x1, double y1, double x2, double y2, std::uint8_t colour) {
  const double left = std::max(std::min(x1, x2), 0.0);
  const double right = std::min(std::max(x1, x2), static_cast<double>(Screen.width - 1));
  const double top = std::max(std::min(y1, y2), 0.0);
  const double bottom = std::min(std::max(y1, y2), static_cast<double>(Screen.height - 1));
  if (left > right || top > bottom) return;
  for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y)
    for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x)
      PutDrawnPixel(x, y, colour);
}

}  // namespace

// ---- shared with the backends ----

void MarkAllDirty() {
  std::fill(DirtyTiles.begin(), DirtyTiles.end(), 1);
}

void ClearDirty() {
  std::fill(DirtyTiles.begin(), DirtyTiles.end(), 0);
}

// Both arrays are indexed like Screen.pixels and must hold at least as many elements; their sizes
// are not checked here.
PixelRect CollectFrame(std::vector<std::uint8_t>& shown, std::vector<std::uint32_t>& argb) {
  EnsureScreen();
  ++FramesCollected;
  // Starts inside out, so the first changed pixel sets all four sides, and a frame without changes
  // returns a rectangle that is Empty().
  PixelRect changed{Screen.width, Screen.height, -1, -1};
  const int columns = TileColumns();
  const int rows = TileRows();
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < columns; ++tx) {
      std::uint8_t& dirty = DirtyTiles[static_cast<std::size_t>(ty * columns + tx)];
      if (dirty == 0) continue;
      bool litRemains = false;
      const int yEnd = std::min((ty + 1) * kTileSize, Screen.height);
      const int xEnd = std::min((tx + 1) * kTileSize, Screen.width);
      for (int y = ty * kTileSize; y < yEnd; ++y) {
        for (int x = tx * kTileSize; x < xEnd; ++x) {
          ++PixelsRescanned;
          const std::size_t at = static_cast<std::size_t>(y) * Screen.width + x;
          const std::uint8_t final = Screen.pixels[at];
          std::uint8_t colour = final;
          // A pixel lit in 12 and cleared to 0 shows 12 now and leaves its tile dirty. Its mark is
          // gone by the next frame, which then finds 0 and shows it.
          if (LitSinceFrame[at] != kNotLit) {
            colour = LitSinceFrame[at];
            if (colour != final) litRemains = true;
            LitSinceFrame[at] = kNotLit;
          }
          if (shown[at] != colour) {
            shown[at] = colour;
            argb[at] = 0xFF000000u | ColourRgb(Screen.mode, colour);
            changed.left = std::min(changed.left, x);
            changed.right = std::max(changed.right, x);
            changed.top = std::min(changed.top, y);
            changed.bottom = std::max(changed.bottom, y);
          }
        }
      }
      // A pixel shown in a colour it no longer has is put right in the next frame.
      dirty = litRemains ? 1 : 0;
    }
  }
  return changed;
}

// Typed text in UTF-8: each character as its code page 437 code; characters the code page
// lacks are dropped.
std::vector<std::string> PcKeysForText(std::string_view utf8) {
  std::vector<std::string> keys;
  for (std::size_t at = 0; at < utf8.size();) {
    // The loop has no step of its own and relies on NextUtf8 to move the position on, also where
    // it returns kNotUtf8.
    const char32_t cp = NextUtf8(utf8, at);
    // Broken UTF-8 gives nothing rather than wrong letters.
    if (cp == kNotUtf8) continue;
    if (cp >= 32 && cp < 127) {
      keys.emplace_back(1, static_cast<char>(cp));
      continue;
    }
    // The symbols of the control codes are not typed: those codes are keys of their own.
    if (const int code = UnicodeToCp437(cp); code >= 128) {
      keys.emplace_back(1, static_cast<char>(code));
    }
  }
  return keys;
}

void PushKey(std::string key) {
  if (KeyBuffer.size() < kKeyBufferSize) KeyBuffer.push_back(std::move(key));
}

void PushMouse(const MouseEvent& event) {
  if (MouseBuffer.size() < kMouseBufferSize) MouseBuffer.push_back(event);
}

long long LocalHundredthsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // Local time, so 01:02:03.45 gives 372345; the nanoseconds are cut to hundredths, not rounded.
  const long long seconds = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
  return seconds * 100 + now.tv_nsec / 10000000;
}

// The viewer chooses the window at its start; a program that links no window (the export tool,
// the fuzz target) runs on the headless backend.
BackendMaker DefaultBackendMaker = nullptr;

DisplayBackend& Backend() {
  // Created on first use. Unlike InstallBackend, this leaves the framebuffer and the key and mouse
  // buffers as they are.
  if (!CurrentBackend) {
    CurrentBackend = DefaultBackendMaker != nullptr
                         ? DefaultBackendMaker()
                         : MakeHeadlessBackend(LocalHundredthsSinceMidnight() / 100.0);
  }
  return *CurrentBackend;
}

void InstallBackend(std::unique_ptr<DisplayBackend> backend) {
  // The old backend is destroyed before the state is reset, so nothing its destructor does to that
  // state survives. The new one was constructed before this call, so keys its constructor
  // buffered, or a TrackLitPixels it set, would be lost as well.
  CurrentBackend.reset();
  TrackLitPixels = false;
  KeyBuffer.clear();
  MouseBuffer.clear();
  ResetFramebuffer(ScreenMode::kText);
  CurrentBackend = std::move(backend);
}

// ---- the services ----

void SetScreenMode(ScreenMode mode) {
  // An enum variable can hold a value that is none of its enumerators, for instance after a cast
  // from a number.
  if (mode != ScreenMode::kText && mode != ScreenMode::kTwoColours &&
      mode != ScreenMode::kSixteenColours) {
    FatalError("Illegal function call");
  }
  // The framebuffer comes first, because ModeChanged is to find the new mode and size.
  ResetFramebuffer(mode);
  Backend().ModeChanged();
}

// No key labels are ever shown, so every text row is always writable; the call is kept for the
// programs that ask for it.
void HideKeyLabels() {}

void ClearScreen() {
  EnsureScreen();
  std::fill(Screen.pixels.begin(), Screen.pixels.end(), 0);
  // Without this, marks drawn before the clearing would still flash in the next frame. The column
  // clip is left as it was.
  std::fill(LitSinceFrame.begin(), LitSinceFrame.end(), kNotLit);
  MarkAllDirty();
  Screen.cursorRow = 1;
  Screen.cursorColumn = 1;
  NoteDrawing();
}

// Both columns are inclusive, and a right below left hides all pixels, lines and boxes. The clip
// holds until ClearColumnClip or the next reset of the framebuffer.
void SetColumnClip(int left, int right) {
  ClipLeft = left;
  ClipRight = right;
}

void ClearColumnClip() {
  ClipLeft = 0;
  ClipRight = std::numeric_limits<int>::max();
}

void SetTextCursor(int row, int column) {
  EnsureScreen();
  // Out-of-range positions move to the nearest edge: row 99 of 25 becomes 25, column 0 becomes 1.
  Screen.cursorRow = std::clamp(row, 1, Screen.textRows);
  Screen.cursorColumn = std::clamp(column, 1, Screen.textColumns);
}

void PrintText(std::string_view text, bool endLine) {
  EnsureScreen();
  // In the text mode the characters go to the terminal and are drawn into the framebuffer too, so
  // PixelAt and SavePng see them. A line feed inside the text draws its glyph; only endLine starts
  // a new row.
  if (Screen.mode == ScreenMode::kText) WriteToTerminal(text, endLine);
  for (const char ch : text) PutCharacter(static_cast<unsigned char>(ch));
  if (endLine) NewLine();
  NoteDrawing();
}

// Leaves the text cursor alone, neither wraps nor scrolls, and cuts at the screen edge pixel by
// pixel, so part of a character can show.
void PrintTextAtPixel(int x, int y, std::string_view text) {
  EnsureScreen();
  if (Screen.mode == ScreenMode::kText) return;
  const auto fg = static_cast<std::uint8_t>(ForegroundColour());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    const std::uint8_t* glyph = Screen.cellHeight == 8 ? VgaFont8[code] : VgaFont16[code];
    // Computed in 64 bits, so an x near the int limit cannot overflow.
    const long long x0 = x + 8LL * static_cast<long long>(i);
    for (int r = 0; r < Screen.cellHeight; ++r) {
      for (int c = 0; c < 8; ++c) {
        if (!OnScreen(x0 + c, static_cast<long long>(y) + r)) continue;
        const bool on = ((glyph[r] >> (7 - c)) & 1) != 0;
        PutPixel(static_cast<int>(x0 + c), y + r, on ? fg : 0);
      }
    }
  }
  NoteDrawing();
}

void PrintNumber(float value) {
  PrintText(FormatPlainNumber(value), false);
}

void PrintFormatted(std::string_view tmpl, float value) {
  PrintText(FormatTemplate(tmpl, value), false);
}

void SetPixel(float x, float y, float colour) {
  EnsureScreen();
  NoteDrawing();
  if (Screen.mode == ScreenMode::kText || std::isnan(x) || std::isnan(y)) return;
  std::uint8_t c = 0;
  if (!ResolveColour(colour, c)) return;
  // nearbyint in its default mode takes halves to the even neighbour: 2.5 goes to column 2, 3.5 to
  // 4. An x of -0.4 becomes zero and is still drawn.
  const double rx = std::nearbyint(static_cast<double>(x));
  const double ry = std::nearbyint(static_cast<double>(y));
  // Compared in double before the conversion, which also turns infinities away.
  if (rx < 0 || ry < 0 || rx >= Screen.width || ry >= Screen.height) return;
  PutDrawnPixel(static_cast<int>(rx), static_cast<int>(ry), c);
}

void ResetPixel(float x, float y) {
  SetPixel(x, y, 0.0f);
}

void DrawLine(float x1, float y1, float x2, float y2, float colour, std::uint16_t style,
              LineKind kind) {
  EnsureScreen();
  NoteDrawing();
  if (Screen.mode == ScreenMode::kText) return;
  if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
  std::uint8_t c = 0;
  if (!ResolveColour(colour, c)) return;
  const double ax = std::nearbyint(static_cast<double>(x1));
  const double ay = std::nearbyint(static_cast<double>(y1));
  const double bx = std::nearbyint(static_cast<double>(x2));
  const double by = std::nearbyint(static_cast<double>(y2));
  if (kind == LineKind::kFilledBox) {
    FilledBox(ax, ay, bx, by, c);
  } else if (kind == LineKind::kBox) {
    // Each side counts the style afresh: the horizontals from the left, the verticals from the
    // first y given. The corners belong to two sides, so a gap in one may be filled by the other.
    StyledLine(ax, ay, bx, ay, c, style);
    StyledLine(ax, by, bx, by, c, style);
    StyledLine(ax, ay, ax, by, c, style);
    StyledLine(bx, ay, bx, by, c, style);
  } else {
    StyledLine(ax, ay, bx, by, c, style);
  }
}

std::string PollKey() {
  EnsureScreen();
  DisplayBackend& backend = Backend();
  // Pumped before the buffer is looked at, so a key that arrives now is returned by this same
  // call. The call does not wait for one: an empty string means none, and on the headless backend
  // EmptyPoll may throw KeyScriptExhausted.
  backend.PumpInput();
  if (KeyBuffer.empty()) {
    backend.EmptyPoll();
    return {};
  }
  std::string key = std::move(KeyBuffer.front());
  KeyBuffer.pop_front();
  backend.KeyTaken();
  return key;
}

MouseEvent PollMouse() {
  // Takes only what is buffered and pumps no input itself, so a caller needs PollKey beside it. A
  // default MouseEvent stands for none.
  if (MouseBuffer.empty()) return {};
  const MouseEvent event = MouseBuffer.front();
  MouseBuffer.pop_front();
  return event;
}

float ClockSeconds() {
  EnsureScreen();
  return Backend().Clock();
}

void Beep() {
  Backend().Beep();
}

bool WindowIsOpen() {
  // Asks the pointer rather than Backend(), so the question alone never creates a backend.
  return CurrentBackend && CurrentBackend->WindowOpen();
}

void SetWindowTitle(std::string_view title) {
  Backend().SetTitle(title);
}

const Framebuffer& CurrentFramebuffer() {
  EnsureScreen();
  // A reference to the live screen, not a snapshot: later drawing shows through it, and a mode
  // change replaces the pixels.
  return Screen;
}

int PixelAt(int x, int y) {
  EnsureScreen();
  // Outside the screen the answer is 0, the same as for a black pixel.
  if (!OnScreen(x, y)) return 0;
  return Screen.pixels[static_cast<std::size_t>(y) * Screen.width + x];
}

}  // namespace zk
