// CBallWorld: the collision test scene. Owns a pool of balls (one reference each), keeps the
// first n of them active, and once per frame moves the active balls, answers last frame's
// collisions, draws the balls through the unit device, runs the collision test of the game's
// mode inside the profiler's measurement and prints the statistics through the graphics
// device. Reads the mode, the dialog and the devices through CGame::GetInstance.
// Called from one thread. With the overlapped grid pass on (SetOverlappedGridPass), the
// uniform grid's pass of a frame runs on a thread of the world's own while the caller goes on
// drawing, and FinishFrame completes the frame; with the balls drawn, that thread also moves
// and answers them while the caller records their sprites. If the clustering object, the grid
// or the profiler cannot be allocated the world stays not ready and Frame/SetActiveCount do
// nothing; if the heap runs out while the balls are made, the pool holds the balls made so far.
#pragma once
#include <cstdint>

#include "foundation/memorymanager.h"
#include "game/collision/CollisionResponse.h"
#include "game/collision/GameObjects.h"
#include "game/collision/Vector2D.h"

class CRDC;
class IKvSpriteRenderer;
class CProfiler;
class CUniformGrid;

// The 15-bit linear congruential generator of the ball layout, as a value: state = state *
// 214013 + 2531011 (mod 2^32), value = (state >> 16) & 0x7FFF. Tests and benchmarks lay out
// fields with their own instances.
class CBallRandom {
 public:
  explicit CBallRandom(uint32_t nState = 1) : m_nState(nState) {}
  // The next value, 0 .. 32767.
  int32_t Next() {
    m_nState = m_nState * 214013u + 2531011u;
    return static_cast<int32_t>((m_nState >> 16) & 0x7FFFu);
  }
  // lo + r * (hi - lo) / 32767 for the next value r, in double precision rounded to float; a
  // result not below hi (the value 32767) gives lo. So the result lies in [lo, hi).
  float Range(float lo, float hi) {
    const int32_t r = Next();
    const float f = static_cast<float>(static_cast<double>(lo) +
                                       static_cast<double>(r) * (static_cast<double>(hi) - lo) / 32767.0);
    return f < hi ? f : lo;
  }
  // A place on a field of vSize as the ball world lays its balls out: y in [60, height - 1)
  // first, then x in [1, width - 1).
  CVector2D FieldPosition(CVector2D vSize) {
    const float y = Range(60.0f, vSize.y - 1.0f);
    const float x = Range(1.0f, vSize.x - 1.0f);
    return CVector2D(x, y);
  }

 private:
  uint32_t m_nState;
};

// The ball layout's generator: 0 .. 32767 from a fixed start (state 1), the same sequence in
// every run (one CBallRandom for the program).
int32_t BallRandom();
// Replaces the generator's state (tests).
void SetBallRandomState(uint32_t nState);

// CBallRandom::Range on the ball layout's generator.
float RandomRange(float lo, float hi);

class CBallWorld {
 public:
  // nBalls balls at random places in x [1, width - 1), y [60, height - 1) with velocity
  // components in [-50, 50); the first nActive (at most nBalls) are active. nTexture is kept.
  CBallWorld(int32_t nBalls, int32_t nActive, CVector2D vSize, int32_t nTexture);
  ~CBallWorld();
  CBallWorld(const CBallWorld&) = delete;
  CBallWorld& operator=(const CBallWorld&) = delete;

  // One frame; *pfElapsed is the time since the previous frame in seconds (pfTime unread).
  // With the overlapped grid pass on, in the uniform-grid mode, the pass may still be running
  // on return: no ball may be touched until FinishFrame has returned.
  void Frame(const double* pfTime, const float* pfElapsed);
  // Waits for a pass that Frame left running and prints its figures, as Frame prints them
  // after a pass of its own; nothing if none is running. Call it before the frame is drawn.
  void FinishFrame();
  // Whether Frame may leave the uniform grid's pass running on the world's thread (off at
  // construction). Marks, partners, counters and figures are the same either way; the figures
  // are printed by FinishFrame instead of Frame, whose thread takes part of what is left of the
  // pass by then (CUniformGrid::SetLentHelp). Finishes a running pass first. Without a thread
  // (it cannot be started) or the memory for a frame's positions, passes run in Frame.
  void SetOverlappedGridPass(bool bOverlap);
  bool IsGridPassOverlapped() const { return m_bOverlapGridPass; }
  // For tests: with the overlap, the caller waiting for balls to draw sleeps at once instead of
  // spinning first (the same sprites and results; only the wait differs).
  void SetDrawerSleepsAtOnce(bool bAtOnce) { m_bDrawerSleepsAtOnce = bAtOnce; }
  // Activates the first nCount balls of the pool (clamped to 0 .. pool size).
  void SetActiveCount(int32_t nCount);
  // Whether Frame draws the balls.
  void SetBallsVisible(bool bVisible) { m_bBallsVisible = bVisible; }

  // For tests and tools: the pool and the active set (first entries of the pool).
  const CDynamicArray<CBall_Object*>& GetAllBalls() const { return m_AllBalls; }
  const CDynamicArray<CBall_Object*>& GetActiveBalls() const { return m_ActiveBalls; }
  bool IsReady() const { return m_bReady; }
  bool AreBallsVisible() const { return m_bBallsVisible; }
  CRDC* GetRDC() const { return m_pRDC; }
  CUniformGrid* GetGrid() const { return m_pGrid; }
  CProfiler* GetProfiler() const { return m_pProfiler; }

 private:
  // Moves active ball i and, if bRespond, answers and clears its mark; vDrawn receives where
  // it then stands. False (vDrawn untouched) for a null entry.
  bool StepBall(int32_t i, float fElapsed, bool bRespond, CVector2D& vDrawn);
  static void DrawBall(IKvSpriteRenderer* pSprites, int32_t nTexture, const CVector2D& vPosition);
  // The collision test of nMode inside the profiler's measurement; false when it failed.
  bool RunPass(int32_t nMode);
  // The figures of the last pass, as the frame prints them.
  void PrintFigures(bool bFailed, bool bBruteForce);
  // Hands the pass of nMode to the world's thread, open to the grid's lent help; with bStep
  // the thread first moves and answers the active balls (StepBall with fElapsed seconds,
  // drawing positions to m_pDrawn), reporting its progress to the drawing (see Frame).
  void StartPass(int32_t nMode, bool bStep, float fElapsed);
  // Blocks until a pass handed to the world's thread is done: whether it failed (false if
  // none was running). Its figures are then no longer due.
  bool AwaitPass();

  class CPassThread;

  CDynamicArray<CBall_Object*> m_AllBalls;
  CDynamicArray<CBall_Object*> m_ActiveBalls;
  CCollisionResponse m_Response;
  int32_t m_nTexture;
  bool m_bReady;
  bool m_bBallsVisible;
  CRDC* m_pRDC;
  CUniformGrid* m_pGrid;
  CProfiler* m_pProfiler;
  bool m_bOverlapGridPass;
  bool m_bPassRunning;     // a pass handed to m_pPassThread whose figures are not printed yet
  bool m_bPassThreadFailed;
  bool m_bDrawerSleepsAtOnce;
  CPassThread* m_pPassThread;  // owned; started by the first overlapped pass
  CVector2D* m_pDrawn;         // owned: the frame's drawing positions, one per pool ball
};
