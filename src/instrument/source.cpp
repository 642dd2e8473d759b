// Where the bytes of an instrument file come from (memory, a file, a pipe), and the block column
// that holds a long record.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "instrument/instrument.h"

namespace zk::instrument {

// Hands out an instrument file's bytes piece by piece, from text in memory or from a descriptor,
// and keeps long series of doubles in separately mapped blocks. Both readers return how many bytes
// they put in the caller's buffer, at most its room, and 0 once the input is used up. A column's
// write position is the pair next_ and stop_ within one block; Grow derives it from size_, and
// clearing or truncating nulls it so that no pointer into a released block remains.
std::size_t TextSource::Read(char* into, std::size_t room) {
  const std::size_t n = std::min({room, chunk_, text_.size() - at_});
  std::memcpy(into, text_.data() + at_, n);
  at_ += n;
  return n;
}

namespace {

// What a path names when it is not a file to read, or null when it is one (a regular file or a
// pipe).
const char* NotAFile(const struct stat& st) {
  if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) return nullptr;
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a file";
}

[[noreturn]] void Refuse(const std::string& path, const char* what) {
  throw ImportError(path + " is " + what + ", not an instrument file; give the file the " +
                    "instrument wrote");
}

}  // namespace

FileSource::FileSource(const std::string& path) : path_(path) {
  // Looked at before it is opened: opening some devices waits, and /dev/zero would never end.
  struct stat st {};
  // A failed stat is passed over here, since the open below then reports the reason.
  if (::stat(path.c_str(), &st) == 0) {
    if (const char* what = NotAFile(st)) Refuse(path, what);
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw ImportError("cannot read " + path + ": " + std::strerror(errno));
  // Checked again on the open descriptor, because the path may have come to name something else
  // since the first look.
  if (::fstat(fd_, &st) != 0) {
    // Saved first, as close may overwrite errno; the descriptor is closed by hand because a
    // constructor that throws never reaches its destructor.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw ImportError("cannot read " + path + ": " + std::strerror(error));
  }
  if (const char* what = NotAFile(st)) {
    ::close(fd_);
    fd_ = -1;
    Refuse(path, what);
  }
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileSource::Read(char* into, std::size_t room) {
  for (;;) {
    const ssize_t n = ::read(fd_, into, room);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A signal arrived before any byte was read, so nothing is lost by asking again.
    if (errno == EINTR) continue;
    throw ImportError("cannot read " + path_ + ": " + std::strerror(errno));
  }
}

Column::Column(std::initializer_list<double> values) {
  for (double v : values) push_back(v);
}

Column::Column(const std::vector<double>& values) {
  for (double v : values) push_back(v);
}

Column::Column(Column&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      size_(other.size_),
      next_(other.next_),
      stop_(other.stop_) {
  // The blocks stay where they are in memory, so the copied pointers remain valid here; the source
  // is left empty, without pointers into blocks it no longer owns.
  other.blocks_.clear();
  other.size_ = 0;
  other.next_ = other.stop_ = nullptr;
}

Column& Column::operator=(Column&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    size_ = other.size_;
    next_ = other.next_;
    stop_ = other.stop_;
    other.blocks_.clear();
    other.size_ = 0;
    other.next_ = other.stop_ = nullptr;
  }
  return *this;
}

Column::Column(const Column& other) {
  for (std::size_t i = 0; i < other.size(); ++i) push_back(other[i]);
}

Column& Column::operator=(const Column& other) {
  // Without this test, clear() would wipe the very values about to be copied.
  if (this != &other) {
    clear();
    for (std::size_t i = 0; i < other.size(); ++i) push_back(other[i]);
  }
  return *this;
}

void Column::BlockFree::operator()(double* block) const {
  ::munmap(block, kColumnBlock * sizeof(double));
}

void Column::Grow() {
  const std::size_t b = size_ >> kBlockBits;
  // After a truncate the block may still be there, and is then written on from its offset; only at
  // the end of the last block is a new one mapped.
  if (b == blocks_.size()) {
    void* block = ::mmap(nullptr, kColumnBlock * sizeof(double), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    blocks_.emplace_back(static_cast<double*>(block));
  }
  next_ = blocks_[b].get() + (size_ & (kColumnBlock - 1));
  stop_ = blocks_[b].get() + kColumnBlock;
}

void Column::clear() {
  blocks_.clear();
  size_ = 0;
  next_ = stop_ = nullptr;
}

void Column::truncate(std::size_t n) {
  if (n >= size_) return;
  size_ = n;
  // Rounds up to whole blocks: n = kColumnBlock keeps one, n = kColumnBlock + 1 keeps two, and 0
  // keeps none.
  blocks_.resize((n + kColumnBlock - 1) >> kBlockBits);
  next_ = stop_ = nullptr;
}

std::vector<double> Column::ToVector() const {
  std::vector<double> out;
  out.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
  return out;
}

bool Column::operator==(const std::vector<double>& values) const {
  if (values.size() != size_) return false;
  for (std::size_t i = 0; i < size_; ++i) {
    // A NaN differs even from itself, so a column holding one equals no vector.
    if ((*this)[i] != values[i]) return false;
  }
  return true;
}

}  // namespace zk::instrument
