// CBallWorld: the collision test scene. Owns a pool of balls (one reference each), keeps the
// first n of them active, and once per frame moves the active balls, answers last frame's
// collisions, draws the balls through the unit device, runs the pass of the game's mode (one
// pass per row of the mode table, made at construction) inside the profiler's measurement and
// prints the statistics through the graphics device. Reads the mode, the dialog and the
// devices through CGame::GetInstance.
// Called from one thread. With a part pool of the caller's (SBallWorldDef::pPool), a frame's
// pass runs on a thread of the pool while the caller goes on drawing, and FinishFrame
// completes the frame; with the balls drawn, that thread also moves and answers them while the
// caller records their sprites. If a pass or the profiler cannot be allocated the world stays
// not ready and Frame/SetActiveCount do nothing; if the heap runs out while the balls are
// made, the pool holds the balls made so far.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/memorymanager.h"
#include "game/collision/BallRandom.h"
#include "game/collision/CollisionResponse.h"
#include "game/collision/GameObjects.h"
#include "game/collision/Modes.h"
#include "game/collision/PartRunner.h"
#include "game/collision/Pass.h"
#include "game/collision/PassProfiler.h"
#include "game/collision/Vector2D.h"

class IKvSpriteRenderer;
class CProfiler;

// How the balls of the pool are laid out.
enum class EBallLayout : int32_t {
  Uniform,  // the construction's layout: anywhere on the field (the pool as first made)
  Clumps,   // every other ball of the pool in one of 20 dense clusters, the rest anywhere
  Stream,   // two bands at the field's left and right ends flying into each other
};
constexpr int32_t kBallLayoutCount = 3;
// "uniform", "clumps", "head-on stream".
const char* BallLayoutName(EBallLayout eLayout);

// The ball layout's generator: 0 .. 32767 from a fixed start (state 1), the same sequence in
// every run (one CBallRandom for the program).
int32_t BallRandom();
// Replaces the generator's state (tests).
void SetBallRandomState(uint32_t nState);

// CBallRandom::Range on the ball layout's generator.
float RandomRange(float lo, float hi);

struct SBallWorldDef {
  int32_t nBalls = 100000;
  int32_t nActive = 1000;                        // at most nBalls
  CVector2D vSize = CVector2D(1200.0f, 900.0f);  // playing field: width, height
  int32_t nTexture = 0;                          // kept, not read
  // The caller's pool (it must outlive the world), or null. With a pool that has a thread, the
  // pass of a frame runs there beside the drawing and shares its parts with the thread that
  // finishes the frame. Marks, partners, counters and figures are the same either way.
  CPartPool* pPool = nullptr;
  // With a pool: the thread waiting for balls to draw sleeps at once instead of spinning first
  // (the same sprites and results; only the wait differs).
  bool bDrawerSleepsAtOnce = false;
  // The collision response's code for velocities below 2^-127 (every choice answers the
  // same bit for bit).
  ETinyKernel eTinyKernel = ETinyKernel::Auto;
  // The world reads no game state and draws and prints nothing: the mode is SetMode's (tools
  // that run the game's frames without a window, such as the sweep).
  bool bDetached = false;
  // 0: the balls are laid out from the program's generator, going on with its sequence; any
  // other value: from a generator of the world's own that starts at this state (1 gives the
  // layout of the program's first world), leaving the program's generator as it was.
  uint32_t nLayoutState = 0;
  // The clock of the precise pass timing (GetPassProfiler).
  SPassProfilerDef passProfiler;
};

class CBallWorld {
 public:
  // nBalls balls at random places in x [1, width - 1), y [60, height - 1) with velocity
  // components in [-50, 50); the first nActive (at most nBalls) are active. nTexture is kept.
  CBallWorld(int32_t nBalls, int32_t nActive, CVector2D vSize, int32_t nTexture);
  explicit CBallWorld(const SBallWorldDef& def);
  ~CBallWorld();
  CBallWorld(const CBallWorld&) = delete;
  CBallWorld& operator=(const CBallWorld&) = delete;

  // One frame; *pfElapsed is the time since the previous frame in seconds (pfTime unread).
  // With a pool the pass may still be running on return: no ball may be touched until
  // FinishFrame has returned.
  void Frame(const double* pfTime, const float* pfElapsed);
  // Waits for a pass that Frame left running, taking free parts of it meanwhile, and prints
  // its figures, as Frame prints them after a pass of its own; nothing if none is running.
  // Call it before the frame is drawn.
  void FinishFrame();
  // Whether passes run beside the drawing (a pool with a thread was given).
  bool IsPassOverlapped() const { return m_pPool != nullptr && m_pPool->GetThreads() > 0; }
  // Activates the first nCount balls of the pool (clamped to 0 .. pool size).
  void SetActiveCount(int32_t nCount);
  // Whether Frame draws the balls.
  void SetBallsVisible(bool bVisible) { m_bBallsVisible = bVisible; }
  // While paused, Frame moves, answers and tests nothing: it draws the balls where they stand
  // and prints the last figures again; the pass figures pause too.
  void SetPaused(bool bPaused);
  bool IsPaused() const { return m_bPaused; }
  // While paused: the next Frame makes one step of 1/60 s (measured like any other frame).
  void StepOnce() { m_bStepPending = true; }
  // Lays out every ball of the pool anew in eLayout (Uniform: as the construction did), marks
  // and partners cleared; the pass figures restart.
  void SetLayout(EBallLayout eLayout);
  EBallLayout GetLayout() const { return m_eLayout; }
  // Lays out the current layout again; the pass figures restart.
  void Reset() { SetLayout(m_eLayout); }
  // The mode of a detached world's frames (null: none tested, balls answered).
  void SetMode(const SCollisionMode* pMode) { m_pDetachedMode = pMode; }
  // The structure of the last pass of pMode's row, to sink (nothing for a mode outside the table).
  // Between frames only (after FinishFrame).
  void DescribeStructure(const SCollisionMode* pMode, IPassStructureSink& sink);
  // The precise figures of the passes since the last change of mode, ball count, layout or reset.
  const CPassProfiler& GetPassProfiler() const { return m_PassProfiler; }
  // The counts of the last pass whose figures were printed.
  const SPassCounts& GetLastCounts() const { return m_LastCounts; }

  // For tests and tools: the pool and the active set (first entries of the pool).
  const CDynamicArray<CBall_Object*>& GetAllBalls() const { return m_AllBalls; }
  const CDynamicArray<CBall_Object*>& GetActiveBalls() const { return m_ActiveBalls; }
  bool IsReady() const { return m_bReady; }
  bool AreBallsVisible() const { return m_bBallsVisible; }
  // The counts of the pass not printed yet (all 0 once printed).
  const SPassCounts& GetCounts() const { return m_Counts; }
  CProfiler* GetProfiler() const { return m_pProfiler; }

 private:
  // Moves active ball i and, if bRespond, answers and clears its mark; vDrawn receives where
  // it then stands. False (vDrawn untouched) for a null entry.
  bool StepBall(int32_t i, float fElapsed, bool bRespond, CVector2D& vDrawn);
  static void DrawBall(IKvSpriteRenderer* pSprites, int32_t nTexture, const CVector2D& vPosition);
  // The pass of pMode (null: none) inside the profiler's measurement; false when it failed.
  bool RunPass(const SCollisionMode* pMode, IPartRunner& runner);
  // The figures of the last pass of pMode, as the frame prints them, then the counts reset.
  void PrintFigures(bool bFailed, const SCollisionMode* pMode);
  // Prints the figures of the last pass again (paused frames).
  void PrintLastFigures(const SCollisionMode* pMode) const;
  // Restarts the pass figures when the mode or the ball count differs from the last frame's.
  void RestartOnChange(const SCollisionMode* pMode);
  // The pass of pMode on the pool's thread; with bStep the thread first moves and answers the
  // active balls (StepBall with fElapsed seconds, drawing positions to m_pDrawn), publishing
  // its progress to the drawing (AwaitStepped). If the pool takes no task, all of it runs here
  // and the figures are printed at once.
  void StartPass(const SCollisionMode* pMode, bool bStep, float fElapsed);
  void RunTask();
  // The active set: the first nCount balls of the pool.
  void SetActiveCountOf(int32_t nCount);
  // The balls the posted task has moved, once at least nAtLeast (or all) are moved.
  int32_t AwaitStepped(int32_t nAtLeast);
  void PublishStepped(int32_t nStepped);

  struct STask {
    CBallWorld* pWorld;
    void operator()() const { pWorld->RunTask(); }
  };

  CDynamicArray<CBall_Object*> m_AllBalls;
  CDynamicArray<CBall_Object*> m_ActiveBalls;
  CCollisionResponse m_Response;
  int32_t m_nTexture;
  bool m_bReady;
  bool m_bBallsVisible;
  std::vector<std::unique_ptr<IBroadPhasePass>> m_Passes;  // one per mode row, in table order
  SPassCounts m_Counts;
  CProfiler* m_pProfiler;
  CPartPool* m_pPool;  // not owned
  bool m_bDrawerSleepsAtOnce;
  STask m_Task{this};
  // The posted task's job and outcome: set before Post, read back after Await.
  const SCollisionMode* m_pTaskMode = nullptr;
  bool m_bTaskSteps = false;
  float m_fTaskElapsed = 0.0f;
  bool m_bTaskFailed = false;
  std::atomic<int32_t> m_nStepped{0};  // balls the posted task has moved
  std::atomic<bool> m_bDrawerWaits{false};
  std::mutex m_SteppedMutex;
  std::condition_variable m_Stepped;
  const bool m_bSpin;   // the processor runs two threads at once: the drawing spins first
  CVector2D* m_pDrawn;  // owned: the frame's drawing positions, one per pool ball
  const bool m_bDetached;
  const SCollisionMode* m_pDetachedMode = nullptr;
  CVector2D m_vSize;
  CPassProfiler m_PassProfiler;
  SPassCounts m_LastCounts;
  bool m_bLastFailed = false;
  bool m_bPaused = false;
  bool m_bStepPending = false;
  EBallLayout m_eLayout = EBallLayout::Uniform;
  const SCollisionMode* m_pLastMode = nullptr;  // the mode and ball count of the last frame
  int32_t m_nLastActive = -1;
  // The construction's places and velocities, one pair per pool ball (the uniform layout).
  std::vector<CVector2D> m_UniformPlaces, m_UniformVelocities;
};
