// CLibraryPass: a pass that finds the touching pairs with one method of the broad-phase library
// (include/orv/BroadPhase.h) and adds only what the game shows: counters, marks and partners.
// Calls are the candidate pairs the method tested, collisions the pairs found, subdivisions 0.
// Marks and partners: every ball of the group is first unmarked and loses its partner; then,
// for each pair (p, q) of group entries closer than 6.0 in ascending order of (p, q), p < q, a
// ball not yet in a response is marked with the other as partner (the other now being in that
// response too), or else the other one is, if it is not in a response yet. A ball listed twice
// is one ball (never a pair with itself; both its entries show its one state), and each of its
// pairs counts once per pair of entries. Null entries are skipped.
// The pair test is the pair test's squared distance, bit for bit: the library's float
// expression with radius 3. Positions beyond the library's range (coordinates above 1e15 in
// magnitude, finite) pair only among themselves, and are tested here; a non-finite position
// pairs with nothing. Owns its storage and the method's instance, kept between passes (a
// method may exploit that the balls moved little); no threads: the reading and writing of
// the balls of a large group is split into two parts where the runner runs two at once.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/collision/GameObjects.h"
#include "game/collision/Pass.h"
#include "game/collision/Scratch.h"
#include "orv/BroadPhase.h"

class CLibraryPass : public IBroadPhasePass {
 public:
  ~CLibraryPass() override;
  CLibraryPass(const CLibraryPass&) = delete;
  CLibraryPass& operator=(const CLibraryPass&) = delete;

  // False, nothing changed, when the storage or the method's instance cannot be had.
  bool Run(CBallArray& group, IPartRunner& runner, SPassCounts& counts) override;
  // The structure the method built in the last Run (the tree's upper nodes, the sweep order's
  // slabs), whatever group is given; nothing before the first Run.
  void DescribeStructure(const CBallArray& group, IPassStructureSink& sink) override;

 protected:
  // pfnCreate makes the method's instance, at the first Run (it may throw std::bad_alloc).
  using PfnCreate = std::unique_ptr<orv::IBroadPhase> (*)();
  explicit CLibraryPass(PfnCreate pfnCreate) : m_pfnCreate(pfnCreate) {}

 private:
  // One part of the group's entries [iBegin, iEnd), packed to [kBegin, ...).
  struct SPart {
    int32_t iBegin, iEnd, kBegin, kEnd;
    bool bOutliers;    // a ball of the part lies beyond the library's range, at a finite position
    bool bUnpairable;  // a ball of the part lies beyond the library's range or at a non-finite one
  };
  bool Reserve(int32_t m);
  void PackPart(CBall_Object* const* apBalls, SPart& part);
  // The pairs among the balls beyond the library's range, appended; returns the candidates.
  int64_t OutlierPairs(int32_t m);
  // Lowest lower and upper contact of each entry; false when a ball listed twice paired with
  // itself (then the pairs go through TakeListedTwice).
  bool TakeNearest(int32_t m, int64_t& llPairs);
  void TakeListedTwice(int32_t m, int64_t& llPairs);
  void WriteBackPart(int32_t kBegin, int32_t kEnd);

  PfnCreate m_pfnCreate;
  std::unique_ptr<orv::IBroadPhase> m_pMethod;
  std::vector<orv::IndexPair> m_Pairs;
  CScratch<float> m_X, m_Y;
  CScratch<CBall_Object*> m_Ball;
  CScratch<uintptr_t> m_Old;  // each entry's partner with its mark in the lowest bit, before
  CScratch<int32_t> m_Lower, m_Upper, m_Partner, m_Outliers;
};
