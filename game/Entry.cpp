#include "game/Entry.h"

#include "game/EventLog.h"
#include "game/Game.h"

int OrvGameMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, char* /*pszCmdLine*/, int /*nCmdShow*/) {
  // Before the first use of CGame, so that its constructor's entries land in the file.
  g_EventLog.Open("RDC Test.html");
  CGame* pGame = CGame::GetInstance();
  pGame->m_hInstance = hInstance;
  if (!pGame->CreateEngine(hInstance)) return 0;
  // CreateEngine succeeds only with a graphics device.
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  pGraphics->RunMainLoop(nullptr);
  pGraphics->Cleanup();
  return 0;
}
