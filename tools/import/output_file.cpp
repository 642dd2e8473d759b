// Writing zornikat-import's data file safely: the checks before anything is read, the temporary
// file and the interrupt that removes it, the old bytes of an appended file copied as they are,
// the read-back, and a rename that never replaces a file it did not read.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "common/tool_files.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"

namespace zk::import {

namespace {

namespace fs = std::filesystem;
namespace in = zk::instrument;

std::string ErrnoText(int error) {
  return std::strerror(error);
}

const char* Kind(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

// Samples in a data file as the viewer counts them, and what its index had to say of the file.
int CountSamples(const std::string& path, zk::DataFileNotices* notices = nullptr) {
  try {
    zk::DataFileNotices said = zk::BuildSampleIndex(path);
    if (notices != nullptr) *notices = std::move(said);
  } catch (const zk::FatalErrorThrown& e) {
    throw Failure{"cannot read " + path + " as a data file: " + e.message};
  }
  return zk::SampleTable.SampleCount;
}

void WriteAll(int fd, std::string_view bytes, const std::string& what) {
  if (const int error = zk::tools::WriteAll(fd, bytes); error != 0) {
    throw Failure{"cannot write " + what + ": " + ErrnoText(error)};
  }
}

// What the appended file's bytes say: the line end it uses, whether its last line has one, and
// where a Ctrl-Z stands (after which the viewer reads nothing).
struct OldFile {
  std::string lineEnd = "\r\n";
  bool endsWithLineEnd = true;
  long long ctrlZ = -1;
  long long size = 0;
};

OldFile LookAt(int fd, const std::string& path) {
  OldFile old;
  char buffer[65536];
  bool sawCr = false, sawLf = false, afterFirstCr = false, firstCrAlone = false;
  char last = '\0', beforeLast = '\0';
  long long at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure{"cannot read " + path + ": " + ErrnoText(errno)};
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (afterFirstCr) {
        firstCrAlone = c != '\n';
        afterFirstCr = false;
      }
      if (c == '\r' && !sawCr) {
        sawCr = true;
        afterFirstCr = true;
      }
      sawLf = sawLf || c == '\n';
      if (c == '\x1A' && old.ctrlZ < 0) old.ctrlZ = at + i;
      beforeLast = last;
      last = c;
    }
    at += n;
  }
  old.size = at;
  // Without a carriage return anywhere the viewer ends lines at line feeds; otherwise at
  // carriage returns, with or without a line feed after them as the first one has it.
  if (!sawCr && sawLf) {
    old.lineEnd = "\n";
  } else if (sawCr && (firstCrAlone || afterFirstCr)) {
    old.lineEnd = "\r";
  }
  old.endsWithLineEnd =
      old.lineEnd == "\n" ? last == '\n' : last == '\r' || (last == '\n' && beforeLast == '\r');
  return old;
}

void CopyAll(int from, int to, const std::string& path, const std::string& what) {
  char buffer[65536];
  long long at = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure{"cannot read " + path + ": " + ErrnoText(errno)};
    }
    if (n == 0) return;
    WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(n)), what);
    at += n;
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The file system lacks the flag (or the call): another way is taken.
bool Unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool append) : path_(path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      throw Failure{path + " is " + Kind(st) + ", not a data file; give the name of a file to " +
                    (append ? "add to" : "write")};
    }
    exists_ = true;
  } else if (::lstat(path.c_str(), &st) == 0) {
    // A link to nowhere: writing through it would make a file somewhere else.
    throw Failure{path + " is a link to a file that does not exist; give another name"};
  }
  if (exists_ && !append) {
    throw Failure{path + " exists; give --append to add the samples to it, or another name"};
  }
  if (!exists_) {
    const fs::path p(path);
    const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
    struct stat d {};
    if (::stat(dir.c_str(), &d) != 0) {
      throw Failure{"cannot write " + path + ": " + ErrnoText(errno)};
    }
    if (!S_ISDIR(d.st_mode)) throw Failure{"cannot write " + path + ": " + ErrnoText(ENOTDIR)};
  }
}

zk::DataFileNotices OutputFile::Write(const std::vector<in::DataFileSample>& samples) {
  std::string target = path_;
  int old = -1;
  struct stat oldStat {};
  OldFile look;
  int before = 0;
  mode_t mode = 0666;
  if (exists_) {
    std::error_code ec;
    target = fs::canonical(path_, ec).string();
    if (ec) throw Failure{"cannot read " + path_ + ": " + ec.message()};
    old = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0) throw Failure{"cannot read " + path_ + ": " + ErrnoText(errno)};
    if (::fstat(old, &oldStat) != 0 || !S_ISREG(oldStat.st_mode)) {
      ::close(old);
      throw Failure{path_ + " is not a regular file"};
    }
    mode = oldStat.st_mode & 07777;
    try {
      look = LookAt(old, path_);
      if (look.ctrlZ >= 0) {
        throw Failure{path_ + " holds an end-of-file mark (Ctrl-Z) at byte " +
                      std::to_string(look.ctrlZ + 1) +
                      ": the viewer would not read samples added after it"};
      }
      before = CountSamples(target);
    } catch (...) {
      ::close(old);
      throw;
    }
  } else {
    mode = zk::tools::ModeFor(path_);
  }
  auto closeOld = [&] {
    if (old >= 0) ::close(old);
    old = -1;
  };
  const std::size_t expected = static_cast<std::size_t>(before) + samples.size();
  if (expected > in::kMaxSamplesPerFile) {
    closeOld();
    throw Failure{path_ + " would hold " + std::to_string(expected) + " samples, more than the " +
                  std::to_string(in::kMaxSamplesPerFile) + " a data file may hold"};
  }

  zk::DataFileNotices notices;
  try {
    zk::tools::TempFile temp(target, path_);
    const int fd = temp.fd();
    if (old >= 0) {
      CopyAll(old, fd, path_, path_);
      if (look.size > 0 && !look.endsWithLineEnd) WriteAll(fd, look.lineEnd, path_);
    }
    std::string text;
    std::size_t number = static_cast<std::size_t>(before) + 1;
    for (const in::DataFileSample& s : samples) {
      in::AppendDataFileSample(text, s, number++, look.lineEnd);
      if (text.size() > (std::size_t{1} << 20)) {
        WriteAll(fd, text, path_);
        text.clear();
      }
    }
    WriteAll(fd, text, path_);
    temp.Close(mode);
    // The file is read back as the viewer will read it before it takes OUT's place.
    int count = -1;
    try {
      count = CountSamples(temp.path(), &notices);
    } catch (const Failure&) {
    }
    // The index read the file under its temporary name: what it says is said of OUT.
    for (zk::DataFileNotice& notice : notices) notice.fileName = path_;
    if (count != static_cast<int>(expected)) {
      throw Failure{"the viewer would read " + std::to_string(count) + " samples from " + path_ +
                    " instead of " + std::to_string(expected) +
                    " (does its last line leave a quote open?); nothing written"};
    }

    zk::tools::InterruptsHeld held;
    if (!exists_) {
      // Never over a file that appeared since OUT was found missing.
      const std::string appeared =
          path_ + " appeared while the import ran (another program made it); nothing written";
      if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
          0) {
        const int error = errno;
        if (error == EEXIST) throw Failure{appeared};
        if (!Unsupported(error)) throw Failure{"cannot write " + path_ + ": " + ErrnoText(error)};
        if (::link(temp.path().c_str(), target.c_str()) != 0) {
          const int linkError = errno;
          if (linkError == EEXIST) throw Failure{appeared};
          // No hard links either (some removable media): a copy that is made only when no
          // file stands there.
          const int made =
              ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
          if (made < 0) {
            if (errno == EEXIST) throw Failure{appeared};
            throw Failure{"cannot write " + path_ + ": " + ErrnoText(errno)};
          }
          const int from = ::open(temp.path().c_str(), O_RDONLY | O_CLOEXEC);
          try {
            if (from < 0) throw Failure{"cannot read " + temp.path() + ": " + ErrnoText(errno)};
            CopyAll(from, made, temp.path(), path_);
          } catch (...) {
            if (from >= 0) ::close(from);
            ::close(made);
            ::unlink(target.c_str());
            throw;
          }
          ::close(from);
          if (::close(made) != 0) {
            ::unlink(target.c_str());
            throw Failure{"cannot write " + path_ + ": " + ErrnoText(errno)};
          }
        }
        ::unlink(temp.path().c_str());
      }
    } else {
      // The old file must be the one read: swapped in one step and checked, or checked just
      // before the rename where the file system cannot swap.
      const std::string changed =
          path_ + " changed while the import ran (another program wrote it); nothing written";
      if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) ==
          0) {
        struct stat now {};
        if (::stat(temp.path().c_str(), &now) != 0 || !SameFile(now, oldStat)) {
          ::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
          throw Failure{changed};
        }
        ::unlink(temp.path().c_str());
      } else {
        const int error = errno;
        if (!Unsupported(error)) throw Failure{"cannot write " + path_ + ": " + ErrnoText(error)};
        struct stat now {};
        if (::stat(target.c_str(), &now) != 0 || !SameFile(now, oldStat)) throw Failure{changed};
        if (std::rename(temp.path().c_str(), target.c_str()) != 0) {
          throw Failure{"cannot write " + path_ + ": " + ErrnoText(errno)};
        }
      }
    }
    temp.Release();
  } catch (...) {
    closeOld();
    throw;
  }
  closeOld();
  return notices;
}

}  // namespace zk::import
