// The one door to screen, keyboard, clock and sound. Nothing else of the program sees a platform.
//
// The screen is a framebuffer of our own (indexed pixels) that a backend shows: a real window
// (SDL2) or nothing at all (headless, for tests and the export tool).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The screen modes, with the numbers they have always had.
enum class ScreenMode : int {
  kText = 0,             // the 80x25 text screen
  kTwoColours = 2,       // 640x200 in two colours, 8x8 cells, 80x25
  kSixteenColours = 12,  // 640x480 in sixteen colours, 8x16 cells, 80x30
};

// The sixteen colours of the 640x480 screen, by their numbers; the two-colour screen has 0 and 1.
enum class VgaColour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// What DrawLine draws between its two points.
enum class LineKind : int { kLine = 0, kBox = 1, kFilledBox = 2 };

// Clears the screen; the text cursor goes to row 1, column 1. A mode other than these three ends
// the run with "Illegal function call".
void SetScreenMode(ScreenMode mode);
void HideKeyLabels();
void ClearScreen();
void SetTextCursor(int row, int column);
// Prints at the text cursor; each character fills its cell (glyph in the foreground colour, the
// rest colour 0). With endLine the cursor goes to column 1 of the next row.
void PrintText(std::string_view text, bool endLine);
// Prints with the top-left corner of the first character's cell at pixel (x, y) instead of at a
// text cell, the next characters 8 pixels apart, each cell filled as PrintText fills it; what
// falls off the screen is left out. The text cursor stays. Nothing on the text screen.
void PrintTextAtPixel(int x, int y, std::string_view text);
void PrintNumber(float value);                            // the plain number form, no line end
void PrintFormatted(std::string_view tmpl, float value);  // the template rule, no line end

// Until ClearColumnClip (or a new screen mode), SetPixel and DrawLine leave every pixel outside
// the columns left..right alone; text is never cut. A zoomed plot cuts its curves at the frame.
void SetColumnClip(int left, int right);
void ClearColumnClip();

// The number forms as text, for printing and for tests.
std::string FormatPlainNumber(float value);
std::string FormatTemplate(std::string_view tmpl, float value);

// Coordinates and colours are rounded to the nearest integer, halves to even; drawing beyond the
// screen is clipped. kForeground stands for the mode's foreground colour. A colour is a number,
// as a flag or a computed value may give it, or one of the VGA colours by name.
inline constexpr float kForeground = -1.0f;
void SetPixel(float x, float y, float colour = kForeground);
void ResetPixel(float x, float y);
// A line, a box outline or a filled box with the two points as opposite corners. The style bit
// 15 - (n mod 16) decides pixel n, counted from the end with the smaller x (from the first point
// when both x are equal); a filled box has no style.
void DrawLine(float x1, float y1, float x2, float y2, float colour = kForeground,
              std::uint16_t style = 0xFFFF, LineKind kind = LineKind::kLine);
inline void SetPixel(float x, float y, VgaColour colour) {
  SetPixel(x, y, static_cast<float>(colour));
}
inline void DrawLine(float x1, float y1, float x2, float y2, VgaColour colour,
                     std::uint16_t style = 0xFFFF, LineKind kind = LineKind::kLine) {
  DrawLine(x1, y1, x2, y2, static_cast<float>(colour), style, kind);
}

// One key per call, oldest first, without waiting: "" when none; one character for a character
// key; "\0" and the scan code for an extended key.
std::string PollKey();
// The mouse over the screen: a button pressed or let go, at a pixel of the framebuffer (a press
// outside the picture counts at its nearest edge). The events wait in a buffer of their own,
// oldest first, and come in with the keys: PollKey collects both, PollMouse takes one without
// waiting (action kNone when none waits). Nothing of the program's first screens reads them.
enum class MouseAction : int { kNone = 0, kPress = 1, kRelease = 2 };
enum class MouseButton : int { kLeft = 1, kMiddle = 2, kRight = 3 };
struct MouseEvent {
  MouseAction action = MouseAction::kNone;
  MouseButton button = MouseButton::kLeft;
  int x = 0;
  int y = 0;
};
MouseEvent PollMouse();

// Seconds since local midnight, in steps of 1/100 s.
float ClockSeconds();
void Beep();

// Makes the real window (SDL2) the screen of this program; it opens with the first graphics
// mode. Without this call a program runs on the headless backend. Lives in the window library.
void UseWindowBackend();

// True while a real window is open (a graphics mode on the windowed backend).
bool WindowIsOpen();
// The window's title, e.g. "ZORNIKAT - AMOSTRAS.ZNK"; kept for windows opened later. On the
// windowed backend this also takes over Ctrl+C in the terminal, so call it early in the run.
void SetWindowTitle(std::string_view title);

// The PC's scan codes of the extended keys: PollKey gives code 0 and then one of these.
enum class ScanCode : unsigned char {
  kShiftTab = 15,
  kF1 = 59,  // F2 to F10 follow
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kInsert = 82,
  kDelete = 83,
  kF11 = 133,
  kF12 = 134,
};
inline std::string ExtendedKey(ScanCode code) {
  return std::string{'\0', static_cast<char>(code)};
}

// The keys the program acts on, as PollKey returns them.
inline const std::string KeyUp = ExtendedKey(ScanCode::kUp);
inline const std::string KeyDown = ExtendedKey(ScanCode::kDown);
inline const std::string KeyLeft = ExtendedKey(ScanCode::kLeft);
inline const std::string KeyRight = ExtendedKey(ScanCode::kRight);
inline const std::string KeyPgUp = ExtendedKey(ScanCode::kPgUp);
inline const std::string KeyPgDn = ExtendedKey(ScanCode::kPgDn);
inline const std::string KeyEnter{"\r"};

// Thrown from the services when the user closes the window or presses Ctrl+C: the run ends as F
// ends it. The entry catches it.
struct QuitRequest {};

// The screen as drawn, for tests, screenshots and the backends.
struct Framebuffer {
  ScreenMode mode = ScreenMode::kText;
  int width = 640;
  int height = 400;
  int textRows = 25;
  int textColumns = 80;
  int cellHeight = 16;
  int cursorRow = 1;
  int cursorColumn = 1;
  std::vector<std::uint8_t> pixels;  // width * height colour indices, row by row
};
const Framebuffer& CurrentFramebuffer();
// The colour at (x, y); 0 outside the screen.
int PixelAt(int x, int y);

}  // namespace zk
