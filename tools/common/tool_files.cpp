// Reading a whole file; writing through a temporary file and a rename, with the interrupt
// handler that removes the temporary file.
#include "tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tool_text.h"

namespace zk::tools {
namespace {

namespace fs = std::filesystem;

// The temporary file an interrupt removes: a fixed buffer, since the handler may only touch
// what needs no allocation. A tool writes one file at a time.
char TempPath[4096];
// Tells the handler whether TempPath holds a name to remove. It is set only after the whole path
// has been copied.
volatile std::sig_atomic_t TempPathSet = 0;

// Uses only calls allowed in a signal handler. With the default action restored, the signal raised
// again ends the process, so the parent sees a death by that signal and not a normal exit.
extern "C" void RemoveTempAndStop(int signal) {
  if (TempPathSet != 0) ::unlink(TempPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr int kSignals[] = {SIGINT, SIGTERM};

void InstallInterruptHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemoveTempAndStop;
  sigemptyset(&action.sa_mask);
  // Each signal blocks both while the handler runs, so a SIGTERM cannot break into the handling of
  // a SIGINT.
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

fs::path FolderOf(const std::string& path) {
  const fs::path p(path);
  // "out.txt" has no parent and gives ".", "data/out.txt" gives "data".
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

// A device or a FIFO: written where it is, as nothing can take its place.
bool SpecialFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

}  // namespace
mode_t ModeFor(const std::string& path);
namespace {

// Closed, then renamed over path; a file written in place is only closed.
void PutInPlace(TempFile& temp, const std::string& path) {
  // Closing comes before the rename, so an error reported only at close still leaves the old
  // target untouched.
  temp.Close(ModeFor(path));
  if (temp.inPlace()) return;
  // To the handler, the rename and the forgetting of the temporary name are one step. If the
  // rename fails, the exception leaves the removal to temp's destructor.
  InterruptsHeld held;
  if (std::rename(temp.path().c_str(), path.c_str()) != 0) temp.Fail(errno);
  temp.Release();
}

}  // namespace

FileBytes ReadWholeFile(const std::string& path) {
  FileBytes out;
  std::ifstream file(path, std::ios::binary);
  std::error_code ec;
  if (!file || fs::is_directory(path, ec)) {
    out.error = file ? EISDIR : errno;
    return out;
  }
  // In one read, by the size the file says it has.
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  if (size > 0) {
    out.bytes.resize(static_cast<std::size_t>(size));
    file.read(out.bytes.data(), size);
    // Cut to what was really read, in case the file shrank after its size was taken.
    out.bytes.resize(static_cast<std::size_t>(file.gcount()));
  }
  // A short read sets only the end and fail bits, so it is no error here; bad means the reading
  // itself failed.
  if (file.bad()) out.error = EIO;
  return out;
}

TempFile::TempFile(const std::string& target, const std::string& shown, bool inPlace)
    : shown_(shown), inPlace_(inPlace) {
  if (inPlace_) {
    path_ = target;
    // No O_CREAT: a target written in place must already exist.
    fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    return;
  }
  const fs::path out(target);
  // The file lies beside its target because a rename cannot cross file systems. "data/a.txt" gives
  // "data/.a.txt.XXXXXX", whose X's mkstemp replaces.
  std::string pattern = (FolderOf(target) / ("." + out.filename().string() + ".XXXXXX")).string();
  // Equal is too long as well, since the terminating null needs the last byte.
  if (pattern.size() >= sizeof TempPath) {
    throw Failure{"cannot write " + shown_ + ": the name is too long"};
  }
  InstallInterruptHandler();
  // Held from creation until the name is recorded; an interrupt in between would leave behind a
  // file the handler does not know of.
  InterruptsHeld held;
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) Fail(errno);
  path_ = pattern;
  std::memcpy(TempPath, pattern.c_str(), pattern.size() + 1);
  TempPathSet = 1;
}

TempFile::~TempFile() {
  // After Close the descriptor is -1, and after Release the path is empty, so only an abandoned
  // file is closed and removed here.
  if (fd_ >= 0) ::close(fd_);
  if (!inPlace_ && !path_.empty()) {
    TempPathSet = 0;
    ::unlink(path_.c_str());
  }
}

void TempFile::Fail(int error) const {
  throw Failure{"cannot write " + shown_ + ": " + std::strerror(error)};
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part: of 10 bytes with 4 taken, the next round offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void TempFile::Write(std::string_view bytes) {
  if (const int error = WriteAll(fd_, bytes); error != 0) Fail(error);
}

void TempFile::Close(mode_t mode) {
  // mkstemp creates the file for its owner alone, so the final mode is set before the file gets
  // its real name. A target written in place keeps its own.
  if (!inPlace_ && ::fchmod(fd_, mode) != 0) Fail(errno);
  const int closed = ::close(fd_);
  // Cleared before the result is looked at, so that the destructor does not close the descriptor
  // again when Fail throws.
  fd_ = -1;
  if (closed != 0) Fail(errno);
}

void TempFile::Release() {
  TempPathSet = 0;
  path_.clear();
}

InterruptsHeld::InterruptsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old_);
}

InterruptsHeld::~InterruptsHeld() {
  // Restores the earlier mask instead of unblocking, so holds can nest; a signal that arrived
  // meanwhile is delivered now.
  sigprocmask(SIG_SETMASK, &old_, nullptr);
}

mode_t ModeFor(const std::string& path) {
  struct stat st {};
  // A regular file that is replaced passes its permission bits on to the new one.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  // The mask can be read only by setting it, hence the second call that puts it back. With a mask
  // of 022 a new file gets 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void WriteThroughRename(const std::string& path,
                        const std::function<void(const std::string& tempPath)>& fill) {
  TempFile temp(path, path, SpecialFile(path));
  // The descriptor stays open and later gets the mode, so fill must write into this very file and
  // not put another in its place. If it throws, the temporary file is removed and the target stays
  // as it was.
  fill(temp.path());
  PutInPlace(temp, path);
}

void WriteThroughRename(const std::string& path, std::string_view bytes) {
  TempFile temp(path, path, SpecialFile(path));
  temp.Write(bytes);
  PutInPlace(temp, path);
}

void WriteStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The error flag of stdout stays set, so an earlier failed write is noticed even when this flush
  // succeeds.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw Failure{std::string("cannot write standard output: ") + std::strerror(errno)};
  }
}

}  // namespace zk::tools
