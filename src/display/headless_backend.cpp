// The headless backend: the same framebuffer and no window. Keys come from a script, the clock
// is virtual and advances as it is read, beeps are counted, and the screen can be saved as PNG.
// It never sleeps, so a scripted run is as fast as the drawing.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <deque>

#include "display/backend.h"
#include "display/headless.h"

namespace zk {
namespace {

constexpr long long kHundredthsPerDay = 8640000;
// A run that keeps polling this long after its script ran out has forgotten a key.
constexpr int kEmptyPollLimit = 100000;
constexpr long long kIdleClockLimit = 100 * 100;  // hundredths of virtual time

class HeadlessBackend;
HeadlessBackend* Headless = nullptr;

class HeadlessBackend final : public DisplayBackend {
 public:
  explicit HeadlessBackend(double startSeconds) {
    SetClock(startSeconds);
    Headless = this;
  }
  ~HeadlessBackend() override {
    if (Headless == this) Headless = nullptr;
  }

  void ModeChanged() override {}
  void DrawingTick() override {}

  // One item of the script a poll, in the script's order: a key waits while the key buffer is
  // full, a mouse event goes to the mouse's buffer.
  void PumpInput() override {
    if (probe != nullptr) probe();
    if (script.empty()) return;
    ScriptItem& next = script.front();
    if (next.isMouse) {
      PushMouse(next.mouse);
    } else if (KeyBuffer.size() < kKeyBufferSize) {
      PushKey(std::move(next.key));
    } else {
      return;
    }
    script.pop_front();
  }

  void EmptyPoll() override {
    if (!script.empty()) return;
    if (emptyPolls == 0) clockAtExhaustion = readsOfClock;
    ++emptyPolls;
    if (emptyPolls >= kEmptyPollLimit || readsOfClock - clockAtExhaustion >= kIdleClockLimit)
      throw KeyScriptExhausted{};
  }

  void KeyTaken() override { emptyPolls = 0; }

  float Clock() override {
    if (probe != nullptr) probe();
    const long long now = hundredths;
    hundredths = (hundredths + 1) % kHundredthsPerDay;
    ++readsOfClock;
    return static_cast<float>(static_cast<double>(now) / 100.0);
  }

  void Beep() override { ++beeps; }
  bool WindowOpen() const override { return false; }
  void SetTitle(std::string_view) override {}

  void SetClock(double seconds) {
    double h = std::nearbyint(seconds * 100.0);
    if (!std::isfinite(h)) h = 0;
    h = std::fmod(h, static_cast<double>(kHundredthsPerDay));
    if (h < 0) h += kHundredthsPerDay;
    hundredths = static_cast<long long>(h);
  }

  struct ScriptItem {
    bool isMouse = false;
    std::string key;
    MouseEvent mouse;
  };
  std::deque<ScriptItem> script;
  long long hundredths = 0;
  long long readsOfClock = 0;
  long long clockAtExhaustion = 0;
  int emptyPolls = 0;
  int beeps = 0;
  HeadlessFrameProbe probe = nullptr;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeHeadlessBackend(double startSeconds) {
  return std::make_unique<HeadlessBackend>(startSeconds);
}

void UseHeadlessBackend(double startSeconds) {
  InstallBackend(MakeHeadlessBackend(startSeconds));
}

void HeadlessAddKeys(const std::vector<std::string>& keys) {
  if (Headless == nullptr) UseHeadlessBackend();
  for (const std::string& key : keys) Headless->script.push_back({false, key, {}});
  Headless->emptyPolls = 0;
}

void HeadlessAddMouse(const std::vector<MouseEvent>& events) {
  if (Headless == nullptr) UseHeadlessBackend();
  for (const MouseEvent& event : events) Headless->script.push_back({true, {}, event});
  Headless->emptyPolls = 0;
}

std::vector<MouseEvent> MouseDrag(int x1, int y1, int x2, int y2, MouseButton button) {
  return {{MouseAction::kPress, button, x1, y1}, {MouseAction::kRelease, button, x2, y2}};
}

int HeadlessKeysLeft() {
  if (Headless == nullptr) return 0;
  return static_cast<int>(Headless->script.size() + KeyBuffer.size() + MouseBuffer.size());
}

int HeadlessBeepCount() {
  return Headless == nullptr ? 0 : Headless->beeps;
}

void HeadlessSetClock(double secondsSinceMidnight) {
  if (Headless == nullptr) UseHeadlessBackend(secondsSinceMidnight);
  Headless->SetClock(secondsSinceMidnight);
}

void HeadlessSetFrameProbe(HeadlessFrameProbe probe) {
  if (Headless == nullptr) UseHeadlessBackend();
  Headless->probe = probe;
}

namespace {
// A failed write is reported by SavePng's result; libpng's own messages would only repeat it.
[[noreturn]] void PngErrorQuietly(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void PngWarningQuietly(png_structp, png_const_charp) {}
}  // namespace

// An indexed picture: the screen already is one, so the file holds its colour numbers, four bits
// each (one bit in the two-colour mode), under the mode's palette. With no filter and zlib's
// fastest level a 640x480 screen is written in well under a millisecond, and its few runs of
// colour still compress to a few kilobytes.
bool SavePng(const std::string& path) {
  const Framebuffer& fb = CurrentFramebuffer();
  const bool twoColours = fb.mode == ScreenMode::kTwoColours;
  const int colours = twoColours ? 2 : 16;
  const int bits = twoColours ? 1 : 4;
  png_color palette[16];
  for (int i = 0; i < colours; ++i) {
    const std::uint32_t rgb = ColourRgb(fb.mode, i);
    palette[i].red = static_cast<png_byte>(rgb >> 16);
    palette[i].green = static_cast<png_byte>(rgb >> 8);
    palette[i].blue = static_cast<png_byte>(rgb);
  }
  const std::size_t width = static_cast<std::size_t>(fb.width);
  // A plain array: a vector built here would be a local that setjmp could clobber.
  png_byte row[1024];
  const std::size_t rowBytes = (width * static_cast<std::size_t>(bits) + 7) / 8;
  if (rowBytes > sizeof row) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorQuietly, PngWarningQuietly);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return false;
  }
  // libpng reports failure by longjmp; nothing with a destructor is created past this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(fb.width), static_cast<png_uint_32>(fb.height),
               bits, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, colours);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  const std::uint8_t* pixel = fb.pixels.data();
  for (int y = 0; y < fb.height; ++y, pixel += width) {
    // The colour numbers as ColourRgb reads them: any non-zero one is white in the two-colour
    // mode, and only the low four bits count in the others. A last byte only partly filled has
    // zeros after the row's pixels.
    for (std::size_t b = 0; b < rowBytes; ++b) row[b] = 0;
    if (twoColours) {
      for (std::size_t x = 0; x < width; ++x) {
        row[x / 8] |= static_cast<png_byte>((pixel[x] != 0 ? 0x80u : 0u) >> (x % 8));
      }
    } else {
      for (std::size_t x = 0; x + 1 < width; x += 2) {
        row[x / 2] = static_cast<png_byte>(((pixel[x] & 15u) << 4) | (pixel[x + 1] & 15u));
      }
      if (width % 2 != 0) row[width / 2] = static_cast<png_byte>((pixel[width - 1] & 15u) << 4);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace zk
