// The selection screen driven by key scripts: flags, mode, cursor, paging, and what the page shows.
#include "selection/selection.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "datafile/sample_table.h"
#include "display/backend.h"
#include "display/headless.h"
#include "display/screen.h"
#include "display/small_font.h"
#include "support/font_cells.h"

namespace zk {
namespace {

// Glyphs as the font lists them, and the marker-cell shapes as 15-bit cell patterns.
constexpr int kGlyphA = 025755;
constexpr int kGlyphAt = 025774;
constexpr int kGlyphM = 057555;
constexpr int kGlyphN = 015754;
constexpr int kGlyphJ = 011552;
constexpr int kGlyphBang = 022202;
constexpr int kGlyphF = 074644;
constexpr int kGlyphL = 044447;
constexpr int kCursorCell = 042124;
constexpr int kTickCell = 005250;

// The same cell in the display's record of pixels lit since the last frame, where a mark that
// was set and reset within one pass still shows.
int ReadLitCell(int x, int y) {
  int bits = 0;
  for (int dy = 0; dy <= 4; ++dy) {
    for (int dx = 0; dx <= 2; ++dx) {
      const std::size_t at =
          static_cast<std::size_t>(y + dy) * 640 + static_cast<std::size_t>(x + dx);
      bits = bits * 2 + (LitSinceFrame.at(at) != kNotLit ? 1 : 0);
    }
  }
  return bits;
}

// Slot k of the page (0 to 479): its marker cell and the first cell of its name.
int MarkerX(int k) {
  return k / 30 * 40;
}
int NameX(int k) {
  return k / 30 * 40 + 4;
}
int SlotY(int k) {
  return (k % 30 + 2) * 6;
}

int LitPixelsBelowPrompt() {
  int lit = 0;
  for (int y = 8; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      lit += PixelAt(x, y) != 0 ? 1 : 0;
    }
  }
  return lit;
}

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessBackend();
    ResetSampleTable();
    ResetSelection();
  }

  static void Samples(int count, const std::string& name) {
    SampleTable.SampleCount = count;
    for (int i = 1; i <= count; ++i) {
      SampleTable.SampleName[i] = name;
    }
  }

  static void Run(std::vector<std::string> keys) {
    HeadlessAddKeys(keys);
    ShowSelectionScreen();
  }
};

std::vector<std::string> Repeat(const std::string& key, int times) {
  return std::vector<std::string>(static_cast<std::size_t>(times), key);
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> keys;
  for (const auto& part : parts) {
    keys.insert(keys.end(), part.begin(), part.end());
  }
  return keys;
}

TEST_F(SelectionTest, PageShowsThePromptAndTheNamesAndStaysOnScreen) {
  // The prompt as the mode's own text grid shows it, for comparison.
  std::string prompt = "Selecione (x) usando <";
  prompt += '\x19';
  prompt += ">, <";
  prompt += '\x18';
  prompt += "> e <ENTER>.   Plotagem (O)riginal ou (C)orrigida?";
  ASSERT_EQ(prompt.size(), 78u);
  SetScreenMode(ScreenMode::kTwoColours);
  PrintText(prompt, true);
  std::vector<int> expected;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 640; ++x) {
      expected.push_back(PixelAt(x, y));
    }
  }

  SampleTable.SampleCount = 3;
  SampleTable.SampleName[1] = "ALFA";
  SampleTable.SampleName[2] = "mN";
  SampleTable.SampleName[3] = "@";
  Run({"O"});

  EXPECT_EQ(CurrentFramebuffer().mode, ScreenMode::kTwoColours);
  std::vector<int> shown;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 640; ++x) {
      shown.push_back(PixelAt(x, y));
    }
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(ReadCell(NameX(0), SlotY(0)), kGlyphA);
  EXPECT_EQ(ReadCell(NameX(0) + 12, SlotY(0)), kGlyphA);
  EXPECT_EQ(ReadCell(NameX(1), SlotY(1)), kGlyphM);  // names keep their case; "m" looks like "M"
  EXPECT_EQ(ReadCell(NameX(1) + 4, SlotY(1)), kGlyphN);
  EXPECT_EQ(ReadCell(NameX(2), SlotY(2)), kGlyphAt);
  // Names and nothing else below the prompt: the cursor is off after every pass.
  EXPECT_EQ(LitPixelsBelowPrompt(), 2 * std::popcount(static_cast<unsigned>(kGlyphA)) +
                                        std::popcount(static_cast<unsigned>(kGlyphL)) +
                                        std::popcount(static_cast<unsigned>(kGlyphF)) +
                                        std::popcount(static_cast<unsigned>(kGlyphM)) +
                                        std::popcount(static_cast<unsigned>(kGlyphN)) +
                                        std::popcount(static_cast<unsigned>(kGlyphAt)));
  EXPECT_EQ(SmallFont.GridColumns, 160);
  EXPECT_EQ(SmallFont.GridRows, 33);
  EXPECT_EQ(SmallFont.GridWidthPx, 640);
  EXPECT_EQ(SmallFont.GridHeightPx, 198);
}

TEST_F(SelectionTest, TickingOneAndThreeThenClosingSetsFlagsModeAndTicks) {
  struct Case {
    std::string key;
    ViewModes mode;
  };
  for (const Case& c : {Case{"C", ViewModes::Corrected}, Case{"c", ViewModes::Corrected},
                        Case{"O", ViewModes::Original}, Case{"o", ViewModes::Original}}) {
    SCOPED_TRACE(c.key);
    SetUp();
    Samples(3, "!");
    Selection.ViewMode = c.mode == ViewModes::Original ? ViewModes::Corrected : ViewModes::Original;
    Run({KeyEnter, KeyDown, KeyEnter, c.key});

    EXPECT_EQ(SampleTable.Selected[1], 1);
    EXPECT_EQ(SampleTable.Selected[2], 0);
    EXPECT_EQ(SampleTable.Selected[3], 1);
    EXPECT_EQ(Selection.ModeKey, c.key);
    EXPECT_EQ(Selection.ViewMode, c.mode);
    EXPECT_EQ(Selection.CursorSample, 3);  // Enter on the last sample toggles it and stays
    EXPECT_EQ(ReadCell(MarkerX(0), SlotY(0)), kTickCell);
    EXPECT_EQ(ReadCell(MarkerX(1), SlotY(1)), 0);
    EXPECT_EQ(ReadCell(MarkerX(2), SlotY(2)), kTickCell);
  }
}

TEST_F(SelectionTest, EnterAgainUnticksAndErasesTheTick) {
  Samples(3, "!");
  Run({KeyEnter, KeyUp, KeyEnter, "O"});
  EXPECT_EQ(SampleTable.Selected[1], 0);
  EXPECT_EQ(Selection.CursorSample, 2);
  EXPECT_EQ(ReadCell(MarkerX(0), SlotY(0)), 0);
  EXPECT_EQ(LitPixelsBelowPrompt(), 3 * std::popcount(static_cast<unsigned>(kGlyphBang)));
}

TEST_F(SelectionTest, CursorStopsAtTheLastSampleAndAtThePageEnd) {
  struct Case {
    const char* what;
    int count;
    std::vector<std::string> keys;
    int cursor;
  };
  const std::vector<Case> cases = {
      {"Down stops at the count", 5, Repeat(KeyDown, 6), 5},
      {"Right needs a sample 30 on", 60, Repeat(KeyRight, 2), 31},
      {"Right onto the last sample", 61, Repeat(KeyRight, 2), 61},
      {"Right stops in the last list column", 600, Repeat(KeyRight, 16), 451},
      {"Down stops at the page end", 600, Join({Repeat(KeyRight, 15), Repeat(KeyDown, 30)}), 480},
      {"Down stops at the end of the second page", 960,
       Join({{KeyPgUp}, Repeat(KeyRight, 16), Repeat(KeyDown, 30)}), 960},
      {"Up and Left stop at the page start", 40, {KeyRight, KeyLeft, KeyLeft, KeyUp}, 1},
      {"Up and Left on the second page",
       600,
       {KeyPgUp, KeyRight, KeyDown, KeyLeft, KeyUp, KeyUp, KeyLeft},
       481},
      {"Enter on the last sample stays", 480,
       Join({Repeat(KeyRight, 15), Repeat(KeyDown, 29), {KeyEnter}}), 480},
      {"Enter on the last slot of the page stays", 600,
       Join({Repeat(KeyRight, 15), Repeat(KeyDown, 29), {KeyEnter}}), 480},
      {"Enter moves down", 480, Repeat(KeyEnter, 3), 4},
      {"other keys do nothing",
       40,
       {"x", "p", " ", "\n", std::string{'\0', 59}, std::string{'\0', 71}, std::string{'\0', 79}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Samples(c.count, "!");
    std::vector<std::string> keys = c.keys;
    keys.push_back("C");
    Run(keys);
    EXPECT_EQ(Selection.CursorSample, c.cursor);
    EXPECT_GE(Selection.CursorSample, Selection.PageFirst);
    EXPECT_LE(Selection.CursorSample, Selection.PageFirst + 479);
    EXPECT_EQ(Selection.ModeKey, "C");
  }
}

TEST_F(SelectionTest, PgUpShowsSample481AloneAndPgDnReturnsWithTheCursorInItsSlot) {
  Samples(481, "!");
  SampleTable.SampleName[481] = "@";
  Run({KeyRight, KeyDown, KeyDown, KeyPgUp, "C"});
  EXPECT_EQ(Selection.PageFirst, 481);
  EXPECT_EQ(Selection.CursorSample, 513);
  EXPECT_EQ(ReadCell(NameX(0), SlotY(0)), kGlyphAt);
  EXPECT_EQ(LitPixelsBelowPrompt(), std::popcount(static_cast<unsigned>(kGlyphAt)));

  SetUp();
  Samples(481, "!");
  SampleTable.SampleName[481] = "@";
  Run({KeyRight, KeyDown, KeyDown, KeyPgUp, KeyPgDn, "C"});
  EXPECT_EQ(Selection.PageFirst, 1);
  EXPECT_EQ(Selection.CursorSample, 33);
  EXPECT_EQ(LitPixelsBelowPrompt(), 480 * std::popcount(static_cast<unsigned>(kGlyphBang)));
  EXPECT_EQ(ReadCell(NameX(479), SlotY(479)), kGlyphBang);
}

TEST_F(SelectionTest, PagingKeysDoNothingWithoutAnotherPage) {
  for (const std::string& key : {KeyPgUp, KeyPgDn}) {
    SetUp();
    Samples(480, "!");
    Run({KeyDown, key, "O"});
    EXPECT_EQ(Selection.PageFirst, 1);
    EXPECT_EQ(Selection.CursorSample, 2);
  }
  SetUp();
  Samples(481, "!");
  Run({KeyPgUp, KeyPgUp, "O"});
  EXPECT_EQ(Selection.PageFirst, 481);
}

TEST_F(SelectionTest, FlagsSurvivePageChangesButTheirTicksAreNotRedrawn) {
  Samples(481, "!");
  Run({KeyEnter, KeyPgUp, KeyEnter, KeyPgDn, "C"});
  EXPECT_EQ(SampleTable.Selected[1], 1);
  EXPECT_EQ(SampleTable.Selected[482], 1);
  EXPECT_EQ(Selection.CursorSample, 2);
  EXPECT_EQ(ReadCell(MarkerX(0), SlotY(0)), 0);
  EXPECT_EQ(ReadCell(MarkerX(1), SlotY(1)), 0);

  // Enter on a ticked sample whose tick was not redrawn unticks it.
  SetUp();
  Samples(481, "!");
  Run({KeyEnter, KeyPgUp, KeyPgDn, KeyUp, KeyEnter, "C"});
  EXPECT_EQ(SampleTable.Selected[1], 0);
  EXPECT_EQ(ReadCell(MarkerX(0), SlotY(0)), 0);
}

TEST_F(SelectionTest, EnterOnAnEmptySlotAfterPgUpTicksItAndTheCursorStays) {
  Samples(481, "!");
  Run({KeyDown, KeyPgUp, KeyEnter, KeyDown, KeyRight, "C"});
  EXPECT_EQ(Selection.PageFirst, 481);
  EXPECT_EQ(Selection.CursorSample, 482);
  EXPECT_EQ(SampleTable.Selected[482], 1);
  EXPECT_EQ(SampleTable.Selected[481], 0);
  EXPECT_EQ(ReadCell(MarkerX(1), SlotY(1)), kTickCell);
}

TEST_F(SelectionTest, NoSamplesShowsOnlyThePromptAndEnterStillTicksSlotOne) {
  Run({KeyDown, KeyRight, KeyUp, KeyLeft, KeyPgUp, KeyPgDn, KeyEnter, "o"});
  EXPECT_EQ(Selection.PageFirst, 1);
  EXPECT_EQ(Selection.CursorSample, 1);
  EXPECT_EQ(SampleTable.Selected[1], 1);
  EXPECT_EQ(Selection.ModeKey, "o");
  EXPECT_EQ(Selection.ViewMode, ViewModes::Original);
  EXPECT_EQ(ReadCell(MarkerX(0), SlotY(0)), kTickCell);
  EXPECT_EQ(LitPixelsBelowPrompt(), std::popcount(static_cast<unsigned>(kTickCell)));
}

// A name in UTF-8 takes one cell per character, as the same name in code page 437 does: the
// glyphs after a character beyond ASCII stand where they would, not a cell further per byte.
TEST_F(SelectionTest, NamesInUtf8TakeOneCellPerCharacter) {
  constexpr int kGlyphQuestion = 071202;
  SampleTable.SampleCount = 3;
  SampleTable.SampleName[1] =
      "A\xC3\xA7"
      "AM";  // AçAM in UTF-8
  SampleTable.SampleName[2] =
      "A\x87"
      "AM";  // the same in code page 437
  SampleTable.SampleName[3] =
      "\xE2\x82\xAC"
      "A";  // €A: no euro sign in the code page
  Run({"O"});
  for (int k : {0, 1}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ReadCell(NameX(k), SlotY(k)), kGlyphA);
    EXPECT_EQ(ReadCell(NameX(k) + 4, SlotY(k)), 0);  // ç: codes above 127 have no glyph
    EXPECT_EQ(ReadCell(NameX(k) + 8, SlotY(k)), kGlyphA);
    EXPECT_EQ(ReadCell(NameX(k) + 12, SlotY(k)), kGlyphM);
    EXPECT_EQ(ReadCell(NameX(k) + 16, SlotY(k)), 0);
  }
  EXPECT_EQ(ReadCell(NameX(2), SlotY(2)), kGlyphQuestion);
  EXPECT_EQ(ReadCell(NameX(2) + 4, SlotY(2)), kGlyphA);
  EXPECT_EQ(ReadCell(NameX(2) + 8, SlotY(2)), 0);
}

TEST_F(SelectionTest, LongNameInTheLastColumnWrapsAndPushesTheColumnDown) {
  Samples(480, "!");
  SampleTable.SampleName[451] =
      "ABCDEFGHIJ";  // slot 450: top of the last list column, names from x = 604
  SampleTable.SampleName[452] = "@";
  SampleTable.SampleName[480] = "N";
  Run({"C"});
  EXPECT_EQ(ReadCell(604, SlotY(450)), kGlyphA);
  EXPECT_EQ(ReadCell(604, SlotY(450) + 6), kGlyphJ);
  EXPECT_EQ(ReadCell(604, SlotY(451) + 6), kGlyphAt);
  EXPECT_EQ(ReadCell(604, 186), kGlyphBang);  // sample 479, a row below its slot
  // Sample 480 finds the column full and goes to a seventeenth list column, beyond the right
  // edge: it is not shown at all, and the last whole row stays empty.
  for (int x = 0; x < 640; ++x) {
    for (int y = 192; y < 200; ++y) {
      EXPECT_EQ(PixelAt(x, y), 0) << "at x = " << x << ", y = " << y;
    }
  }
}

TEST_F(SelectionTest, CursorIsDrawnInEverySlotItVisitsAndIsOffAfterEachPass) {
  Samples(60, "!");
  TrackLitPixels = true;
  Run({KeyRight, KeyDown, KeyDown, KeyUp, "O"});
  EXPECT_EQ(Selection.CursorSample, 32);
  for (int k : {0, 30, 31, 32}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ReadLitCell(MarkerX(k), SlotY(k)), kCursorCell);
    EXPECT_EQ(ReadCell(MarkerX(k), SlotY(k)), 0);
  }
  for (int k : {1, 29, 33, 59}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ReadLitCell(MarkerX(k), SlotY(k)), 0);
  }
}

TEST_F(SelectionTest, CursorErasesItsPixelsFromANameReachingIntoTheMarkerCell) {
  // The tenth character of a name in list column 0 lies in the marker cell of slot 30.
  Samples(60, "!");
  SampleTable.SampleName[1] = "ABCDEFGHIM";
  Run({"O"});
  EXPECT_EQ(ReadCell(MarkerX(30), SlotY(30)), kGlyphM);

  SetUp();
  Samples(60, "!");
  SampleTable.SampleName[1] = "ABCDEFGHIM";
  Run({KeyRight, KeyLeft, "O"});
  EXPECT_EQ(Selection.CursorSample, 1);
  EXPECT_EQ(ReadCell(MarkerX(30), SlotY(30)), kGlyphM & ~kCursorCell);

  SetUp();
  Samples(60, "!");
  SampleTable.SampleName[1] = "ABCDEFGHIM";
  Run({KeyRight, KeyEnter, "O"});
  EXPECT_EQ(SampleTable.Selected[31], 1);
  EXPECT_EQ(ReadCell(MarkerX(30), SlotY(30)), (kGlyphM & ~kCursorCell) | kTickCell);
}

}  // namespace
}  // namespace zk
