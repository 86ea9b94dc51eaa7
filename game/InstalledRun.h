// The installed game (<prefix>/bin/kugelsturm beside <prefix>/share/kugelsturm) keeps its logs
// in the per-user state directory: the logs are written to the current directory, so that
// directory becomes the current one before any module is loaded or log opened. Its media are
// found through KUGELSTURM_DATA_DIR, which it sets for the modules. Started anywhere else (the
// build tree) nothing changes, except that an inherited KUGELSTURM_DATA_DIR is removed: the
// program's own location alone decides where it looks.
#pragma once
#include <string>

// False, with the reason in *error, when the program is installed and its state directory
// cannot be created, entered or written.
bool EnterInstalledRun(std::string* error);
