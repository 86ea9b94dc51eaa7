// CScratch<T>: working storage that grows on demand and keeps its block between calls, so
// that a pass allocates nothing once warmed up. Growth uses the C heap without throwing:
// Reserve answers false on exhaustion and keeps the old block and contents.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <type_traits>

template <typename T>
class CScratch {
  static_assert(std::is_trivially_copyable_v<T>, "contents are moved by realloc");

 public:
  CScratch() = default;
  ~CScratch() { std::free(m_pData); }
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;

  // Room for at least nCount elements (contents up to the old capacity kept).
  bool Reserve(size_t nCount) {
    if (nCount <= m_nCapacity) return true;
    size_t nNew = m_nCapacity + m_nCapacity / 2;
    if (nNew < nCount) nNew = nCount;
    if (nNew > static_cast<size_t>(-1) / sizeof(T)) return false;
    void* p = std::realloc(m_pData, nNew * sizeof(T));
    if (!p) return false;
    m_pData = static_cast<T*>(p);
    m_nCapacity = nNew;
    return true;
  }
  // Gives the block back to the heap (capacity 0).
  void Release() {
    std::free(m_pData);
    m_pData = nullptr;
    m_nCapacity = 0;
  }
  T* Data() { return m_pData; }
  const T* Data() const { return m_pData; }
  size_t Capacity() const { return m_nCapacity; }
  size_t Bytes() const { return m_nCapacity * sizeof(T); }

 private:
  T* m_pData = nullptr;
  size_t m_nCapacity = 0;
};
