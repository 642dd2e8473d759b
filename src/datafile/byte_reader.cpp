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

ReaderState Reader;
alignas(64) unsigned char Buffer[kBufferSize + kBlockSize];
ShortcutsInUse Shortcuts;
long long BytesRead = 0;

namespace {

// One pread(2) at the offset, EINTR retried, a failure fatal. The reading position is ours, so a
// seek costs no system call.
std::size_t ReadSome(void* into, std::size_t count, long long offset) {
  ssize_t got;
  do {
    got = ::pread(Reader.fd, into, count, offset);
  } while (got < 0 && errno == EINTR);
  if (got < 0) FatalError("Path/File access error");
  BytesRead += got;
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
  Reader.ruleKnown = true;
  Reader.lineFeedEnds = lineFeeds;
  Reader.lineEnd = lineFeeds ? kLineFeed : kCarriageReturn;
  Reader.droppedLineFeed = lineFeeds ? kNoByte : kLineFeed;
}

bool FillBuffer() {
  if (Reader.fd < 0 || Reader.noMoreData) return false;
  const std::size_t got = ReadSome(Buffer, Reader.nextRead, Reader.filePosition);
  Reader.nextRead = kBufferSize;
  Reader.bufferStart = Reader.filePosition;
  Reader.filePosition += static_cast<long long>(got);
  Reader.pos = 0;
  Reader.len = got;
  if (got == 0) Reader.noMoreData = true;
  if (const void* ctrlZ = std::memchr(Buffer, kCtrlZ, Reader.len)) {
    Reader.len = static_cast<std::size_t>(static_cast<const unsigned char*>(ctrlZ) - Buffer);
    Reader.noMoreData = true;
  }
  // A byte after the data that no quick reader takes for part of a field or a line end.
  Buffer[Reader.len] = 0;
  if (!Reader.ruleKnown || Reader.lineFeedEndsAssumed) {
    const bool carriageReturn = std::memchr(Buffer, kCarriageReturn, Reader.len) != nullptr;
    if (carriageReturn && Reader.lineFeedEndsAssumed) throw CarriageReturnFound{};
    if (!Reader.ruleKnown) {
      SetLineFeedEnds(!carriageReturn);
      Reader.lineFeedEndsAssumed = !carriageReturn;
    }
    if (Reader.noMoreData) Reader.lineFeedEndsAssumed = false;
  }
  return Reader.len > 0;
}

void SettleLineEnds() {
  Reader.ruleKnown = false;
  FillBuffer();
  if (Reader.lineFeedEndsAssumed) {
    if (CarriageReturnAhead(Reader.filePosition)) SetLineFeedEnds(false);
    Reader.lineFeedEndsAssumed = false;
  }
}

void ConfirmLineFeedEnds() {
  if (!Reader.lineFeedEndsAssumed) return;
  if (CarriageReturnAhead(Reader.filePosition)) throw CarriageReturnFound{};
  Reader.lineFeedEndsAssumed = false;
}

void Rewind(long long offset) {
  Reader.pos = 0;
  Reader.len = 0;
  Reader.bufferStart = offset;
  Reader.filePosition = offset;
  Reader.noMoreData = false;
  Reader.afterLoneLineFeed = false;
  Reader.lineOpen = false;
}

void CloseFile() {
  if (Reader.fd >= 0) ::close(Reader.fd);
  Reader = ReaderState{};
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
  Reader.fd = fd;
  Reader.opened = info;
  Reader.noMoreData = false;
}

// Device, inode, size, and the modification and status-change times: a write changes the last
// two, and setting the modification time back changes the status-change time.
IndexedFileData IdentityOfOpenFile() {
  IndexedFileData file;
  file.Known = true;
  file.Device = static_cast<unsigned long long>(Reader.opened.st_dev);
  file.Inode = static_cast<unsigned long long>(Reader.opened.st_ino);
  file.Size = static_cast<long long>(Reader.opened.st_size);
  file.ModifiedSeconds = static_cast<long long>(Reader.opened.st_mtim.tv_sec);
  file.ModifiedNanoseconds = static_cast<long long>(Reader.opened.st_mtim.tv_nsec);
  file.ChangedSeconds = static_cast<long long>(Reader.opened.st_ctim.tv_sec);
  file.ChangedNanoseconds = static_cast<long long>(Reader.opened.st_ctim.tv_nsec);
  return file;
}

bool SameFile(const IndexedFileData& a, const IndexedFileData& b) {
  return a.Known && b.Known && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         a.ModifiedSeconds == b.ModifiedSeconds && a.ModifiedNanoseconds == b.ModifiedNanoseconds &&
         a.ChangedSeconds == b.ChangedSeconds && a.ChangedNanoseconds == b.ChangedNanoseconds;
}

}  // namespace zk::datafile_detail
