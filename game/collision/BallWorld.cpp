#include "game/collision/BallWorld.h"

#include <immintrin.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "foundation/Vector3D.h"
#include "game/EmergencySwitch.h"
#include "game/Game.h"
#include "game/collision/Profiler.h"
#include "game/collision/RDC.h"
#include "game/collision/UniformGrid.h"

namespace {

CBallRandom g_ballRandom;

const OrvColour kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const OrvColour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// How many balls ahead Frame fetches a partner: enough to cover a trip to main memory at
// the loop's pace. Measured with the game's 99999 balls in the uniform grid mode: 16 to 64
// all about as fast, 0 a quarter slower, 128 no better.
constexpr int32_t kPrefetchAhead = 32;

}  // namespace

// The world's thread: runs one job at a time, handed over by Post and awaited by Await. A job
// moves and answers the active balls first when asked to, publishing how many are done for
// the drawing (AwaitStepped), then runs the pass.
class CBallWorld::CPassThread {
 public:
  // Throws what std::thread throws when the thread cannot be started.
  explicit CPassThread(CBallWorld* pWorld) : m_pWorld(pWorld), m_Thread([this] { Loop(); }) {}
  ~CPassThread() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_bQuit = true;
    }
    m_Wake.notify_one();
    m_Thread.join();
  }
  CPassThread(const CPassThread&) = delete;
  CPassThread& operator=(const CPassThread&) = delete;

  // Starts the job on the thread: with bStep, StepBall for every active ball in order
  // (answering, each one's drawing position to m_pDrawn) with fElapsed seconds; then
  // RunPass(nMode). The previous job must have been awaited.
  void Post(int32_t nMode, bool bStep, float fElapsed) {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_nMode = nMode;
      m_bStep = bStep;
      m_fElapsed = fElapsed;
      m_nStepped.store(0, std::memory_order_relaxed);
      m_bPosted = true;
      m_bDone = false;
    }
    m_Wake.notify_one();
  }
  // Returns once the posted job has moved at least nAtLeast balls or all of them: how many it
  // has moved (everything it wrote for them is then visible to the caller). Spins first unless
  // bSleepAtOnce, or the processor runs one thread at a time (the spin would only keep this
  // thread from moving the balls). Only one thread may wait here at a time.
  int32_t AwaitStepped(int32_t nAtLeast, bool bSleepAtOnce) {
    // The balls come in chunks of a few tens of microseconds: spin first.
    for (int32_t nSpin = bSleepAtOnce || !m_bSpin ? kStepSpins : 0; nSpin < kStepSpins; ++nSpin) {
      const int32_t nStepped = m_nStepped.load(std::memory_order_acquire);
      if (nStepped >= nAtLeast) return nStepped;
      _mm_pause();
    }
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Set before the count is read again (both sequentially consistent): the thread either
    // sees it after publishing and notifies, or published before the read here sees it.
    m_bDrawerWaits.store(true);
    m_Stepped.wait(lock, [&] { return m_nStepped.load() >= nAtLeast; });
    m_bDrawerWaits.store(false);
    return m_nStepped.load(std::memory_order_acquire);
  }
  // Returns once the posted job is done (everything it wrote is then visible): whether its
  // pass failed.
  bool Await() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [this] { return m_bDone; });
    return m_bFailed;
  }

 private:
  // Balls moved between two reports to the drawing thread, and its spins before it sleeps.
  static constexpr int32_t kStepChunk = 1024;
  static constexpr int32_t kStepSpins = 20000;

  void Publish(int32_t nStepped) {
    m_nStepped.store(nStepped);
    if (m_bDrawerWaits.load()) {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stepped.notify_one();
    }
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
      m_Wake.wait(lock, [this] { return m_bQuit || m_bPosted; });
      if (m_bQuit) return;
      m_bPosted = false;
      const int32_t nMode = m_nMode;
      const bool bStep = m_bStep;
      const float fElapsed = m_fElapsed;
      lock.unlock();
      if (bStep) {
        const int32_t nActive = m_pWorld->m_ActiveBalls.GetSize();
        CVector2D* const pDrawn = m_pWorld->m_pDrawn;
        for (int32_t i = 0; i < nActive;) {
          const int32_t nEnd = nActive - i < kStepChunk ? nActive : i + kStepChunk;
          for (; i < nEnd; ++i) m_pWorld->StepBall(i, fElapsed, true, pDrawn[i]);
          Publish(i);
        }
      }
      const bool bFailed = !m_pWorld->RunPass(nMode);
      lock.lock();
      m_bFailed = bFailed;
      m_bDone = true;
      m_Done.notify_one();
    }
  }

  CBallWorld* m_pWorld;
  std::mutex m_Mutex;
  std::condition_variable m_Wake, m_Done, m_Stepped;
  int32_t m_nMode = COLLISION_NONE;
  bool m_bStep = false;
  float m_fElapsed = 0.0f;
  std::atomic<int32_t> m_nStepped{0};  // balls the posted job has moved
  std::atomic<bool> m_bDrawerWaits{false};
  const bool m_bSpin = std::thread::hardware_concurrency() >= 2;
  bool m_bPosted = false, m_bDone = true, m_bFailed = false, m_bQuit = false;
  std::thread m_Thread;  // last: starts once the members above are set up
};

int32_t BallRandom() { return g_ballRandom.Next(); }

void SetBallRandomState(uint32_t nState) { g_ballRandom = CBallRandom(nState); }

float RandomRange(float lo, float hi) { return g_ballRandom.Range(lo, hi); }

CBallWorld::CBallWorld(int32_t nBalls, int32_t nActive, CVector2D vSize, int32_t nTexture)
    : m_nTexture(nTexture),
      m_bReady(false),
      m_bBallsVisible(true),
      m_pRDC(nullptr),
      m_pGrid(nullptr),
      m_pProfiler(nullptr),
      m_bOverlapGridPass(false),
      m_bPassRunning(false),
      m_bPassThreadFailed(false),
      m_bDrawerSleepsAtOnce(false),
      m_pPassThread(nullptr),
      m_pDrawn(nullptr) {
  m_pRDC = new (std::nothrow) CRDC();
  m_pGrid = new (std::nothrow) CUniformGrid();
  // One thread: at 99999 balls the game's grid frames measured slower with the pass on two
  // (tools/spritebench/measure-game: 69-86 fps against 87-97 on one, worse the longer it
  // ran), although the pass alone takes about 0.7 x the time on two in the benchmark.
  if (m_pGrid) m_pGrid->SetThreads(1);
  for (int32_t i = 0; i < nBalls; ++i) {
    CBall_Object* pBall = new (std::nothrow) CBall_Object();
    if (!pBall) break;
    pBall->SetPosition(g_ballRandom.FieldPosition(vSize));
    const float vy = RandomRange(-50.0f, 50.0f);
    const float vx = RandomRange(-50.0f, 50.0f);
    pBall->SetVelocity(CVector2D(vx, vy));
    if (FAILED(m_AllBalls.Add(pBall))) {
      pBall->Release();
      break;
    }
  }
  if (nActive > m_AllBalls.GetSize()) nActive = m_AllBalls.GetSize();
  for (int32_t i = 0; i < nActive; ++i)
    if (FAILED(m_ActiveBalls.Add(m_AllBalls.GetAt(i)))) break;
  m_pProfiler = new (std::nothrow) CProfiler("RDC Profiler");
  m_bReady = m_pRDC != nullptr && m_pGrid != nullptr && m_pProfiler != nullptr;
}

CBallWorld::~CBallWorld() {
  AwaitPass();
  delete m_pPassThread;
  m_pPassThread = nullptr;
  delete[] m_pDrawn;
  m_pDrawn = nullptr;
  delete m_pRDC;
  m_pRDC = nullptr;
  delete m_pGrid;
  m_pGrid = nullptr;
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

void CBallWorld::SetOverlappedGridPass(bool bOverlap) {
  FinishFrame();
  // The thread that finishes the frame helps with what is left of the pass by then.
  if (m_pGrid && !m_pGrid->SetLentHelp(bOverlap)) bOverlap = false;
  m_bOverlapGridPass = bOverlap;
}

void CBallWorld::StartPass(int32_t nMode, bool bStep, float fElapsed) {
  m_bPassRunning = true;
  m_pGrid->OpenHelp();
  m_pPassThread->Post(nMode, bStep, fElapsed);
}

bool CBallWorld::AwaitPass() {
  if (!m_bPassRunning) return false;
  m_bPassRunning = false;
  return m_pPassThread->Await();
}

void CBallWorld::FinishFrame() {
  if (!m_bPassRunning) return;
  m_pGrid->Help();
  PrintFigures(AwaitPass(), false);
}

void CBallWorld::SetActiveCount(int32_t nCount) {
  FinishFrame();
  if (!m_bReady) return;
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

  // Emergency switch (game/EmergencySwitch.h): the last pass, timed by the profiler, lies
  // within this frame time.
  if (pGraphics && game::EmergencySwitchTrips(pGraphics->GetFPS(), fElapsed, m_pProfiler->m_fCurrent / 1000.0f)) {
    if (IOrvDialogManager* pDialogs = pGraphics->GetDialogManager()) {
      pDialogs->SetRadioButtonChecked(pGame->m_nDialog, IDC_NO_COLLISION, true, true);
      pGame->OnGUIEvent(0, IDC_NO_COLLISION);
    } else {
      // No dialog to select the button in: switch the mode itself.
      pGame->m_nCollisionMode = COLLISION_NONE;
    }
  }

  IKvDevice* pUnit = pGame->CallKvDevice();
  IKvSpriteRenderer* pSprites = pUnit ? pUnit->GetSpriteRenderer() : nullptr;
  const int32_t nMode = pGame->m_nCollisionMode;
  const bool bRespond = nMode != COLLISION_NONE;
  const int32_t nActive = m_ActiveBalls.GetSize();
  const int32_t nTexture = pGame->m_nUnitBallTexture;
  bool bOverlap = m_bOverlapGridPass && nMode == COLLISION_GRID && !m_bPassThreadFailed;
  if (bOverlap && !m_pPassThread) {
    try {
      m_pPassThread = new CPassThread(this);
    } catch (const std::exception&) {
      m_bPassThreadFailed = true;
      bOverlap = false;
    }
  }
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
    // The world's thread moves and answers the balls in order and then runs the pass; each
    // ball is drawn here as soon as its turn is over, where it stood right after it: the same
    // sprites in the same order as below, while the balls move.
    StartPass(nMode, true, fElapsed);
    for (int32_t i = 0; i < nActive;) {
      // At most nActive: the thread moves the same active balls.
      const int32_t nStepped = m_pPassThread->AwaitStepped(i + 1, m_bDrawerSleepsAtOnce);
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
      for (int32_t i = nFirst; i < nEnd; ++i)
        StepBall(i, fElapsed, true, aDrawn[i - nFirst]);
      for (int32_t i = nFirst; i < nEnd; ++i)
        if (m_ActiveBalls.GetAt(i)) DrawBall(pSprites, nTexture, aDrawn[i - nFirst]);
    }
  }
  if (bOverlap) {
    StartPass(nMode, false, fElapsed);
    return;
  }
  PrintFigures(!RunPass(nMode), nMode == COLLISION_BRUTE_FORCE);
}

bool CBallWorld::RunPass(int32_t nMode) {
  m_pProfiler->Start();
  bool bRDCFailed = false;
  if (nMode == COLLISION_BRUTE_FORCE) {
    bRDCFailed = !m_pRDC->RecursiveClustering(&m_ActiveBalls, RDC_AXIS_X, RDC_AXIS_Y, true);
  } else if (nMode == COLLISION_RDC) {
    bRDCFailed = !m_pRDC->RecursiveClustering(&m_ActiveBalls, RDC_AXIS_X, RDC_AXIS_Y, false);
  } else if (nMode == COLLISION_GRID) {
    bRDCFailed = !m_pGrid->FindContacts(&m_ActiveBalls);
    // The grid's figures take the counters' place: pairs tested, pairs found, no subdivision.
    m_pRDC->SetCalls(m_pGrid->GetCalls());
    m_pRDC->SetCollisions(m_pGrid->GetCollisions());
    m_pGrid->ResetCounters();
  }
  m_pProfiler->Stop();
  return !bRDCFailed;
}

void CBallWorld::PrintFigures(bool bRDCFailed, bool bBruteForce) {
  IOrvDXDevice* pGraphics = CGame::GetInstance()->CallDXDevice();
  if (pGraphics) {
    if (bRDCFailed) pGraphics->PrintText(0, 150, 140, 0, kBlue, "Fehler in RDC");
    if (bBruteForce) pGraphics->PrintText(0, 10, 140, 0, kBlue, "brute force checked");
    pGraphics->PrintText(1, 10, 180, 0, kBlack, "Calls: %i", m_pRDC->GetCalls());
    pGraphics->PrintText(1, 10, 200, 0, kBlack, "Collisions: %i", m_pRDC->GetCollisions());
    pGraphics->PrintText(1, 10, 220, 0, kBlack, "RDC Subdivision: %i", m_pRDC->GetSubdivisions());
  }
  m_pRDC->SetCalls(0);
  m_pRDC->SetSubdivisions(0);
  m_pRDC->SetCollisions(0);
  if (pGraphics) {
    pGraphics->PrintText(1, 10, 120, 0, kBlack, "ave: %.0f,  cur:%.0f", static_cast<double>(m_pProfiler->m_fAverage),
                         static_cast<double>(m_pProfiler->m_fCurrent));
    pGraphics->PrintText(1, 200, 25, 0, kBlack, "Balls: %i", m_ActiveBalls.GetSize());
  }
}
