// The fatal error report: the message and its location on standard output (and on the window's
// screen while one is open), the key wait when someone is there to press a key, exit status 1.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "base/fatal_error.h"
#include "display/screen.h"
#include "run/run.h"

namespace zk {
namespace {

// A failure inside the report itself (the screen, say) must not start a second report.
bool Reporting = false;

constexpr auto kPauseBeforeKeyWait = std::chrono::milliseconds(500);
constexpr auto kKeyPollInterval = std::chrono::milliseconds(10);

bool OnTerminal() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

bool WindowOpen() {
  try {
    return WindowIsOpen();
  } catch (...) {
    return false;
  }
}

void ShowOnScreen(std::string_view text, bool endLine) {
  try {
    PrintText(text, endLine);
  } catch (...) {
    // The screen is gone: the terminal has the report.
  }
}

// No echo, no line editing, Ctrl+C a key like any other; the settings come back afterwards.
class RawTerminal {
 public:
  RawTerminal() {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

bool TerminalKeyPressed(int timeoutMilliseconds) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, timeoutMilliseconds) <= 0) return false;
  if ((input.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  unsigned char key;
  // End of input or an error count as the key: nobody can press one any more.
  (void)::read(STDIN_FILENO, &key, 1);
  return true;
}

enum class WindowInput { kNone, kKey, kQuit };

WindowInput PollWindow() {
  try {
    return PollKey().empty() ? WindowInput::kNone : WindowInput::kKey;
  } catch (...) {
    // The window was closed or Ctrl+C pressed in it: nobody waits for the report any more.
    return WindowInput::kQuit;
  }
}

void WaitForKey(bool terminal, bool window) {
  std::this_thread::sleep_for(kPauseBeforeKeyWait);
  if (terminal) ::tcflush(STDIN_FILENO, TCIFLUSH);
  if (window) {
    // Keys typed ahead in the window; bounded, so a backend that keeps reporting keys cannot
    // hold the report here.
    for (int i = 0; i < 10000; ++i) {
      const WindowInput input = PollWindow();
      if (input == WindowInput::kQuit) return;
      if (input == WindowInput::kNone) break;
    }
  }
  std::optional<RawTerminal> raw;
  if (terminal) raw.emplace();
  if (!window) {
    while (!TerminalKeyPressed(-1)) {
    }
    return;
  }
  for (;;) {
    if (PollWindow() != WindowInput::kNone) return;
    if (terminal) {
      if (TerminalKeyPressed(static_cast<int>(kKeyPollInterval.count()))) return;
    } else {
      std::this_thread::sleep_for(kKeyPollInterval);
    }
  }
}

[[noreturn]] void ReportAndExit(std::string_view message, std::string_view location) {
  const std::string report = std::string(message) + " in " + "module " + "ZORNIKAT" +
                             " at address " + std::string(location);
  std::fputs("\n", stdout);
  std::fputs(report.c_str(), stdout);
  std::fputs("\n", stdout);
  const bool nested = Reporting;
  Reporting = true;
  const bool window = !nested && WindowOpen();
  const bool terminal = OnTerminal();
  if (window) {
    ShowOnScreen("", true);
    ShowOnScreen(report, true);
  }
  // On a terminal the report waits for a key, as on the console. In the window it waits too, or
  // the window would close before the report could be read; a redirected standard output then
  // gets no prompt, since nobody reads it there.
  if (!nested && (terminal || window)) {
    if (terminal) {
      std::fputs("\nHit any key to return to system", stdout);
      std::fflush(stdout);
    }
    if (window) {
      ShowOnScreen("", true);
      ShowOnScreen("Hit any key to return to system", false);
    }
    WaitForKey(terminal, window);
    if (terminal) std::fputs("\n", stdout);
  }
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace

void InstallFatalErrorReport() {
  SetFatalErrorHandler(ReportAndExit);
}

}  // namespace zk
