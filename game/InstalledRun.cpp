/*
 * Decides from the executable's directory whether the game runs installed. If so, it creates,
 * enters and write-checks the per-user state directory and exports the canonical data directory
 * through platform::kDataDirVariable; otherwise it only removes that variable.
 */
#include "game/InstalledRun.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/InstallDirs.h"

namespace {

// HOME counts only when it is absolute; otherwise the password entry of the real user id is used,
// and "" when neither gives one.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? std::string(pw->pw_dir) : std::string();
}

}  // namespace

bool EnterInstalledRun(std::string* error) {
  const std::string dataDir = platform::InstalledDataDirectory(platform::ExecutableDirectory());
  if (dataDir.empty()) {
    ::unsetenv(platform::kDataDirVariable);
    return true;
  }
  const std::string stateDir = platform::StateDirectory(std::getenv("XDG_STATE_HOME"), HomeDirectory().c_str());
  if (stateDir.empty()) {
    *error = "there is no home directory to keep its logs in (set HOME or XDG_STATE_HOME)";
    return false;
  }
  std::string reason;
  if (!platform::MakeDirectories(stateDir, &reason)) {
    *error = "the directory for its logs cannot be created: " + reason;
    return false;
  }
  // Entering the directory first lets access(".") test the directory actually entered.
  if (::chdir(stateDir.c_str()) != 0 || ::access(".", W_OK) != 0) {
    *error = "the directory for its logs cannot be written: " + stateDir + ": " + std::strerror(errno);
    return false;
  }
  char canonical[PATH_MAX];
  // Falls back to the path as given when realpath fails.
  const char* data = ::realpath(dataDir.c_str(), canonical) ? canonical : dataDir.c_str();
  ::setenv(platform::kDataDirVariable, data, 1);
  return true;
}
