// The data file: its field reader, the sample index and the loading of one sample's points.
//
// The reader works through one fixed 64 KiB buffer, so a pass over the file costs one system call
// per 64 KiB and the memory used does not depend on the file. Texts are kept up to 4096 bytes; the
// rest of an over-long field is consumed and dropped, and numbers are scanned as they stream by.
//
// Lines are read one at a time: the index and the load read the fields a line kind needs only
// while the line still has fields, give empty texts and zeros for the missing ones, and pass over
// any extra fields. So a short or long line never shifts the reading into the next line, the
// header line numbers are the physical ones, and each data line gives exactly one point.
//
// A quoted text ends at its closing quote or, when the quote is not closed, at the line end (which
// is consumed as the line end): a stray quote can never swallow the following lines, and the index
// (which reads fields) and the load (which passes over whole lines) count the same lines.
#include "datafile/datafile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "base/fatal_error.h"
#include "base/text.h"

namespace zk {
namespace {

constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kCtrlZ = 26;
constexpr int kBlank = 32;
constexpr int kTab = 9;
constexpr int kComma = ',';
constexpr int kQuote = '"';
constexpr int kNoCharacter = -1;

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kMaxTextLength = 4096;

// The open file and the reading position. A Ctrl-Z ends the file: the buffer is cut before it
// when the chunk holding it is read, so nothing after it is ever seen.
struct ReaderState {
  int fd = -1;
  std::size_t pos = 0;
  std::size_t len = 0;
  bool noMoreData = true;
  // The byte consumed last was a line feed that did not belong to a line end; a carriage return
  // directly after such a line feed ends no line.
  bool afterLoneLineFeed = false;
  // The last field read ended at a comma (or before a character left for the next read), so the
  // current line still has fields. False at a line start and at the end of the file.
  bool lineOpen = false;
};

ReaderState reader;
unsigned char buffer[kBufferSize];

bool FillBuffer() {
  if (reader.fd < 0 || reader.noMoreData) return false;
  ssize_t got;
  do {
    got = ::read(reader.fd, buffer, kBufferSize);
  } while (got < 0 && errno == EINTR);
  if (got < 0) FatalError("Path/File access error");
  reader.pos = 0;
  reader.len = static_cast<std::size_t>(got);
  if (got == 0) {
    reader.noMoreData = true;
    return false;
  }
  if (const void* ctrlZ = std::memchr(buffer, kCtrlZ, reader.len)) {
    reader.len = static_cast<std::size_t>(static_cast<const unsigned char*>(ctrlZ) - buffer);
    reader.noMoreData = true;
  }
  return reader.len > 0;
}

inline int Peek() {
  if (reader.pos < reader.len) return buffer[reader.pos];
  return FillBuffer() ? buffer[reader.pos] : kNoCharacter;
}

// Only after a Peek that returned a character.
inline void Advance() {
  reader.afterLoneLineFeed = buffer[reader.pos] == kLineFeed;
  ++reader.pos;
}

inline bool IsLineEnd(int c) {
  return c == kCarriageReturn && !reader.afterLoneLineFeed;
}

// Bytes that fields never see: NUL, a line feed outside a line end, and a carriage return that
// directly follows such a line feed.
inline bool IsDropped(int c) {
  return c == 0 || c == kLineFeed || (c == kCarriageReturn && reader.afterLoneLineFeed);
}

// At a carriage return that ends a line: consumes it and a line feed directly after it.
void ConsumeLineEnd() {
  Advance();
  if (Peek() == kLineFeed) ++reader.pos;
  reader.afterLoneLineFeed = false;
  reader.lineOpen = false;
}

void SkipBlanks() {
  for (int c = Peek(); c == kBlank || c == kTab || IsDropped(c); c = Peek()) Advance();
}

// Before a text only blanks are skipped: a tab there is part of an unquoted text (and removed
// from its start), so a quote after a tab opens no quoted text.
void SkipBlanksBeforeText() {
  for (int c = Peek(); c == kBlank || IsDropped(c); c = Peek()) Advance();
}

// A field ends at the end of the file, at a comma (consumed) or at a line end (consumed with a
// line feed directly after it). False for any other character, which is left unread.
bool EndOfField(int c) {
  if (c == kNoCharacter) {
    reader.lineOpen = false;
    return true;
  }
  if (c == kComma) {
    Advance();
    reader.lineOpen = true;
    return true;
  }
  if (IsLineEnd(c)) {
    ConsumeLineEnd();
    return true;
  }
  return false;
}

// After a quoted text or a blank that ended a number: a comma is consumed, a line end is consumed,
// any other character begins the next field of the same line.
void FinishField() {
  SkipBlanks();
  if (!EndOfField(Peek())) reader.lineOpen = true;
}

inline void Keep(std::string& text, int c) {
  if (text.size() < kMaxTextLength) text.push_back(static_cast<char>(c));
}

// A text field, with the blanks before it already skipped and a character present.
std::string ScanTextField() {
  std::string text;
  if (Peek() == kQuote) {
    Advance();
    for (;;) {
      const int c = Peek();
      if (c == kNoCharacter) {
        reader.lineOpen = false;
        return text;
      }
      if (c == kQuote) {
        Advance();
        FinishField();
        return text;
      }
      if (IsLineEnd(c)) {
        ConsumeLineEnd();
        return text;
      }
      // Inside quotes only NUL is dropped: a stray line feed belongs to the text.
      if (c != 0) Keep(text, c);
      Advance();
    }
  }
  for (;;) {
    const int c = Peek();
    if (EndOfField(c)) break;
    if (!IsDropped(c)) Keep(text, c);
    Advance();
  }
  text.erase(0, text.find_first_not_of(static_cast<char>(kTab)));
  while (!text.empty() && text.back() == kBlank) text.pop_back();
  return text;
}

// The number syntax, fed one character at a time as the field streams by: sign, digits with at
// most one point, an E or D exponent. Tabs are ignored; the first character that cannot continue
// the number ends it. Only the significant digits that decide the double value are kept (the
// rest become a sticky digit), so a field of any length needs no more than this.
class NumberScanner {
 public:
  void Feed(int c) {
    if (c == kTab || state_ == State::kDone) return;
    switch (state_) {
      case State::kSign:
        state_ = State::kInteger;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          return;
        }
        [[fallthrough]];
      case State::kInteger:
      case State::kFraction:
        if (c >= '0' && c <= '9') {
          started_ = true;
          AddDigit(c - '0');
        } else if (c == '.' && state_ == State::kInteger) {
          started_ = true;
          state_ = State::kFraction;
        } else if (started_ && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
          state_ = State::kExponentSign;
        } else {
          state_ = State::kDone;
        }
        return;
      case State::kExponentSign:
        state_ = State::kExponent;
        if (c == '+' || c == '-') {
          exponentNegative_ = c == '-';
          return;
        }
        [[fallthrough]];
      case State::kExponent:
        if (c >= '0' && c <= '9') {
          if (exponent_ < kExponentLimit) exponent_ = exponent_ * 10 + (c - '0');
        } else {
          state_ = State::kDone;
        }
        return;
      case State::kDone:
        return;
    }
  }

  // The value formed in double precision, then rounded once to single precision. Too large for
  // single precision: "Overflow" (through Store); too small: 0 or a denormal.
  Single Value() {
    if (digitCount_ == 0) return 0;
    if (sticky_) {
      digits_[digitCount_++] = '1';
      --scale_;
    }
    const long long power = scale_ + (exponentNegative_ ? -exponent_ : exponent_);
    const long long magnitude =
        power + static_cast<long long>(digitCount_);  // 10^(m-1) <= v < 10^m
    double value;
    if (magnitude > 400) {
      value = HUGE_VAL;
    } else if (magnitude < -400) {
      value = 0;
    } else {
      char text[kMaxDigits + 32];
      std::memcpy(text, digits_, digitCount_);
      const auto [end, ec] = std::to_chars(text + digitCount_ + 1, text + sizeof text, power);
      text[digitCount_] = 'e';
      (void)ec;
      const auto result = std::from_chars(text, end, value);
      if (result.ec == std::errc::result_out_of_range) value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    if (negative_) value = -value;
    const Single stored = Store(static_cast<Extended>(value));
    // A value too small for single precision is a plain 0, never a negative zero.
    return stored == 0 ? 0.0f : stored;
  }

 private:
  enum class State { kSign, kInteger, kFraction, kExponentSign, kExponent, kDone };
  // More than the 767 significant digits that can decide the rounding of a double.
  static constexpr std::size_t kMaxDigits = 800;
  static constexpr long long kExponentLimit = 100000000;

  void AddDigit(int d) {
    if (digitCount_ == 0 && d == 0) {
      if (state_ == State::kFraction) --scale_;
      return;
    }
    if (digitCount_ < kMaxDigits) {
      digits_[digitCount_++] = static_cast<char>('0' + d);
      if (state_ == State::kFraction) --scale_;
      return;
    }
    if (d != 0) sticky_ = true;
    if (state_ == State::kInteger) ++scale_;
  }

  State state_ = State::kSign;
  bool negative_ = false;
  bool started_ = false;
  bool sticky_ = false;
  bool exponentNegative_ = false;
  char digits_[kMaxDigits + 1] = {};
  std::size_t digitCount_ = 0;
  long long scale_ = 0;  // the value is digits_ times 10^(scale_ + exponent)
  long long exponent_ = 0;
};

// A number field, with the blanks before it already skipped and a character present.
Single ScanNumberField() {
  NumberScanner number;
  for (;;) {
    const int c = Peek();
    if (EndOfField(c)) break;
    if (c == kBlank) {
      FinishField();
      break;
    }
    if (!IsDropped(c)) number.Feed(c);
    Advance();
  }
  return number.Value();
}

// Passes over the rest of the current line, its line end included, scanning the buffer for
// carriage returns instead of looking at every byte.
void PassOverLine() {
  for (;;) {
    if (reader.pos >= reader.len && !FillBuffer()) break;
    unsigned char* const start = buffer + reader.pos;
    const std::size_t count = reader.len - reader.pos;
    auto* hit = static_cast<unsigned char*>(std::memchr(start, kCarriageReturn, count));
    if (hit == nullptr) {
      reader.afterLoneLineFeed = buffer[reader.len - 1] == kLineFeed;
      reader.pos = reader.len;
      continue;
    }
    reader.afterLoneLineFeed = hit > start ? hit[-1] == kLineFeed : reader.afterLoneLineFeed;
    reader.pos = static_cast<std::size_t>(hit - buffer);
    if (IsLineEnd(kCarriageReturn)) {
      ConsumeLineEnd();
      return;
    }
    Advance();
  }
  reader.lineOpen = false;
}

// A tag whose first three letters are AMO can only begin, after the blanks a text field skips,
// with the letter A, a quote (a quoted text) or a tab (removed from a text's start).
constexpr bool CanBeginHeaderTag(int c) {
  return c == 'A' || c == 'a' || c == kQuote || c == kTab;
}

// The quick way over whole lines that lie in the buffer, up to `count` of them: a line whose
// carriage return is found there, with no line feed directly before it (a lone line feed would
// make it no line end) and the byte after it there too. With `plainOnly`, only lines whose first
// byte cannot begin a header tag (CanBeginHeaderTag) are passed over. Returns how many lines
// were passed over; the careful readers take over at the first line this does not pass.
long long PassOverLinesInBuffer(long long count, bool plainOnly) {
  const unsigned char* p = buffer + reader.pos;
  const unsigned char* const end = buffer + reader.len;
  bool afterLoneLineFeed = reader.afterLoneLineFeed;
  long long passed = 0;
  while (passed < count && p < end) {
    // Bytes that the careful reader skips before a tag, and line ends, go to it as well.
    if (plainOnly) {
      const unsigned char c = *p;
      if (CanBeginHeaderTag(c) || c == kBlank || c == 0 || c == kLineFeed || c == kCarriageReturn) {
        break;
      }
    }
    const auto* hit = static_cast<const unsigned char*>(std::memchr(p, kCarriageReturn, end - p));
    if (hit == nullptr || hit + 1 >= end) break;
    if (hit == p ? afterLoneLineFeed : hit[-1] == kLineFeed) break;
    p = hit + 1;
    if (*p == kLineFeed) ++p;
    afterLoneLineFeed = false;
    ++passed;
  }
  if (passed > 0) {
    reader.pos = static_cast<std::size_t>(p - buffer);
    reader.afterLoneLineFeed = false;
    reader.lineOpen = false;
  }
  return passed;
}

// The field readers of a line kind: a field the line no longer has is an empty text or 0.
std::string NextText() {
  if (!reader.lineOpen) return {};
  SkipBlanksBeforeText();
  if (Peek() == kNoCharacter) {
    reader.lineOpen = false;
    return {};
  }
  return ScanTextField();
}

Single NextNumber() {
  if (!reader.lineOpen) return 0;
  SkipBlanks();
  if (Peek() == kNoCharacter) {
    reader.lineOpen = false;
    return 0;
  }
  return ScanNumberField();
}

// The first field of a line; "" for a blank line, also for one of dropped bytes at the file's end.
std::string ReadTag() {
  SkipBlanksBeforeText();
  if (Peek() == kNoCharacter) {
    reader.lineOpen = false;
    return {};
  }
  return ScanTextField();
}

// Fields beyond those of the line's kind are passed over.
void PassOverRestOfLine() {
  if (reader.lineOpen && Peek() != kNoCharacter) PassOverLine();
  reader.lineOpen = false;
}

// Whether the line ahead can be a header line; any other line is passed over without its tag
// being read, which is what makes the index of a large file quick.
bool LineMayBeHeader() {
  SkipBlanksBeforeText();
  const int c = Peek();
  return c == kNoCharacter || CanBeginHeaderTag(c) || IsLineEnd(c);
}

// The first three characters of the tag (the whole tag when shorter), in upper case.
bool TagBeginsWith(const std::string& tag, std::string_view three) {
  return SameIgnoringCase(std::string_view(tag).substr(0, 3), three);
}

// The directory entry of dir that the component names: the one spelled as typed, otherwise the
// first in byte order of those equal to it ignoring the case of a to z; "" when none is.
std::string MatchDirectoryEntry(const std::string& dir, const std::string& component) {
  struct stat info;
  const std::string typed = dir + component;
  if (::lstat(typed.c_str(), &info) == 0) return component;
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (SameIgnoringCase(name, component) && (best.empty() || name < best)) best = name;
  }
  ::closedir(listing);
  return best;
}

[[noreturn]] void ReportOpenFailure(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      const std::size_t slash = path.find_last_of('/');
      const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      struct stat info;
      if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) FatalError("File not found");
      FatalError("Path not found");
    }
    case ENOTDIR:
    case ELOOP:
      FatalError("Path not found");
    case ENAMETOOLONG:
    case EINVAL:
      FatalError("Bad file name");
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      FatalError("Permission denied");
    default:
      FatalError("Path/File access error");
  }
}

void CloseFile() {
  if (reader.fd >= 0) ::close(reader.fd);
  reader = ReaderState{};
}

// True when another program holds a lock that keeps readers out (a POSIX write lock or an
// exclusive flock).
bool LockedByAnotherProgram(int fd) {
  struct flock probe = {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

}  // namespace

namespace DataFileReader {

void Open(const std::string& fileName) {
  CloseFile();
  if (fileName.empty()) FatalError("Bad file name");
  const std::string path = ResolveFileName(fileName);
  // Non-blocking so that a named pipe given as the data file cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ReportOpenFailure(errno, path);
  struct stat info;
  // Only a regular file can be read again from its beginning at every load.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    FatalError("Path/File access error");
  }
  if (LockedByAnotherProgram(fd)) {
    ::close(fd);
    FatalError("Permission denied");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  reader.fd = fd;
  reader.noMoreData = false;
}

std::string ReadTextField() {
  SkipBlanksBeforeText();
  if (Peek() == kNoCharacter) FatalError("Input past end of file");
  return ScanTextField();
}

Single ReadNumberField() {
  SkipBlanks();
  if (Peek() == kNoCharacter) FatalError("Input past end of file");
  return ScanNumberField();
}

std::string ReadLine() {
  if (Peek() == kNoCharacter) FatalError("Input past end of file");
  std::string text;
  for (int c = Peek(); c != kNoCharacter; c = Peek()) {
    if (IsLineEnd(c)) {
      ConsumeLineEnd();
      break;
    }
    Keep(text, c);
    Advance();
  }
  reader.lineOpen = false;
  return text;
}

bool AtEndOfFile() {
  return Peek() == kNoCharacter;
}

void Close() {
  CloseFile();
}

}  // namespace DataFileReader

std::string CompleteDataFileName(std::string_view argument) {
  const std::size_t first = argument.find_first_not_of(' ');
  std::string name =
      UpperCaseLetters(argument.substr(first == std::string_view::npos ? argument.size() : first));
  // A point anywhere counts, also one in a directory part.
  if (name.find('.') == std::string::npos) name += ".ZNK";
  return name;
}

std::string ResolveFileName(const std::string& name) {
  std::string resolved;
  bool lookUp = true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string::npos ? name.size() : slash;
    std::string component = name.substr(start, end - start);
    if (lookUp && !component.empty() && component != "." && component != "..") {
      std::string entry = MatchDirectoryEntry(resolved, component);
      // Nothing matches: the rest stays as typed, and the open tells what is missing.
      if (entry.empty()) {
        lookUp = false;
      } else {
        component = std::move(entry);
      }
    }
    resolved += component;
    if (slash == std::string::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

void ResetSampleTable() {
  SampleTable = SampleTableData{};
}

void ResetLoadedSample() {
  LoadedSample = LoadedSampleData{};
}

void BuildSampleIndex() {
  const FatalErrorPlace place("index");
  DataFileReader::Open(DataFileName);
  SampleCount = 0;
  for (int i = 1; i <= kMaxSamples; ++i) {
    HeaderLine[i] = 0;
    SampleName[i].clear();
    Selected[i] = 0;
  }
  long long line = 0;
  long long dropped = 0;
  while (!DataFileReader::AtEndOfFile()) {
    // Most lines are data lines: they go by in bulk, counted, without a field being read.
    const long long plain = PassOverLinesInBuffer(LLONG_MAX - line, true);
    line += plain;
    if (plain > 0) continue;
    ++line;
    if (!LineMayBeHeader()) {
      PassOverLine();
      reader.lineOpen = false;
      continue;
    }
    const std::string tag = ReadTag();
    if (TagBeginsWith(tag, "AMO")) {
      if (SampleCount < kMaxSamples && line <= INT_MAX) {
        std::string name = NextText();
        NextText();
        NextNumber();
        NextNumber();
        NextText();
        ++SampleCount;
        HeaderLine[SampleCount] = static_cast<int>(line);
        Selected[SampleCount] = 0;
        SampleName[SampleCount] = std::move(name);
      } else {
        ++dropped;
      }
    }
    // A blank line has been consumed with its tag; other lines (and data lines) are passed over.
    PassOverRestOfLine();
  }
  DataFileReader::Close();
  if (dropped > 0) {
    std::fprintf(stderr,
                 "ZORNIKAT: %s holds %lld samples; only the first %d are listed, the rest are "
                 "left out.\n",
                 DataFileName.c_str(), kMaxSamples + dropped, kMaxSamples);
  }
}

void LoadSample(int s) {
  const FatalErrorPlace place("load");
  int count = 0;
  long long dropped = 0;
  if (s >= 1 && s <= SampleCount) {
    DataFileReader::Open(DataFileName);
    for (long long j = 1; j < HeaderLine[s]; ++j) {
      const long long passed = PassOverLinesInBuffer(HeaderLine[s] - j, false);
      if (passed > 0) {
        j += passed - 1;
        continue;
      }
      if (DataFileReader::AtEndOfFile()) FatalError("Input past end of file");
      PassOverLine();
    }
    // The file has become shorter since it was indexed.
    if (DataFileReader::AtEndOfFile()) FatalError("Input past end of file");
    SampleHeader.Tag = ReadTag();
    SampleHeader.SampleName = NextText();
    SampleHeader.ThirdField = NextText();
    SampleHeader.FourthField = NextNumber();
    SampleHeader.HeatingRate = NextNumber();
    SampleHeader.HeaderNote = NextText();
    PassOverRestOfLine();
    // The block ends at a line whose whole tag is AMO or FIM, or at the end of the file; a header
    // that is the file's last line thus gives a sample without points.
    while (!DataFileReader::AtEndOfFile()) {
      const std::string tag = ReadTag();
      if (TagBeginsWith(tag, "TXS")) {
        if (count < kMaxPoints) {
          const Single temperature = NextNumber();
          const Single value = NextNumber();
          ++count;
          T[count] = temperature;
          Y[count] = value;
        } else {
          ++dropped;
        }
      } else if (SameIgnoringCase(tag, "FIM") || SameIgnoringCase(tag, "AMO")) {
        break;
      }
      PassOverRestOfLine();
    }
    DataFileReader::Close();
  }
  N = count;
  // Nothing of an earlier, longer sample stays above N.
  for (int i = N + 1; i <= kMaxPoints; ++i) {
    T[i] = 0;
    Y[i] = 0;
  }
  if (dropped > 0) {
    std::fprintf(stderr,
                 "ZORNIKAT: sample %d (header on line %d of %s) has %lld data lines; only the "
                 "first %d are loaded.\n",
                 s, HeaderLine[s], DataFileName.c_str(), kMaxPoints + dropped, kMaxPoints);
  }
}

}  // namespace zk
