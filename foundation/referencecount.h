// CReferenceCounter: intrusive reference count base of the game objects and the AI module's
// objects. Born with one reference owned by the creator; Release deletes the object when the
// count reaches 0. Single-threaded: plain integer, no atomics.
#pragma once
#include <cstdint>

// Shows "Expr: (<description>)\n(<expression>)\nFile: <file>\nLine: <line>\n" in a modal
// error box captioned "ASSERTION FAILED!" (text cut to fit its buffer), then exit(1).
[[noreturn]] void AssertionFailed(const char* expression, const char* description, const char* file, int32_t line);

class CReferenceCounter {
 public:
  CReferenceCounter() : m_nRefCount(1) {}
  CReferenceCounter(const CReferenceCounter&) = delete;
  CReferenceCounter& operator=(const CReferenceCounter&) = delete;

  // Slot order matters to separately built callers: AddRef, Release, GetRefCount, destructor.
  virtual int32_t AddRef();   // returns the new count
  virtual int32_t Release();  // returns the new count; 0: the object was deleted
  virtual int32_t GetRefCount();
  // Destroying an object that still has owners is a programming error: assertion box, exit 1.
  virtual ~CReferenceCounter();

 protected:
  int32_t m_nRefCount;
};
