#include "game/collision/LibraryPass.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <span>
#include <utility>

#include "broadphase/Circles.h"
#include "broadphase/Methods.h"

namespace {

// Groups of at least this many balls are read and written in two parts where the runner runs
// two at once: below it the parts cost more to hand over than they save.
constexpr int32_t kTwoPartsMinimum = 32768;
constexpr int32_t kNone = INT32_MAX;

// The pair test's contact, as the library tests it with radius 3.
inline bool Touch(float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  return dx * dx + dy * dy < 36.0f;
}

}  // namespace

CLibraryPass::~CLibraryPass() = default;

bool CLibraryPass::Reserve(int32_t m) {
  const size_t n = static_cast<size_t>(m);
  return m_X.Reserve(n) && m_Y.Reserve(n) && m_Ball.Reserve(n) && m_Old.Reserve(n) && m_Lower.Reserve(n) &&
         m_Upper.Reserve(n) && m_Partner.Reserve(n);
}

bool CLibraryPass::Run(CBallArray& group, IPartRunner& runner, SPassCounts& counts) {
  const int32_t n = group.GetSize();
  CBall_Object* const* const apBalls = group.Data();
  const int32_t nHalf = n / 2;
  int32_t mFirst = 0, m = 0;
  for (int32_t i = 0; i < nHalf; ++i) mFirst += apBalls[i] != nullptr;
  m = mFirst;
  for (int32_t i = nHalf; i < n; ++i) m += apBalls[i] != nullptr;
  if (!Reserve(m)) return false;
  const bool bTwo = runner.GetConcurrency() >= 2 && m >= kTwoPartsMinimum;
  SPart aParts[2] = {{0, bTwo ? nHalf : n, 0, bTwo ? mFirst : m, false, false}, {nHalf, n, mFirst, m, false, false}};
  if (bTwo)
    RunParts(runner, 2, [&](int32_t nPart) { PackPart(apBalls, aParts[nPart]); });
  else
    PackPart(apBalls, aParts[0]);

  int64_t llCandidates = 0, llPairs = 0;
  bool bListedTwice = false;
  try {
    if (!m_pMethod) m_pMethod = m_pfnCreate();
    if (!m_pMethod) return false;
    const size_t nm = static_cast<size_t>(m);
    m_pMethod->FindPairs(std::span<const float>(m_X.Data(), nm), std::span<const float>(m_Y.Data(), nm), {}, m_Pairs);
    llCandidates = orv::detail::GetCandidateCount(*m_pMethod);
    if (aParts[0].bOutliers || aParts[1].bOutliers) llCandidates += OutlierPairs(m);
    bListedTwice = !TakeNearest(m, llPairs);
    if (bListedTwice) TakeListedTwice(m, llPairs);
  } catch (const std::bad_alloc&) {
    m_Pairs.clear();
    return false;
  }

  // A ball listed twice may lie in both parts: then one part writes all. Every ball listed
  // twice at a position the library or OutlierPairs tests pairs with itself; one at a
  // non-finite position may hide one.
  if (bTwo && !bListedTwice && !aParts[0].bUnpairable && !aParts[1].bUnpairable)
    RunParts(runner, 2, [&](int32_t nPart) { WriteBackPart(aParts[nPart].kBegin, aParts[nPart].kEnd); });
  else
    WriteBackPart(0, m);
  counts.llCalls += llCandidates;
  counts.llCollisions += llPairs;
  return true;
}

// Position, ball and state of each non-null entry, in group order.
void CLibraryPass::PackPart(CBall_Object* const* apBalls, SPart& part) {
  static_assert(alignof(CBall_Object) >= 2, "the mark goes into the partner's lowest bit");
  float* const pX = m_X.Data();
  float* const pY = m_Y.Data();
  CBall_Object** const pBall = m_Ball.Data();
  uintptr_t* const pOld = m_Old.Data();
  bool bOutliers = false, bUnpairable = false;
  for (int32_t i = part.iBegin, k = part.kBegin; i < part.iEnd; ++i) {
    // The balls lie apart in memory: fetch ahead the line with the mark, position and
    // partner, for writing (most balls' state changes in the write-back).
    if (CBall_Object* const pAhead = i + 32 < part.iEnd ? apBalls[i + 32] : nullptr)
      __builtin_prefetch(pAhead->GetHotFieldsAddress(), 1);
    CBall_Object* const b = apBalls[i];
    if (!b) continue;
    const CVector2D v = b->GetPosition();
    pX[k] = v.x;
    pY[k] = v.y;
    pBall[k] = b;
    pOld[k] = reinterpret_cast<uintptr_t>(b->GetPartner()) | static_cast<uintptr_t>(b->IsColliding());
    const bool bOut = !orv::detail::IsPairable(v.x, v.y, orv::detail::kDefaultRadius);
    bUnpairable |= bOut;
    bOutliers |= bOut && std::isfinite(v.x) && std::isfinite(v.y);
    ++k;
  }
  part.bOutliers = bOutliers;
  part.bUnpairable = bUnpairable;
}

// A ball beyond the library's range lies, along that axis, at least one unit in the last place
// of 1e15 (2^26) from every ball within it: it can touch only another such ball. Sorted by x,
// each is tested against the following ones up to the first 6.0 or more to its right (the
// difference grows with x). Many such balls with one x are slow, never wrong.
int64_t CLibraryPass::OutlierPairs(int32_t m) {
  const float* const pX = m_X.Data();
  const float* const pY = m_Y.Data();
  int32_t nOut = 0;
  for (int32_t k = 0; k < m; ++k)
    if (!orv::detail::IsPairable(pX[k], pY[k], orv::detail::kDefaultRadius) && std::isfinite(pX[k]) &&
        std::isfinite(pY[k])) {
      if (!m_Outliers.Reserve(static_cast<size_t>(nOut) + 1)) throw std::bad_alloc();
      m_Outliers.Data()[nOut++] = k;
    }
  int32_t* const pOut = m_Outliers.Data();
  std::sort(pOut, pOut + nOut, [&](int32_t a, int32_t b) { return pX[a] < pX[b]; });
  int64_t llCandidates = 0;
  for (int32_t i = 0; i < nOut; ++i) {
    const int32_t a = pOut[i];
    for (int32_t j = i + 1; j < nOut && pX[pOut[j]] - pX[a] < 6.0f; ++j) {
      const int32_t b = pOut[j];
      ++llCandidates;
      if (Touch(pX[a], pY[a], pX[b], pY[b]))
        m_Pairs.push_back({static_cast<uint32_t>(std::min(a, b)), static_cast<uint32_t>(std::max(a, b))});
    }
  }
  return llCandidates;
}

// In ascending order of (p, q), every ball met in a pair is in a response once its first pair
// has been taken, whichever side it was on: so a ball is in one before its own pairs come
// exactly when it has a lower contact. Without one, it takes its lowest upper contact (if
// any). With one, its lowest lower contact l was where it joined a response: l took it if
// that was l's own first pair (l had no lower contact, and this is its lowest upper one);
// otherwise it took l. So two minima per entry give the partners, whatever the order of the
// pairs.
bool CLibraryPass::TakeNearest(int32_t m, int64_t& llPairs) {
  int32_t* const pLower = m_Lower.Data();
  int32_t* const pUpper = m_Upper.Data();
  int32_t* const pPartner = m_Partner.Data();
  CBall_Object* const* const pBall = m_Ball.Data();
  std::fill(pLower, pLower + m, kNone);
  std::fill(pUpper, pUpper + m, kNone);
  for (const orv::IndexPair& pair : m_Pairs) {
    const int32_t p = static_cast<int32_t>(pair.a), q = static_cast<int32_t>(pair.b);
    if (pBall[p] == pBall[q]) return false;
    pUpper[p] = std::min(pUpper[p], q);
    pLower[q] = std::min(pLower[q], p);
  }
  for (int32_t k = 0; k < m; ++k) {
    const int32_t l = pLower[k];
    if (l == kNone)
      pPartner[k] = pUpper[k] == kNone ? -1 : pUpper[k];
    else
      pPartner[k] = pLower[l] == kNone && pUpper[l] == k ? -1 : l;
  }
  llPairs = static_cast<int64_t>(m_Pairs.size());
  return true;
}

// The rule pair by pair, one state per ball: each entry stands for the first entry of its ball.
void CLibraryPass::TakeListedTwice(int32_t m, int64_t& llPairs) {
  CBall_Object* const* const pBall = m_Ball.Data();
  std::vector<std::pair<CBall_Object*, int32_t>> byBall(static_cast<size_t>(m));
  for (int32_t k = 0; k < m; ++k) byBall[k] = {pBall[k], k};
  std::sort(byBall.begin(), byBall.end());
  int32_t* const pFirst = m_Lower.Data();  // the first entry of each entry's ball
  for (int32_t i = 0; i < m; ++i)
    pFirst[byBall[i].second] =
        i > 0 && byBall[i - 1].first == byBall[i].first ? pFirst[byBall[i - 1].second] : byBall[i].second;
  m_Pairs.erase(std::remove_if(m_Pairs.begin(), m_Pairs.end(),
                               [&](const orv::IndexPair& pair) { return pBall[pair.a] == pBall[pair.b]; }),
                m_Pairs.end());
  std::sort(m_Pairs.begin(), m_Pairs.end(),
            [](const orv::IndexPair& u, const orv::IndexPair& v) { return u.a != v.a ? u.a < v.a : u.b < v.b; });
  int32_t* const pTaken = m_Upper.Data();  // per first entry: its partner's first entry, or -1
  std::vector<bool> inResponse(static_cast<size_t>(m));
  std::fill(pTaken, pTaken + m, -1);
  for (const orv::IndexPair& pair : m_Pairs) {
    const int32_t p = pFirst[pair.a], q = pFirst[pair.b];
    if (!inResponse[p]) {
      pTaken[p] = q;
      inResponse[p] = inResponse[q] = true;
    } else if (!inResponse[q]) {
      pTaken[q] = p;
      inResponse[q] = true;
    }
  }
  int32_t* const pPartner = m_Partner.Data();
  for (int32_t k = 0; k < m; ++k) pPartner[k] = pTaken[pFirst[k]];
  llPairs = static_cast<int64_t>(m_Pairs.size());
}

// Only the entries whose mark or partner changes are written.
void CLibraryPass::WriteBackPart(int32_t kBegin, int32_t kEnd) {
  CBall_Object* const* const pBall = m_Ball.Data();
  const int32_t* const pPartner = m_Partner.Data();
  const uintptr_t* const pOld = m_Old.Data();
  for (int32_t k = kBegin; k < kEnd; ++k) {
    CBall_Object* const pNew = pPartner[k] < 0 ? nullptr : pBall[pPartner[k]];
    if (pOld[k] == (reinterpret_cast<uintptr_t>(pNew) | static_cast<uintptr_t>(pNew != nullptr))) continue;
    pBall[k]->SetColliding(pNew != nullptr);
    pBall[k]->SetPartner(pNew);
  }
}

void CLibraryPass::DescribeStructure(const CBallArray& /*group*/, IPassStructureSink& sink) {
  if (!m_pMethod) return;
  struct CToSink final : orv::detail::IStructureBoxes {
    IPassStructureSink& sink;
    explicit CToSink(IPassStructureSink& s) : sink(s) {}
    void Box(float fMinX, float fMinY, float fMaxX, float fMaxY) override { sink.AddBox(fMinX, fMinY, fMaxX, fMaxY); }
  } toSink(sink);
  orv::detail::DescribeStructure(*m_pMethod, toSink);
}
