// What every tool says alike: the error line, text folded to one line, numbers with fixed
// decimals, a whole number or range read from the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "methods/methods.h"

namespace zk::tools {

// What ends a tool's run: a Failure is one error line and exit 1, a UsageFailure (a wrong
// command line) exit 2.
struct Failure {
  std::string message;
};
struct UsageFailure {
  std::string message;
};

// Quoted names may hold line ends and tabs; a line-oriented output must not be broken by them:
// control characters and DEL become blanks.
std::string OneLine(std::string_view text);
// One line of UTF-8: a text already in it as it is, code page 437 converted.
std::string Utf8Line(std::string_view text);

// "PROGRAM: text" on standard error, the text as one line of UTF-8, after whatever standard
// output holds so far.
void WriteErrorLine(std::string_view program, std::string_view text);

// Fixed decimals, never "-0.0": a value that rounds to zero is written without its sign.
std::string Fixed(double value, int decimals);

// A whole text that is one finite number.
std::optional<double> ReadNumber(std::string_view text);
// "A:B" with A < B, for OPTION: a text that is not two numbers is a UsageFailure ("OPTION needs
// NAMES, two numbers, not 'TEXT'"), A >= B a Failure.
zk::methods::Range RangeOption(std::string_view option, const std::string& text,
                               std::string_view names);

}  // namespace zk::tools
