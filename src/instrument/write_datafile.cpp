// Samples as data file lines: texts in the viewer's code page, numbers that read back as the
// single-precision values the viewer keeps, each point's time in a line of its own, the line end
// the file uses after every line, an end line after each block.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "instrument/instrument.h"

namespace zk::instrument {

namespace {

void AppendCp437(std::string& out, char32_t cp) {
  if (cp == '"') {
    out += '\'';
    return;
  }
  // Codes below 32 would end the line (13), the file (26) or vanish (0) in the reader.
  const int code = cp < 0x20 || cp == 0x7F ? -1 : UnicodeToCp437(cp);
  out += code < 0x20 || code == 0x7F ? '?' : static_cast<char>(static_cast<unsigned char>(code));
}

void AppendNumber(std::string& out, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

void AppendSingle(std::string& out, float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// Whatever the caller passes stays one field on one line.
void AppendQuoted(std::string& out, std::string_view cp437) {
  out += '"';
  for (char c : cp437) {
    const auto u = static_cast<unsigned char>(c);
    out += c == '"' ? '\'' : u < 0x20 || u == 0x7F ? '?' : c;
  }
  out += '"';
}

}  // namespace

std::string ToCp437Text(std::string_view text) {
  std::string out;
  if (IsUtf8(text)) {
    for (std::size_t at = 0; at < text.size();) AppendCp437(out, NextUtf8(text, at));
  } else {
    for (char c : text) AppendCp437(out, static_cast<unsigned char>(c));
  }
  return out;
}

std::string SampleName(std::string_view base, std::size_t k, std::size_t count) {
  const std::string suffix = count > 1 ? "-" + std::to_string(k) : std::string();
  std::string name = ToCp437Text(base);
  const std::size_t room = kMaxNameLength > suffix.size() ? kMaxNameLength - suffix.size() : 0;
  if (name.size() > room) name.resize(room);
  return name + suffix;
}

void AppendDataFileSample(std::string& out, const DataFileSample& s, std::size_t number,
                          std::string_view lineEnd) {
  out += "AMO,";
  AppendQuoted(out, s.name);
  out += ',';
  AppendQuoted(out, s.text);
  out += ',';
  AppendNumber(out, std::isfinite(s.number) ? s.number : 0);
  out += ',';
  AppendNumber(out, std::isfinite(s.heatingRate) ? std::round(s.heatingRate) : 0);
  out += ',';
  AppendQuoted(out, s.note);
  out += lineEnd;
  const bool timed = !s.time.empty() && s.time.size() == s.T.size();
  for (std::size_t i = 0; i < s.T.size() && i < s.Y.size(); ++i) {
    out += "TXS,";
    AppendSingle(out, s.T[i]);
    out += ',';
    AppendSingle(out, s.Y[i]);
    out += lineEnd;
    if (timed) {
      // The point's time travels with it, in a line the viewer passes over.
      out += "TEM,";
      AppendNumber(out, std::isfinite(s.time[i]) ? s.time[i] : 0);
      out += lineEnd;
    }
  }
  out += "FIM,";
  out += std::to_string(number);
  out += lineEnd;
}

std::string DataFileText(const std::vector<DataFileSample>& samples, std::size_t firstNumber,
                         std::string_view lineEnd) {
  std::string out;
  std::size_t points = 0;
  for (const DataFileSample& s : samples) points += s.T.size() * (s.time.empty() ? 1 : 2);
  out.reserve(samples.size() * 96 + points * 24);
  std::size_t number = firstNumber;
  for (const DataFileSample& s : samples) AppendDataFileSample(out, s, number++, lineEnd);
  return out;
}

}  // namespace zk::instrument
