// Numbers of data lines read fast: eight digits at a time, one exact division, and the blocks of
// rows read by several threads at once, each piece in order of its lines.
#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "instrument/lines.h"

namespace zk::instrument {

namespace {

// Up to 8 digits at q as a number, eight bytes at a time: the count of digits in n (0 when q
// holds none). The bytes must be readable; those after the digits are not used.
inline std::uint64_t EightDigits(const char* q, int& n) {
  std::uint64_t v;
  std::memcpy(&v, q, 8);
  v -= 0x3030303030303030u;
  // A byte that is no digit has its high bit set here, and a carry out of one reaches only the
  // bytes after it: the lowest such bit marks the first byte that is no digit.
  const std::uint64_t nonDigit = ((v + 0x7676767676767676u) | v) & 0x8080808080808080u;
  n = nonDigit == 0 ? 8 : __builtin_ctzll(nonDigit) / 8;
  if (n == 0) return 0;
  // The digits to the top, zeros (leading zeros of the number) below them, then pairs, fours
  // and eights combined.
  v <<= 8 * (8 - n);
  v = (v * 10) + (v >> 8);
  return (((v & 0x000000FF000000FFu) * 0x000F424000000064u) +
          (((v >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
         32;
}

// A run of digits at q, appended to digits; how many there were.
inline int DigitRun(const char*& q, const char* end, std::uint64_t& digits) {
  constexpr std::uint64_t kPowers[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};
  int total = 0;
  while (end - q >= 8) {
    int n = 0;
    const std::uint64_t v = EightDigits(q, n);
    digits = digits * kPowers[n] + v;
    q += n;
    total += n;
    if (n < 8) return total;
  }
  while (q < end && static_cast<unsigned>(*q - '0') < 10) {
    digits = digits * 10 + static_cast<unsigned>(*q - '0');
    ++q;
    ++total;
  }
  return total;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal number at p ("-12.345", "7", ".5"): the digits as a whole number and a power
// of ten, both exact in a double, so one division rounds it correctly, as fast_float would.
// Anything else (an exponent, many digits) goes to fast_float. False when no number starts here.
inline bool ReadNumberAt(const char*& p, const char* end, char decimalPoint, double& value) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  std::uint64_t digits = 0;
  int count = DigitRun(q, end, digits), fraction = 0;
  if (q < end && *q == decimalPoint) {
    ++q;
    fraction = count <= 19 ? DigitRun(q, end, digits) : 20;
    count += fraction;
  }
  const bool none = count == 0;
  const bool exponent = q < end && (*q == 'e' || *q == 'E');
  if (!none && !exponent && count <= 19 && digits <= (std::uint64_t{1} << 53) && fraction <= 22) {
    const double v = static_cast<double>(digits) / kExactPowers[fraction];
    value = negative ? -v : v;
    p = q;
    return true;
  }
  const fast_float::parse_options options{fast_float::chars_format::general, decimalPoint};
  const auto result = fast_float::from_chars_advanced(p, end, value, options);
  if (result.ec != std::errc() || !std::isfinite(value)) return false;
  p = result.ptr;
  return true;
}

}  // namespace

bool ReadPlainDataLine(std::string_view line, Delimiter delimiter, char decimalPoint,
                       std::size_t columns, double* out) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const bool blanks = delimiter == Delimiter::kBlanks;
  const char d = DelimiterChar(delimiter);
  // Tabs around a field are blanks unless they are the delimiter.
  const bool tabs = delimiter == Delimiter::kTab;
  auto skip = [&] {
    while (p < end && (*p == ' ' || (*p == '\t' && !tabs))) ++p;
  };
  for (std::size_t c = 0; c < columns; ++c) {
    skip();
    if (p == end) return false;
    const char* digits = *p == '-' ? p + 1 : p;
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == decimalPoint)) {
      return false;
    }
    const char* start = p;
    if (!ReadNumberAt(p, end, decimalPoint, out[c])) return false;
    const char* after = p;
    skip();
    if (c + 1 < columns) {
      if (!blanks) {
        if (p == end || *p != d) return false;
        ++p;
      } else if (p == after || p == start) {
        return false;
      }
    } else if (p != end) {
      return false;
    }
  }
  return true;
}

struct RowBlocks::Shared {
  Delimiter delimiter = Delimiter::kBlanks;
  char decimalPoint = '.';
  std::size_t columns = 0;
  std::vector<Piece> pieces;
  std::vector<std::string_view> parts;
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable start, done;
  std::size_t round = 0;     // which block the workers are to read
  std::size_t finished = 0;  // workers done with it
  bool stop = false;

  void ReadPiece(std::size_t k) {
    Piece& piece = pieces[k];
    piece.values.clear();
    piece.dataLines.clear();
    piece.otherLines.clear();
    piece.others.clear();
    piece.tooLong = 0;
    const std::string_view text = parts[k];
    std::size_t at = 0, lf = std::string_view::npos;
    std::uint32_t line = 0;
    while (at < text.size()) {
      std::size_t next = 0;
      const std::size_t lineStop = LineEnd(text, at, next, lf);
      const std::string_view s = text.substr(at, lineStop - at);
      if (s.size() > kMaxLineBytes && piece.tooLong == 0) piece.tooLong = line + 1;
      if (s.find_first_not_of(" \t") != std::string_view::npos) {
        const std::size_t base = piece.values.size();
        piece.values.resize(base + columns);
        if (ReadPlainDataLine(s, delimiter, decimalPoint, columns, piece.values.data() + base)) {
          piece.dataLines.push_back(line);
        } else {
          piece.values.resize(base);
          piece.otherLines.push_back(line);
          piece.others.push_back(s);
        }
      }
      ++line;
      at = next;
    }
    piece.lines = line;
  }

  void Work(std::size_t k) {
    std::size_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        start.wait(lock, [&] { return stop || round != seen; });
        if (stop) return;
        seen = round;
      }
      ReadPiece(k);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++finished;
      }
      done.notify_one();
    }
  }
};

RowBlocks::RowBlocks(std::size_t threads, Delimiter delimiter, char decimalPoint,
                     std::size_t columns)
    : shared_(std::make_unique<Shared>()) {
  Shared& s = *shared_;
  s.delimiter = delimiter;
  s.decimalPoint = decimalPoint;
  s.columns = columns;
  threads = std::max<std::size_t>(threads, 1);
  s.pieces.resize(threads);
  s.parts.resize(threads);
  for (std::size_t k = 1; k < threads; ++k) s.workers.emplace_back([&s, k] { s.Work(k); });
}

RowBlocks::~RowBlocks() {
  Shared& s = *shared_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stop = true;
  }
  s.start.notify_all();
  for (std::thread& t : s.workers) t.join();
}

void RowBlocks::Read(std::string_view block) {
  Shared& s = *shared_;
  const std::size_t n = s.pieces.size();
  // Cut at line starts near equal shares: after a line feed, or after a carriage return that no
  // line feed follows.
  std::size_t from = 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t to = k + 1 == n ? block.size() : std::max(from, block.size() * (k + 1) / n);
    while (to < block.size() && to > 0 &&
           !(block[to - 1] == '\n' || (block[to - 1] == '\r' && block[to] != '\n'))) {
      ++to;
    }
    s.parts[k] = block.substr(from, to - from);
    from = to;
  }
  if (n > 1) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      ++s.round;
      s.finished = 0;
    }
    s.start.notify_all();
  }
  s.ReadPiece(0);
  if (n > 1) {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.done.wait(lock, [&] { return s.finished == n - 1; });
  }
}

const std::vector<RowBlocks::Piece>& RowBlocks::Pieces() const {
  return shared_->pieces;
}

}  // namespace zk::instrument
