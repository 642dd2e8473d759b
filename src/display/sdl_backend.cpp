// The real window, keyboard and sound on SDL2: the only file that sees SDL.
//
// The window shows the framebuffer as a 4:3 picture (640x200 stretched 2.4 times in height),
// crisp and letterboxed. A frame is shown at most 60 times a second, from whichever service
// the program happens to call, and shows every pixel lit since the previous frame, so a cursor
// that the program draws and erases within microseconds is still seen.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/text.h"
#include "display/backend.h"
#include "display/sdl_keys.h"

namespace zk {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kFrameInterval = std::chrono::microseconds(16667);
// Polls and clock readings that found nothing new before the process starts to nap, and
// before the naps grow longer: a key or a clock step waits at most a few milliseconds.
constexpr int kBusyCallsBeforeNap = 2;
constexpr int kShortNapsBeforeLongNaps = 50;
constexpr int kToneHz = 800;
constexpr int kToneSampleRate = 44100;
constexpr double kToneSeconds = 0.25;

volatile sig_atomic_t SigintSeen = 0;
volatile sig_atomic_t GraphicsOnScreen = 0;

// Ctrl+C while a window is open ends the run through QuitRequest, so the window closes and the
// exit status is 0; on the text screen there is nothing to close, and the run ends at once.
extern "C" void OnSigint(int) {
  if (GraphicsOnScreen == 0 || SigintSeen != 0) _exit(0);
  SigintSeen = 1;
}

// The audio library writes its complaints straight to file descriptor 2 (ALSA's eight lines of
// "cannot find card" on a machine without a sound card); none of them tells the user more than
// the one line the backend prints itself. Descriptor 2 points to /dev/null while this lives.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

void Nap(int idleCalls) {
  std::this_thread::sleep_for(
      std::chrono::milliseconds(idleCalls > kShortNapsBeforeLongNaps ? 4 : 1));
}

// The window's keys that the PC keyboard gives as extended keys or as control characters.
struct ExtendedKeyOf {
  SDL_Keycode sym;
  ScanCode code;
};
constexpr ExtendedKeyOf kExtendedKeys[] = {
    {SDLK_UP, ScanCode::kUp},         {SDLK_DOWN, ScanCode::kDown},
    {SDLK_LEFT, ScanCode::kLeft},     {SDLK_RIGHT, ScanCode::kRight},
    {SDLK_PAGEUP, ScanCode::kPgUp},   {SDLK_PAGEDOWN, ScanCode::kPgDn},
    {SDLK_HOME, ScanCode::kHome},     {SDLK_END, ScanCode::kEnd},
    {SDLK_INSERT, ScanCode::kInsert}, {SDLK_DELETE, ScanCode::kDelete},
    {SDLK_F11, ScanCode::kF11},       {SDLK_F12, ScanCode::kF12},
};
// The keypad without Num Lock: the keys printed on it under the digits.
constexpr ExtendedKeyOf kKeypadKeys[] = {
    {SDLK_KP_8, ScanCode::kUp},     {SDLK_KP_2, ScanCode::kDown},
    {SDLK_KP_4, ScanCode::kLeft},   {SDLK_KP_6, ScanCode::kRight},
    {SDLK_KP_9, ScanCode::kPgUp},   {SDLK_KP_3, ScanCode::kPgDn},
    {SDLK_KP_7, ScanCode::kHome},   {SDLK_KP_1, ScanCode::kEnd},
    {SDLK_KP_0, ScanCode::kInsert}, {SDLK_KP_PERIOD, ScanCode::kDelete},
};
struct CharacterKey {
  SDL_Keycode sym;
  const char* text;
};
constexpr CharacterKey kCharacterKeys[] = {
    {SDLK_RETURN, "\r"},    {SDLK_KP_ENTER, "\r"}, {SDLK_ESCAPE, "\x1b"},
    {SDLK_BACKSPACE, "\b"}, {SDLK_TAB, "\t"},
};

class SdlBackend final : public DisplayBackend {
 public:
  SdlBackend() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    struct sigaction action {};
    action.sa_handler = OnSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
  }

  ~SdlBackend() override {
    CloseWindow();
    if (audioStarted) {
      const QuietStandardError quiet;
      if (audio != 0) SDL_CloseAudioDevice(audio);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_Quit();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
  }

  void ModeChanged() override {
    if (Screen.mode == ScreenMode::kText) {
      CloseWindow();
      return;
    }
    OpenWindow();
    Present(true);
  }

  void DrawingTick() override {
    if (window == nullptr) return;
    Pump();
    Present(false);
  }

  void PumpInput() override {
    if (quitting || SigintSeen != 0) Quit();
    if (window == nullptr) return;
    Pump();
    Present(false);
  }

  void EmptyPoll() override {
    if (++emptyPolls > kBusyCallsBeforeNap) Nap(emptyPolls);
    // The sound device rests between beeps rather than playing silence, once the device's own
    // buffer has had time to play the end of the tone.
    if (audioPlaying && SDL_GetQueuedAudioSize(audio) == 0) {
      const auto now = SteadyClock::now();
      if (!audioDrained) {
        audioDrained = true;
        audioDrainedAt = now;
      } else if (now - audioDrainedAt > std::chrono::milliseconds(200)) {
        SDL_PauseAudioDevice(audio, 1);
        audioPlaying = false;
      }
    }
  }

  void KeyTaken() override { emptyPolls = 0; }

  float Clock() override {
    if (quitting || SigintSeen != 0) Quit();
    if (window != nullptr) {
      Pump();
      Present(false);
    }
    const long long now = LocalHundredthsSinceMidnight();
    if (now == lastClock) {
      // Nothing new can be read before the next hundredth: sleep until just after it.
      if (++sameClockReads > kBusyCallsBeforeNap) {
        timespec real{};
        clock_gettime(CLOCK_REALTIME, &real);
        const long step = 10000000L;
        const long untilNext = step - real.tv_nsec % step + 100000L;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(untilNext, 4000000L)));
      }
    } else {
      sameClockReads = 0;
      lastClock = now;
    }
    return static_cast<float>(static_cast<double>(now) / 100.0);
  }

  // Without a sound device the beep is silent; OpenAudio has said so once.
  void Beep() override {
    if (!audioTried) OpenAudio();
    if (audio == 0) return;
    const int samples = static_cast<int>(kToneSampleRate * kToneSeconds);
    // While more than half a tone is still to sound, another beep adds nothing: quick repeats
    // stay one beep instead of piling up.
    if (SDL_GetQueuedAudioSize(audio) > samples * sizeof(Sint16) / 2) return;
    std::vector<Sint16> tone(static_cast<std::size_t>(samples));
    const int fade = kToneSampleRate / 200;
    for (int i = 0; i < samples; ++i) {
      // A square wave, as a PC speaker gives, with the edges of the tone softened.
      const bool high = (static_cast<long long>(i) * kToneHz * 2 / kToneSampleRate) % 2 == 0;
      double level = high ? 5000.0 : -5000.0;
      if (i < fade) level *= static_cast<double>(i) / fade;
      if (samples - i < fade) level *= static_cast<double>(samples - i) / fade;
      tone[static_cast<std::size_t>(i)] = static_cast<Sint16>(level);
    }
    SDL_QueueAudio(audio, tone.data(), static_cast<Uint32>(tone.size() * sizeof(Sint16)));
    SDL_PauseAudioDevice(audio, 0);
    audioPlaying = true;
    audioDrained = false;
  }

  bool WindowOpen() const override { return window != nullptr; }

  void SetTitle(std::string_view text) override {
    title = std::string(text);
    if (window != nullptr) SDL_SetWindowTitle(window, title.c_str());
  }

 private:
  [[noreturn]] void Quit() {
    quitting = true;
    CloseWindow();
    throw QuitRequest{};
  }

  [[noreturn]] static void NoWindow() {
    std::fprintf(stderr, "ZORNIKAT: no window can be opened (%s)\n", SDL_GetError());
    SDL_Quit();
    std::exit(1);
  }

  // Only a display the user can see will do: without one, SDL would settle for a framebuffer
  // console or an offscreen driver, or print the complaints of every driver it tried.
  static void StartVideo() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    const bool x11 = std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != 0;
    if (chosen == nullptr || *chosen == 0) {
      if (!wayland && !x11) {
        SDL_SetError("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        NoWindow();
      }
      SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? (wayland ? "x11,wayland" : "x11") : "wayland");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) NoWindow();
    // On X11 the window surface can be the server's shared memory: a changed rectangle goes
    // out alone, where a GL texture would repaint the whole window each time.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string_view(driver) == "x11")
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }

  void OpenWindow() {
    if (window == nullptr) {
      StartVideo();
      SDL_Rect usable{0, 0, 640, 480};
      if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 640, 480};
      int scale = std::max(1, std::min(usable.w / 640, usable.h / 480));
      window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                640 * scale, 480 * scale, SDL_WINDOW_RESIZABLE);
      if (window == nullptr) NoWindow();
      // The frame around the window counts too: step down until the whole window fits.
      int top = 0, left = 0, bottom = 0, right = 0;
      if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
        while (scale > 1 &&
               (480 * scale + top + bottom > usable.h || 640 * scale + left + right > usable.w))
          --scale;
        SDL_SetWindowSize(window, 640 * scale, 480 * scale);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      }
      SDL_SetWindowMinimumSize(window, 320, 240);
      SDL_StartTextInput();
      GraphicsOnScreen = 1;
    }
    shown.assign(Screen.pixels.size(), 0xFE);  // no colour: the first frame sends every pixel
    argb.assign(Screen.pixels.size(), 0xFF000000u);
    layoutStale = true;
    TrackLitPixels = true;
    MarkAllDirty();
  }

  void CloseWindow() {
    TrackLitPixels = false;
    GraphicsOnScreen = 0;
    if (window == nullptr) return;
    SDL_StopTextInput();
    if (canvas != nullptr) SDL_FreeSurface(canvas);
    canvas = nullptr;
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Fits the 4:3 picture into the window (black bars on the long sides) and repaints it whole.
  // The picture is scaled by lookup tables, nearest neighbour at each picture pixel's centre (a
  // left edge would shift the picture by up to half a pixel), so a frame that changed only a few
  // pixels sends only those few to the display.
  bool Layout(SDL_Surface* surface) {
    const int ww = surface->w;
    const int wh = surface->h;
    if (canvas == nullptr || canvas->w != ww || canvas->h != wh) {
      if (canvas != nullptr) SDL_FreeSurface(canvas);
      canvas = SDL_CreateRGBSurfaceWithFormat(0, ww, wh, 32, SDL_PIXELFORMAT_ARGB8888);
      if (canvas == nullptr) return false;
    }
    if (static_cast<long long>(ww) * 3 >= static_cast<long long>(wh) * 4) {
      pictureH = wh;
      pictureW = std::min(ww, (wh * 4 + 1) / 3);
    } else {
      pictureW = ww;
      pictureH = std::min(wh, (ww * 3 + 2) / 4);
    }
    pictureX = (ww - pictureW) / 2;
    pictureY = (wh - pictureH) / 2;
    columnSource.resize(static_cast<std::size_t>(pictureW));
    rowSource.resize(static_cast<std::size_t>(pictureH));
    for (int x = 0; x < pictureW; ++x)
      columnSource[static_cast<std::size_t>(x)] = PictureSource(x, Screen.width, pictureW);
    for (int y = 0; y < pictureH; ++y)
      rowSource[static_cast<std::size_t>(y)] = PictureSource(y, Screen.height, pictureH);
    SDL_FillRect(canvas, nullptr, SDL_MapRGB(canvas->format, 0, 0, 0));
    Paint(0, 0, Screen.width - 1, Screen.height - 1, surface, false);
    SDL_BlitSurface(canvas, nullptr, surface, nullptr);
    SDL_UpdateWindowSurface(window);
    layoutStale = false;
    return true;
  }

  // Scales the framebuffer pixels left..right, top..bottom into the window.
  void Paint(int left, int top, int right, int bottom, SDL_Surface* surface, bool send) {
    const int x0 = FirstPictureShowing(left, Screen.width, pictureW);
    const int x1 = FirstPictureShowing(right + 1, Screen.width, pictureW) - 1;
    const int y0 = FirstPictureShowing(top, Screen.height, pictureH);
    const int y1 = FirstPictureShowing(bottom + 1, Screen.height, pictureH) - 1;
    if (x1 < x0 || y1 < y0) return;
    auto* pixels = static_cast<std::uint8_t*>(canvas->pixels);
    for (int y = y0; y <= y1; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(
          pixels + static_cast<std::ptrdiff_t>(y + pictureY) * canvas->pitch);
      const std::uint32_t* source =
          argb.data() +
          static_cast<std::size_t>(rowSource[static_cast<std::size_t>(y)]) * Screen.width;
      for (int x = x0; x <= x1; ++x)
        row[x + pictureX] = source[columnSource[static_cast<std::size_t>(x)]];
    }
    if (!send) return;
    SDL_Rect rect{x0 + pictureX, y0 + pictureY, x1 - x0 + 1, y1 - y0 + 1};
    SDL_Rect target = rect;
    SDL_BlitSurface(canvas, &rect, surface, &target);
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
  }

  // Brings the shown picture up to date where the framebuffer was written, and sends what
  // changed, at most once per frame interval (unless forced).
  void Present(bool force) {
    if (window == nullptr) return;
    const auto now = SteadyClock::now();
    if (!force && now - lastCheck < kFrameInterval) return;
    lastCheck = now;
    const PixelRect changed = CollectFrame(shown, argb);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    if (layoutStale || needRedraw || canvas == nullptr || surface->w != canvas->w ||
        surface->h != canvas->h) {
      needRedraw = false;
      Layout(surface);
      return;
    }
    if (!changed.Empty())
      Paint(changed.left, changed.top, changed.right, changed.bottom, surface, true);
  }

  void Pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_QUIT:
          quitting = true;
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) quitting = true;
          needRedraw = true;
          break;
        case SDL_KEYDOWN:
          KeyDown(event.key.keysym);
          break;
        case SDL_TEXTINPUT:
          TextInput(event.text.text);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          MouseButtonEvent(event.button);
          break;
        default:
          break;
      }
    }
    if (quitting || SigintSeen != 0) Quit();
  }

  void KeyDown(const SDL_Keysym& key) {
    if ((key.mod & KMOD_CTRL) != 0 && key.sym == SDLK_c) {
      quitting = true;
      return;
    }
    std::string pc = PcKeyForKeyDown(key.sym, key.mod);
    if (!pc.empty()) PushKey(std::move(pc));
  }

  // A button at a window position, as the framebuffer pixel the picture shows there; a
  // position in the bars counts at the picture's nearest edge, so a drag that ends beside the
  // picture ends at its edge.
  void MouseButtonEvent(const SDL_MouseButtonEvent& button) {
    if (window == nullptr || pictureW <= 0 || pictureH <= 0) return;
    MouseEvent out;
    out.action = button.type == SDL_MOUSEBUTTONDOWN ? MouseAction::kPress : MouseAction::kRelease;
    if (button.button == SDL_BUTTON_LEFT) {
      out.button = MouseButton::kLeft;
    } else if (button.button == SDL_BUTTON_RIGHT) {
      out.button = MouseButton::kRight;
    } else if (button.button == SDL_BUTTON_MIDDLE) {
      out.button = MouseButton::kMiddle;
    } else {
      return;
    }
    const int px = std::clamp(button.x - pictureX, 0, pictureW - 1);
    const int py = std::clamp(button.y - pictureY, 0, pictureH - 1);
    out.x = PictureSource(px, Screen.width, pictureW);
    out.y = PictureSource(py, Screen.height, pictureH);
    PushMouse(out);
  }

  void TextInput(const char* text) {
    for (std::string& pc : PcKeysForText(text)) PushKey(std::move(pc));
  }

  // Once per run, at the first beep: a machine without a sound card gets one line on standard
  // error, and every beep of the run is silent.
  void OpenAudio() {
    audioTried = true;
    {
      const QuietStandardError quiet;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        audioStarted = true;
        SDL_AudioSpec want{};
        want.freq = kToneSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        SDL_AudioSpec have{};
        audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      }
    }
    if (audio == 0) {
      std::fprintf(stderr, "ZORNIKAT: no sound device can be opened (%s); the beep is silent\n",
                   SDL_GetError());
    }
  }

  SDL_Window* window = nullptr;
  SDL_Surface* canvas = nullptr;    // the window's picture, bars included
  std::vector<std::uint8_t> shown;  // the colour of each pixel as the window shows it
  std::vector<std::uint32_t> argb;  // the same colours as ARGB
  std::vector<int> columnSource;    // the framebuffer column shown in each picture column
  std::vector<int> rowSource;
  int pictureX = 0;
  int pictureY = 0;
  int pictureW = 640;
  int pictureH = 480;
  bool layoutStale = true;
  SteadyClock::time_point lastCheck{};
  bool needRedraw = false;
  bool quitting = false;
  std::string title = "ZORNIKAT";
  int emptyPolls = 0;
  int sameClockReads = 0;
  long long lastClock = -1;
  SDL_AudioDeviceID audio = 0;
  bool audioTried = false;
  bool audioStarted = false;
  bool audioPlaying = false;
  bool audioDrained = false;
  SteadyClock::time_point audioDrainedAt{};
};

}  // namespace

std::string PcKeyForKeyDown(SDL_Keycode sym, Uint16 modifiers) {
  if ((modifiers & KMOD_CTRL) != 0 && sym >= SDLK_a && sym <= SDLK_z) {
    return std::string(1, static_cast<char>(sym - SDLK_a + 1));
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    return ExtendedKey(static_cast<ScanCode>(static_cast<int>(ScanCode::kF1) + (sym - SDLK_F1)));
  }
  if (sym == SDLK_TAB && (modifiers & KMOD_SHIFT) != 0) return ExtendedKey(ScanCode::kShiftTab);
  for (const CharacterKey& key : kCharacterKeys) {
    if (key.sym == sym) return key.text;
  }
  for (const ExtendedKeyOf& key : kExtendedKeys) {
    if (key.sym == sym) return ExtendedKey(key.code);
  }
  // With Num Lock on the keypad types digits, which arrive as text.
  if ((modifiers & KMOD_NUM) != 0) return {};
  for (const ExtendedKeyOf& key : kKeypadKeys) {
    if (key.sym == sym) return ExtendedKey(key.code);
  }
  return {};
}

std::unique_ptr<DisplayBackend> MakeSdlBackend() {
  return std::make_unique<SdlBackend>();
}

void UseWindowBackend() {
  DefaultBackendMaker = MakeSdlBackend;
}

}  // namespace zk
