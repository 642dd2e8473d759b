// The data file's name: completed from the command line as the program has always done, and
// found on disk whatever the letter case of its parts.
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/text.h"
#include "datafile/datafile.h"

namespace zk {
namespace {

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

}  // namespace

std::string WithDefaultExtension(std::string_view name) {
  std::string completed(name);
  // Only the file's own name counts: a point in a folder's name (./ensaio, ~/.local/ensaio,
  // lote.3/ensaio) says nothing of the file's extension.
  const std::size_t slash = completed.find_last_of('/');
  const std::size_t own = slash == std::string::npos ? 0 : slash + 1;
  if (completed.find('.', own) == std::string::npos) completed += ".ZNK";
  return completed;
}

std::string CompleteDataFileName(std::string_view argument) {
  const std::size_t first = argument.find_first_not_of(' ');
  return WithDefaultExtension(
      UpperCaseLetters(argument.substr(first == std::string_view::npos ? argument.size() : first)));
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

}  // namespace zk
