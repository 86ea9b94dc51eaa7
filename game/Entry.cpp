#include "game/Entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/Callbacks.h"
#include "game/EventLog.h"
#include "game/Game.h"
#include "platform/RegularFile.h"
#include "platform/StopSignals.h"

namespace {

constexpr const char* kEventLogName = "RDC Test.html";

// The game runs on without its event log; the user learns once why the file is missing.
void ReportEventLogNotCreated(int nError) {
  std::string dir(4096, '\0');
  if (!::getcwd(dir.data(), dir.size()))
    dir = "the current directory";
  else
    dir.resize(std::strlen(dir.c_str()));
  std::fprintf(stderr, "Kugelsturm: the event log \"%s\" cannot be created in %s: %s; the game runs without it\n",
               kEventLogName, dir.c_str(), platform::OpenErrorText(nError).c_str());
}

}  // namespace

int OrvGameMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, char* /*pszCmdLine*/, int /*nCmdShow*/) {
  // Before the first use of CGame, so that its constructor's entries land in the file.
  errno = 0;
  if (!g_EventLog.Open(kEventLogName)) ReportEventLogNotCreated(errno);
  CGame* pGame = CGame::GetInstance();
  pGame->m_hInstance = hInstance;
  if (!pGame->CreateEngine(hInstance)) return 0;
  // CreateEngine succeeds only with a graphics device.
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  // A stop signal during the start-up (one that closed a box of the loaders, say) may have
  // come before the graphics device watched for it: the main loop is not entered, and the
  // devices go as at its end.
  if (platform::StopSignalCount() > 0)
    OnDestroyDeviceCallback();
  else
    pGraphics->RunMainLoop(nullptr);
  pGraphics->Cleanup();
  return 0;
}
