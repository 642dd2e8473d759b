// The display services on the headless backend: number forms, pixels, lines, boxes, clipping,
// text cells, keys, clock, beeps and the PNG output.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "datafile/sample_table.h"
#include "display/backend.h"
#include "display/headless.h"
#include "display/screen.h"
#include "display/vga_font.h"
#include "selection/selection.h"

namespace zk {
namespace {

class Display : public ::testing::Test {
 protected:
  void SetUp() override { UseHeadlessBackend(); }
};

// The lit pixels of the screen, as (x, y) pairs.
std::set<std::pair<int, int>> LitPixels() {
  std::set<std::pair<int, int>> lit;
  const Framebuffer& fb = CurrentFramebuffer();
  for (int y = 0; y < fb.height; ++y)
    for (int x = 0; x < fb.width; ++x)
      if (PixelAt(x, y) != 0) lit.insert({x, y});
  return lit;
}

int CountLit() {
  return static_cast<int>(LitPixels().size());
}

TEST(NumberForms, PlainForm) {
  const std::vector<std::pair<float, std::string>> cases = {
      {10.0f, " 10 "},
      {0.5f, " .5 "},
      {-3.0f, "-3 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1234567.5f, " 1234568 "},
      {12345678.0f, " 1.234568E+07 "},
      {1E-08f, " 1E-08 "},
      {1000000.0f, " 1000000 "},
      {1E+07f, " 1E+07 "},
      {-2.5f, "-2.5 "},
      {2.675f, " 2.675 "},
      {0.1f, " .1 "},
      {1E-07f, " .0000001 "},
      {1.5E-07f, " 1.5E-07 "},
      {0.1234567f, " .1234567 "},
      {0.01234567f, " 1.234567E-02 "},
      {123.456f, " 123.456 "},
      {9999999.0f, " 9999999 "},
      {9999999.5f, " 1E+07 "},
      {99999995.0f, " 9.999999E+07 "},
      {3.4028235E+38f, " 3.402823E+38 "},
      {-1.0f / 3.0f, "-.3333333 "},
      {1.0E-30f, " 1E-30 "},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatPlainNumber(value), text) << value;
}

TEST(NumberForms, TemplateRule) {
  struct Case {
    const char* tmpl;
    float value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"####.##", 12.345f, "  12.35"},
      {"####.##", 12345.6f, "%12345.60"},
      {"####.##", -1.5f, "  -1.50"},
      {"####.##", 0.004f, "   0.00"},
      {"####", -200.4f, "-200"},
      {"####", 799.6f, " 800"},
      {"#.##", 2.675f, "2.68"},
      {"#.##", -2.675f, "%-2.68"},
      {"##.##", -2.675f, "-2.68"},
      {".##", 0.5f, ".50"},
      {"#.##", 0.5f, "0.50"},
      {"##.##", -0.5f, "-0.50"},
      {"#.##", -0.5f, "-.50"},
      {"####.##", -0.004f, "   0.00"},
      {"####", 0.4f, "   0"},
      {"####", 12345.0f, "%12345"},
      {"S0 = ####.##", 3.0f, "S0 =    3.00"},
      {"<PgDn> <= ####oC  => <PgUp>  (P)rox.  (V)olta  (F)im", 123.4f,
       "<PgDn> <=  123oC  => <PgUp>  (P)rox.  (V)olta  (F)im"},
      {"a ## b ## c", 5.0f, "a  5 b "},
      {"no field", 5.0f, "no field"},
      // Over four characters too wide: the plain form after "%".
      {"#.#", 1.0E+20f, "%1E+20"},
      {"##", 1234567.0f, "%1234567"},
      {"###.", 12.0f, " 12."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTemplate(c.tmpl, c.value), c.text) << c.tmpl << " " << c.value;
}

TEST_F(Display, ModesSetSizesAndCells) {
  SetScreenMode(ScreenMode::kTwoColours);
  const Framebuffer& two = CurrentFramebuffer();
  EXPECT_EQ(two.width, 640);
  EXPECT_EQ(two.height, 200);
  EXPECT_EQ(two.textRows, 25);
  EXPECT_EQ(two.cellHeight, 8);
  SetScreenMode(ScreenMode::kSixteenColours);
  const Framebuffer& twelve = CurrentFramebuffer();
  EXPECT_EQ(twelve.height, 480);
  EXPECT_EQ(twelve.textRows, 30);
  EXPECT_EQ(twelve.cellHeight, 16);
  EXPECT_EQ(twelve.pixels.size(), 640u * 480u);
}

TEST_F(Display, DottedGridLine) {
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(12, 443, 12, 29, 8, 0x8888, LineKind::kLine);
  std::set<std::pair<int, int>> expected;
  for (int y = 443; y >= 31; y -= 4) expected.insert({12, y});
  EXPECT_EQ(LitPixels(), expected);
  EXPECT_EQ(PixelAt(12, 443), 8);
  // Drawn the other way round, the count starts at the first point again.
  ClearScreen();
  DrawLine(12, 29, 12, 443, 8, 0x8888, LineKind::kLine);
  EXPECT_EQ(PixelAt(12, 29), 8);
  EXPECT_EQ(PixelAt(12, 33), 8);
  EXPECT_EQ(PixelAt(12, 31), 0);
}

TEST_F(Display, StyleCountsFromTheEndWithTheSmallerX) {
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(20, 5, 10, 5, 15, 0xC000,
           LineKind::kLine);  // the pattern starts at x = 10 whichever end is first
  std::set<std::pair<int, int>> expected = {{10, 5}, {11, 5}};
  EXPECT_EQ(LitPixels(), expected);
}

TEST_F(Display, CoordinatesRoundHalfToEven) {
  SetScreenMode(ScreenMode::kSixteenColours);
  const std::vector<std::pair<float, int>> cases = {
      {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {2.4999998f, 2}, {2.5000002f, 3}, {-0.5f, 0}};
  for (const auto& [coordinate, pixel] : cases) {
    ClearScreen();
    SetPixel(coordinate, 10.0f, 15.0f);
    EXPECT_EQ(PixelAt(pixel, 10), 15) << coordinate;
    EXPECT_EQ(CountLit(), 1) << coordinate;
  }
  // Colours round too: 3.5 is colour 4, 2.5 colour 2.
  SetPixel(1, 1, 3.5f);
  SetPixel(2, 1, 2.5f);
  EXPECT_EQ(PixelAt(1, 1), 4);
  EXPECT_EQ(PixelAt(2, 1), 2);
}

TEST_F(Display, ForegroundAndReset) {
  SetScreenMode(ScreenMode::kTwoColours);
  SetPixel(3, 3);
  EXPECT_EQ(PixelAt(3, 3), 1);
  ResetPixel(3, 3);
  EXPECT_EQ(PixelAt(3, 3), 0);
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(0, 0, 5, 0);
  EXPECT_EQ(PixelAt(5, 0), 15);
}

TEST_F(Display, LinesIncludeBothEnds) {
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(0, 0, 4, 2, 15, 0xFFFF, LineKind::kLine);
  // Each column gets one pixel, the row rounded from the exact line (halves away from the start).
  std::set<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
  EXPECT_EQ(LitPixels(), expected);
  ClearScreen();
  DrawLine(4, 2, 0, 0, 15, 0xFFFF, LineKind::kLine);
  EXPECT_EQ(LitPixels(), expected);
  ClearScreen();
  DrawLine(7, 7, 7, 7, 15, 0xFFFF, LineKind::kLine);
  EXPECT_EQ(CountLit(), 1);
  EXPECT_EQ(PixelAt(7, 7), 15);
}

TEST_F(Display, Boxes) {
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(13, 13, 7, 7, 15, 0xFFFF,
           LineKind::kBox);  // a 7x7 open square given by the far corner first
  EXPECT_EQ(CountLit(), 24);
  EXPECT_EQ(PixelAt(7, 7), 15);
  EXPECT_EQ(PixelAt(13, 13), 15);
  EXPECT_EQ(PixelAt(10, 7), 15);
  EXPECT_EQ(PixelAt(10, 10), 0);
  ClearScreen();
  DrawLine(99, 49, 101, 51, 12, 0x0000, LineKind::kFilledBox);  // filled: the style does not apply
  EXPECT_EQ(CountLit(), 9);
  EXPECT_EQ(PixelAt(100, 50), 12);
  ClearScreen();
  DrawLine(-5, -5, 2, 1, 4, 0xFFFF, LineKind::kFilledBox);
  EXPECT_EQ(CountLit(), 3 * 2);
}

// The visible part of a line must be exactly that of the unclipped line, style phase included.
TEST_F(Display, ClippedLinesKeepTheirPixelsAndPhase) {
  SetScreenMode(ScreenMode::kSixteenColours);
  struct Case {
    float x1, y1, x2, y2;
    std::uint16_t style;
  };
  const std::vector<Case> cases = {{-1000, -300, 700, 500, 0xF0F0},
                                   {-32768, 240, 32767, 100, 0xAAAA},
                                   {320, -32768, 330, 32768, 0x8421},
                                   {-5, 10, 645, 12, 0xFFFF},
                                   {32000, 32000, -32000, -31000, 0xFF00}};
  for (const Case& c : cases) {
    ClearScreen();
    DrawLine(c.x1, c.y1, c.x2, c.y2, 15, c.style, LineKind::kLine);
    // The reference: every pixel of the whole line, computed independently by walking it.
    std::set<std::pair<int, int>> expected;
    float xs = c.x1, ys = c.y1, xe = c.x2, ye = c.y2;
    if (xe < xs) {
      std::swap(xs, xe);
      std::swap(ys, ye);
    }
    const long long dx = static_cast<long long>(xe - xs), dy = static_cast<long long>(ye - ys);
    const long long steps = std::max(std::llabs(dx), std::llabs(dy));
    for (long long n = 0; n <= steps; ++n) {
      if (((c.style >> (15 - n % 16)) & 1) == 0) continue;
      // Exact rational position, rounded half away from the start.
      const long long x = static_cast<long long>(xs) +
                          (dx >= 0 ? 1 : -1) * ((2 * n * std::llabs(dx) + steps) / (2 * steps));
      const long long y = static_cast<long long>(ys) +
                          (dy >= 0 ? 1 : -1) * ((2 * n * std::llabs(dy) + steps) / (2 * steps));
      if (x >= 0 && x < 640 && y >= 0 && y < 480)
        expected.insert({static_cast<int>(x), static_cast<int>(y)});
    }
    EXPECT_EQ(LitPixels(), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

// Speed is the benchmarks' business, not a test's: a line that were rasterised before clipping
// would take 1E30 steps here, and the test's time limit catches that hang.
TEST_F(Display, FarAndNonFiniteCoordinatesAreClipped) {
  SetScreenMode(ScreenMode::kSixteenColours);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DrawLine(-1E30f, 240, 1E30f, 240, 15, 0xFFFF, LineKind::kLine);
  EXPECT_EQ(PixelAt(0, 240), 15);
  EXPECT_EQ(PixelAt(639, 240), 15);
  ClearScreen();
  DrawLine(100, 100, inf, 100, 15, 0xFFFF, LineKind::kLine);
  EXPECT_EQ(PixelAt(100, 100), 15);
  EXPECT_EQ(PixelAt(639, 100), 15);
  EXPECT_EQ(PixelAt(99, 100), 0);
  ClearScreen();
  DrawLine(200, -inf, 200, inf, 15, 0xFFFF, LineKind::kLine);
  EXPECT_EQ(PixelAt(200, 0), 15);
  EXPECT_EQ(PixelAt(200, 479), 15);
  ClearScreen();
  DrawLine(-1E30f, -1E30f, 1E30f, 1E30f, 15, 0xFFFF, LineKind::kLine);  // any sane pixels, quickly
  DrawLine(3E38f, 3E38f, -3E38f, 1E20f, 15, 0xFFFF, LineKind::kLine);
  DrawLine(-inf, -inf, inf, inf, 15, 0xFFFF, LineKind::kLine);
  DrawLine(-inf, -inf, -inf, inf, 15, 0xFFFF, LineKind::kBox);
  DrawLine(-inf, -inf, inf, inf, 3, 0xFFFF, LineKind::kFilledBox);  // fills the screen
  EXPECT_EQ(CountLit(), 640 * 480);
  ClearScreen();
  DrawLine(nan, 10, 20, 10, 15, 0xFFFF, LineKind::kLine);
  DrawLine(0, 0, 20, nan, 15, 0xFFFF, LineKind::kBox);
  DrawLine(0, 0, 20, 20, 15, 0xFFFF, LineKind::kFilledBox);
  DrawLine(0, 0, 20, 20, nan, 0xFFFF,
           LineKind::kFilledBox);  // already drawn; a NaN colour changes nothing
  SetPixel(nan, 5);
  SetPixel(inf, 5);
  SetPixel(5, -inf);
  SetPixel(1E30f, 1E30f);
  SetPixel(5, 5, inf);
  EXPECT_EQ(CountLit(), 21 * 21);
  for (int i = 0; i < 2000; ++i)
    DrawLine(-1E30f, 1E29f * i, 1E30f, -1E29f, 15, 0xFFFF, LineKind::kLine);
}

TEST_F(Display, FarLineKeepsItsCourse) {
  // A line from far off to a point on screen passes through the pixels of its near part.
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(-1E9f, 100, 600, 100, 15, 0xFFFF, LineKind::kLine);
  for (int x = 0; x <= 600; ++x) EXPECT_EQ(PixelAt(x, 100), 15) << x;
  EXPECT_EQ(PixelAt(601, 100), 0);
}

// The cell of (row, column) holds exactly the glyph of code.
bool CellShows(int row, int column, unsigned char code, int fg) {
  const Framebuffer& fb = CurrentFramebuffer();
  for (int r = 0; r < fb.cellHeight; ++r) {
    const std::uint8_t bits = fb.cellHeight == 8 ? VgaFont8[code][r] : VgaFont16[code][r];
    for (int c = 0; c < 8; ++c) {
      const int want = ((bits >> (7 - c)) & 1) != 0 ? fg : 0;
      if (PixelAt((column - 1) * 8 + c, (row - 1) * fb.cellHeight + r) != want) return false;
    }
  }
  return true;
}

TEST_F(Display, TextFillsWholeCells) {
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(0, 0, 639, 479, 4, 0xFFFF, LineKind::kFilledBox);
  SetTextCursor(2, 3);
  PrintText("A\x18\x19", false);
  EXPECT_TRUE(CellShows(2, 3, 'A', 15));
  EXPECT_TRUE(CellShows(2, 4, 24, 15));
  EXPECT_TRUE(CellShows(2, 5, 25, 15));
  EXPECT_EQ(PixelAt(40, 16), 4);  // the next cell is untouched
  EXPECT_EQ(CurrentFramebuffer().cursorColumn, 6);
  // The arrows point up and down: more lit pixels near the top for 24, near the bottom for 25.
  int top = 0;
  int bottom = 0;
  for (int r = 0; r < 8; ++r)
    top += __builtin_popcount(VgaFont16[24][r]) - __builtin_popcount(VgaFont16[25][r]);
  for (int r = 8; r < 16; ++r)
    bottom += __builtin_popcount(VgaFont16[25][r]) - __builtin_popcount(VgaFont16[24][r]);
  EXPECT_GT(top, 0);
  EXPECT_GT(bottom, 0);
  SetScreenMode(ScreenMode::kTwoColours);
  PrintText("x", true);
  EXPECT_TRUE(CellShows(1, 1, 'x', 1));
  EXPECT_EQ(CurrentFramebuffer().cursorRow, 2);
  EXPECT_EQ(CurrentFramebuffer().cursorColumn, 1);
}

// The glyph of code with its cell's top-left pixel at (x, y), where that pixel is on the screen.
bool GlyphAtPixel(int x, int y, unsigned char code, int fg) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 8; ++c) {
      if (x + c < 0 || x + c >= 640 || y + r < 0 || y + r >= 480) continue;
      const int want = ((VgaFont16[code][r] >> (7 - c)) & 1) != 0 ? fg : 0;
      if (PixelAt(x + c, y + r) != want) return false;
    }
  }
  return true;
}

TEST_F(Display, TextAtAPixelFillsItsCellsAndIsClippedAtTheEdges) {
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(0, 0, 639, 479, 4, 0xFFFF, LineKind::kFilledBox);
  SetTextCursor(5, 7);
  PrintTextAtPixel(13, 448, "-20");
  EXPECT_TRUE(GlyphAtPixel(13, 448, '-', 15));
  EXPECT_TRUE(GlyphAtPixel(21, 448, '2', 15));
  EXPECT_TRUE(GlyphAtPixel(29, 448, '0', 15));
  EXPECT_EQ(PixelAt(12, 448), 4);  // just outside the text, left, right and below
  EXPECT_EQ(PixelAt(37, 450), 4);
  EXPECT_EQ(PixelAt(20, 464), 4);
  // The text cursor did not move.
  EXPECT_EQ(CurrentFramebuffer().cursorRow, 5);
  EXPECT_EQ(CurrentFramebuffer().cursorColumn, 7);
  // Past any edge: the part on the screen is drawn, nothing wraps or fails.
  PrintTextAtPixel(-5, 100, "88");
  EXPECT_TRUE(GlyphAtPixel(-5, 100, '8', 15));
  EXPECT_TRUE(GlyphAtPixel(3, 100, '8', 15));
  PrintTextAtPixel(634, 470, "88");
  EXPECT_TRUE(GlyphAtPixel(634, 470, '8', 15));
  EXPECT_EQ(PixelAt(0, 471), 4);
  PrintTextAtPixel(-100000, -100000, "far");
  PrintTextAtPixel(2000000000, 300, "far");
}

TEST_F(Display, TextWrapsAndScrolls) {
  SetScreenMode(ScreenMode::kTwoColours);
  SetTextCursor(3, 79);
  PrintText("abc", false);
  EXPECT_TRUE(CellShows(3, 79, 'a', 1));
  EXPECT_TRUE(CellShows(3, 80, 'b', 1));
  EXPECT_TRUE(CellShows(4, 1, 'c', 1));
  // The last row: filling its last cell does not scroll yet, the next character does.
  SetTextCursor(1, 1);
  PrintText("top", false);
  SetTextCursor(25, 80);
  PrintText("y", false);
  EXPECT_TRUE(CellShows(1, 1, 't', 1));
  EXPECT_TRUE(CellShows(25, 80, 'y', 1));
  PrintText("z", false);
  EXPECT_TRUE(CellShows(24, 80, 'y', 1));
  EXPECT_TRUE(CellShows(25, 1, 'z', 1));
  EXPECT_TRUE(CellShows(3, 1, 'c', 1));  // row 4 moved up to row 3
  EXPECT_TRUE(CellShows(25, 2, ' ', 1));
  // A line end on the last row scrolls too.
  PrintText("", true);
  EXPECT_TRUE(CellShows(24, 1, 'z', 1));
  EXPECT_EQ(CurrentFramebuffer().cursorRow, 25);
  // An 80-character line with a line end takes one row, not two.
  SetTextCursor(5, 1);
  PrintText(std::string(80, '-'), true);
  EXPECT_EQ(CurrentFramebuffer().cursorRow, 6);
  EXPECT_EQ(CurrentFramebuffer().cursorColumn, 1);
}

TEST_F(Display, PrintNumbersThroughTheForms) {
  SetScreenMode(ScreenMode::kSixteenColours);
  PrintNumber(10.0f);
  PrintFormatted("##.#", 2.25f);
  const char* expected = " 10  2.3";
  for (int i = 0; expected[i] != 0; ++i)
    EXPECT_TRUE(CellShows(1, i + 1, static_cast<unsigned char>(expected[i]), 15)) << i;
}

TEST_F(Display, ClearScreenAndModeResetTheCursor) {
  SetScreenMode(ScreenMode::kSixteenColours);
  SetTextCursor(10, 10);
  SetPixel(5, 5);
  ClearScreen();
  EXPECT_EQ(CountLit(), 0);
  EXPECT_EQ(CurrentFramebuffer().cursorRow, 1);
  EXPECT_EQ(CurrentFramebuffer().cursorColumn, 1);
  SetTextCursor(99, -3);
  EXPECT_EQ(CurrentFramebuffer().cursorRow, 30);
  EXPECT_EQ(CurrentFramebuffer().cursorColumn, 1);
}

TEST_F(Display, TextScreenIsTheTerminal) {
  SetScreenMode(ScreenMode::kText);
  ::testing::internal::CaptureStdout();
  PrintText("Fim", true);
  PrintText("\x82\x18\x1b", false);  // é, the up arrow, and an escape shown as its symbol
  PrintNumber(-2.5f);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Fim\n\xC3\xA9\xE2\x86\x91\xE2\x86\x90-2.5 ");
  // No graphics on the text screen: its cells stay as the text left them.
  const std::vector<std::uint8_t> before = CurrentFramebuffer().pixels;
  SetPixel(1, 1);
  SetPixel(300, 300, 15);
  DrawLine(0, 0, 100, 100, 15, 0xFFFF, LineKind::kFilledBox);
  DrawLine(0, 200, 600, 390, 15, 0xFFFF, LineKind::kLine);
  EXPECT_TRUE(CurrentFramebuffer().pixels == before);
}

TEST(DisplayFonts, GlyphsAreCodePage437) {
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(VgaFont8[219][r], 0xFF);  // full block
    EXPECT_EQ(VgaFont8[32][r], 0x00);
    EXPECT_EQ(VgaFont8[0][r], 0x00);
  }
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(VgaFont16[219][r], 0xFF);
    EXPECT_EQ(VgaFont16[220][r], r < 8 ? 0x00 : 0xFF);  // lower half block
    EXPECT_EQ(VgaFont16[32][r], 0x00);
  }
  // Every printable code has a glyph in both fonts.
  for (int code = 33; code < 256; ++code) {
    if (code == 255) continue;  // the non-breaking space
    int lit8 = 0;
    int lit16 = 0;
    for (int r = 0; r < 8; ++r) lit8 += VgaFont8[code][r];
    for (int r = 0; r < 16; ++r) lit16 += VgaFont16[code][r];
    EXPECT_GT(lit8, 0) << code;
    EXPECT_GT(lit16, 0) << code;
  }
  EXPECT_EQ(Cp437Unicode[130], u'\u00E9');
  EXPECT_EQ(Cp437Unicode[24], u'\u2191');
  EXPECT_EQ(Cp437Unicode[25], u'\u2193');
}

TEST_F(Display, KeysComeFromTheScriptOldestFirst) {
  HeadlessAddKeys({"a", KeyUp, "\r"});
  EXPECT_EQ(HeadlessKeysLeft(), 3);
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PollKey(), KeyUp);
  EXPECT_EQ(PollKey(), KeyEnter);
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(HeadlessKeysLeft(), 0);
  EXPECT_EQ(KeyUp, std::string("\0H", 2));
  EXPECT_EQ(KeyPgDn, std::string("\0Q", 2));
}

TEST_F(Display, ExhaustedScriptFailsInsteadOfHanging) {
  HeadlessAddKeys({"x"});
  EXPECT_EQ(PollKey(), "x");
  EXPECT_THROW(
      {
        for (int i = 0; i < 10000000; ++i) PollKey();
      },
      KeyScriptExhausted);
  // A loop that waits on the clock between polls runs out as well.
  UseHeadlessBackend();
  EXPECT_THROW(
      {
        for (;;) {
          PollKey();
          const float t0 = ClockSeconds();
          while (ClockSeconds() - t0 < 0.1f) {
          }
        }
      },
      KeyScriptExhausted);
}

TEST_F(Display, VirtualClockAdvancesAsItIsRead) {
  UseHeadlessBackend(100.0);
  const float first = ClockSeconds();
  EXPECT_FLOAT_EQ(first, 100.0f);
  EXPECT_FLOAT_EQ(ClockSeconds(), 100.01f);
  HeadlessSetClock(86399.99);
  EXPECT_FLOAT_EQ(ClockSeconds(), 86399.99f);
  EXPECT_FLOAT_EQ(ClockSeconds(), 0.0f);  // midnight
  // A wait of 0.1 s takes about ten readings.
  const float t0 = ClockSeconds();
  int reads = 0;
  while (ClockSeconds() - t0 < 0.1f) ++reads;
  EXPECT_GE(reads, 9);
  EXPECT_LE(reads, 11);
}

TEST_F(Display, BeepsAreCounted) {
  EXPECT_EQ(HeadlessBeepCount(), 0);
  Beep();
  Beep();
  EXPECT_EQ(HeadlessBeepCount(), 2);
  UseHeadlessBackend();
  EXPECT_EQ(HeadlessBeepCount(), 0);
}

// Reads a PNG back as RGB rows.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

TEST_F(Display, PngRoundTrip) {
  const std::string dir = std::string(ZK_BINARY_DIR) + "/test_output";
  std::filesystem::create_directories(dir);
  SetScreenMode(ScreenMode::kSixteenColours);
  for (int c = 0; c < 16; ++c)
    DrawLine(c * 40, 0, c * 40 + 39, 479, c, 0xFFFF, LineKind::kFilledBox);
  const std::string path = dir + "/display_palette.png";
  ASSERT_TRUE(SavePng(path));
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(ReadPng(path, width, height, rgb));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  const std::uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int c = 0; c < 16; ++c) {
    const std::size_t at = (static_cast<std::size_t>(200) * 640 + c * 40 + 20) * 3;
    const std::uint32_t got = (rgb[at] << 16) | (rgb[at + 1] << 8) | rgb[at + 2];
    EXPECT_EQ(got, vga[c]) << c;
  }
  SetScreenMode(ScreenMode::kTwoColours);
  SetPixel(1, 0);
  ASSERT_TRUE(SavePng(path));
  ASSERT_TRUE(ReadPng(path, width, height, rgb));
  EXPECT_EQ(height, 200);
  EXPECT_EQ(rgb[3], 0xFF);  // colour 1 of the two-colour mode is white
  EXPECT_EQ(rgb[0], 0x00);
  EXPECT_FALSE(SavePng(dir + "/no/such/dir/x.png"));
}

// --- What a window is shown, frame by frame ---

// A window without a window: it collects a frame on every poll, as the real one does when its
// frame interval has passed, and keeps the picture it would show. Keys come after a number of
// idle polls each.
class FrameCollectingBackend final : public DisplayBackend {
 public:
  void ModeChanged() override {
    shown.assign(Screen.pixels.size(), 0xFE);
    argb.assign(Screen.pixels.size(), 0);
    TrackLitPixels = Screen.mode != ScreenMode::kText;
  }
  void DrawingTick() override {}
  void PumpInput() override {
    CollectFrame(shown, argb);
    if (idle > 0) {
      --idle;
      return;
    }
    if (script.empty()) throw KeyScriptExhausted{};
    PushKey(script.front());
    script.erase(script.begin());
    idle = idlePollsPerKey;
  }
  void EmptyPoll() override {}
  void KeyTaken() override {}
  float Clock() override { return 0; }
  void Beep() override {}
  bool WindowOpen() const override { return false; }
  void SetTitle(std::string_view) override {}

  std::vector<std::uint8_t> shown;
  std::vector<std::uint32_t> argb;
  std::vector<std::string> script;
  int idle = 0;
  int idlePollsPerKey = 0;
};

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = std::make_unique<FrameCollectingBackend>();
    window = made.get();
    InstallBackend(std::move(made));
  }
  void TearDown() override { UseHeadlessBackend(); }
  FrameCollectingBackend* window = nullptr;
};

// A loop that polls as the list screen does: a mark set and cleared on every pass. Each frame
// looks again at the tile the mark stands in, not at the whole screen.
TEST_F(Frames, AnIdleScreenRescansOnlyTheTilesThatChanged) {
  SetScreenMode(ScreenMode::kTwoColours);
  for (int y = 0; y < 200; y += 2) DrawLine(0, y, 639, y, 1);  // a screen full of drawing
  window->idle = 1000;
  PollKey();  // the first frame shows the whole new screen
  const long long before = PixelsRescanned;
  const long long framesBefore = FramesCollected;
  for (int pass = 0; pass < 200; ++pass) {
    for (int dy = 0; dy < 5; ++dy) SetPixel(1, 13 + dy);
    for (int dy = 0; dy < 5; ++dy) ResetPixel(1, 13 + dy);
    EXPECT_EQ(PollKey(), "");
  }
  const long long frames = FramesCollected - framesBefore;
  const long long rescanned = PixelsRescanned - before;
  ASSERT_EQ(frames, 200);
  // Rows 13 to 17 lie in two tiles of 8x8 pixels.
  EXPECT_EQ(rescanned, frames * 2 * 64) << rescanned / frames << " pixels a frame";
  // The mark was erased before every frame, and every frame still showed it.
  for (int dy = 0; dy < 5; ++dy) {
    EXPECT_EQ(window->shown[static_cast<std::size_t>(13 + dy) * 640 + 1], 1) << dy;
    EXPECT_EQ(PixelAt(1, 13 + dy), 0);
  }
  // Once the loop stops drawing it, the next frame shows the mark gone, and the frame after
  // looks at nothing at all.
  PollKey();
  EXPECT_EQ(window->shown[13 * 640 + 1], 0);
  const long long settled = PixelsRescanned;
  PollKey();
  EXPECT_EQ(PixelsRescanned, settled);
}

// The list screen left alone: after the first frame only its cursor's tiles are looked at again,
// and the cursor, on only while it is drawn, is in every frame.
TEST_F(Frames, TheListScreenIdlesOnItsCursorAlone) {
  ResetSampleTable();
  SampleTable.SampleCount = 300;
  for (int i = 1; i <= 300; ++i) SampleTable.SampleName[i] = "AMOSTRA " + std::to_string(i);
  window->idlePollsPerKey = 120;
  window->idle = 120;
  window->script = {KeyDown, "O"};  // Down after the first wait, then O after the second
  const long long before = PixelsRescanned;
  const long long framesBefore = FramesCollected;
  ShowSelectionScreen();
  // The first frame of the page scans all 128,000 pixels; the 240 idle frames after it only the
  // tiles under the cursor: two for the first slot, then two for the second and, for one
  // frame, those of the first again where the cursor no longer is.
  const long long frames = FramesCollected - framesBefore;
  const long long rescanned = PixelsRescanned - before;
  EXPECT_GE(frames, 240);
  EXPECT_LE(rescanned, 640 * 200 + (frames - 1) * 2 * 64 + 2 * 64)
      << rescanned << " pixels in " << frames << " frames";
  // Slot 2's cursor cell (rows 18 to 22) is shown lit, slot 1's (rows 12 to 16) no longer.
  EXPECT_EQ(window->shown[18 * 640 + 0], 1);
  EXPECT_EQ(window->shown[12 * 640 + 0], 0);
  EXPECT_EQ(PixelAt(0, 18), 0);
}

// Picture pixel p shows the framebuffer pixel under its centre, whatever the two sizes; every
// framebuffer pixel is shown by picture pixels in one run, and the first of them is found back.
TEST(WindowScaling, EachPicturePixelShowsTheSourcePixelUnderItsCentre) {
  struct Case {
    int source;
    int picture;
  };
  const Case cases[] = {{640, 640}, {640, 1280}, {640, 1000}, {480, 1080}, {200, 480},
                        {200, 960}, {640, 667},  {480, 500},  {640, 320},  {200, 241}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source << " shown in " << c.picture);
    int previous = 0;
    for (int p = 0; p < c.picture; ++p) {
      const int s = PictureSource(p, c.source, c.picture);
      // (p + 1/2) * source / picture lies in [s, s + 1).
      ASSERT_LE(2LL * s * c.picture, (2LL * p + 1) * c.source) << p;
      ASSERT_GT(2LL * (s + 1) * c.picture, (2LL * p + 1) * c.source) << p;
      ASSERT_GE(s, previous);
      previous = s;
    }
    for (int s = 0; s <= c.source; ++s) {
      const int p = FirstPictureShowing(s, c.source, c.picture);
      ASSERT_TRUE(p == c.picture || PictureSource(p, c.source, c.picture) >= s) << s;
      ASSERT_TRUE(p == 0 || PictureSource(p - 1, c.source, c.picture) < s) << s;
    }
  }
  // Where the two differ: at 2.4 times, picture row 2 covers source rows 0.83 to 1.25; its
  // centre, 1.04, lies in row 1, its top edge in row 0.
  EXPECT_EQ(PictureSource(2, 200, 480), 1);
  EXPECT_EQ(PictureSource(1, 640, 1000), 0);
  EXPECT_EQ(PictureSource(999, 640, 1000), 639);
}

}  // namespace
}  // namespace zk
