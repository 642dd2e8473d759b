// The window's keys as PC keys. Only the SDL backend and its key test see this header.
#pragma once

#include <SDL_keyboard.h>

#include <string>

namespace zk {

// The PC key text for a key pressed in the window: "" for a key that gives none, or whose
// character arrives as typed text instead.
std::string PcKeyForKeyDown(SDL_Keycode key, Uint16 modifiers);

}  // namespace zk
