// Where an installed game finds its data and keeps its per-user files.
// Installed layout: <prefix>/bin/kugelsturm, <prefix>/lib/kugelsturm/*.dll,
// <prefix>/share/kugelsturm/media/. The game tells its modules the data directory through the
// environment variable KUGELSTURM_DATA_DIR (each module has its own copy of this library, so a
// process-wide value cannot live in a variable here); the game sets it only when installed.
#pragma once
#include <string>

namespace platform {

inline constexpr const char* kDataDirVariable = "KUGELSTURM_DATA_DIR";

// Directory of the running executable (from /proc/self/exe); "" when it cannot be read.
std::string ExecutableDirectory();

// <exeDir>/../share/kugelsturm when that is a directory (the program was installed), else "".
std::string InstalledDataDirectory(const std::string& exeDir);

// The per-user state directory of the game: <XDG_STATE_HOME>/kugelsturm, or
// <home>/.local/state/kugelsturm when xdgStateHome is null, empty or relative (such values are
// ignored); "" when home is not an absolute path either. Arguments may be null.
std::string StateDirectory(const char* xdgStateHome, const char* home);

// Creates path and its missing parents, each new directory with mode 0700. True when path is a
// directory afterwards; else false with the reason (naming the directory) in *error.
bool MakeDirectories(const std::string& path, std::string* error);

// dataDir/name when the environment names an absolute data directory and name stays inside it
// (no ".." segment; a leading '/' is taken as the data directory's root); else "".
// Does not look whether the file exists.
std::string DataDirectoryPath(const std::string& name);

}  // namespace platform
