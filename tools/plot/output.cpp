// The output's format, the check of its folder, and the font file.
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

#include "common/tool_files.h"
#include "samples.h"

#ifndef ZK_PLOT_FONT
#define ZK_PLOT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace plottool {
namespace {

namespace fs = std::filesystem;

// The text is copied into a string because strerror may reuse its buffer on the next call.
std::string ErrnoText(int error) {
  return std::strerror(error);
}

// A bare name such as cc.pdf has an empty parent path, which would fail the folder checks, so it
// becomes "."; figs/cc.pdf gives figs.
fs::path FolderOf(const std::string& path) {
  const fs::path p(path);
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

}  // namespace

zk::plot::ImageFormat FormatOf(const std::string& path) {
  // Only the last path component is searched, so the dot in run.1/cc is not taken for an
  // extension.
  const std::string name = fs::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  // The cast through unsigned char is needed because tolower is undefined for most negative char
  // values.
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
  // With an error_code a missing path answers false instead of throwing, so a new output file
  // passes.
  if (fs::is_directory(path, ec)) throw Failure{path + " is a folder"};
  const fs::path folder = FolderOf(path);
  if (!fs::is_directory(folder, ec)) {
    throw Failure{"cannot write " + path + ": " + ErrnoText(ENOENT)};
  }
  // Creating an entry in a folder takes both write and search permission. An existing file's own
  // permissions are not looked at.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    throw Failure{"cannot write " + path + ": " + ErrnoText(errno)};
  }
}

std::string ReadFont() {
  const char* given = std::getenv("ZORNIKAT_PLOT_FONT");
  // A variable set to the empty string counts as unset.
  const std::string path = given != nullptr && *given != '\0' ? given : ZK_PLOT_FONT;
  const zk::tools::FileBytes file = zk::tools::ReadWholeFile(path);
  if (file.error != 0) {
    std::string line = "cannot read the font " + path + ": " + ErrnoText(file.error);
    if (given == nullptr || *given == '\0') line += " (Debian's fonts-dejavu-core holds it)";
    throw Failure{line};
  }
  const std::string& bytes = file.bytes;
  // TrueType, OpenType and their collections say so in their first four bytes.
  const std::string_view tag = std::string_view(bytes).substr(0, 4);
  // The length is given because the literal holds zero bytes, at which a plain comparison would
  // stop. A file shorter than four bytes gives a short tag, which matches none of these.
  if (tag != std::string_view("\0\1\0\0", 4) && tag != "true" && tag != "OTTO" && tag != "ttcf") {
    throw Failure{"the font " + path + " is no TrueType or OpenType font"};
  }
  return bytes;
}

}  // namespace plottool
