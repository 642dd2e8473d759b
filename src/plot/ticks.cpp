// Round ticks on linear axes and decades on logarithmic ones.
#include "plot/ticks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>
#include <utility>

namespace zk::plot {
namespace {

// U+2212: a minus as wide as a plus, as typeset numbers have it.
constexpr const char* kMinus = "\xE2\x88\x92";
constexpr const char* kSuperscript[10] = {
    "\xE2\x81\xB0", "\xC2\xB9",     "\xC2\xB2",     "\xC2\xB3",     "\xE2\x81\xB4",
    "\xE2\x81\xB5", "\xE2\x81\xB6", "\xE2\x81\xB7", "\xE2\x81\xB8", "\xE2\x81\xB9"};
constexpr const char* kSuperscriptMinus = "\xE2\x81\xBB";

// Multiples of the step are found by rounding value/step, so that 0.1 * 3 reads as the tick 0.3
// and a tick at the very end of the data is not lost to the last bit of a division.
constexpr double kSlack = 1e-9;

std::string Fixed(double value, int decimals) {
  char text[400];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, result.ptr);
}

std::string Superscript(int e) {
  std::string out = e < 0 ? kSuperscriptMinus : "";
  for (const char digit : std::to_string(e < 0 ? -e : e)) out += kSuperscript[digit - '0'];
  return out;
}

// A span that an axis can cut into steps: finite, in order, and not empty.
std::pair<double, double> Usable(double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high)) {
    if (std::isfinite(low)) high = low;
    if (std::isfinite(high)) low = high;
    if (!std::isfinite(low)) return {0, 1};
  }
  if (low > high) std::swap(low, high);
  if (low == high) {
    const double half = low == 0 ? 1 : std::abs(low) * 0.05;
    return {low - half, high + half};
  }
  return {low, high};
}

}  // namespace

double RoundStep(double span, int most) {
  most = std::max(most, 1);
  if (!(span > 0) || !std::isfinite(span)) return 1;
  const double rough = span / most;
  double decade = std::pow(10.0, std::floor(std::log10(rough)));
  for (;;) {
    for (const double m : {1.0, 2.0, 5.0}) {
      if (m * decade * (1 + kSlack) >= rough) return m * decade;
    }
    decade *= 10;
  }
}

std::string TickLabel(double value, double step) {
  if (!(step > 0) || !std::isfinite(step)) step = 1;
  // Rounded to the step's own digits first, so that a tick computed as 0.30000000000000004 and
  // one that should be 0 but came out as -1e-17 print as 0.3 and 0.
  const double exponent = std::floor(std::log10(step) + kSlack);
  const double magnitude = std::abs(value);
  if (exponent > 5 || exponent < -6 || magnitude >= 1e9) {
    // Far from the usual units: m × 10^e, with the decimals the step needs in m.
    if (value == 0 || std::abs(value) < step * kSlack) return "0";
    const int e = static_cast<int>(std::floor(std::log10(magnitude)));
    const double mantissa = value / std::pow(10.0, e);
    const int decimals = std::max(0, std::min(6, static_cast<int>(e - exponent)));
    std::string m = Fixed(std::abs(mantissa), decimals);
    if (m.find('.') != std::string::npos) {
      while (m.back() == '0') m.pop_back();
      if (m.back() == '.') m.pop_back();
    }
    return std::string(value < 0 ? kMinus : "") + m +
           "\xC3\x97"
           "10" +
           Superscript(e);
  }
  const int decimals = exponent < 0 ? static_cast<int>(-exponent) : 0;
  std::string text = Fixed(magnitude, decimals);
  if (text.find_first_not_of("0.") == std::string::npos) return text;
  return value < 0 ? kMinus + text : text;
}

std::string DecadeLabel(int e) {
  if (e >= -1 && e <= 3) return e == -1 ? "0.1" : Fixed(std::pow(10.0, e), 0);
  return "10" + Superscript(e);
}

Ticks LinearTicks(double low, double high, int most, bool roundOut) {
  std::tie(low, high) = Usable(low, high);
  const double step = RoundStep(high - low, most);
  Ticks ticks;
  ticks.low = low;
  ticks.high = high;
  if (roundOut) {
    const double outLow = std::floor(low / step + kSlack) * step;
    const double outHigh = std::ceil(high / step - kSlack) * step;
    if (std::isfinite(outLow) && std::isfinite(outHigh)) {
      ticks.low = outLow;
      ticks.high = outHigh;
    }
  }
  const double first = std::ceil(ticks.low / step - kSlack);
  const double last = std::floor(ticks.high / step + kSlack);
  // A step far below the values (1e-300 across 1e300) cannot be counted in; the ends must do.
  if (!(last - first <= 1000)) {
    ticks.major = {ticks.low, ticks.high};
  } else {
    for (double k = first; k <= last; ++k) ticks.major.push_back(k * step);
  }
  for (const double v : ticks.major) ticks.labels.push_back(TickLabel(v, step));
  return ticks;
}

Ticks LogTicks(double low, double high, int most, bool roundOut) {
  // The axis needs positive ends; a span that is not gets the decade 1 to 10.
  if (!(low > 0) || !std::isfinite(low)) low = high > 0 && std::isfinite(high) ? high / 10 : 1;
  if (!(high > 0) || !std::isfinite(high)) high = low * 10;
  if (low > high) std::swap(low, high);
  if (low == high) {
    low /= 2;
    high *= 2;
  }
  Ticks ticks;
  const int eLow = static_cast<int>(std::floor(std::log10(low) + kSlack));
  const int eHigh = static_cast<int>(std::ceil(std::log10(high) - kSlack));
  ticks.low = roundOut ? std::pow(10.0, eLow) : low;
  ticks.high = roundOut ? std::pow(10.0, std::max(eHigh, eLow + 1)) : high;
  const int decades = std::max(eHigh - eLow, 1);
  const int every = std::max(1, (decades + std::max(most, 1) - 1) / std::max(most, 1));
  auto inside = [&](double v) {
    return v >= ticks.low * (1 - kSlack) && v <= ticks.high * (1 + kSlack);
  };
  for (int e = eLow; e <= std::max(eHigh, eLow + 1); ++e) {
    const double decade = std::pow(10.0, e);
    if (inside(decade)) {
      if (e % every == 0) {
        ticks.major.push_back(decade);
        ticks.labels.push_back(DecadeLabel(e));
      } else {
        ticks.minor.push_back(decade);
      }
    }
    for (int m = 2; m <= 9; ++m) {
      if (inside(m * decade)) ticks.minor.push_back(m * decade);
    }
  }
  return ticks;
}

}  // namespace zk::plot
