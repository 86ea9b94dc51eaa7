#include "game/Game.h"

#include <cstdio>
#include <new>

#include "foundation/Vector3D.h"
#include "game/BallWorld.h"
#include "game/Callbacks.h"
#include "game/EventLog.h"
#include "platform/Window.h"

namespace {

// The fixed values that every texture load passes after the file name.
int32_t LoadTextureFixed(IOrvTextureManager* pManager, const char* pszFileName) {
  if (!pManager) return -1;
  return pManager->LoadTexture(pszFileName, 0, 1.0f, 0, 1, 0, 0.0f, 0.0f, 1);
}

// The notice of missing media stands in the small font at the bottom left of the back buffer,
// this many pixels above its lower edge.
constexpr int32_t kMediaNoticeBottom = 22;

}  // namespace

CGame* CGame::GetInstance() {
  static CGame s_game;
  return &s_game;
}

CGame::CGame()
    : m_nBallTexture(0),
      m_nUnitBallTexture(0),
      m_nDialog(0),
      m_TreePrototype{},
      m_nTreeUnit(0),
      m_nSmallFont(0),
      m_nLargeFont(0),
      m_UnitRenderState{},
      m_nCollisionMode(COLLISION_RDC),
      m_pBallWorld(nullptr),
      m_bPlainDialog(false) {
  g_EventLog.Log(EVENTLOG_DARKBLUE | EVENTLOG_ITALIC | EVENTLOG_UNDERLINE, "CGame::CGame()");
  g_EventLog.Log(EVENTLOG_RED | EVENTLOG_BOLD, "CGame() created");
}

CGame::~CGame() {
  delete m_pBallWorld;
  m_pBallWorld = nullptr;
  m_pPassPool.reset();
}

bool InitGame() {
  CGame* pGame = CGame::GetInstance();
  pGame->Init();
  pGame->m_nWindowWidth = pGame->m_nBackBufferWidth;
  pGame->m_nWindowHeight = pGame->m_nBackBufferHeight;
  return true;
}

bool CGame::Init() {
  SetupUI();

  IKvDevice* pUnit = CallKvDevice();
  if (!pUnit || pUnit->Init() != 0) {
    g_EventLog.Log(EVENTLOG_DARKRED, "CallKvDevice()->Init() failed");
    ReportMissingMedia(false, false);
    return false;
  }

  IOrvDXDevice* pGraphics = CallDXDevice();
  IOrvTextureManager* pTextures = pGraphics ? pGraphics->GetTextureManager() : nullptr;
  m_nBallTexture = LoadTextureFixed(pTextures, "/media/BallMini.png");
  if (m_nBallTexture < 0) {
    g_EventLog.Log(EVENTLOG_DARKRED, "CGame::Init() Load /media/BallMini.png - failed");
    m_nBallTexture = LoadTextureFixed(pTextures, "../media/BallMini.png");
    if (m_nBallTexture < 0) g_EventLog.Log(EVENTLOG_DARKRED, "CGame::Init() Load ../media/BallMini.png - failed");
  }

  IOrvTextureManager* pUnitTextures = pUnit->GetTextureManager();
  m_nUnitBallTexture = LoadTextureFixed(pUnitTextures, "media/BallMini.png");
  if (m_nUnitBallTexture < 0) {
    g_EventLog.Log(EVENTLOG_DARKRED, "CGame::Init() Load KVO media/BallMini.png - failed");
    m_nUnitBallTexture = LoadTextureFixed(pUnitTextures, "../media/BallMini.png");
    if (m_nUnitBallTexture < 0)
      g_EventLog.Log(EVENTLOG_DARKRED, "CGame::Init() Load KVO ../media/BallMini.png - failed");
  }

  bool bTreeLoaded = pUnit->LoadPrototype(&m_TreePrototype, "media/resources/Baum.kvo", OnUnitEvent) != 0;
  if (!bTreeLoaded)
    bTreeLoaded = pUnit->LoadPrototype(&m_TreePrototype, "../media/resources/Baum.kvo", OnUnitEvent) != 0;
  if (!bTreeLoaded) {
    g_EventLog.Log(EVENTLOG_DARKRED, " LoadPrototype() Baum.kvo - failed");
  } else if (pUnit->CreateUnit(&m_nTreeUnit, &m_TreePrototype) != 0) {
    const CVector3D position(500.0f, 500.0f, 0.0f);
    pUnit->SetUnitPosition(&m_nTreeUnit, &position);
    pUnit->SendUnitMessage(m_nTreeUnit, 0, UNIT_MSG_STATE, UNIT_STATE_SHOW, 0);
  }

  ReportMissingMedia(m_nBallTexture < 0 || m_nUnitBallTexture < 0, !bTreeLoaded);

  // A world left from an initialisation without a device loss in between is replaced.
  delete m_pBallWorld;
  // One thread beside the game's: the pass of a frame runs there while the game thread draws,
  // and the game thread takes parts of it once it has drawn (bench/collision/README.md).
  if (!m_pPassPool) m_pPassPool.reset(new (std::nothrow) CPartPool(SPartPoolDef{1}));
  SBallWorldDef def;
  def.nBalls = 100000;
  def.nActive = 1000;
  def.vSize = CVector2D(1200.0f, 900.0f);
  def.nTexture = m_nBallTexture;
  def.pPool = m_pPassPool.get();
  m_pBallWorld = new (std::nothrow) CBallWorld(def);
  return true;
}

void CGame::ReportMissingMedia(bool bBallImage, bool bTree) {
  m_strMediaNotice.clear();
  const auto add = [this](const char* pszWhat) {
    m_strMediaNotice += m_strMediaNotice.empty() ? "Missing or unreadable media: " : ", ";
    m_strMediaNotice += pszWhat;
  };
  if (m_bPlainDialog) add("media/UI/Orv-CONTROL.dds (dialog skin)");
  if (bBallImage) add("media/BallMini.png (balls)");
  if (bTree) add("media/resources/Baum.kvo (tree)");
  if (m_strMediaNotice.empty()) return;
  if (g_EventLog.IsOpen())
    g_EventLog.Log(EVENTLOG_DARKRED, "%s", m_strMediaNotice.c_str());
  else
    std::fprintf(stderr, "Kugelsturm: %s\n", m_strMediaNotice.c_str());
}

void CGame::SetupUI() {
  m_bPlainDialog = false;
  IOrvDXDevice* pGraphics = CallDXDevice();
  IOrvDialogManager* pDialogs = pGraphics ? pGraphics->GetDialogManager() : nullptr;
  if (pDialogs) {
    pDialogs->AddDialog(&m_nDialog);
    // Without its skin the dialog manager draws the controls in a plain look of its own: the
    // dialog is built in either case, and the missing skin is named on screen.
    m_bPlainDialog = !pDialogs->SetDialogTexture(m_nDialog, 0, u"/media/UI/Orv-CONTROL.dds");
    pDialogs->SetDialogSize(m_nDialog, m_nBackBufferWidth, m_nBackBufferHeight);
    pDialogs->SetDialogLocation(m_nDialog, 0, 0);
    pDialogs->SetDialogCallback(m_nDialog, OnGUIEventCallback);
    // The running mode's button is the selected one: the dialog is built again after every
    // device reset, and the mode stays.
    for (const SCollisionMode& mode : CollisionModes())
      pDialogs->AddRadioButton(m_nDialog, mode.nControlId, IDC_COLLISION_GROUP, mode.pszRadioText, mode.nRadioX,
                               mode.nRadioY, kModeRadioWidth, kModeRadioHeight, mode.nMode == m_nCollisionMode, 0,
                               false);
    pDialogs->AddSlider(m_nDialog, IDC_BALL_COUNT, 300, 10, 650, 10, 100, 99999, 1, false);
    pDialogs->AddCheckBox(m_nDialog, IDC_BALLS_VISIBLE, u"Balls visible", 900, 20, 300, 20, true, 0, false);
  }
  platform::ShowCursor(true);
}

void CGame::OnGUIEvent(int32_t /*nEvent*/, int32_t nControlID) {
  IOrvDXDevice* pGraphics = CallDXDevice();
  IOrvDialogManager* pDialogs = pGraphics ? pGraphics->GetDialogManager() : nullptr;
  switch (nControlID) {
    case IDC_BALL_COUNT: {
      if (pGraphics) pGraphics->Pause(true, true);
      if (pDialogs) {
        const int32_t nCount = pDialogs->GetSliderValue(m_nDialog, IDC_BALL_COUNT);
        if (m_pBallWorld) m_pBallWorld->SetActiveCount(nCount);
      }
      if (pGraphics) pGraphics->Pause(false, false);
      break;
    }
    case IDC_BALLS_VISIBLE: {
      if (!pDialogs) break;
      if (m_pBallWorld) m_pBallWorld->SetBallsVisible(pDialogs->GetCheckBoxChecked(m_nDialog, IDC_BALLS_VISIBLE));
      const int32_t nState =
          pDialogs->GetCheckBoxChecked(m_nDialog, IDC_BALLS_VISIBLE) ? UNIT_STATE_SHOW : UNIT_STATE_DROP;
      if (IKvDevice* pUnit = CallKvDevice()) pUnit->SendUnitMessage(m_nTreeUnit, 0, UNIT_MSG_STATE, nState, 0);
      break;
    }
    default:
      if (const SCollisionMode* pMode = FindModeByControl(nControlID))
        if (pDialogs && pDialogs->GetRadioButtonChecked(m_nDialog, nControlID)) m_nCollisionMode = pMode->nMode;
      break;
  }
}

void CGame::SelectCollisionMode(int32_t nMode) {
  const SCollisionMode* pMode = FindModeByValue(nMode);
  if (!pMode) return;
  IOrvDXDevice* pGraphics = CallDXDevice();
  if (IOrvDialogManager* pDialogs = pGraphics ? pGraphics->GetDialogManager() : nullptr) {
    pDialogs->SetRadioButtonChecked(m_nDialog, pMode->nControlId, true, true);
    OnGUIEvent(0, pMode->nControlId);
  } else {
    m_nCollisionMode = nMode;
  }
}

int32_t OnUnitEvent(int32_t nUnit, int32_t /*nIgnored*/, int32_t nMessage, int32_t nParam1, int32_t nParam2) {
  // The action option word lives for the whole run: the unit device may keep its address.
  static int32_t s_nActionFlags = 0;
  s_nActionFlags = 0;
  IKvDevice* pUnit = CGame::GetInstance()->CallKvDevice();
  if (!pUnit) return 1;
  if (nMessage == UNIT_MSG_POSITION) {
    const CVector3D position(static_cast<float>(nParam1), static_cast<float>(nParam2), 0.0f);
    pUnit->PlaceUnit(nUnit, &position);
  } else if (nMessage == UNIT_MSG_STATE) {
    if (nParam1 == UNIT_STATE_SHOW)
      pUnit->PlayAction(&nUnit, &s_nActionFlags, "SHOW");
    else if (nParam1 == UNIT_STATE_DROP)
      pUnit->PlayAction(&nUnit, &s_nActionFlags, "DROP");
  }
  return 1;
}

void CGame::FrameMove(const double* pfTime, const float* pfElapsedTime) {
  IOrvDXDevice* pGraphics = CallDXDevice();
  if (!pGraphics) return;
  IOrvCamera* pCamera = pGraphics->GetCamera();
  const OrvViewState* pView = pCamera ? pCamera->GetViewState() : nullptr;

  if (m_pBallWorld) m_pBallWorld->Frame(pfTime, pfElapsedTime);

  // The units are drawn while a grid pass that the frame left running goes on; its figures
  // follow. The texts and the dialog are drawn over everything at the end of the frame, in
  // the order printed here.
  if (IKvDevice* pUnit = CallKvDevice()) {
    pUnit->TickUnit(&m_nTreeUnit, 1);
    const int32_t nAllUnits = -1;
    pUnit->UpdateUnits(&nAllUnits, pfTime, pfElapsedTime, 0, pView);
  }
  if (m_pBallWorld) m_pBallWorld->FinishFrame();

  pGraphics->PrintText(1, 200, 5, 0, OrvColour{0.0f, 0.0f, 0.0f, 1.0f}, "fps: %0.0f",
                       static_cast<double>(pGraphics->GetFPS()));
  if (!m_strMediaNotice.empty())
    pGraphics->PrintText(0, 10, m_nBackBufferHeight - kMediaNoticeBottom, 0, OrvColour{0.5f, 0.0f, 0.0f, 1.0f}, "%s",
                         m_strMediaNotice.c_str());
  if (IOrvDialogManager* pDialogs = pGraphics->GetDialogManager()) pDialogs->RenderDialog(m_nDialog, *pfElapsedTime);
}

void CGame::Render(const double* pfTime, const float* pfElapsedTime) {
  if (IKvDevice* pUnit = CallKvDevice()) pUnit->RenderUnits(pfTime, pfElapsedTime, &m_UnitRenderState, 1);
}

bool CGame::OnLostDevice() {
  delete m_pBallWorld;
  m_pBallWorld = nullptr;
  if (IOrvDXDevice* pGraphics = CallDXDevice())
    if (IOrvTextureManager* pTextures = pGraphics->GetTextureManager()) pTextures->ReleaseTextures();
  if (IKvDevice* pUnit = CallKvDevice()) pUnit->OnDeviceLost();
  return true;
}

void CGame::OnDestroyDevice() {
  if (IKvDevice* pUnit = CallKvDevice()) {
    pUnit->ReleaseUnits();
    pUnit->Release();
  }
  if (IOrvWSNDevice* p = CallWSNDevice()) p->Release();
  if (IOrvGENDevice* p = CallGENDevice()) p->Release();
  if (IOrvDIDevice* p = CallDIDevice()) p->Release();
  if (IOrvDADevice* p = CallDADevice()) p->Release();
  if (IOrvPHDevice* p = CallPHDevice()) p->Release();
  if (IOrvAIDevice* p = CallAIDevice()) p->Release();
  if (IOrvDXDevice* p = CallDXDevice()) p->OnDeviceDestroyed();
}
