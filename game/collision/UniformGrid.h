// CUniformGrid: the uniform-grid broad phase. One pass sorts the balls of a group into
// square cells of at least 6 units over the playing field (a counting sort into storage
// kept between passes) and tests each ball against the later balls of its own cell, the
// cell to its right and the three cells below: every unordered pair of balls whose centres
// are closer than 6.0 (the pair test's squared-distance expression, bit for bit) is found
// exactly once. Balls beyond the field fall into its border cells, and a non-finite
// coordinate into the first cell of its axis, so any position is safe (such balls can be
// slow when many share a cell, never wrong). Non-reentrant; owns its storage and no threads:
// a dense field's pass is split into two parts per phase where the runner it is given runs
// two at once.
#pragma once
#include <cstdint>

#include "game/collision/GameObjects.h"
#include "game/collision/PairScan.h"
#include "game/collision/Pass.h"
#include "game/collision/Scratch.h"

struct SUniformGridDef {
  // Pair by pair: the scan visits the pairs in scan order and answers each as FindContacts
  // describes, the plain form that the default (nearest entries per ball, then the partners
  // that this order gives) must equal. A pass that lists pairs always goes pair by pair.
  bool bPairwiseScan = false;
};

class CUniformGrid final : public IBroadPhasePass {
 public:
  explicit CUniformGrid(const SUniformGridDef& def = {});
  CUniformGrid(const CUniformGrid&) = delete;
  CUniformGrid& operator=(const CUniformGrid&) = delete;

  // FindContacts on group; calls are the candidate pairs tested, collisions the pairs found.
  bool Run(CBallArray& group, IPartRunner& runner, SPassCounts& counts) override;

  // Tests the non-null balls of pGroup. Every one of them is first unmarked and loses its
  // partner; then, for each pair found in scan order, a ball not yet in a response is
  // marked with the other as partner (the other now being in that response too), or else
  // the other one is, if it is not in a response yet. So every ball in contact takes part
  // in a response at the start of the next frame and no pair is answered twice.
  // pPairs (optional) receives the group indices (p, q) of the first nPairCapacity pairs.
  // Dense fields (two balls per cell on average, about 56000 balls on the game's field) are
  // split into two parts per phase where runner's concurrency is 2 or more, except for a pass
  // that goes pair by pair; the results do not depend on it.
  // False for a null group, or when the storage cannot grow: then nothing is changed.
  bool FindContacts(CBallArray* pGroup, IPartRunner& runner = CallingThread(), int32_t* pPairs = nullptr,
                    int64_t nPairCapacity = 0);

  // The last pass: candidate pairs tested and pairs found.
  int64_t GetCalls() const { return m_llCalls; }
  int64_t GetCollisions() const { return m_llCollisions; }
  void ResetCounters() { m_llCalls = m_llCollisions = 0; }
  // Side of the cells of the last pass: the sparser the field, the larger (never below 6).
  float GetCellSize() const { return m_fCellSize; }
  // Parts each phase of the last pass was split into (1 before the first).
  int32_t GetPassParts() const { return m_nPassParts; }

  bool SetPairKernel(EPairKernel eKernel);
  const char* GetPairKernelName() const { return m_pKernels->szName; }

 private:
  // The balls [iBegin, iEnd) of the group are the sorted entries' sources [kBegin, kEnd); the
  // part's counts and, after ReadBalls, its first entry of each cell are in pCount.
  struct SPart {
    int32_t iBegin, iEnd, kBegin, kEnd;
    int32_t* pCount;
    uint32_t nNonFinite;  // non-zero: a ball of the part lies at a non-finite position
  };
  // One pass's plan: the group, its n entries and m balls, the cells (nx by ny on the field,
  // laid out nW wide with a frame of empty cells, nCells in all) and the parts.
  struct SPass {
    CBall_Object* const* apBalls;
    int32_t n, m, nx, ny, nW, nCells;
    bool bPairwise, bTwo;
    SPart aParts[2];
    uint32_t nNonFinite;
  };
  // The steps of FindContacts, in order.
  static SPass PlanPass(CBallArray& group, bool bPairwise, bool bMayTakeTwo);
  bool ReserveStorage(SPass& pass);
  void ReadBalls(SPass& pass, IPartRunner& runner);
  void ReadPart(const SPass& pass, SPart& part);
  void PlaceBalls(const SPass& pass, IPartRunner& runner);
  void PlacePart(const SPass& pass, const SPart& part);
  SGridScan ScanRecord(const SPass& pass, int32_t* pPairs, int64_t nPairCapacity);
  void ScanPairwise(const SPass& pass, SGridScan& scan);
  void ScanNearest(const SPass& pass, IPartRunner& runner, SGridScan& scan);
  void WriteBack(const SPass& pass, const SGridScan& scan, IPartRunner& runner);
  void WriteBackPart(const SPass& pass, const SPart& part);

  const SPairKernels* m_pKernels;
  int64_t m_llCalls;
  int64_t m_llCollisions;
  float m_fCellSize;
  bool m_bPairwise;
  int32_t m_nPassParts;
  CScratch<int32_t> m_CellStart, m_SortedOf, m_SortedBall, m_Hits, m_Partner, m_Lower, m_Upper, m_SortedCell;
  CScratch<uint64_t> m_Key;
  CScratch<int32_t> m_CellStart2;  // the second part's counts, then its first entry per cell
  CScratch<float> m_InXY, m_SortedX, m_SortedY;
  CScratch<uint8_t> m_Covered;
  CScratch<uintptr_t> m_OldState;
  CScratch<CBall_Object*> m_SortedPtr, m_NewPartner;
};
