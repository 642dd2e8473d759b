// The output's format, the font file, and writing through a rename.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "samples.h"

#ifndef ZK_PLOT_FONT
#define ZK_PLOT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace plottool {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int error) {
  return std::strerror(error);
}

fs::path FolderOf(const std::string& path) {
  const fs::path p(path);
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

}  // namespace

zk::plot::ImageFormat FormatOf(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "svg") return zk::plot::ImageFormat::kSvg;
  if (extension == "pdf") return zk::plot::ImageFormat::kPdf;
  if (extension == "png") return zk::plot::ImageFormat::kPng;
  if (dot == std::string::npos) {
    throw Failure{path + ": no extension; a figure is written as .svg, .pdf or .png"};
  }
  throw Failure{path + ": unknown extension ." + name.substr(dot + 1) +
                "; a figure is written as .svg, .pdf or .png"};
}

void CheckWritable(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw Failure{path + " is a folder"};
  const fs::path folder = FolderOf(path);
  if (!fs::is_directory(folder, ec)) {
    throw Failure{"cannot write " + path + ": " + ErrnoText(ENOENT)};
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    throw Failure{"cannot write " + path + ": " + ErrnoText(errno)};
  }
}

std::string ReadFont() {
  const char* given = std::getenv("ZORNIKAT_PLOT_FONT");
  const std::string path = given != nullptr && *given != '\0' ? given : ZK_PLOT_FONT;
  std::ifstream file(path, std::ios::binary);
  std::error_code ec;
  if (!file || fs::is_directory(path, ec)) {
    const int error = file ? EISDIR : errno;
    std::string line = "cannot read the font " + path + ": " + ErrnoText(error);
    if (given == nullptr || *given == '\0') line += " (Debian's fonts-dejavu-core holds it)";
    throw Failure{line};
  }
  // In one read: the font is most of what the program reads.
  std::string bytes;
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    file.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(file.gcount()));
  }
  if (file.bad()) throw Failure{"cannot read the font " + path};
  // TrueType, OpenType and their collections say so in their first four bytes.
  const std::string_view tag = std::string_view(bytes).substr(0, 4);
  if (tag != std::string_view("\0\1\0\0", 4) && tag != "true" && tag != "OTTO" && tag != "ttcf") {
    throw Failure{"the font " + path + " is no TrueType or OpenType font"};
  }
  return bytes;
}

void WriteThroughRename(const std::string& path, const std::string& bytes) {
  const fs::path out(path);
  const fs::path folder = FolderOf(path);
  std::string pattern = (folder / ("." + out.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw Failure{"cannot write " + path + ": " + ErrnoText(errno)};
  const std::string temp(name.data());
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + path + ": " + ErrnoText(error)};
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // The mode a new file gets from the umask, or the one the figure it replaces had.
  mode_t mode = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + path + ": " + ErrnoText(error)};
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + path + ": " + ErrnoText(error)};
  }
}

}  // namespace plottool
