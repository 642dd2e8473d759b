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
// The screen in tiles of 8x8 pixels, row by row. A tile is dirty while the window may show it
// wrong: a pixel in it was written since the last frame, or the last frame showed a pixel in the
// colour it was lit in, which it no longer has. Only dirty tiles are looked at for a frame.
inline constexpr int kTileSize = 8;
inline std::vector<std::uint8_t> DirtyTiles;

void MarkAllDirty();
void ClearDirty();

// Pixels left..right, top..bottom; empty when right < left.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  bool Empty() const { return right < left || bottom < top; }
};

// One frame of the window: brings shown (the colour of each pixel as the window shows it) and
// argb (the same as 0xFFRRGGBB) up to date in the dirty tiles. A pixel lit since the last frame
// shows its lit colour in this one, and its final colour in the next. Returns the rectangle
// around the pixels whose colour changed.
PixelRect CollectFrame(std::vector<std::uint8_t>& shown, std::vector<std::uint32_t>& argb);
// Since the program started: frames collected, and the pixels CollectFrame looked at for them.
inline long long FramesCollected = 0;
inline long long PixelsRescanned = 0;

// The window scales the framebuffer to a picture of another size, nearest neighbour: picture
// pixel p (of pictureSize) shows the source pixel (of sourceSize) under its centre.
constexpr int PictureSource(int p, int sourceSize, int pictureSize) {
  return static_cast<int>((2LL * p + 1) * sourceSize / (2LL * pictureSize));
}
// The first picture pixel that shows source pixel s or one after it; pictureSize for s at the
// end of the source.
constexpr int FirstPictureShowing(int s, int sourceSize, int pictureSize) {
  const long long above = 2LL * pictureSize * s - sourceSize;
  if (above <= 0) return 0;
  return static_cast<int>((above + 2LL * sourceSize - 1) / (2LL * sourceSize));
}

// The PC keyboard buffer: 15 keys, further keys dropped while it is full.
inline constexpr std::size_t kKeyBufferSize = 15;
inline std::deque<std::string> KeyBuffer;
void PushKey(std::string key);
// The mouse's buffer beside it, as small: a drag is two events.
inline constexpr std::size_t kMouseBufferSize = 16;
inline std::deque<MouseEvent> MouseBuffer;
void PushMouse(const MouseEvent& event);

// The 16 VGA colours (the two-colour mode uses 0 black and 1 white) as 0xRRGGBB.
extern const std::uint32_t VgaPalette[16];
std::uint32_t ColourRgb(ScreenMode mode, int index);

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Called after the mode and the framebuffer changed (the text mode closes a window, the
  // graphics modes open one).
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
