// Inside the display services: the framebuffer state the backends show, the key buffer they fill,
// and the small interface each backend (SDL window, headless) implements.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/screen.h"

namespace zk {

// The framebuffer as drawn, and which pixels were lit since the window last showed a frame: a
// mark set and cleared within one frame must still be seen.
inline Framebuffer Screen;
inline constexpr std::uint8_t kNotLit = 0xFF;
inline std::vector<std::uint8_t> LitSinceFrame;  // kNotLit or the last non-zero colour written
inline bool TrackLitPixels = false;
// The part of the screen written since the last frame (empty when dirtyRight < dirtyLeft).
inline int DirtyLeft = 0;
inline int DirtyTop = 0;
inline int DirtyRight = -1;
inline int DirtyBottom = -1;

void MarkAllDirty();
void ClearDirty();

// The PC keyboard buffer: 15 keys, further keys dropped while it is full.
inline constexpr std::size_t kKeyBufferSize = 15;
inline std::deque<std::string> KeyBuffer;
void PushKey(std::string key);

// The 16 VGA colours (mode 2 uses 0 black and 1 white) as 0xRRGGBB.
extern const std::uint32_t VgaPalette[16];
std::uint32_t ColourRgb(int mode, int index);

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Called after the mode and the framebuffer changed (0 closes a window, 2 and 12 open one).
  virtual void ModeChanged() = 0;
  // From the drawing services now and then: show a frame when one is due.
  virtual void DrawingTick() = 0;
  // Before a key is taken from the buffer: collect input, show a frame when due.
  virtual void PumpInput() = 0;
  // After a poll that found no key / that returned one.
  virtual void EmptyPoll() = 0;
  virtual void KeyTaken() = 0;
  virtual float Clock() = 0;
  virtual void Beep() = 0;
  virtual bool WindowOpen() const = 0;
  virtual void SetTitle(std::string_view title) = 0;
};

DisplayBackend& Backend();
// What Backend() creates when none is installed; UseWindowBackend sets it to the window.
using BackendMaker = std::unique_ptr<DisplayBackend> (*)();
extern BackendMaker DefaultBackendMaker;
std::unique_ptr<DisplayBackend> MakeSdlBackend();
std::unique_ptr<DisplayBackend> MakeHeadlessBackend(double startSeconds);
void InstallBackend(std::unique_ptr<DisplayBackend> backend);

// Typed text (UTF-8) as keys: each character its code page 437 code; others are dropped.
std::vector<std::string> PcKeysForText(std::string_view utf8);

// Seconds since local midnight in hundredths, from the system clock.
long long LocalHundredthsSinceMidnight();

}  // namespace zk
