// CPairTest: the pairwise test of a group of balls, every ordered pair (i, j). Each pair
// counts one call. A pair is skipped when b is null, b is a, or b is marked; otherwise a
// distance below 6.0 marks a and b and makes them partners (one collision counted), and a
// larger distance unmarks both and clears both partners. The whole test of the brute-force
// pass and the leaf test of the clustering.
// Groups of distinct balls (at least the definition's packed minimum of them) are tested on
// a packed copy of their positions by the vector kernel, which finds the few pairs closer
// than 6.0; the marks and partners are then replayed in the plain loop's order over those
// pairs, so every result is the plain loop's. Other groups, or when the working storage
// cannot grow (or would have to hold more than 16 contacts per ball), go through the plain
// loop. Owns its working storage; one call at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/collision/GameObjects.h"
#include "game/collision/PairScan.h"
#include "game/collision/Scratch.h"

struct SPairTestDef {
  // Smallest number of non-null balls that takes the packed path (0: every group; INT32_MAX:
  // the plain loop alone, the reference that the packed path must equal).
  int32_t nPackedMinimum = 32;
};

class CPairTest {
 public:
  explicit CPairTest(const SPairTestDef& def = {});
  CPairTest(const CPairTest&) = delete;
  CPairTest& operator=(const CPairTest&) = delete;

  // Tests the n entries of apBalls (null allowed: nothing happens); adds n * n to llCalls and
  // the contacts found to llCollisions.
  void Check(CBall_Object* const* apBalls, int32_t n, int64_t& llCalls, int64_t& llCollisions);

  // The vector kernel (Auto at construction). False, nothing changed, for one the processor
  // cannot run.
  bool SetPairKernel(EPairKernel eKernel);
  const char* GetPairKernelName() const { return m_pKernels->szName; }

  // A pass of tests: its working storage is trimmed at its end. Between BeginPass and EndPass,
  // a pass whose largest packed group needs less than a quarter of the storage held (and
  // storage for 4096 balls or more is held) gives it all back; the next pass that needs it
  // grows it again. So a steady number of balls allocates nothing, and a field that shrinks
  // far below its high-water mark does not keep that mark's storage.
  void BeginPass();
  void EndPass();
  // Bytes of working storage kept between calls.
  size_t GetScratchBytes() const;

 private:
  // The plain loop (returns the contacts found) and the packed path (false, with nothing
  // written, when it cannot take the group).
  static int64_t PlainPairTest(CBall_Object* const* apBalls, int32_t n);
  bool PackedPairTest(CBall_Object* const* apBalls, int32_t n, int64_t* pllCollisions);

  const SPairKernels* m_pKernels;
  int32_t m_nPackedMinimum;
  CScratch<float> m_PackX, m_PackY;    // positions of the non-null balls, in group order
  CScratch<CBall_Object*> m_PackBall;  // the balls themselves
  CScratch<uint64_t> m_Unmarked;       // bit k: packed ball k is unmarked
  CScratch<uint64_t> m_WasUnmarked;    // the same before the replay
  CScratch<CBall_Object*> m_Partner;   // partner of each packed ball: now, then before
  CScratch<CBall_Object*> m_Seen;      // open-addressing set: duplicates in the group
  CScratch<int32_t> m_Row, m_Pairs, m_Offsets, m_Adjacent, m_Dirty;
  int32_t m_nPassPeak = 0;  // largest packed group of the current pass

  // f(scratch) for every working storage of self (a CPairTest, const or not).
  template <typename TSelf, typename F>
  static void ForEachScratch(TSelf& self, F&& f) {
    f(self.m_PackX), f(self.m_PackY), f(self.m_PackBall), f(self.m_Unmarked), f(self.m_WasUnmarked);
    f(self.m_Partner), f(self.m_Seen), f(self.m_Row), f(self.m_Pairs), f(self.m_Offsets), f(self.m_Adjacent);
    f(self.m_Dirty);
  }
};
