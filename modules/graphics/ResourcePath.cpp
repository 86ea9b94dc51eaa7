/*
 * Tries a resource name as given, then with its leading slashes removed, then in the data
 * directory, and keeps the first candidate that stat reports as a regular file.
 */
#include "modules/graphics/ResourcePath.h"

#include "platform/InstallDirs.h"
#include "platform/Text.h"

#include <sys/stat.h>

namespace modules::graphics {
namespace {
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string ResolveResourcePath(const std::string& name) {
  if (name.empty() || IsFile(name)) return name;
  if (name[0] == '/') {
    // Every leading slash goes, so "//media/x" becomes "media/x"; a name of slashes only is
    // returned unchanged.
    const size_t first = name.find_first_not_of('/');
    if (first == std::string::npos) return name;
    const std::string relative = name.substr(first);
    if (IsFile(relative)) return relative;
  }
  const std::string installed = platform::DataDirectoryPath(name);
  return !installed.empty() && IsFile(installed) ? installed : name;
}

std::string Utf16ToUtf8(const char16_t* text) { return platform::WideToUtf8(text); }

}  // namespace modules::graphics
