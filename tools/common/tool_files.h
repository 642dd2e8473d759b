// What every tool does with files alike: a whole file read in one piece, and every file it
// writes made as a temporary file in the same folder that a rename puts in place, so that a full
// disk or an interrupt never leaves a file cut in the middle.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace zk::tools {

// The bytes of a file, or the errno of the failure (EISDIR for a folder).
struct FileBytes {
  std::string bytes;
  int error = 0;
};
FileBytes ReadWholeFile(const std::string& path);

// A file beside `target` (in its folder, ".NAME.XXXXXX"), removed again by the destructor, or by
// an interrupt (SIGINT, SIGTERM) while it exists, unless Release() says it took the target's
// place. A target that is a device or a FIFO cannot be replaced: it is written in place
// (inPlace). Errors are Failures "cannot write SHOWN: reason".
class TempFile {
 public:
  TempFile(const std::string& target, const std::string& shown, bool inPlace = false);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  bool inPlace() const { return inPlace_; }
  void Write(std::string_view bytes);
  // Gives the file its mode and closes it; a failing close (NFS, a full disk) is an error.
  void Close(mode_t mode);
  // The file is in place or gone: nothing is left to remove.
  void Release();
  // "cannot write SHOWN: the text of error".
  [[noreturn]] void Fail(int error) const;

 private:
  std::string path_;
  std::string shown_;
  int fd_ = -1;
  bool inPlace_ = false;
};

// Interrupts wait while files change places, so that the handler never removes the wrong one.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_;
};

// The mode a file written at path gets: that of the regular file it replaces, or what the umask
// leaves of 0666.
mode_t ModeFor(const std::string& path);

// The bytes as the file at path, through a temporary file and a rename: a Failure leaves path as
// it was and no temporary file behind.
void WriteThroughRename(const std::string& path, std::string_view bytes);
// The same for a writer that takes a file name (the PNG encoder): `fill` writes the temporary
// file, and throws a Failure of its own when it cannot.
void WriteThroughRename(const std::string& path,
                        const std::function<void(const std::string& tempPath)>& fill);

// All the bytes into fd, again where a signal cut a write short; 0, or the errno of the failure.
int WriteAll(int fd, std::string_view bytes);

// Text on standard output, flushed; a Failure "cannot write standard output: reason".
void WriteStandardOutput(std::string_view text);

}  // namespace zk::tools
