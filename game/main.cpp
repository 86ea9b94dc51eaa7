// Kugelsturm: the program. The devices are released when the game singleton is destroyed at
// exit, after main has returned.
#include <string>

#include "game/Entry.h"
#include "game/InstalledRun.h"
#include "platform/MessageBox.h"
#include "platform/StopSignals.h"

namespace {
// Stands for the program's instance handle, which nothing here dereferences.
char g_programInstance;
}  // namespace

int main(int /*argc*/, char** /*argv*/) {
  // From the start: a stop signal also closes a box of the start-up and ends the program.
  platform::WatchStopSignals();
  std::string error;
  if (!EnterInstalledRun(&error)) {
    const std::string text = "The game cannot start: " + error + ".";
    platform::MessageBox(nullptr, text.c_str(), "Kugelsturm", MB_OK | MB_ICONERROR);
    return 1;
  }
  return OrvGameMain(&g_programInstance, nullptr, nullptr, 1);
}
