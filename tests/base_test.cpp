// The ground floor: the arithmetic rules every numeric module relies on, the fatal-error core,
// and the text conversions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "base/arith.h"
#include "base/fatal_error.h"
#include "base/statistics.h"
#include "base/text.h"

namespace zk {
namespace {

std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const FatalErrorThrown& error) {
    return error.message;
  }
  return "no fatal error";
}

TEST(Arith, StoreRoundsOnceFromTheExtendedValue) {
  // 1 + 2^-24 + 2^-60 lies just above the midpoint between two singles. Rounded once it goes up;
  // rounded to double first (which drops the 2^-60) it would be a tie and go down to 1.
  const Extended justAboveMidpoint = 1.0L + 0x1p-24L + 0x1p-60L;
  EXPECT_EQ(Store(justAboveMidpoint), 1.0f + 0x1p-23f);
  EXPECT_EQ(static_cast<float>(static_cast<double>(justAboveMidpoint)), 1.0f);
  // The single 0.1 twice is the single 0.2; the decimal 0.1 would not need this.
  EXPECT_EQ(Store(X(kOneTenth) + X(kOneTenth)), 0.2f);
}

TEST(Arith, OverflowAndDivisionReportAsTheFloatingPointUnitDid) {
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"just below the edge rounds to the largest single",
       [] { EXPECT_EQ(Store(kSingleOverflowEdge - 1e20L), FLT_MAX); }, "no fatal error"},
      {"the edge itself would round to infinity", [] { Store(kSingleOverflowEdge); }, "Overflow"},
      {"the negative edge", [] { Store(-kSingleOverflowEdge); }, "Overflow"},
      {"not a number", [] { Store(std::nanl("")); }, "Overflow"},
      {"n / 0", [] { Div(1, 0); }, "Division by zero"},
      {"-n / 0", [] { Div(-3, 0); }, "Division by zero"},
      {"0 / 0 is an invalid operation", [] { Div(0, 0); }, "Overflow"},
      {"a quotient", [] { EXPECT_EQ(Div(1, 4), 0.25L); }, "no fatal error"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf(c.call), c.message) << c.what;
}

TEST(FatalErrorPlace, NamesTheFirstHalfOfTheLocation) {
  auto locationOf = [](const char* place) {
    try {
      if (place == nullptr) FatalError("File not found");
      const FatalErrorPlace inside(place);
      FatalError("File not found");
    } catch (const FatalErrorThrown& error) {
      return error.location + " " + error.place;
    }
    return std::string();
  };
  const std::string outside = locationOf(nullptr);
  const std::string index = locationOf("index");
  const std::string load = locationOf("load");
  EXPECT_EQ(index.substr(10), "index");
  EXPECT_EQ(load.substr(10), "load");
  // The same failing line, three places that asked: three locations.
  EXPECT_NE(index.substr(0, 9), load.substr(0, 9));
  EXPECT_NE(outside.substr(0, 9), index.substr(0, 9));
  EXPECT_EQ(CurrentFatalErrorPlace(), "");
}

TEST(Text, UpperCaseChangesTheLettersAToZOnly) {
  EXPECT_EQ(UpperCaseLetters("abcdefghijklmnopqrstuvwxyz"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Code page 437 letters (ç is 135, é 130) and everything else stay as they are.
  EXPECT_EQ(UpperCaseLetters("a\x87\x82 z.znk/{}`@[_"), "A\x87\x82 Z.ZNK/{}`@[_");
  EXPECT_TRUE(SameIgnoringCase("fim", "FIM"));
  EXPECT_TRUE(SameIgnoringCase("Amo", "aMO"));
  EXPECT_FALSE(SameIgnoringCase("fim ", "FIM"));
  EXPECT_FALSE(SameIgnoringCase("\x87", "\x80"));  // ç and Ç are different bytes here
}

TEST(Text, Utf8IsReadStrictly) {
  struct Case {
    std::string text;
    bool beyondAscii;
  };
  const Case cases[] = {
      {"A\xC3\xA7o", true},                     // Aço
      {"plain", false},                         // nothing beyond ASCII
      {"A\x87o", false},                        // code page 437 ç: not UTF-8
      {"\xC0\xA7", false},                      // an overlong form
      {"\xED\xA0\x80", false},                  // a surrogate
      {"\xC3", false},                          // cut short
      {"\xE2\x82\xAC \xF0\x9F\x99\x82", true},  // the euro sign and an emoji
  };
  for (const Case& c : cases) EXPECT_EQ(IsUtf8BeyondAscii(c.text), c.beyondAscii) << c.text;
}

TEST(Text, CodePage437BothWays) {
  EXPECT_EQ(Cp437ToUtf8("A\x87o \x18\xF8"), "A\xC3\xA7o \xE2\x86\x91\xC2\xB0");  // Aço ↑°
  EXPECT_EQ(UnicodeToCp437(U'ç'), 135);
  EXPECT_EQ(UnicodeToCp437(U'µ'), 230);
  EXPECT_EQ(UnicodeToCp437(U'°'), 248);
  EXPECT_EQ(UnicodeToCp437(U'A'), 'A');
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  for (int code = 1; code < 256; ++code) {
    const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(code)));
    std::size_t at = 0;
    EXPECT_EQ(UnicodeToCp437(NextUtf8(utf8, at)), code) << code;
  }
}

TEST(Text, HeaderTextsInEitherEncoding) {
  struct Case {
    std::string read;    // as the file holds it
    std::string screen;  // code page 437, for the screens
    std::string world;   // UTF-8, for the world outside
  };
  const Case cases[] = {
      // UTF-8 with a character beyond ASCII: one code per character.
      {"A\xC3\xA7o 1020", "A\x87o 1020", "A\xC3\xA7o 1020"},
      {"\xCE\xB1-Fe 25\xC2\xB0", "\xE0-Fe 25\xF8", "\xCE\xB1-Fe 25\xC2\xB0"},  // α-Fe 25°
      // A character the code page lacks shows as '?'; the control codes stay what they are.
      {"\xE2\x82\xAC\t\xC3\xA7", "?\t\x87", "\xE2\x82\xAC\t\xC3\xA7"},
      // Code page 437 (not UTF-8, or nothing beyond ASCII): as it is on screen, converted out.
      {"A\x87o", "A\x87o", "A\xC3\xA7o"},
      {"plain", "plain", "plain"},
      {"\xC3\xA7\x87", "\xC3\xA7\x87", "\xE2\x94\x9C\xC2\xBA\xC3\xA7"},  // ├ºç: broken UTF-8
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeaderTextAsCp437(c.read), c.screen) << c.read;
    EXPECT_EQ(HeaderTextAsUtf8(c.read), c.world) << c.read;
  }
}

// The median every room takes: the upper of the two middle values for an even count, 0 for none
// (a branch or a hold of no points must not read past an empty array).
TEST(Statistics, MedianOfOddEvenAndNoValues) {
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Median({7}), 7);
  EXPECT_EQ(Median({3, -1, 2}), 2);
  EXPECT_EQ(Median({4, 1, 3, 2}), 3);
  EXPECT_EQ(Median({5, 5, 1, 5}), 5);
}

}  // namespace
}  // namespace zk
