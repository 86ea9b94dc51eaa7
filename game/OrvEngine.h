// OrvEngine: binds the seven engine device modules (graphics, general, input, audio,
// physics, AI, network) at run time by file name and owns the devices they create.
// Each Load* returns 0 or E_FAIL (0x80004005); failures are reported in message boxes
// (none is written to a log). A module once loaded stays loaded until the process ends.
// The destructor releases every device through its module's release export.
#pragma once

#include "orv/IOrvAIDevice.h"
#include "orv/IOrvDADevice.h"
#include "orv/IOrvDIDevice.h"
#include "orv/IOrvDXDevice.h"
#include "orv/IOrvGENDevice.h"
#include "orv/IOrvPHDevice.h"
#include "orv/IOrvWSNDevice.h"
#include "orv/OrvWinTypes.h"

// Shows the system's text for the calling thread's last error in a modal box with the given
// caption, an information icon and an OK button.
void ShowLastError(const char* pszCaption);

class OrvEngine {
 public:
  explicit OrvEngine(HINSTANCE hInstance);
  ~OrvEngine();  // ReleaseAll
  OrvEngine(const OrvEngine&) = delete;
  OrvEngine& operator=(const OrvEngine&) = delete;

  // pszAPI must be exactly "Direct3D"; any other name (null included) is refused with a box,
  // whatever bShowErrors, and nothing is loaded.
  HRESULT LoadGFX(const char* pszAPI, BOOL bShowErrors);
  // bShowErrors governs only the box for a module file that cannot be loaded.
  HRESULT LoadGEN(BOOL bShowErrors);
  HRESULT LoadDI(BOOL bShowErrors);
  HRESULT LoadAudio(BOOL bShowErrors);
  HRESULT LoadPhysics(BOOL bShowErrors);
  HRESULT LoadAI(BOOL bShowErrors);
  HRESULT LoadNetwork(BOOL bShowErrors);

  // The bound devices; null when not bound or released. Owned by this loader.
  IOrvDXDevice* GetGFXDevice() const { return m_pGFXDevice; }
  IOrvGENDevice* GetGENDevice() const { return m_pGENDevice; }
  IOrvDIDevice* GetDIDevice() const { return m_pDIDevice; }
  IOrvDADevice* GetAudioDevice() const { return m_pAudioDevice; }
  IOrvPHDevice* GetPhysicsDevice() const { return m_pPhysicsDevice; }
  IOrvAIDevice* GetAIDevice() const { return m_pAIDevice; }
  IOrvWSNDevice* GetNetworkDevice() const { return m_pNetworkDevice; }

  // Releases every bound device in the order graphics, general, audio, physics, AI, input,
  // network; a module without its release export is reported and skipped.
  void ReleaseAll();

 private:
  HINSTANCE m_hInstance;
  IOrvDXDevice* m_pGFXDevice;
  HMODULE m_hGFXModule;
  IOrvGENDevice* m_pGENDevice;
  HMODULE m_hGENModule;
  IOrvDIDevice* m_pDIDevice;
  HMODULE m_hDIModule;
  IOrvDADevice* m_pAudioDevice;
  HMODULE m_hAudioModule;
  IOrvPHDevice* m_pPhysicsDevice;
  HMODULE m_hPhysicsModule;
  IOrvAIDevice* m_pAIDevice;
  HMODULE m_hAIModule;
  IOrvWSNDevice* m_pNetworkDevice;
  HMODULE m_hNetworkModule;
};
