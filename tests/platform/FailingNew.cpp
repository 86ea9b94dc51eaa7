/*
 * Replaces the global operator new and delete with malloc and free, and lets a CFailingNew fail
 * one numbered allocation of its own thread. The constructor arms per-thread state, every new form
 * counts through Fails, and the destructor disarms it. Throwing forms turn a null into
 * std::bad_alloc, while nothrow forms return it.
 */
#include "tests/platform/FailingNew.h"

#include <cstdlib>
#include <new>

namespace failing_new {
namespace {

struct ThreadState {
  bool armed = false;
  bool failed = false;
  int failAt = -1;
  int count = 0;
};
thread_local ThreadState t_state;

// True when this allocation is the one to fail.
bool Fails() {
  if (!t_state.armed) return false;
  // While armed, count rises on every call. With failAt -1 no number matches, so it only counts;
  // with failAt 2 the third call fails.
  if (t_state.count++ != t_state.failAt) return false;
  t_state.failed = true;
  return true;
}

void* Allocate(std::size_t size) {
  if (Fails()) return nullptr;
  // malloc(0) may return null, which would look like a failure, so a zero size asks for one byte.
  return std::malloc(size ? size : 1);
}

}  // namespace

CFailingNew::CFailingNew(int failAt) { t_state = {true, false, failAt, 0}; }
CFailingNew::~CFailingNew() { t_state.armed = false; }
int CFailingNew::Count() const { return t_state.count; }
bool CFailingNew::Failed() const { return t_state.failed; }

}  // namespace failing_new

void* operator new(std::size_t size) {
  if (void* p = failing_new::Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return failing_new::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return failing_new::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
