// The byte reader: opening the data file (the failures and their messages, the letter case of
// its name, locks of other programs), reading it a buffer at a time, and the line-end rule.
#include "datafile/byte_reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fatal_error.h"
#include "datafile/datafile.h"

namespace zk::datafile_detail {

ReaderState reader;
alignas(64) unsigned char buffer[kBufferSize + kBlockSize];
ShortcutsInUse shortcuts;
long long bytesRead = 0;

namespace {

// One pread(2) at the offset, EINTR retried, a failure fatal. The reading position is ours, so a
// seek costs no system call.
std::size_t ReadSome(void* into, std::size_t count, long long offset) {
  ssize_t got;
  do {
    got = ::pread(reader.fd, into, count, offset);
  } while (got < 0 && errno == EINTR);
  if (got < 0) FatalError("Path/File access error");
  bytesRead += got;
  return static_cast<std::size_t>(got);
}

// Whether a carriage return comes in the file from the offset on, before its end or its first
// Ctrl-Z. Reads without moving the reading position.
bool CarriageReturnAhead(long long offset) {
  static unsigned char ahead[64 * 1024];
  for (;;) {
    const std::size_t got = ReadSome(ahead, sizeof ahead, offset);
    if (got == 0) return false;
    const void* ctrlZ = std::memchr(ahead, kCtrlZ, got);
    const std::size_t count =
        ctrlZ == nullptr
            ? got
            : static_cast<std::size_t>(static_cast<const unsigned char*>(ctrlZ) - ahead);
    if (std::memchr(ahead, kCarriageReturn, count) != nullptr) return true;
    if (ctrlZ != nullptr) return false;
    offset += static_cast<long long>(got);
  }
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

void SetLineFeedEnds(bool lineFeeds) {
  reader.ruleKnown = true;
  reader.lineFeedEnds = lineFeeds;
  reader.lineEnd = lineFeeds ? kLineFeed : kCarriageReturn;
  reader.droppedLineFeed = lineFeeds ? kNoByte : kLineFeed;
}

bool FillBuffer() {
  if (reader.fd < 0 || reader.noMoreData) return false;
  const std::size_t got = ReadSome(buffer, reader.nextRead, reader.filePosition);
  reader.nextRead = kBufferSize;
  reader.bufferStart = reader.filePosition;
  reader.filePosition += static_cast<long long>(got);
  reader.pos = 0;
  reader.len = got;
  if (got == 0) reader.noMoreData = true;
  if (const void* ctrlZ = std::memchr(buffer, kCtrlZ, reader.len)) {
    reader.len = static_cast<std::size_t>(static_cast<const unsigned char*>(ctrlZ) - buffer);
    reader.noMoreData = true;
  }
  // A byte after the data that no quick reader takes for part of a field or a line end.
  buffer[reader.len] = 0;
  if (!reader.ruleKnown || reader.lineFeedEndsAssumed) {
    const bool carriageReturn = std::memchr(buffer, kCarriageReturn, reader.len) != nullptr;
    if (carriageReturn && reader.lineFeedEndsAssumed) throw CarriageReturnFound{};
    if (!reader.ruleKnown) {
      SetLineFeedEnds(!carriageReturn);
      reader.lineFeedEndsAssumed = !carriageReturn;
    }
    if (reader.noMoreData) reader.lineFeedEndsAssumed = false;
  }
  return reader.len > 0;
}

void SettleLineEnds() {
  reader.ruleKnown = false;
  FillBuffer();
  if (reader.lineFeedEndsAssumed) {
    if (CarriageReturnAhead(reader.filePosition)) SetLineFeedEnds(false);
    reader.lineFeedEndsAssumed = false;
  }
}

void ConfirmLineFeedEnds() {
  if (!reader.lineFeedEndsAssumed) return;
  if (CarriageReturnAhead(reader.filePosition)) throw CarriageReturnFound{};
  reader.lineFeedEndsAssumed = false;
}

void Rewind(long long offset) {
  reader.pos = 0;
  reader.len = 0;
  reader.bufferStart = offset;
  reader.filePosition = offset;
  reader.noMoreData = false;
  reader.afterLoneLineFeed = false;
  reader.lineOpen = false;
}

void CloseFile() {
  if (reader.fd >= 0) ::close(reader.fd);
  reader = ReaderState{};
}

void OpenFile(const std::string& fileName) {
  CloseFile();
  if (fileName.empty()) FatalError("Bad file name");
  // Non-blocking so that a named pipe given as the data file cannot hang the open; on a regular
  // file, the only kind read further, it changes nothing.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A name that opens as typed is what ResolveFileName would give (every part of it exists as
  // spelled), so the look-up of each part is left for the names that do not.
  int fd = ::open(fileName.c_str(), kFlags);
  if (fd < 0) {
    const std::string path = ResolveFileName(fileName);
    fd = ::open(path.c_str(), kFlags);
    if (fd < 0) ReportOpenFailure(errno, path);
  }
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
  reader.fd = fd;
  reader.opened = info;
  reader.noMoreData = false;
}

// Device, inode, size, and the modification and status-change times: a write changes the last
// two, and setting the modification time back changes the status-change time.
IndexedFileData IdentityOfOpenFile() {
  IndexedFileData file;
  file.Known = true;
  file.Device = static_cast<unsigned long long>(reader.opened.st_dev);
  file.Inode = static_cast<unsigned long long>(reader.opened.st_ino);
  file.Size = static_cast<long long>(reader.opened.st_size);
  file.ModifiedSeconds = static_cast<long long>(reader.opened.st_mtim.tv_sec);
  file.ModifiedNanoseconds = static_cast<long long>(reader.opened.st_mtim.tv_nsec);
  file.ChangedSeconds = static_cast<long long>(reader.opened.st_ctim.tv_sec);
  file.ChangedNanoseconds = static_cast<long long>(reader.opened.st_ctim.tv_nsec);
  return file;
}

bool SameFile(const IndexedFileData& a, const IndexedFileData& b) {
  return a.Known && b.Known && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         a.ModifiedSeconds == b.ModifiedSeconds && a.ModifiedNanoseconds == b.ModifiedNanoseconds &&
         a.ChangedSeconds == b.ChangedSeconds && a.ChangedNanoseconds == b.ChangedNanoseconds;
}

}  // namespace zk::datafile_detail
