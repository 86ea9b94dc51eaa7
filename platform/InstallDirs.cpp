/*
 * Finds the installed data directory relative to the executable and builds the per-user state path
 * from environment values. It creates directories parent first and resolves names inside the data
 * directory named by kDataDirVariable. No state is kept here.
 */
#include "platform/InstallDirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

bool HasParentSegment(const std::string& name) {
  size_t start = 0;
  // The <= also visits the segment after a trailing '/'. For example, "a/../b" is found at its
  // middle segment, while "a..b" is not a parent segment.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string ExecutableDirectory() {
  char path[4096];
  // readlink does not add a terminator, so one byte is kept free for it.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return {};
  *slash = '\0';
  // An executable directly under the root leaves an empty string after the cut, which becomes "/".
  return path[0] ? std::string(path) : std::string("/");
}

std::string InstalledDataDirectory(const std::string& exeDir) {
  if (exeDir.empty()) return {};
  const std::string dir = exeDir + "/../share/kugelsturm";
  return IsDirectory(dir) ? dir : std::string();
}

std::string StateDirectory(const char* xdgStateHome, const char* home) {
  // IsAbsolute refuses null, empty and relative values alike.
  if (IsAbsolute(xdgStateHome)) return std::string(xdgStateHome) + "/kugelsturm";
  if (IsAbsolute(home)) return std::string(home) + "/.local/state/kugelsturm";
  return {};
}

bool MakeDirectories(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no directory given";
    return false;
  }
  // Each prefix ending before a '/' and then the whole path, so parents come first.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    // Prefixes ending in '/', which come from doubled slashes, are skipped. An existing directory
    // is not an error.
    if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = prefix + ": " + std::strerror(errno);
      return false;
    }
    if (end == std::string::npos) break;
  }
  if (!IsDirectory(path)) {
    if (error) *error = path + ": " + std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

std::string DataDirectoryPath(const std::string& name) {
  const char* dir = std::getenv(kDataDirVariable);
  if (!IsAbsolute(dir) || name.empty() || HasParentSegment(name)) return {};
  // Leading slashes are dropped, so "/media/a.png" becomes dir/media/a.png. A name made only of
  // slashes gives "".
  const size_t first = name.find_first_not_of('/');
  if (first == std::string::npos) return {};
  std::string path(dir);
  if (path.back() != '/') path += '/';
  return path + name.substr(first);
}

}  // namespace platform
