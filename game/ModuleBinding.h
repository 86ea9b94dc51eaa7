// Binding one device module by file name and releasing its device: the steps that both
// loaders share. Private to the game's loaders.
#pragma once
#include <string>

#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "orv/OrvWinTypes.h"

void ShowLastError(const char* pszCaption);

namespace game {

// The names and texts of one module.
struct ModuleNames {
  const char* pszFile;          // "Orv_DX.dll"
  const char* pszFactory;       // "CreateGFXDevice"
  const char* pszRelease;       // "ReleaseGFXDevice"
  const char* pszCaption;       // caption of the module's error boxes
  const char* pszLoadFailed;    // text when the file cannot be loaded
  const char* pszCreateFailed;  // text when the factory fails
};

inline void ShowError(const char* pszText, const char* pszCaption) {
  platform::MessageBox(nullptr, pszText, pszCaption, MB_OK | MB_ICONERROR);
}

// Loads the file (handle kept in *phModule), finds the factory and calls it with the module
// handle and ppDevice. 0 on success (any non-negative factory result), E_FAIL otherwise.
template <typename T>
HRESULT BindModule(const ModuleNames& names, bool bShowErrors, HMODULE* phModule, T** ppDevice) {
  using Factory = HRESULT (*)(HMODULE, T**);
  *phModule = platform::LoadLibrary(names.pszFile);
  if (!*phModule) {
    if (bShowErrors) ShowError(names.pszLoadFailed, names.pszCaption);
    return E_FAIL;
  }
  auto pfnCreate = reinterpret_cast<Factory>(platform::GetProcAddress(*phModule, names.pszFactory));
  if (!pfnCreate) {
    ShowLastError((std::string(names.pszFactory) + "()").c_str());
    return E_FAIL;
  }
  if (pfnCreate(*phModule, ppDevice) < 0) {
    ShowError(names.pszCreateFailed, names.pszCaption);
    *ppDevice = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

// Releases *ppDevice through the module's release export, which nulls it; a negative result
// nulls it here. A module that was never loaded or lacks the export is reported.
template <typename T>
void ReleaseModuleDevice(const ModuleNames& names, HMODULE hModule, T** ppDevice) {
  using Release = HRESULT (*)(T**);
  Release pfnRelease = nullptr;
  if (hModule) pfnRelease = reinterpret_cast<Release>(platform::GetProcAddress(hModule, names.pszRelease));
  if (!pfnRelease) {
    ShowLastError((std::string(names.pszRelease) + "()").c_str());
    return;
  }
  if (*ppDevice && pfnRelease(ppDevice) < 0) *ppDevice = nullptr;
}

}  // namespace game
