// What every object of the platform's services shares.
//
// Reference counting with COM's counts: a new object holds one reference, AddRef and
// Release return the count after the change, and the Release that brings it to zero
// deletes the object. Counts are atomic: an input device may be released on another
// thread than the one that reads it.
//
// Running out of memory: no exception leaves a service's entry point. An entry point that
// allocates runs its work through CallNoThrow, which turns std::bad_alloc into the
// service's out-of-memory code; the work is written so that a throw leaves the object as
// it was.
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "orv/OrvWinTypes.h"

namespace platform {

// For objects that implement no COM-style interface of their own.
class IRefCounted {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IRefCounted() = default;
};

// Implements Interface's AddRef and Release. Work to do at the last Release belongs in the
// destructor of the derived class.
template <class Interface>
class CRefCounted : public Interface {
 public:
  uint32_t AddRef() override { return ++m_nRefs; }
  uint32_t Release() override {
    const uint32_t refs = --m_nRefs;
    if (refs == 0) delete this;
    return refs;
  }

 protected:
  CRefCounted() = default;
  virtual ~CRefCounted() = default;

 private:
  std::atomic<uint32_t> m_nRefs{1};
};

// Owns one reference to a T (any class with AddRef and Release).
template <class T>
class CRefPtr {
 public:
  CRefPtr() = default;
  // Takes over the reference that the caller holds (that of a new object).
  static CRefPtr Adopt(T* p) {
    CRefPtr ptr;
    ptr.m_p = p;
    return ptr;
  }
  CRefPtr(const CRefPtr& o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  CRefPtr(CRefPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  CRefPtr& operator=(CRefPtr o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }
  ~CRefPtr() { reset(); }
  void reset() {
    if (T* p = std::exchange(m_p, nullptr)) p->Release();
  }
  // Gives the reference to the caller.
  T* Detach() { return std::exchange(m_p, nullptr); }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

// Runs work (returning HRESULT); std::bad_alloc becomes outOfMemory.
template <class Work>
HRESULT CallNoThrow(HRESULT outOfMemory, Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  }
}

}  // namespace platform
