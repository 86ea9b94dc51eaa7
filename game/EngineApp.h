// CEngineApp: the engine application layer of the game. Binds the device modules through the
// two loaders, which own the devices; holds the device pointers (null when not bound), the
// window and back-buffer sizes in pixels, and creates the window and the render device.
// Single-threaded; no virtual operations. The fields are read and written by the game's
// callbacks and handlers.
#pragma once
#include <cstdint>

#include "game/KvDevLoader.h"
#include "game/OrvEngine.h"
#include "orv/OrvWinTypes.h"

class CEngineApp {
 public:
  CEngineApp();
  ~CEngineApp();  // Shutdown
  CEngineApp(const CEngineApp&) = delete;
  CEngineApp& operator=(const CEngineApp&) = delete;

  // Binds every module, then sets up the graphics device. False when the graphics, input or
  // unit device is missing or the graphics set-up failed: the failure box has been shown and
  // everything bound released.
  bool CreateEngine(HINSTANCE hInstance);
  // Registers the callbacks, creates the window and the render device, sets the clear colour.
  // False when there is no graphics device or the window or render device cannot be created.
  bool InitGraphics(HINSTANCE hInstance);
  // Hands the game's eight callbacks to the graphics device (nothing without one).
  void RegisterCallbacks();
  // Releases devices and loaders and clears every device and loader field; a second call
  // does nothing.
  void Shutdown();

  IOrvDXDevice* CallDXDevice() const { return m_pGraphicsDevice; }
  IOrvGENDevice* CallGENDevice() const { return m_pGeneralDevice; }
  IOrvDIDevice* CallDIDevice() const { return m_pInputDevice; }
  IOrvDADevice* CallDADevice() const { return m_pAudioDevice; }
  IOrvPHDevice* CallPHDevice() const { return m_pPhysicsDevice; }
  IOrvAIDevice* CallAIDevice() const { return m_pAIDevice; }
  IOrvWSNDevice* CallWSNDevice() const { return m_pNetworkDevice; }
  IKvDevice* CallKvDevice() const { return m_pUnitDevice; }

  int32_t m_nBackBufferWidth;  // pixels; 0 until the first device reset
  int32_t m_nBackBufferHeight;
  int32_t m_nWindowWidth;   // pixels asked for at device creation; 1024 at start
  int32_t m_nWindowHeight;  // 768 at start
  HWND m_hWnd;              // window of the last message seen by the message callback
  HINSTANCE m_hInstance;
  OrvEngine* m_pEngine;  // owned
  IOrvDXDevice* m_pGraphicsDevice;
  IOrvGENDevice* m_pGeneralDevice;
  IOrvDIDevice* m_pInputDevice;
  IOrvDADevice* m_pAudioDevice;
  IOrvPHDevice* m_pPhysicsDevice;
  IOrvAIDevice* m_pAIDevice;
  IOrvWSNDevice* m_pNetworkDevice;
  KvDevLoader* m_pUnitLoader;  // owned
  IKvDevice* m_pUnitDevice;
};

// Text and caption of the box shown when the engine cannot be started.
constexpr const char* kEngineFailedText = "Orv-Engine konnte nicht initialisiert werden, Anwendung wird geschlossen.";
constexpr const char* kEngineFailedCaption = "Brunsel";
