// The small font: glyph shapes read back from the framebuffer, the grid position and both wraps.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "display/headless.h"
#include "display/screen.h"
#include "display/small_font.h"
#include "support/font_cells.h"

namespace zk {
namespace {

int LitPixels() {
  int lit = 0;
  for (std::uint8_t p : CurrentFramebuffer().pixels) {
    lit += p != 0 ? 1 : 0;
  }
  return lit;
}

class SmallFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessBackend();
    SetScreenMode(ScreenMode::kTwoColours);
    SmallFont.GridColumns = 160;
    SmallFont.GridRows = 33;
    SmallFont.GridWidthPx = 640;
    SmallFont.GridHeightPx = 198;
    SmallFont.TextRow = 1;
    SmallFont.TextColumn = 1;
  }
};

TEST_F(SmallFontTest, GlyphsAreDrawnAsListedInTheFirstCellOnly) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"!", 022202}, {"A", 025755}, {"N", 015754}, {"@", 025774}, {"a", 025755},
      {"n", 015754}, {"z", 071247}, {"`", 021000}, {"0", 025552}, {"~", 070000},
  };
  for (const auto& [text, glyph] : cases) {
    SCOPED_TRACE(text);
    ClearScreen();
    SmallFont.TextRow = 2;
    SmallFont.TextColumn = 3;
    DrawSmallText(text);
    EXPECT_EQ(ReadCell(8, 6), glyph);
    // The gap column and gap row of the cell, and everything else, stay dark.
    EXPECT_EQ(LitPixels(), std::popcount(static_cast<unsigned>(glyph)));
  }
  EXPECT_EQ(SmallFont.GlyphsLoaded, 1);
  EXPECT_EQ(SmallFont.GlyphTable[128], 0.0f);
}

// A run that follows another starts with the list screen's grid at its first cell, and the
// glyphs are loaded again at its first drawing: nothing a test or a run changed shows through.
TEST_F(SmallFontTest, ResetRestoresTheFirstCellTheGridAndTheGlyphs) {
  DrawSmallText("A");
  SmallFont.GlyphTable[static_cast<int>('A')] = 0;
  SmallFont.TextRow = 9;
  SmallFont.TextColumn = 9;
  SmallFont.GridRows = 5;
  ResetSmallFont();
  EXPECT_EQ(SmallFont.GlyphsLoaded, 0);
  EXPECT_EQ(SmallFont.TextRow, 1);
  EXPECT_EQ(SmallFont.TextColumn, 1);
  EXPECT_EQ(SmallFont.GridColumns, 160);
  EXPECT_EQ(SmallFont.GridRows, 33);
  EXPECT_EQ(SmallFont.GridWidthPx, 640);
  EXPECT_EQ(SmallFont.GridHeightPx, 198);
  ClearScreen();
  DrawSmallText("A");
  EXPECT_EQ(ReadCell(0, 0), 025755);
}

TEST_F(SmallFontTest, LowerCaseLettersLookLikeTheirCapitals) {
  SmallFont.TextRow = 1;
  SmallFont.TextColumn = 1;
  DrawSmallText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  DrawSmallText("abcdefghijklmnopqrstuvwxyz");
  for (int c = 0; c < 26; ++c) {
    SCOPED_TRACE(static_cast<char>('A' + c));
    EXPECT_NE(ReadCell(4 * c, 0), 0);
    EXPECT_EQ(ReadCell(4 * c, 6), ReadCell(4 * c, 0));
  }
}

TEST_F(SmallFontTest, EveryCodeTakesOneCellAndCodesAbove127DrawNothing) {
  // Blank, a control code, DEL, 128 and the high codes are all empty but each moves one cell on.
  const std::string text = std::string(" \x01\x7f\x80\x81\xc7\xff", 7) + "!";
  SmallFont.TextRow = 5;
  SmallFont.TextColumn = 11;
  DrawSmallText(text);
  EXPECT_EQ(ReadCell(40 + 7 * 4, 24), 022202);
  EXPECT_EQ(LitPixels(), std::popcount(static_cast<unsigned>(022202)));
  EXPECT_EQ(SmallFont.TextRow, 6);
  EXPECT_EQ(SmallFont.TextColumn, 11);
}

TEST_F(SmallFontTest, EmptyTextMovesTheRowOnlyAndDrawsNothing) {
  SmallFont.TextRow = 7;
  SmallFont.TextColumn = 40;
  DrawSmallText("");
  EXPECT_EQ(SmallFont.TextRow, 8);
  EXPECT_EQ(SmallFont.TextColumn, 40);
  EXPECT_EQ(LitPixels(), 0);
}

struct PlacementCase {
  const char* what;
  int row;
  int column;
  std::string text;                        // all "!" so each cell can be recognised
  std::vector<std::pair<int, int>> cells;  // top-left pixel of each character, in order
  int rowAfter;
};

TEST_F(SmallFontTest, WrapsAtTheRightEdgeAndTheBottomBeforeEachCharacter) {
  const std::vector<PlacementCase> cases = {
      {"plain", 4, 10, "!!!", {{36, 18}, {40, 18}, {44, 18}}, 5},
      {"ten from column 152",
       3,
       152,
       "!!!!!!!!!!",
       {{604, 12},
        {608, 12},
        {612, 12},
        {616, 12},
        {620, 12},
        {624, 12},
        {628, 12},
        {632, 12},
        {636, 12},
        {604, 18}},
       5},
      {"nine from column 152 end at the edge without a wrap",
       3,
       152,
       "!!!!!!!!!",
       {{604, 12},
        {608, 12},
        {612, 12},
        {616, 12},
        {620, 12},
        {624, 12},
        {628, 12},
        {632, 12},
        {636, 12}},
       4},
      {"from column 160 every further character wraps",
       10,
       160,
       "!!!",
       {{636, 54}, {636, 60}, {636, 66}},
       13},
      {"from row 34 onto row 1", 34, 5, "!!", {{16, 0}, {20, 0}}, 2},
      {"last whole row", 33, 5, "!", {{16, 192}}, 34},
      {"a wrap from row 33 continues on row 1",
       33,
       159,
       "!!!",
       {{632, 192}, {636, 192}, {632, 0}},
       2},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearScreen();
    SmallFont.TextRow = c.row;
    SmallFont.TextColumn = c.column;
    DrawSmallText(c.text);
    for (const auto& [x, y] : c.cells) {
      EXPECT_EQ(ReadCell(x, y), 022202) << "at x = " << x << ", y = " << y;
    }
    EXPECT_EQ(LitPixels(),
              static_cast<int>(c.cells.size()) * std::popcount(static_cast<unsigned>(022202)));
    EXPECT_EQ(SmallFont.TextRow, c.rowAfter);
    EXPECT_EQ(SmallFont.TextColumn, c.column);
  }
}

TEST_F(SmallFontTest, EmptyTextFromRow34OnlyMovesTheRow) {
  SmallFont.TextRow = 34;
  SmallFont.TextColumn = 5;
  DrawSmallText("");
  EXPECT_EQ(SmallFont.TextRow, 35);
  EXPECT_EQ(LitPixels(), 0);
}

TEST_F(SmallFontTest, PixelsAreOnlyAddedSoDrawingTwiceChangesNothing) {
  // The top-left pixel, which "A" leaves clear, must survive the drawing.
  SetPixel(0, 0);
  SmallFont.TextRow = 1;
  SmallFont.TextColumn = 1;
  DrawSmallText("A@Nz");
  EXPECT_EQ(ReadCell(0, 0), 025755 | 040000);
  const std::vector<std::uint8_t> once = CurrentFramebuffer().pixels;
  SmallFont.TextRow = 1;
  DrawSmallText("A@Nz");
  EXPECT_EQ(CurrentFramebuffer().pixels, once);
  EXPECT_EQ(SmallFont.TextRow, 2);
}

}  // namespace
}  // namespace zk
