/*
 * Binds the engine's device modules through two loaders, keeps each device in a field, and starts
 * the window and render device. CreateEngine loads every module and keeps a pointer only when its
 * load succeeded. It then requires the graphics, input and unit devices and calls InitGraphics.
 * Shutdown releases in a fixed order and nulls every field.
 */
#include "game/EngineApp.h"

#include "game/Callbacks.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

CEngineApp::CEngineApp()
    : m_nBackBufferWidth(0),
      m_nBackBufferHeight(0),
      m_nWindowWidth(1024),
      m_nWindowHeight(768),
      m_hWnd(nullptr),
      m_hInstance(nullptr),
      m_pEngine(nullptr),
      m_pGraphicsDevice(nullptr),
      m_pGeneralDevice(nullptr),
      m_pInputDevice(nullptr),
      m_pAudioDevice(nullptr),
      m_pPhysicsDevice(nullptr),
      m_pAIDevice(nullptr),
      m_pNetworkDevice(nullptr),
      m_pUnitLoader(nullptr),
      m_pUnitDevice(nullptr) {}

// After an earlier Shutdown every field is null, so this call does nothing.
CEngineApp::~CEngineApp() { Shutdown(); }

bool CEngineApp::CreateEngine(HINSTANCE hInstance) {
  m_pEngine = new OrvEngine(hInstance);
  // A failed load leaves its field null; only the three devices checked below are required.
  if (SUCCEEDED(m_pEngine->LoadGFX("Direct3D", TRUE))) m_pGraphicsDevice = m_pEngine->GetGFXDevice();
  if (SUCCEEDED(m_pEngine->LoadGEN(FALSE))) m_pGeneralDevice = m_pEngine->GetGENDevice();
  if (SUCCEEDED(m_pEngine->LoadDI(TRUE))) m_pInputDevice = m_pEngine->GetDIDevice();
  if (SUCCEEDED(m_pEngine->LoadAudio(FALSE))) m_pAudioDevice = m_pEngine->GetAudioDevice();
  if (SUCCEEDED(m_pEngine->LoadPhysics(FALSE))) m_pPhysicsDevice = m_pEngine->GetPhysicsDevice();
  if (SUCCEEDED(m_pEngine->LoadAI(FALSE))) m_pAIDevice = m_pEngine->GetAIDevice();
  if (SUCCEEDED(m_pEngine->LoadNetwork(FALSE))) m_pNetworkDevice = m_pEngine->GetNetworkDevice();

  m_pUnitLoader = new KvDevLoader(hInstance);
  if (SUCCEEDED(m_pUnitLoader->LoadKV())) m_pUnitDevice = m_pUnitLoader->GetKvDevice();

  // The frames use the graphics, input and unit devices unconditionally: without any of
  // them the game cannot run, and ends as for a failed graphics start.
  const bool bRequiredBound = m_pGraphicsDevice && m_pInputDevice && m_pUnitDevice;
  // InitGraphics runs only when all three are bound; on either failure Shutdown also releases the
  // optional modules that did bind.
  if (!bRequiredBound || !InitGraphics(hInstance)) {
    platform::MessageBox(nullptr, kEngineFailedText, kEngineFailedCaption, MB_OK);
    Shutdown();
    return false;
  }
  return true;
}

bool CEngineApp::InitGraphics(HINSTANCE hInstance) {
  if (!m_pGraphicsDevice) return false;
  // Registration must come before the render device is created, or its first callbacks would find
  // nothing registered.
  RegisterCallbacks();

  const char* pszTitle = "Brunsel";
  char16_t szTitle[64] = {};
  platform::MultiByteToWideChar(pszTitle, -1, szTitle, 64);

  if (m_pGraphicsDevice->CreateMainWindow(szTitle, hInstance, nullptr, nullptr, CW_USEDEFAULT, CW_USEDEFAULT) != 0)
    return false;
  // Creating the render device runs the device-created and device-reset callbacks, which
  // initialise the game.
  if (m_pGraphicsDevice->CreateRenderDevice(true, m_nWindowWidth, m_nWindowHeight, 0) != 0) return false;
  const OrvColour clear{0.85f, 0.85f, 0.85f, 1.0f};
  m_pGraphicsDevice->SetClearColour(&clear);
  return true;
}

void CEngineApp::RegisterCallbacks() {
  // The dialog's GUI callback is not among these; CGame::SetupUI sets it.
  if (!m_pGraphicsDevice) return;
  m_pGraphicsDevice->SetDeviceCreatedCallback(OnCreateDeviceCallback);
  m_pGraphicsDevice->SetDeviceResetCallback(OnResetDeviceCallback);
  m_pGraphicsDevice->SetDeviceLostCallback(OnLostDeviceCallback);
  m_pGraphicsDevice->SetDeviceDestroyedCallback(OnDestroyDeviceCallback);
  m_pGraphicsDevice->SetFrameRenderCallback(OnFrameRenderCallback);
  m_pGraphicsDevice->SetFrameMoveCallback(OnFrameMoveCallback);
  m_pGraphicsDevice->SetMsgProcCallback(MsgProcCallback);
  m_pGraphicsDevice->SetMouseCallback(OnMouseCallback, 0);
}

void CEngineApp::Shutdown() {
  // The network device goes first; the graphics device is only told of its destruction, not
  // released, since the engine loader owns it.
  if (m_pNetworkDevice) {
    m_pNetworkDevice->Release();
    m_pNetworkDevice = nullptr;
  }
  if (m_pGraphicsDevice) m_pGraphicsDevice->OnDeviceDestroyed();
  if (m_pInputDevice) {
    m_pInputDevice->Release();
    m_pInputDevice = nullptr;
  }
  if (m_pAudioDevice) {
    m_pAudioDevice->Release();
    m_pAudioDevice = nullptr;
  }
  if (m_pPhysicsDevice) {
    m_pPhysicsDevice->Release();
    m_pPhysicsDevice = nullptr;
  }
  if (m_pAIDevice) {
    m_pAIDevice->Release();
    m_pAIDevice = nullptr;
  }
  if (m_pUnitDevice) {
    // The units go before their device, and the device before its loader is deleted below.
    m_pUnitDevice->ReleaseUnits();
    m_pUnitDevice->Release();
    m_pUnitDevice = nullptr;
  }
  delete m_pUnitLoader;
  m_pUnitLoader = nullptr;
  delete m_pEngine;
  m_pEngine = nullptr;
  // Both devices went with the engine loader.
  m_pGraphicsDevice = nullptr;
  m_pGeneralDevice = nullptr;
}
