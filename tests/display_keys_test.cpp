// Keys of the window as the program reads them: the PC conventions, from SDL's key events and
// typed text.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/backend.h"
#include "display/headless.h"
#include "display/screen.h"
#include "display/sdl_keys.h"

namespace zk {
namespace {

std::string Ext(int code) {
  return std::string{'\0', static_cast<char>(code)};
}

TEST(DisplayKeys, KeyEventsFollowThePcConventions) {
  struct Case {
    int sym;
    unsigned mod;
    std::string key;
  };
  const std::vector<Case> cases = {
      {SDLK_UP, 0, KeyUp},          {SDLK_DOWN, 0, KeyDown},
      {SDLK_LEFT, 0, KeyLeft},      {SDLK_RIGHT, 0, KeyRight},
      {SDLK_PAGEUP, 0, KeyPgUp},    {SDLK_PAGEDOWN, 0, KeyPgDn},
      {SDLK_KP_8, 0, KeyUp},        {SDLK_KP_2, 0, KeyDown},
      {SDLK_KP_4, 0, KeyLeft},      {SDLK_KP_6, 0, KeyRight},
      {SDLK_KP_9, 0, KeyPgUp},      {SDLK_KP_3, 0, KeyPgDn},
      {SDLK_KP_7, 0, Ext(71)},      {SDLK_KP_1, 0, Ext(79)},
      {SDLK_KP_0, 0, Ext(82)},      {SDLK_KP_PERIOD, 0, Ext(83)},
      {SDLK_KP_8, KMOD_NUM, ""},  // the digit comes as text
      {SDLK_UP, KMOD_NUM, KeyUp},   {SDLK_HOME, 0, Ext(71)},
      {SDLK_END, 0, Ext(79)},       {SDLK_INSERT, 0, Ext(82)},
      {SDLK_DELETE, 0, Ext(83)},    {SDLK_F1, 0, Ext(59)},
      {SDLK_F5, 0, Ext(63)},        {SDLK_F10, 0, Ext(68)},
      {SDLK_RETURN, 0, KeyEnter},   {SDLK_KP_ENTER, 0, "\r"},
      {SDLK_ESCAPE, 0, "\x1b"},     {SDLK_BACKSPACE, 0, "\b"},
      {SDLK_TAB, 0, "\t"},          {SDLK_a, 0, ""},  // letters arrive as text, keeping their case
      {SDLK_a, KMOD_LCTRL, "\x01"}, {SDLK_LSHIFT, KMOD_LSHIFT, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PcKeyForKeyDown(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym) << " " << c.mod;
}

TEST(DisplayKeys, TypedTextBecomesCodePage437) {
  const std::vector<std::string> ascii = {"a", "B", "c", " ", "~"};
  EXPECT_EQ(PcKeysForText("aBc ~"), ascii);
  // é is 130 and ç 135 in code page 437; the euro sign is not in it and is dropped.
  const std::vector<std::string> accented = {"\x82", "\x87"};
  EXPECT_EQ(PcKeysForText("\xC3\xA9\xE2\x82\xAC\xC3\xA7"), accented);
  // Broken UTF-8 gives nothing rather than wrong letters.
  EXPECT_TRUE(PcKeysForText("\xAA").empty());
  EXPECT_TRUE(PcKeysForText("\xC3").empty());
}

TEST(DisplayKeys, TheBufferHoldsFifteenKeys) {
  UseHeadlessBackend();
  for (int i = 0; i < 20; ++i) PushKey(std::string(1, static_cast<char>('a' + i)));
  std::string got;
  for (std::string key = PollKey(); !key.empty(); key = PollKey()) got += key;
  EXPECT_EQ(got, "abcdefghijklmno");
}

}  // namespace
}  // namespace zk
