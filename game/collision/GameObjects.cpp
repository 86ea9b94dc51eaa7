#include "game/collision/GameObjects.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_BALL_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ORV_BALL_POOL_ASAN)
#define ORV_BALL_POOL_ASAN 1
#endif
#ifdef ORV_BALL_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define ORV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ORV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ORV_POISON(p, n) ((void)(p), (void)(n))
#define ORV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kCacheLine = 64;
// A slot: the allocator's header, then the ball at kBallOffset, placed so that the ball's
// hot fields start a cache line (checked in operator new).
constexpr std::size_t kBallOffset = 32;

struct SBallSlab;

// The first bytes of every slot; never poisoned once the slot has been handed out.
struct SSlotHeader {
  SBallSlab* pSlab;
  SSlotHeader* pNextFree;  // while the slot is free
};
static_assert(sizeof(SSlotHeader) <= kBallOffset);

// The header of a slab block, followed by its cache-line aligned slots. Only slabs with a
// free slot are linked into the pool, so that a full slab whose balls all leak stays a leak
// the leak checker reports.
struct SBallSlab {
  void* pBlock;  // what the global operator new returned
  unsigned char* pSlots;
  SBallSlab* pPrevOpen;
  SBallSlab* pNextOpen;
  SSlotHeader* pFreeSlots;
  std::size_t nFresh;  // slots from this index on were never handed out
  std::size_t nUsed;
  bool bOpen;
};

constexpr std::size_t kSlabBlockBytes =
    sizeof(SBallSlab) + kCacheLine + CBall_Object::kSlotsPerSlab * CBall_Object::kSlotBytes;

class CBallPool {
 public:
  // A slot's ball address, or null when no slab could be had (bThrow: std::bad_alloc instead).
  void* Allocate(bool bThrow) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pOpen) {
      void* pBlock = bThrow ? ::operator new(kSlabBlockBytes) : ::operator new(kSlabBlockBytes, std::nothrow);
      if (!pBlock) return nullptr;
      SBallSlab* pSlab = new (pBlock) SBallSlab{};
      pSlab->pBlock = pBlock;
      const std::uintptr_t nSlots = reinterpret_cast<std::uintptr_t>(pSlab + 1);
      pSlab->pSlots = static_cast<unsigned char*>(pBlock) +
                      ((nSlots + kCacheLine - 1) / kCacheLine * kCacheLine - reinterpret_cast<std::uintptr_t>(pBlock));
      ORV_POISON(pSlab->pSlots, CBall_Object::kSlotsPerSlab * CBall_Object::kSlotBytes);
      Open(pSlab);
      ++m_nSlabs;
    }
    SBallSlab* pSlab = m_pOpen;
    SSlotHeader* pSlot = pSlab->pFreeSlots;
    if (pSlot) {
      pSlab->pFreeSlots = pSlot->pNextFree;
    } else {
      pSlot = reinterpret_cast<SSlotHeader*>(pSlab->pSlots + pSlab->nFresh * CBall_Object::kSlotBytes);
      ++pSlab->nFresh;
      ORV_UNPOISON(pSlot, sizeof(SSlotHeader));
    }
    pSlot->pSlab = pSlab;
    pSlot->pNextFree = nullptr;
    ++pSlab->nUsed;
    ++m_nUsed;
    if (!pSlab->pFreeSlots && pSlab->nFresh == CBall_Object::kSlotsPerSlab) Close(pSlab);
    unsigned char* pBall = reinterpret_cast<unsigned char*>(pSlot) + kBallOffset;
    ORV_UNPOISON(pBall, sizeof(CBall_Object));
    return pBall;
  }

  void Free(void* pBall) {
    SSlotHeader* pSlot = reinterpret_cast<SSlotHeader*>(static_cast<unsigned char*>(pBall) - kBallOffset);
    std::lock_guard<std::mutex> lock(m_Mutex);
    ORV_POISON(pBall, sizeof(CBall_Object));
    SBallSlab* pSlab = pSlot->pSlab;
    pSlot->pNextFree = pSlab->pFreeSlots;
    pSlab->pFreeSlots = pSlot;
    --pSlab->nUsed;
    --m_nUsed;
    if (!pSlab->bOpen) Open(pSlab);
    if (pSlab->nUsed == 0) {
      Close(pSlab);
      --m_nSlabs;
      void* pBlock = pSlab->pBlock;
      ORV_UNPOISON(pSlab->pSlots, CBall_Object::kSlotsPerSlab * CBall_Object::kSlotBytes);
      pSlab->~SBallSlab();
      ::operator delete(pBlock);
    }
  }

  CBall_Object::SPoolStats Stats() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return {m_nSlabs, m_nUsed};
  }

 private:
  // Puts the slab first, so that new balls fill it.
  void Open(SBallSlab* pSlab) {
    pSlab->bOpen = true;
    pSlab->pPrevOpen = nullptr;
    pSlab->pNextOpen = m_pOpen;
    if (m_pOpen) m_pOpen->pPrevOpen = pSlab;
    m_pOpen = pSlab;
  }
  void Close(SBallSlab* pSlab) {
    pSlab->bOpen = false;
    if (pSlab->pPrevOpen)
      pSlab->pPrevOpen->pNextOpen = pSlab->pNextOpen;
    else
      m_pOpen = pSlab->pNextOpen;
    if (pSlab->pNextOpen) pSlab->pNextOpen->pPrevOpen = pSlab->pPrevOpen;
    pSlab->pPrevOpen = pSlab->pNextOpen = nullptr;
  }

  std::mutex m_Mutex;
  SBallSlab* m_pOpen = nullptr;
  std::size_t m_nSlabs = 0;
  std::size_t m_nUsed = 0;
};

// Never destroyed: balls may outlive every static object.
CBallPool& BallPool() {
  static CBallPool* s_pPool = new CBallPool;
  return *s_pPool;
}

}  // namespace

CUnknownObject::CUnknownObject()
    : m_nReserved(0),
      m_pWorldBounds(new (std::nothrow) CRect2D),
      m_pLocalBounds(new (std::nothrow) CRect2D),
      m_bColliding(false) {
  if (m_pWorldBounds) m_pWorldBounds->Set(0.0f, 0.0f, 0.0f, 0.0f);
  if (m_pLocalBounds) m_pLocalBounds->Set(0.0f, 5.0f, 0.0f, 5.0f);
}

CUnknownObject::~CUnknownObject() {
  delete m_pLocalBounds;
  m_pLocalBounds = nullptr;
  delete m_pWorldBounds;
  m_pWorldBounds = nullptr;
}

CRect2D* CUnknownObject::UpdateBounds() {
  if (m_pWorldBounds && m_pLocalBounds) {
    m_pWorldBounds->fMinX = m_pLocalBounds->fMinX - m_vPosition.x;
    m_pWorldBounds->fMaxX = m_pLocalBounds->fMaxX - m_vPosition.x;
    m_pWorldBounds->fMinY = m_pLocalBounds->fMinY - m_vPosition.y;
    m_pWorldBounds->fMaxY = m_pLocalBounds->fMaxY - m_vPosition.y;
  }
  return m_pWorldBounds;
}

void* CBall_Object::operator new(std::size_t nBytes) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  constexpr std::size_t nHotFirst = kBallOffset + offsetof(CBall_Object, m_bColliding);
  constexpr std::size_t nHotLast = kBallOffset + offsetof(CBall_Object, m_vVelocity) + sizeof(CVector2D) - 1;
  static_assert(offsetof(CBall_Object, m_bColliding) < offsetof(CBall_Object, m_vPosition) &&
                offsetof(CBall_Object, m_vPosition) < offsetof(CBall_Object, m_pPartner) &&
                offsetof(CBall_Object, m_pPartner) < offsetof(CBall_Object, m_vVelocity));
#pragma GCC diagnostic pop
  static_assert(nHotFirst % kCacheLine == 0 && nHotFirst / kCacheLine == nHotLast / kCacheLine,
                "mark, position, partner and velocity share one cache line");
  static_assert(kBallOffset + sizeof(CBall_Object) <= kSlotBytes);
  static_assert(kBallOffset % alignof(CBall_Object) == 0 && kSlotBytes % kCacheLine == 0);
  (void)nBytes;  // always sizeof(CBall_Object): the class is final
  return BallPool().Allocate(true);
}

void* CBall_Object::operator new(std::size_t /*nBytes*/, const std::nothrow_t&) noexcept {
  return BallPool().Allocate(false);
}

void CBall_Object::operator delete(void* p) noexcept {
  if (p) BallPool().Free(p);
}

void CBall_Object::operator delete(void* p, const std::nothrow_t&) noexcept {
  if (p) BallPool().Free(p);
}

CBall_Object::SPoolStats CBall_Object::GetPoolStats() { return BallPool().Stats(); }

CBall_Object::CBall_Object()
    : m_pPartner(nullptr),
      m_vVelocity(0.0f, 0.0f),
      m_bReserved(false),
      m_pColours(new (std::nothrow) float[4][4]),
      m_nReserved2(0) {
  SetPosition(CVector2D(0.0f, 0.0f));
  if (m_pColours) {
    for (int i = 0; i < 4; ++i) {
      m_pColours[i][0] = 1.0f;
      m_pColours[i][1] = 0.0f;
      m_pColours[i][2] = 0.0f;
      m_pColours[i][3] = 1.0f;
    }
  }
}

CBall_Object::~CBall_Object() {
  delete[] m_pColours;
  m_pColours = nullptr;
}
