// The objects of the collision test: CUnknownObject (position, collision mark, bounding
// boxes) and CBall_Object (velocity, collision partner, motion with wall bounces).
// Reference counted: born with one reference owned by the creator, destroyed by Release.
// Coordinates are playing-field units (single precision), velocities units per second.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "foundation/memorymanager.h"
#include "foundation/referencecount.h"
#include "game/collision/Vector2D.h"

class CUnknownObject : public CReferenceCounter {
 public:
  // Count 1, unmarked; world box allocated, local box (0, 5, 0, 5): a 5 x 5 square.
  // A box that cannot be allocated stays null and UpdateBounds then computes nothing.
  CUnknownObject();
  ~CUnknownObject() override;

  // The position, read and written by callers through the reference.
  CVector2D& GetPosition() { return m_vPosition; }
  void SetPosition(const CVector2D& vPosition) { m_vPosition = vPosition; }
  void SetColliding(bool bColliding) { m_bColliding = bColliding; }
  bool IsColliding() const { return m_bColliding; }

  // Recomputes the world box as local box minus position (mirrored: a ball at (x, y) gets
  // [-x, 5 - x] x [-y, 5 - y]); every object has the same local box, so two mirrored boxes
  // overlap exactly when the unmirrored ones would. Returns the world box (null if absent).
  CRect2D* UpdateBounds();
  // Where the world box lives (null if absent), for fetching it ahead of UpdateBounds.
  const CRect2D* GetWorldBoundsAddress() const { return m_pWorldBounds; }

 protected:
  int32_t m_nReserved;
  CRect2D* m_pWorldBounds;  // owned
  CRect2D* m_pLocalBounds;  // owned
  bool m_bColliding;
  CVector2D m_vPosition;
  // The engine's 3D position of the object has no use in the planar test and is left out,
  // which keeps the mark, the position and the partner of a ball close together in memory.
};

// Balls live in 128-byte slots of slabs (1024 slots each) taken from the global operator new,
// so that balls made one after another lie next to each other and each ball's mark, position,
// partner and velocity share one 64-byte cache line. Freed slots are reused; a slab whose
// last ball is released goes back to the global heap. Thread-safe (one mutex). Final: every
// block handed out is one slot.
class CBall_Object final : public CUnknownObject {
 public:
  static constexpr std::size_t kSlotBytes = 128;
  static constexpr std::size_t kSlotsPerSlab = 1024;

  // The throwing form throws std::bad_alloc and the nothrow form returns null when a new slab
  // cannot be had; the pool is then unchanged.
  static void* operator new(std::size_t nBytes);
  static void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  // Called only when a constructor run by the nothrow form throws.
  static void operator delete(void* p, const std::nothrow_t&) noexcept;

  // The pool's state, for tests: slabs held and slots in use.
  struct SPoolStats {
    std::size_t nSlabs;
    std::size_t nUsedSlots;
  };
  static SPoolStats GetPoolStats();

  static constexpr float kMaxSpeed = 50.0f;  // units per second, per component
  static constexpr float kFieldMinX = 0.0f, kFieldMaxX = 1200.0f;
  static constexpr float kFieldMinY = 60.0f, kFieldMaxY = 900.0f;

  // Position (0, 0), velocity (0, 0), no partner, four colours (1, 0, 0, 1).
  CBall_Object();
  ~CBall_Object() override;

  void SetVelocity(CVector2D vVelocity) { m_vVelocity = vVelocity; }
  // The ball last found colliding with this one; not owned, not reference counted.
  CBall_Object* GetPartner() const { return m_pPartner; }
  // The start of the cache line with the mark, position, partner and velocity (for pool
  // balls), for fetching a ball ahead of its use.
  const void* GetHotFieldsAddress() const { return &m_bColliding; }
  void SetPartner(CBall_Object* pPartner) { m_pPartner = pPartner; }

  // Clamps each velocity component to [-50, 50], moves by velocity * fElapsed (seconds),
  // then bounces off the fixed field (0 .. 1200, 60 .. 900): a ball beyond a wall is put
  // at 1, 1199, 61 or 899 with that velocity component negated. A non-finite fElapsed
  // moves nothing (the wall rules still apply).
  void Move(float fElapsed) { Move(m_vPosition, m_vVelocity, fElapsed); }
  // The same rule on a ball's position and velocity held elsewhere (a copy in registers, so
  // that the collision response reads what the move wrote without a trip through memory):
  // the same operations in the same order, so the same results bit for bit. Inline: every
  // file that calls it is compiled without contraction into fused multiply-adds.
  static void Move(CVector2D& vPosition, CVector2D& vVelocity, float fElapsed) {
    if (vVelocity.x > kMaxSpeed)
      vVelocity.x = kMaxSpeed;
    else if (vVelocity.x < -kMaxSpeed)
      vVelocity.x = -kMaxSpeed;
    if (vVelocity.y > kMaxSpeed)
      vVelocity.y = kMaxSpeed;
    else if (vVelocity.y < -kMaxSpeed)
      vVelocity.y = -kMaxSpeed;

    // A non-finite frame time would turn the position into NaN for good: the ball then
    // stays where it is for this frame. Otherwise position += velocity * fElapsed, component
    // by component, leaving out the products that cannot change the sum.
    if (std::isfinite(fElapsed)) {
      if (!AddsNothing(vPosition.x, vVelocity.x, fElapsed)) vPosition.x += vVelocity.x * fElapsed;
      if (!AddsNothing(vPosition.y, vVelocity.y, fElapsed)) vPosition.y += vVelocity.y * fElapsed;
    }

    if (vPosition.x < kFieldMinX) {
      vPosition.x = kFieldMinX + 1.0f;
      vVelocity.x = -vVelocity.x;
    } else if (vPosition.x > kFieldMaxX) {
      vPosition.x = kFieldMaxX - 1.0f;
      vVelocity.x = -vVelocity.x;
    }
    if (vPosition.y < kFieldMinY) {
      vPosition.y = kFieldMinY + 1.0f;
      vVelocity.y = -vVelocity.y;
    } else if (vPosition.y > kFieldMaxY) {
      vPosition.y = kFieldMaxY - 1.0f;
      vVelocity.y = -vVelocity.y;
    }
  }

 protected:
  // Whether p + v * dt equals p whatever the rounding, for a finite dt: |v * dt| stays below
  // 2^-59, far under half a unit in the last place of any |p| of at least 2^-20 (and p is
  // not a zero whose sign the sum could flip). The velocities of balls answered again and
  // again are damped into subnormal numbers, whose multiplication is many times slower.
  static bool AddsNothing(float p, float v, float dt) {
    return std::fabs(v) < 0x1p-100f && std::fabs(dt) < 0x1p40f && std::fabs(p) >= 0x1p-20f;
  }

  CBall_Object* m_pPartner;

 public:
  // Velocity in units per second; the ball world hands its address to the collision response.
  CVector2D m_vVelocity;

 protected:
  bool m_bReserved;
  float (*m_pColours)[4];  // owned: four (r, g, b, a) colours
  int32_t m_nReserved2;
};

// A group of balls (not owned) as the collision tests take them.
using CBallArray = CDynamicArray<CBall_Object*>;
