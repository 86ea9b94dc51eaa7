/*
 * Binds seven device modules at run time, one name table each, and releases their devices. Each
 * Load* hands its table and the addresses of its own handle and device members to
 * game::BindModule, which fills both. ReleaseAll hands each table, handle and device address to
 * game::ReleaseModuleDevice, and the destructor calls ReleaseAll. The module handles are kept in
 * the members, and no call in this file frees them.
 */
#include "game/OrvEngine.h"

#include <cstdio>
#include <cstring>

#include "game/ModuleBinding.h"

using game::ModuleNames;

namespace {

// Each table holds the file, the factory and release export names, and the texts of the boxes. The
// texts repeat the file and factory names, so renaming either means editing the text too.
const ModuleNames kGFX{"Orv_DX.dll",
                       "CreateGFXDevice",
                       "ReleaseGFXDevice",
                       "OrvEngine - error",
                       "Loading Orv_DX.dll from lib failed.",
                       "CreateGFXDevice() from lib failed."};
const ModuleNames kGEN{"Orv_GEN.dll",
                       "CreateGENDevice",
                       "ReleaseGENDevice",
                       "OrvEngine - error",
                       "Loading Orv_GEN.dll from lib failed.",
                       "CreateGENDevice() from lib failed."};
const ModuleNames kDI{"Orv_DI.dll",
                      "CreateDIDevice",
                      "ReleaseDIDevice",
                      "OrvEngine - error",
                      "Loading Orv_DI.dll from lib failed.",
                      "CreateDIDevice() from lib failed."};
const ModuleNames kAudio{"Orv_DA.dll",
                         "CreateAudioDevice",
                         "ReleaseAudioDevice",
                         "OrvEngine - error",
                         "Loading Orv_DA.dll from lib failed.",
                         "CreateAudioDevice() from lib failed."};
const ModuleNames kPhysics{"Orv_PH.dll",
                           "CreatePhysicsDevice",
                           "ReleasePhysicsDevice",
                           "OrvEngine - error",
                           "Loading Orv_PH.dll from lib failed.",
                           "CreatePhysicsDevice() from lib failed."};
// Network and AI carry their own captions; the other five share "OrvEngine - error".
const ModuleNames kNetwork{"Orv_WSN.dll",
                           "CreateNetworkDevice",
                           "ReleaseNetworkDevice",
                           "Orv_Network - error",
                           "Loading Orv_WSN.dll from lib failed.",
                           "CreateNetworkDevice() from lib failed."};
const ModuleNames kAI{"Orv_AI.dll",
                      "CreateAIDevice",
                      "ReleaseAIDevice",
                      "Orv_AI - error",
                      "Loading Orv_AI.dll from lib failed.",
                      "CreateAIDevice() from lib failed."};

}  // namespace

// Declared in ModuleBinding.h and used there when an export is missing, with the export name plus
// "()" as the caption.
void ShowLastError(const char* pszCaption) {
  // The platform keeps the text itself; there is nothing to free here.
  platform::MessageBox(nullptr, platform::LastErrorText(), pszCaption, MB_OK | MB_ICONINFORMATION);
}

// Every handle starts null. For a module that was never loaded, ReleaseAll finds no release export
// and shows a box instead of calling anything.
OrvEngine::OrvEngine(HINSTANCE hInstance)
    : m_hInstance(hInstance),
      m_pGFXDevice(nullptr),
      m_hGFXModule(nullptr),
      m_pGENDevice(nullptr),
      m_hGENModule(nullptr),
      m_pDIDevice(nullptr),
      m_hDIModule(nullptr),
      m_pAudioDevice(nullptr),
      m_hAudioModule(nullptr),
      m_pPhysicsDevice(nullptr),
      m_hPhysicsModule(nullptr),
      m_pAIDevice(nullptr),
      m_hAIModule(nullptr),
      m_pNetworkDevice(nullptr),
      m_hNetworkModule(nullptr) {}

// Releases the devices only; the handles stay as they are.
OrvEngine::~OrvEngine() { ReleaseAll(); }

HRESULT OrvEngine::LoadGFX(const char* pszAPI, BOOL bShowErrors) {
  if (!pszAPI || std::strcmp(pszAPI, "Direct3D") != 0) {
    char szText[300];
    // A null name is printed as "(null)" because passing null to %s is undefined. A name too long
    // for the 300 bytes is cut short by snprintf.
    std::snprintf(szText, sizeof(szText), "API '%s' not yet supported.", pszAPI ? pszAPI : "(null)");
    game::ShowError(szText, kGFX.pszCaption);
    return E_FAIL;
  }
  // Any nonzero BOOL counts as true.
  return game::BindModule(kGFX, bShowErrors != 0, &m_hGFXModule, &m_pGFXDevice);
}

HRESULT OrvEngine::LoadGEN(BOOL bShowErrors) {
  return game::BindModule(kGEN, bShowErrors != 0, &m_hGENModule, &m_pGENDevice);
}

HRESULT OrvEngine::LoadDI(BOOL bShowErrors) {
  return game::BindModule(kDI, bShowErrors != 0, &m_hDIModule, &m_pDIDevice);
}

HRESULT OrvEngine::LoadAudio(BOOL bShowErrors) {
  return game::BindModule(kAudio, bShowErrors != 0, &m_hAudioModule, &m_pAudioDevice);
}

HRESULT OrvEngine::LoadPhysics(BOOL bShowErrors) {
  return game::BindModule(kPhysics, bShowErrors != 0, &m_hPhysicsModule, &m_pPhysicsDevice);
}

HRESULT OrvEngine::LoadAI(BOOL bShowErrors) {
  return game::BindModule(kAI, bShowErrors != 0, &m_hAIModule, &m_pAIDevice);
}

HRESULT OrvEngine::LoadNetwork(BOOL bShowErrors) {
  return game::BindModule(kNetwork, bShowErrors != 0, &m_hNetworkModule, &m_pNetworkDevice);
}

// Each call stands alone: a module missing its export is reported and skipped, and the rest are
// still released. A null device pointer skips the export call.
void OrvEngine::ReleaseAll() {
  game::ReleaseModuleDevice(kGFX, m_hGFXModule, &m_pGFXDevice);
  game::ReleaseModuleDevice(kGEN, m_hGENModule, &m_pGENDevice);
  game::ReleaseModuleDevice(kAudio, m_hAudioModule, &m_pAudioDevice);
  game::ReleaseModuleDevice(kPhysics, m_hPhysicsModule, &m_pPhysicsDevice);
  game::ReleaseModuleDevice(kAI, m_hAIModule, &m_pAIDevice);
  game::ReleaseModuleDevice(kDI, m_hDIModule, &m_pDIDevice);
  game::ReleaseModuleDevice(kNetwork, m_hNetworkModule, &m_pNetworkDevice);
}
