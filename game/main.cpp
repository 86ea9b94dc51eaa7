// Kugelsturm: the program. The devices are released when the game singleton is destroyed at
// exit, after main has returned.
#include <cstdio>
#include <string>

#include "game/Entry.h"
#include "game/InstalledRun.h"
#include "game/Lab.h"
#include "game/Sweep.h"
#include "platform/MessageBox.h"
#include "platform/StopSignals.h"

namespace {
// Stands for the program's instance handle, which nothing here dereferences.
char g_programInstance;
}  // namespace

int main(int argc, char** argv) {
  // --sweep runs headless; --modes, --balls and --frames alone set what key S sweeps.
  if (argc > 1) {
    SSweepArgs args;
    std::string strError;
    if (!ParseSweepArgs(argc, argv, &args, &strError)) {
      std::fprintf(stderr, "Kugelsturm: %s\n", strError.c_str());
      return 2;
    }
    if (args.bSweep) return RunSweepCommand(argc, argv);
    SetWindowSweepDef(args.def);
  }
  // From the start of the game: a stop signal also closes a box of the start-up and ends the
  // program. (A headless sweep keeps the default action: a signal ends it at once.)
  platform::WatchStopSignals();
  std::string error;
  if (!EnterInstalledRun(&error)) {
    const std::string text = "The game cannot start: " + error + ".";
    platform::MessageBox(nullptr, text.c_str(), "Kugelsturm", MB_OK | MB_ICONERROR);
    return 1;
  }
  return OrvGameMain(&g_programInstance, nullptr, nullptr, 1);
}
