// CUniformGrid: the uniform-grid broad phase. One pass sorts the balls of a group into
// square cells of at least 6 units over the playing field (a counting sort into storage
// kept between passes) and tests each ball against the later balls of its own cell, the
// cell to its right and the three cells below: every unordered pair of balls whose centres
// are closer than 6.0 (the pair test's squared-distance expression, bit for bit) is found
// exactly once. Balls beyond the field fall into its border cells, and a non-finite
// coordinate into the first cell of its axis, so any position is safe (such balls can be
// slow when many share a cell, never wrong). Non-reentrant; owns its storage and, once a pass
// has used two threads, one worker thread that waits between passes. OpenHelp and Help may be
// called from another thread than the pass's; nothing else may run during a pass.
#pragma once
#include <cstdint>

#include "game/collision/GameObjects.h"
#include "game/collision/PairScan.h"
#include "game/collision/RDC.h"
#include "game/collision/Scratch.h"

class CGridWorker;

class CUniformGrid {
 public:
  CUniformGrid();
  ~CUniformGrid();
  CUniformGrid(const CUniformGrid&) = delete;
  CUniformGrid& operator=(const CUniformGrid&) = delete;

  // Tests the non-null balls of pGroup. Every one of them is first unmarked and loses its
  // partner; then, for each pair found in scan order, a ball not yet in a response is
  // marked with the other as partner (the other now being in that response too), or else
  // the other one is, if it is not in a response yet. So every ball in contact takes part
  // in a response at the start of the next frame and no pair is answered twice.
  // pPairs (optional) receives the group indices (p, q) of the first nPairCapacity pairs.
  // False for a null group, or when the storage cannot grow: then nothing is changed.
  bool FindContacts(CBallArray* pGroup, int32_t* pPairs = nullptr, int64_t nPairCapacity = 0);

  // The last pass: candidate pairs tested and pairs found (saturated at INT32_MAX).
  int32_t GetCalls() const { return m_nCalls; }
  int32_t GetCollisions() const { return m_nCollisions; }
  void ResetCounters() { m_nCalls = m_nCollisions = 0; }
  // Side of the cells of the last pass: the sparser the field, the larger (never below 6).
  float GetCellSize() const { return m_fCellSize; }

  // Pair by pair: the scan visits the pairs in scan order and answers each as described
  // above, the plain form that the default (nearest entries per ball, then the partners
  // that this order gives) must equal. A pass that lists pairs always goes pair by pair.
  void SetPairwiseScan(bool bPairwise) { m_bPairwise = bPairwise; }

  // Threads of a pass: 1 or 2 (anything else is refused and changes nothing). Default 2 where
  // the processor runs two threads at once, else 1. The results do not depend on it. Two
  // threads are used only for dense fields (about 56000 balls and more), not for a pass that
  // goes pair by pair, not when the worker thread cannot be started, and not for the next
  // few passes after one where the worker found no free core.
  bool SetThreads(int32_t nThreads);
  int32_t GetThreads() const { return m_nThreads; }
  // Threads the last pass was split between (1 before the first).
  int32_t GetPassThreads() const { return m_nPassThreads; }
  // For tests: a pass split between two threads runs both halves of each phase on the calling
  // thread, the second half first, as if the worker ran far ahead of the caller (a half that
  // read what the other one writes in the same phase would find it not written yet).
  void SetSecondHalfFirst(bool bSecondFirst) { m_bSecondHalfFirst = bSecondFirst; }

  // Lent help: the passes that two threads would split (as SetThreads describes, whatever
  // SetThreads says) are split into the same parts, but without a worker thread of the grid's
  // own. The thread running the pass takes every part left free, and a thread in Help takes
  // parts meanwhile: for a pass run on one thread while another has other work to finish
  // first. The results do not depend on who runs which part. False (nothing changed) when the
  // hand-over's state cannot be allocated. Not while a pass runs or Help is open.
  bool SetLentHelp(bool bLent);
  bool IsHelpLent() const { return m_bLentHelp; }
  // With lent help on: opens the next pass to Help. Call it before that pass starts (from any
  // thread); the pass closes it when it ends, whatever its outcome. Every OpenHelp must be
  // followed by a pass. Without lent help: nothing.
  void OpenHelp();
  // Runs free parts of the open pass on the calling thread and returns once the pass has
  // closed, or at once if none is open (without lent help: at once). The pass's results are
  // visible to the caller on return.
  void Help();

  bool SetPairKernel(EPairKernel eKernel);
  const char* GetPairKernelName() const { return m_pKernels->szName; }

 private:
  const SPairKernels* m_pKernels;
  int32_t m_nCalls;
  int32_t m_nCollisions;
  float m_fCellSize;
  bool m_bPairwise;
  bool m_bSecondHalfFirst;
  bool m_bWorkerFailed;  // starting the worker failed once: passes stay on one thread
  bool m_bLentHelp;
  CGridWorker* m_pLent;  // the hand-over of lent help, without a thread
  int32_t m_nOneThreadPasses;  // passes left on one thread after the worker was late
  int32_t m_nThreads;
  int32_t m_nPassThreads;
  CGridWorker* m_pWorker;  // started by the first pass on two threads
  CScratch<int32_t> m_CellStart, m_SortedOf, m_SortedBall, m_Hits, m_Partner, m_Lower, m_Upper, m_SortedCell;
  CScratch<uint64_t> m_Key;
  CScratch<int32_t> m_CellStart2;  // the second half's counts, then its first entry per cell
  CScratch<float> m_InXY, m_SortedX, m_SortedY;
  CScratch<uint8_t> m_Covered;
  CScratch<uintptr_t> m_OldState;
  CScratch<CBall_Object*> m_SortedPtr, m_NewPartner;
};
