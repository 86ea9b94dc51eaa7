#include "game/collision/PairTest.h"

#include <algorithm>
#include <limits>

CPairTest::CPairTest(const SPairTestDef& def)
    : m_pKernels(PairKernels(EPairKernel::Auto)), m_nPackedMinimum(def.nPackedMinimum) {}

bool CPairTest::SetPairKernel(EPairKernel eKernel) { return SelectPairKernels(eKernel, m_pKernels); }

void CPairTest::Check(CBall_Object* const* apBalls, int32_t n, int64_t& llCalls, int64_t& llCollisions) {
  if (!apBalls || n <= 0) return;
  int64_t llFound = 0;
  if (!PackedPairTest(apBalls, n, &llFound)) llFound = PlainPairTest(apBalls, n);
  llCalls += static_cast<int64_t>(n) * n;
  llCollisions += llFound;
}

void CPairTest::BeginPass() { m_nPassPeak = 0; }

int64_t CPairTest::PlainPairTest(CBall_Object* const* apBalls, int32_t n) {
  int64_t llCollisions = 0;
  for (int32_t i = 0; i < n; ++i) {
    CBall_Object* const a = apBalls[i];
    if (!a) continue;
    // The outer ball's mark and partner are kept in locals for its row and written back
    // after it: a is never read as b inside its own row (b == a is skipped first).
    bool bMarked = a->IsColliding();
    CBall_Object* pPartner = a->GetPartner();
    const CVector2D vPos = a->GetPosition();
    for (int32_t j = 0; j < n; ++j) {
      CBall_Object* const b = apBalls[j];
      if (!b || b == a || b->IsColliding()) continue;
      // The distance (GetLength) is below 6.0 exactly when its square is below 36.0: the
      // single-precision root is correctly rounded and no float under 36 has a root that
      // rounds up to 6 (checked over every float). Comparing squares saves the root.
      const CVector2D vDiff = b->GetPosition() - vPos;
      if (vDiff.x * vDiff.x + vDiff.y * vDiff.y < 36.0f) {
        bMarked = true;
        pPartner = b;
        b->SetColliding(true);
        b->SetPartner(a);
        ++llCollisions;
      } else {
        // b is unmarked already (marked ones were skipped); only its partner may change.
        bMarked = false;
        pPartner = nullptr;
        if (b->GetPartner()) b->SetPartner(nullptr);
      }
    }
    a->SetColliding(bMarked);
    a->SetPartner(pPartner);
  }
  return llCollisions;
}

// The plain loop, replayed over the pairs closer than 6.0 only. With distinct balls, row i
// (outer ball a) does this to the state at its start:
//  - every unmarked ball b != a is tested once: a contact marks b with partner a, a failed
//    test clears b's partner;
//  - a ends as the last test of its row left it: marked with partner b if the unmarked ball
//    of highest index (other than a) is in contact, unmarked without partner if it is not,
//    unchanged if there is no unmarked ball.
// A failed test changes something only for an unmarked ball with a partner, a state that
// only the group's initial state has (every write leaves a ball marked with a partner or
// unmarked without): the first rows clear those (the dirty list), after which failed tests
// have no effect and each row costs its contacts plus the search for its last test.
bool CPairTest::PackedPairTest(CBall_Object* const* apBalls, int32_t n, int64_t* pllCollisions) {
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) m += apBalls[i] != nullptr;
  if (m < m_nPackedMinimum || m < 1) return false;
  m_nPassPeak = std::max(m_nPassPeak, m);

  const size_t nWords = (static_cast<size_t>(m) + 63) / 64;
  size_t nSeen = 16;
  while (nSeen < 2 * static_cast<size_t>(m)) nSeen *= 2;
  // Room for 6 contacts per ball at first (a full field of 100000 balls has 5.6), grown to
  // at most 16 per ball; a denser group is better served by the plain loop.
  const int64_t llLimit = 16 * static_cast<int64_t>(m) + 4096;
  int64_t llCapacity = std::max<int64_t>(6 * static_cast<int64_t>(m) + 1024, m_Pairs.Capacity() / 2);
  if (!m_PackX.Reserve(m + kPairScanPad) || !m_PackY.Reserve(m + kPairScanPad) || !m_PackBall.Reserve(m) ||
      !m_Unmarked.Reserve(nWords) || !m_Seen.Reserve(nSeen) || !m_Row.Reserve(m + kPairScanPad) ||
      !m_Offsets.Reserve(m + 1) || !m_Dirty.Reserve(m) || !m_Pairs.Reserve(2 * llCapacity) ||
      !m_WasUnmarked.Reserve(nWords) || !m_Partner.Reserve(2 * static_cast<size_t>(m)))
    return false;

  float* const pX = m_PackX.Data();
  float* const pY = m_PackY.Data();
  CBall_Object** const ppBall = m_PackBall.Data();
  uint64_t* const pUnmarked = m_Unmarked.Data();
  int32_t* const pDirty = m_Dirty.Data();
  // The replay keeps marks and partners here and writes back only what changed: in sorted
  // order (a clustering leaf) every write to a ball would be a cache miss of its own.
  CBall_Object** const pPartner = m_Partner.Data();
  CBall_Object** const pWasPartner = pPartner + m;
  int32_t nDirty = 0;
  std::fill(pUnmarked, pUnmarked + nWords, 0);
  for (int32_t i = 0, k = 0; i < n; ++i) {
    // A clustering leaf lists its balls in sorted order, all over memory: fetch ahead the
    // line with the mark, position and partner (not the object's first line).
    if (i + 16 < n && apBalls[i + 16]) __builtin_prefetch(apBalls[i + 16]->GetHotFieldsAddress());
    CBall_Object* const b = apBalls[i];
    if (!b) continue;
    pX[k] = b->GetPosition().x;
    pY[k] = b->GetPosition().y;
    ppBall[k] = b;
    pPartner[k] = pWasPartner[k] = b->GetPartner();
    if (!b->IsColliding()) {
      pUnmarked[k >> 6] |= uint64_t{1} << (k & 63);
      if (pPartner[k]) pDirty[nDirty++] = k;
    }
    ++k;
  }
  std::copy(pUnmarked, pUnmarked + nWords, m_WasUnmarked.Data());
  PadPositions(pX, pY, m);

  // A ball listed twice shares its state between two positions: the plain loop's business.
  CBall_Object** const pSeen = m_Seen.Data();
  std::fill(pSeen, pSeen + nSeen, nullptr);
  const size_t nMask = nSeen - 1;
  for (int32_t k = 0; k < m; ++k) {
    size_t h = (reinterpret_cast<uintptr_t>(ppBall[k]) >> 4) * 0x9E3779B97F4A7C15ull;
    h = (h >> 32) & nMask;
    while (pSeen[h]) {
      if (pSeen[h] == ppBall[k]) return false;
      h = (h + 1) & nMask;
    }
    pSeen[h] = ppBall[k];
  }

  int64_t llPairs = m_pKernels->pfnFindPairs(pX, pY, m, m_Row.Data(), m_Pairs.Data(), llCapacity);
  if (llPairs > llCapacity) {
    if (llPairs > llLimit || !m_Pairs.Reserve(2 * llPairs)) return false;
    llCapacity = llPairs;
    llPairs = m_pKernels->pfnFindPairs(pX, pY, m, m_Row.Data(), m_Pairs.Data(), llCapacity);
  }
  if (!m_Adjacent.Reserve(2 * llPairs)) return false;
  int32_t* const pPairs = m_Pairs.Data();

  // Contacts of each ball (both directions), grouped by ball.
  int32_t* const pOffsets = m_Offsets.Data();
  int32_t* const pCursor = m_Row.Data();
  int32_t* const pAdjacent = m_Adjacent.Data();
  std::fill(pOffsets, pOffsets + m + 1, 0);
  for (int64_t p = 0; p < 2 * llPairs; ++p) ++pOffsets[pPairs[p]];
  CountsToStarts(pOffsets, m + 1);
  std::copy(pOffsets, pOffsets + m, pCursor);
  for (int64_t p = 0; p < llPairs; ++p) {
    const int32_t i = pPairs[2 * p], j = pPairs[2 * p + 1];
    pAdjacent[pCursor[i]++] = j;
    pAdjacent[pCursor[j]++] = i;
  }

  int64_t llCollisions = 0;
  for (int32_t i = 0; i < m; ++i) {
    CBall_Object* const a = ppBall[i];
    int32_t nKeep = 0;
    for (int32_t d = 0; d < nDirty; ++d) {
      const int32_t k = pDirty[d];
      if (k == i)
        pDirty[nKeep++] = k;
      else if (pUnmarked[k >> 6] >> (k & 63) & 1)
        pPartner[k] = nullptr;
    }
    nDirty = nKeep;

    // The last ball a's row tests: the unmarked one of highest index other than a.
    int32_t nLast = -1;
    for (int64_t w = static_cast<int64_t>(nWords) - 1; w >= 0; --w) {
      uint64_t nBits = pUnmarked[w];
      if (w == (i >> 6)) nBits &= ~(uint64_t{1} << (i & 63));
      if (nBits) {
        nLast = static_cast<int32_t>(w * 64 + 63 - __builtin_clzll(nBits));
        break;
      }
    }
    bool bLastInContact = false;
    for (int32_t c = pOffsets[i]; c < pOffsets[i + 1]; ++c) {
      const int32_t k = pAdjacent[c];
      if (!(pUnmarked[k >> 6] >> (k & 63) & 1)) continue;
      bLastInContact = bLastInContact || k == nLast;
      pUnmarked[k >> 6] &= ~(uint64_t{1} << (k & 63));
      pPartner[k] = a;
      ++llCollisions;
    }
    if (nLast < 0) continue;  // nothing tested: a keeps its state
    if (bLastInContact) {
      pPartner[i] = ppBall[nLast];
      pUnmarked[i >> 6] &= ~(uint64_t{1} << (i & 63));
    } else {
      pPartner[i] = nullptr;
      pUnmarked[i >> 6] |= uint64_t{1} << (i & 63);
    }
  }
  const uint64_t* const pWasUnmarked = m_WasUnmarked.Data();
  for (int32_t k = 0; k < m; ++k) {
    // Most balls of a leaf are written back, in sorted order: fetch ahead for writing.
    if (k + 16 < m) __builtin_prefetch(ppBall[k + 16]->GetHotFieldsAddress(), 1);
    const uint64_t nBit = uint64_t{1} << (k & 63);
    const bool bChangedMark = ((pUnmarked[k >> 6] ^ pWasUnmarked[k >> 6]) & nBit) != 0;
    if (!bChangedMark && pPartner[k] == pWasPartner[k]) continue;
    ppBall[k]->SetColliding(!(pUnmarked[k >> 6] & nBit));
    ppBall[k]->SetPartner(pPartner[k]);
  }
  *pllCollisions = llCollisions;
  return true;
}

size_t CPairTest::GetScratchBytes() const {
  size_t nBytes = 0;
  ForEachScratch(*this, [&](const auto& scratch) { nBytes += scratch.Bytes(); });
  return nBytes;
}

void CPairTest::EndPass() {
  constexpr size_t kKeepAlways = 4096;  // balls' worth: too little to be worth giving back
  const size_t nNeed = static_cast<size_t>(m_nPassPeak) + kPairScanPad;
  if (m_PackX.Capacity() < kKeepAlways || m_PackX.Capacity() <= 4 * nNeed) return;
  ForEachScratch(*this, [](auto& scratch) { scratch.Release(); });
}
