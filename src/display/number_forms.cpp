// The two ways numbers reach the screen: the plain form and the template rule. Both start from
// the value's decimal form at 7 significant digits, the precision of a single, so a value read
// as 2.675 rounds as 2.675 and not as the binary 2.67499995...
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "display/screen.h"

namespace zk {
namespace {

// A finite value as up to 7 significant digits (no trailing zeros) times 10^exponent.
struct Decimal7 {
  bool negative = false;
  std::string digits;  // "" for zero
  int exponent = 0;    // value = digits * 10^exponent
};

Decimal7 ToDecimal7(float value) {
  Decimal7 d;
  d.negative = std::signbit(value);
  if (value == 0.0f) {
    d.negative = false;
    return d;
  }
  // Enough digits to be the exact binary value, so the eighth digit decides alone.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.119e", std::fabs(static_cast<double>(value)));
  std::string mantissa;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  int exponent10 = std::atoi(p + 1);  // of the first digit
  std::string seven = mantissa.substr(0, 7);
  if (mantissa[7] >= '5') {
    int i = 6;
    while (i >= 0 && seven[static_cast<std::size_t>(i)] == '9')
      seven[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      seven = "1000000";
      ++exponent10;
    } else {
      ++seven[static_cast<std::size_t>(i)];
    }
  }
  while (seven.size() > 1 && seven.back() == '0') seven.pop_back();
  d.digits = seven;
  d.exponent = exponent10 - static_cast<int>(seven.size()) + 1;
  return d;
}

std::string NonFiniteText(float value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

// The plain form without its leading blank or trailing blank: "-1.5", "10", "1.234568E+07".
std::string PlainBody(float value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  const Decimal7 d = ToDecimal7(value);
  if (d.digits.empty()) return "0";
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  std::string body = d.negative ? "-" : "";
  if (e >= -7 && e <= 7 && e + n <= 7) {
    if (e >= 0) {
      body += d.digits + std::string(static_cast<std::size_t>(e), '0');
    } else if (n + e > 0) {
      body += d.digits.substr(0, static_cast<std::size_t>(n + e)) + "." +
              d.digits.substr(static_cast<std::size_t>(n + e));
    } else {
      body += "." + std::string(static_cast<std::size_t>(-(n + e)), '0') + d.digits;
    }
    return body;
  }
  body += d.digits.substr(0, 1);
  if (n > 1) body += "." + d.digits.substr(1);
  const int shown = e + n - 1;
  char exponentText[16];
  std::snprintf(exponentText, sizeof exponentText, "E%c%02d", shown < 0 ? '-' : '+',
                shown < 0 ? -shown : shown);
  return body + exponentText;
}

// The magnitude rounded to `decimals` places (5 or more away from zero): whole digits without
// leading zeros ("" for none) and exactly `decimals` fraction digits.
void RoundToDecimals(const Decimal7& d, int decimals, std::string& whole, std::string& fraction) {
  const int n = static_cast<int>(d.digits.size());
  // Lay the digits out around the point.
  std::string integerPart;
  std::string fractionPart;
  if (!d.digits.empty()) {
    if (d.exponent >= 0) {
      integerPart = d.digits + std::string(static_cast<std::size_t>(d.exponent), '0');
    } else if (n + d.exponent > 0) {
      integerPart = d.digits.substr(0, static_cast<std::size_t>(n + d.exponent));
      fractionPart = d.digits.substr(static_cast<std::size_t>(n + d.exponent));
    } else {
      fractionPart = std::string(static_cast<std::size_t>(-(n + d.exponent)), '0') + d.digits;
    }
  }
  const bool roundUp = fractionPart.size() > static_cast<std::size_t>(decimals) &&
                       fractionPart[static_cast<std::size_t>(decimals)] >= '5';
  if (fractionPart.size() > static_cast<std::size_t>(decimals))
    fractionPart.resize(static_cast<std::size_t>(decimals));
  fractionPart.resize(static_cast<std::size_t>(decimals), '0');
  std::string all = integerPart + fractionPart;
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<std::size_t>(i)] == '9')
      all[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      all.insert(all.begin(), '1');
    } else {
      ++all[static_cast<std::size_t>(i)];
    }
  }
  whole = all.substr(0, all.size() - static_cast<std::size_t>(decimals));
  fraction = all.substr(all.size() - static_cast<std::size_t>(decimals));
  const std::size_t firstNonZero = whole.find_first_not_of('0');
  whole = firstNonZero == std::string::npos ? "" : whole.substr(firstNonZero);
}

// One field of "#" with an optional point: the value right-aligned in it.
std::string FormatField(int wholeSlots, bool point, int decimals, float value) {
  const int width = wholeSlots + (point ? 1 + decimals : 0);
  if (!std::isfinite(value)) return "%" + NonFiniteText(value);
  const Decimal7 d = ToDecimal7(value);
  std::string whole;
  std::string fraction;
  RoundToDecimals(d, decimals, whole, fraction);
  // A value that rounds to zero shows no minus sign.
  const bool negative =
      d.negative && (!whole.empty() || fraction.find_first_not_of('0') != std::string::npos);
  if (!point && whole.empty()) whole = "0";
  std::string number = (negative ? "-" : "") + whole + (point ? "." + fraction : "");
  if (point && whole.empty() && static_cast<int>(number.size()) < width) {
    number = (negative ? "-" : "") + std::string("0") + "." + fraction;
  }
  const int over = static_cast<int>(number.size()) - width;
  if (over > 4) return "%" + PlainBody(value);
  if (over > 0) return "%" + number;
  return std::string(static_cast<std::size_t>(-over), ' ') + number;
}

}  // namespace

std::string FormatPlainNumber(float value) {
  std::string body = PlainBody(value);
  if (body[0] != '-') body.insert(body.begin(), ' ');
  return body + " ";
}

// Literals before the first field print unchanged, then the field, then the literals up to a
// second field (where the output ends, there being one value only). Without any field the
// template prints as it stands.
std::string FormatTemplate(std::string_view tmpl, float value) {
  std::string out;
  std::size_t i = 0;
  auto fieldStartsAt = [&](std::size_t at) {
    return tmpl[at] == '#' || (tmpl[at] == '.' && at + 1 < tmpl.size() && tmpl[at + 1] == '#');
  };
  while (i < tmpl.size() && !fieldStartsAt(i)) out += tmpl[i++];
  if (i == tmpl.size()) return out;
  int wholeSlots = 0;
  while (i < tmpl.size() && tmpl[i] == '#') {
    ++wholeSlots;
    ++i;
  }
  bool point = false;
  int decimals = 0;
  if (i < tmpl.size() && tmpl[i] == '.') {
    point = true;
    ++i;
    while (i < tmpl.size() && tmpl[i] == '#') {
      ++decimals;
      ++i;
    }
  }
  out += FormatField(wholeSlots, point, decimals, value);
  while (i < tmpl.size() && !fieldStartsAt(i)) out += tmpl[i++];
  return out;
}

}  // namespace zk
