#include "game/BallWorld.h"

#include <immintrin.h>

#include <new>
#include <thread>

#include "foundation/Vector3D.h"
#include "game/Game.h"
#include "game/collision/Profiler.h"

namespace {

CBallRandom g_ballRandom;

const OrvColour kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const OrvColour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// How many balls ahead Frame fetches a partner: enough to cover a trip to main memory at
// the loop's pace. Measured with the game's 99999 balls in the uniform grid mode: 16 to 64
// all about as fast, 0 a quarter slower, 128 no better.
constexpr int32_t kPrefetchAhead = 32;

// Balls moved between two reports to the drawing thread, and its spins before it sleeps.
constexpr int32_t kStepChunk = 1024;
constexpr int32_t kStepSpins = 20000;

SBallWorldDef DefOf(int32_t nBalls, int32_t nActive, CVector2D vSize, int32_t nTexture) {
  SBallWorldDef def;
  def.nBalls = nBalls;
  def.nActive = nActive;
  def.vSize = vSize;
  def.nTexture = nTexture;
  return def;
}

}  // namespace

int32_t BallRandom() { return g_ballRandom.Next(); }

void SetBallRandomState(uint32_t nState) { g_ballRandom = CBallRandom(nState); }

float RandomRange(float lo, float hi) { return g_ballRandom.Range(lo, hi); }

CBallWorld::CBallWorld(int32_t nBalls, int32_t nActive, CVector2D vSize, int32_t nTexture)
    : CBallWorld(DefOf(nBalls, nActive, vSize, nTexture)) {}

CBallWorld::CBallWorld(const SBallWorldDef& def)
    : m_Response(def.eTinyKernel),
      m_nTexture(def.nTexture),
      m_bReady(false),
      m_bBallsVisible(true),
      m_pProfiler(nullptr),
      m_pPool(def.pPool),
      m_bDrawerSleepsAtOnce(def.bDrawerSleepsAtOnce),
      m_bSpin(std::thread::hardware_concurrency() >= 2),
      m_pDrawn(nullptr) {
  bool bPasses = true;
  for (const SCollisionMode& mode : CollisionModes()) {
    m_Passes.push_back(mode.pfnMakePass());
    bPasses = bPasses && m_Passes.back() != nullptr;
  }
  for (int32_t i = 0; i < def.nBalls; ++i) {
    CBall_Object* pBall = new (std::nothrow) CBall_Object();
    if (!pBall) break;
    pBall->SetPosition(g_ballRandom.FieldPosition(def.vSize));
    const float vy = RandomRange(-50.0f, 50.0f);
    const float vx = RandomRange(-50.0f, 50.0f);
    pBall->SetVelocity(CVector2D(vx, vy));
    if (FAILED(m_AllBalls.Add(pBall))) {
      pBall->Release();
      break;
    }
  }
  SetActiveCountOf(def.nActive);
  m_pProfiler = new (std::nothrow) CProfiler("RDC Profiler");
  m_bReady = bPasses && m_pProfiler != nullptr;
}

CBallWorld::~CBallWorld() {
  if (m_pPool) m_pPool->Await();
  delete[] m_pDrawn;
  m_pDrawn = nullptr;
  m_Passes.clear();
  delete m_pProfiler;
  m_pProfiler = nullptr;
  for (int32_t i = 0; i < m_AllBalls.GetSize(); ++i) {
    CBall_Object*& pBall = m_AllBalls.GetAt(i);
    if (pBall) {
      pBall->Release();
      pBall = nullptr;
    }
  }
  m_AllBalls.RemoveAll();
}

void CBallWorld::StartPass(const SCollisionMode* pMode, bool bStep, float fElapsed) {
  m_pTaskMode = pMode;
  m_bTaskSteps = bStep;
  m_fTaskElapsed = fElapsed;
  m_nStepped.store(0, std::memory_order_relaxed);
  if (m_pPool->Post(m_Task)) return;
  // The pool took no task (none of its threads runs): the frame's work here, as without one.
  RunTask();
  PrintFigures(m_bTaskFailed, pMode);
}

void CBallWorld::RunTask() {
  if (m_bTaskSteps) {
    const int32_t nActive = m_ActiveBalls.GetSize();
    for (int32_t i = 0; i < nActive;) {
      const int32_t nEnd = nActive - i < kStepChunk ? nActive : i + kStepChunk;
      for (; i < nEnd; ++i) StepBall(i, m_fTaskElapsed, true, m_pDrawn[i]);
      PublishStepped(i);
    }
  }
  m_bTaskFailed = !RunPass(m_pTaskMode, *m_pPool);
}

void CBallWorld::PublishStepped(int32_t nStepped) {
  m_nStepped.store(nStepped);
  if (m_bDrawerWaits.load()) {
    std::lock_guard<std::mutex> lock(m_SteppedMutex);
    m_Stepped.notify_one();
  }
}

int32_t CBallWorld::AwaitStepped(int32_t nAtLeast) {
  // The balls come in chunks of a few tens of microseconds: spin first, unless the processor
  // runs one thread at a time (the spin would only keep the pool's thread from moving them).
  for (int32_t nSpin = m_bDrawerSleepsAtOnce || !m_bSpin ? kStepSpins : 0; nSpin < kStepSpins; ++nSpin) {
    const int32_t nStepped = m_nStepped.load(std::memory_order_acquire);
    if (nStepped >= nAtLeast) return nStepped;
    _mm_pause();
  }
  std::unique_lock<std::mutex> lock(m_SteppedMutex);
  // Set before the count is read again (both sequentially consistent): the task either sees
  // it after publishing and notifies, or published before the read here sees it.
  m_bDrawerWaits.store(true);
  m_Stepped.wait(lock, [&] { return m_nStepped.load() >= nAtLeast; });
  m_bDrawerWaits.store(false);
  return m_nStepped.load(std::memory_order_acquire);
}

void CBallWorld::FinishFrame() {
  if (!m_pPool || !m_pPool->IsTaskPosted()) return;
  m_pPool->Await();
  PrintFigures(m_bTaskFailed, m_pTaskMode);
}

void CBallWorld::SetActiveCount(int32_t nCount) {
  FinishFrame();
  if (!m_bReady) return;
  SetActiveCountOf(nCount);
}

void CBallWorld::SetActiveCountOf(int32_t nCount) {
  m_ActiveBalls.RemoveAll();
  if (nCount > m_AllBalls.GetSize()) nCount = m_AllBalls.GetSize();
  for (int32_t i = 0; i < nCount; ++i)
    if (FAILED(m_ActiveBalls.Add(m_AllBalls.GetAt(i)))) break;
}

bool CBallWorld::StepBall(int32_t i, float fElapsed, bool bRespond, CVector2D& vDrawn) {
  const int32_t nActive = m_ActiveBalls.GetSize();
  // Hints only. The balls themselves, twice as far ahead as their partners, so that the
  // partner's address is at hand when it is read below.
  if (i + 2 * kPrefetchAhead < nActive)
    if (const CBall_Object* pFar = m_ActiveBalls.GetAt(i + 2 * kPrefetchAhead))
      __builtin_prefetch(pFar->GetHotFieldsAddress(), 1, 3);
  // The partner of a ball lies anywhere in memory: fetch the one answered kPrefetchAhead
  // balls on while this one is worked on.
  if (bRespond && i + kPrefetchAhead < nActive) {
    const CBall_Object* pAhead = m_ActiveBalls.GetAt(i + kPrefetchAhead);
    if (pAhead && pAhead->IsColliding())
      if (const CBall_Object* pPartnerAhead = pAhead->GetPartner())
        __builtin_prefetch(pPartnerAhead->GetHotFieldsAddress(), 1, 3);
  }
  CBall_Object* pBall = m_ActiveBalls.GetAt(i);
  if (!pBall) return false;
  // Moved and answered in locals, stored once: the answer reading the position and velocity
  // just written component by component would wait for the stores to reach the cache.
  CVector2D vPosition = pBall->GetPosition(), vVelocity = pBall->m_vVelocity;
  CBall_Object::Move(vPosition, vVelocity, fElapsed);
  CBall_Object* const pPartner = bRespond && pBall->IsColliding() ? pBall->GetPartner() : nullptr;
  if (pPartner && pPartner != pBall) {
    m_Response.Respond(vVelocity, pPartner->m_vVelocity, vPosition, pPartner->GetPosition());
  } else if (pPartner) {
    // Its own partner: both sides of the answer are the ball itself.
    pBall->GetPosition() = vPosition;
    pBall->m_vVelocity = vVelocity;
    m_Response.Respond(pBall->m_vVelocity, pBall->m_vVelocity, pBall->GetPosition(), pBall->GetPosition());
    vPosition = pBall->GetPosition();
    vVelocity = pBall->m_vVelocity;
  }
  pBall->GetPosition() = vPosition;
  pBall->m_vVelocity = vVelocity;
  if (bRespond) pBall->SetColliding(false);
  vDrawn = vPosition;
  return true;
}

void CBallWorld::DrawBall(IKvSpriteRenderer* pSprites, int32_t nTexture, const CVector2D& vPosition) {
  const CVector3D position(vPosition.x, vPosition.y, 10.0f);
  pSprites->DrawSprite(nTexture, &position, 0, 0);
}

void CBallWorld::Frame(const double* /*pfTime*/, const float* pfElapsed) {
  FinishFrame();  // the caller's duty; late figures are better than a pass running on
  if (!m_bReady || !pfElapsed) return;
  CGame* pGame = CGame::GetInstance();
  IOrvDXDevice* pGraphics = pGame->CallDXDevice();
  const float fElapsed = *pfElapsed;

  // Emergency switch: a frame rate below 3 with a frame of more than 4.5 s turns testing off.
  if (pGraphics && pGraphics->GetFPS() < 3.0f && fElapsed > 4.5f) pGame->SelectCollisionMode(COLLISION_NONE);

  IKvDevice* pUnit = pGame->CallKvDevice();
  IKvSpriteRenderer* pSprites = pUnit ? pUnit->GetSpriteRenderer() : nullptr;
  // A mode value outside the table tests nothing but answers, as a mode with no pass would.
  const SCollisionMode* const pMode = FindModeByValue(pGame->m_nCollisionMode);
  const bool bRespond = pMode ? pMode->bAnswers : true;
  const int32_t nActive = m_ActiveBalls.GetSize();
  const int32_t nTexture = pGame->m_nUnitBallTexture;
  bool bOverlap = pMode && pMode->bAnswers && IsPassOverlapped();
  if (bOverlap && !m_pDrawn) {
    m_pDrawn = new (std::nothrow) CVector2D[static_cast<size_t>(m_AllBalls.GetSize()) + 1];
    bOverlap = m_pDrawn != nullptr;
  }
  if (!bRespond || !m_bBallsVisible || !pSprites) {
    // Moving alone leaves the processor idle enough that drawing each ball in turn is the
    // fastest.
    for (int32_t i = 0; i < nActive; ++i) {
      CVector2D vDrawn;
      if (StepBall(i, fElapsed, bRespond, vDrawn) && m_bBallsVisible && pSprites) DrawBall(pSprites, nTexture, vDrawn);
    }
  } else if (bOverlap) {
    // The pool's thread moves and answers the balls in order and then runs the pass; each
    // ball is drawn here as soon as its turn is over, where it stood right after it: the same
    // sprites in the same order as below, while the balls move.
    StartPass(pMode, true, fElapsed);
    for (int32_t i = 0; i < nActive;) {
      // At most nActive: the task moves the same active balls.
      const int32_t nStepped = AwaitStepped(i + 1);
      for (; i < nStepped; ++i)
        if (m_ActiveBalls.GetAt(i)) DrawBall(pSprites, nTexture, m_pDrawn[i]);
    }
    return;
  } else {
    // With the collision answers the loop is faster without the drawing in between: a chunk
    // of balls is moved and answered, then drawn where each stood right after its own turn
    // (a later ball's answer may still move it), the same sprites as drawing each in turn.
    constexpr int32_t kChunk = 256;
    CVector2D aDrawn[kChunk];
    for (int32_t nFirst = 0; nFirst < nActive; nFirst += kChunk) {
      const int32_t nEnd = nActive - nFirst < kChunk ? nActive : nFirst + kChunk;
      for (int32_t i = nFirst; i < nEnd; ++i) StepBall(i, fElapsed, true, aDrawn[i - nFirst]);
      for (int32_t i = nFirst; i < nEnd; ++i)
        if (m_ActiveBalls.GetAt(i)) DrawBall(pSprites, nTexture, aDrawn[i - nFirst]);
    }
  }
  if (bOverlap) {
    StartPass(pMode, false, fElapsed);
    return;
  }
  PrintFigures(!RunPass(pMode, CallingThread()), pMode);
}

bool CBallWorld::RunPass(const SCollisionMode* pMode, IPartRunner& runner) {
  m_pProfiler->Start();
  bool bTested = true;
  if (pMode)
    bTested = m_Passes[static_cast<size_t>(pMode - CollisionModes().data())]->Run(m_ActiveBalls, runner, m_Counts);
  m_pProfiler->Stop();
  return bTested;
}

void CBallWorld::PrintFigures(bool bFailed, const SCollisionMode* pMode) {
  IOrvDXDevice* pGraphics = CGame::GetInstance()->CallDXDevice();
  if (pGraphics) {
    if (bFailed) pGraphics->PrintText(0, 150, 140, 0, kBlue, "Fehler in RDC");
    if (pMode && pMode->pszNote) pGraphics->PrintText(0, 10, 140, 0, kBlue, "%s", pMode->pszNote);
    pGraphics->PrintText(1, 10, 180, 0, kBlack, "Calls: %lld", static_cast<long long>(m_Counts.llCalls));
    pGraphics->PrintText(1, 10, 200, 0, kBlack, "Collisions: %lld", static_cast<long long>(m_Counts.llCollisions));
    pGraphics->PrintText(1, 10, 220, 0, kBlack, "RDC Subdivision: %lld",
                         static_cast<long long>(m_Counts.llSubdivisions));
  }
  m_Counts = SPassCounts{};
  if (pGraphics) {
    pGraphics->PrintText(1, 10, 120, 0, kBlack, "ave: %.0f,  cur:%.0f", static_cast<double>(m_pProfiler->m_fAverage),
                         static_cast<double>(m_pProfiler->m_fCurrent));
    pGraphics->PrintText(1, 200, 25, 0, kBlack, "Balls: %i", m_ActiveBalls.GetSize());
  }
}
