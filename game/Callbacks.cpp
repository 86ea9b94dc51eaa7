#include "game/Callbacks.h"

#include "game/EventLog.h"
#include "game/Game.h"
#include "game/Lab.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

HRESULT OnCreateDeviceCallback(void* /*pNativeDevice*/, void* /*pUserContext*/) {
  CGame* pGame = CGame::GetInstance();
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  if (!pGraphics) return 0;
  if (pGraphics->SetGeneralDevice(pGame->CallGENDevice()) != 0) return 0;
  if (pGraphics->AddFont(12, 0, 700, 0, u"ARIAL", &pGame->m_nSmallFont) != 0) return 0;
  if (pGraphics->AddFont(20, 0, 700, 0, u"ARIAL", &pGame->m_nLargeFont) != 0) return 0;
  if (IKvDevice* pUnit = pGame->CallKvDevice()) pUnit->SetGraphicsDevice(pGraphics->GetNativeDevice());
  return 0;
}

HRESULT OnResetDeviceCallback(int32_t nBackBufferWidth, int32_t nBackBufferHeight) {
  CGame* pGame = CGame::GetInstance();
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  if (!pGraphics) return 0;
  pGraphics->OnDeviceReset(nBackBufferWidth, nBackBufferHeight);
  pGame->m_nBackBufferWidth = nBackBufferWidth;
  pGame->m_nBackBufferHeight = nBackBufferHeight;

  IOrvDIDevice* pInput = pGame->CallDIDevice();
  const RECT cage{0, 0, nBackBufferWidth - 5, nBackBufferHeight - 5};
  if (!pInput || pInput->Init(pGraphics->GetWindowHandle(), &cage, false) != 0) return 0;
  platform::ShowCursor(true);

  IKvDevice* pUnit = pGame->CallKvDevice();
  IOrvCamera* pCamera = pGraphics->GetCamera();
  if (!pUnit || pUnit->OnDeviceReset(0, pCamera ? pCamera->GetViewState() : nullptr) != 0) return 0;
  InitGame();
  return 0;
}

void OnLostDeviceCallback() {
  CGame* pGame = CGame::GetInstance();
  if (IOrvDXDevice* pGraphics = pGame->CallDXDevice()) pGraphics->OnDeviceLost();
  if (IKvDevice* pUnit = pGame->CallKvDevice()) pUnit->OnDeviceLost();
  if (pGame->OnLostDevice())
    g_EventLog.Log(EVENTLOG_DARKBLUE | EVENTLOG_ITALIC | EVENTLOG_UNDERLINE, "GameApp->OnLostDevice sucessfull");
}

void OnDestroyDeviceCallback() { CGame::GetInstance()->OnDestroyDevice(); }

void OnFrameMoveCallback(double fTime, float fElapsedTime) {
  CGame* pGame = CGame::GetInstance();
  if (IOrvDIDevice* pInput = pGame->CallDIDevice()) pInput->Update();
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  if (!pGraphics) return;
  if (IOrvCamera* pCamera = pGraphics->GetCamera()) pCamera->UpdateCamera(fElapsedTime);
  pGraphics->BeginFrame(true, true, false);
  pGame->FrameMove(&fTime, &fElapsedTime);
  pGraphics->FinishFrame();
  pGraphics->EndFrame();
}

namespace {
// Set when the prompt was answered No: that press of Escape has been answered, and only a new
// one asks again. Escape counts as released once it has been reported up for
// kEscapeReleaseSeconds of frame time: while the window manager hands the keyboard focus back
// from the closed box, SDL forgets the held keys for a few frames and reports them again when
// the focus has arrived.
constexpr double kEscapeReleaseSeconds = 0.3;
bool g_bEscapeAnswered = false;
bool g_bEscapeUp = false;  // Escape reported up since g_fEscapeUpSince (while answered)
double g_fEscapeUpSince = 0.0;
}  // namespace

void OnFrameRenderCallback(double fTime, float fElapsedTime) {
  CGame* pGame = CGame::GetInstance();
  pGame->Render(&fTime, &fElapsedTime);
  IOrvDIDevice* pInput = pGame->CallDIDevice();
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  if (!pInput || !pGraphics) return;
  const bool bEscape = pInput->IsPressed(0, 1);  // keyboard, DirectInput key 1: Escape
  if (g_bEscapeAnswered) {
    if (bEscape) {
      g_bEscapeUp = false;
    } else if (!g_bEscapeUp) {
      g_bEscapeUp = true;
      g_fEscapeUpSince = fTime;
    } else if (fTime - g_fEscapeUpSince >= kEscapeReleaseSeconds) {
      g_bEscapeAnswered = false;
    }
    return;
  }
  if (!bEscape) return;

  platform::ShowCursor(true);
  pGraphics->SetPromptMode(true);
  pGraphics->Pause(true, true);
  if (platform::MessageBox(nullptr, kQuitPromptText, kQuitPromptCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    // Closing the window ends the main loop; pause and cursor stay as they are.
    platform::SendMessage(pGraphics->GetWindowHandle(), WM_CLOSE, 0, 0);
    return;
  }
  g_bEscapeAnswered = true;
  g_bEscapeUp = false;
  pGraphics->Pause(false, false);
  pGraphics->SetPromptMode(false);
  platform::ShowCursor(false);
}

LRESULT MsgProcCallback(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, bool* pbNoFurtherProcessing) {
  CGame* pGame = CGame::GetInstance();
  pGame->m_hWnd = hWnd;
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  if (!pGraphics) return 0;
  if (IOrvDialogManager* pDialogs = pGraphics->GetDialogManager()) {
    const bool bConsumed = pDialogs->MsgProc(pGame->m_nDialog, hWnd, uMsg, wParam, lParam);
    if (pbNoFurtherProcessing) *pbNoFurtherProcessing = bConsumed;
    if (bConsumed) return 0;
  }
  if (uMsg == WM_DESTROY) pGraphics->OnWindowDestroyed();
  // The lab's keys; bit 30 of lParam: the key was down already (the keyboard repeats it).
  if (uMsg == WM_KEYDOWN && pGame->m_pLab)
    pGame->m_pLab->OnKeyDown(static_cast<uint32_t>(wParam), (lParam & 0x40000000) != 0);
  return 0;
}

void OnMouseCallback(bool, bool, bool, bool, bool, int32_t, int32_t, int32_t) {}

void OnGUIEventCallback(int32_t nEvent, int32_t nControlID) { CGame::GetInstance()->OnGUIEvent(nEvent, nControlID); }
