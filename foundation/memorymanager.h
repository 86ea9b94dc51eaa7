// CDynamicArray<T>: growable, index-checked array of trivially copyable values (object
// pointers in this system). Storage comes from the C heap, grows 16, 32, 64, ... and only
// RemoveAll gives it back. The array owns its storage, never what elements point to.
// Failures return HRESULT status values (negative = failure) and leave the array unchanged;
// failed checks are reported through ORV_CHECK in every build.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "foundation/Check.h"
#include "orv/OrvWinTypes.h"

namespace orv {
// The heap's resize function used by every CDynamicArray; tests replace it to make growth fail.
using ArrayReallocFn = void* (*)(void* block, size_t bytes);
inline ArrayReallocFn g_pfnArrayRealloc = &std::realloc;
}  // namespace orv

template <typename TYPE>
class CDynamicArray {
  static_assert(std::is_trivially_copyable_v<TYPE>, "elements are moved by raw memory copies");

 public:
  CDynamicArray() : m_pData(nullptr), m_nSize(0), m_nMaxSize(0) {}
  ~CDynamicArray() { RemoveAll(); }
  CDynamicArray(const CDynamicArray&) = delete;
  CDynamicArray& operator=(const CDynamicArray&) = delete;

  int32_t GetSize() const { return m_nSize; }

  // Element nIndex, writable. An index outside 0 .. size-1 is reported and answered with a
  // scratch element (reset to a zero value) so that nothing outside the storage is touched.
  TYPE& GetAt(int32_t nIndex) {
    if (!ORV_CHECK(nIndex >= 0 && nIndex < m_nSize)) return Scratch();
    return m_pData[nIndex];
  }
  const TYPE& GetAt(int32_t nIndex) const { return const_cast<CDynamicArray*>(this)->GetAt(nIndex); }

  // Appends value. S_OK, or the growth failure with nothing changed.
  HRESULT Add(const TYPE& value) {
    HRESULT hr = SetSizeInternal(m_nSize + 1);
    if (FAILED(hr)) return hr;
    m_pData[m_nSize] = value;
    ++m_nSize;
    return S_OK;
  }

  // Inserts value at nIndex (0 .. size; size appends). E_INVALIDARG for any other index.
  HRESULT Insert(int32_t nIndex, const TYPE& value) {
    if (!ORV_CHECK_AS(nIndex >= 0 && nIndex <= m_nSize, "false")) return E_INVALIDARG;
    HRESULT hr = SetSizeInternal(m_nSize + 1);
    if (FAILED(hr)) return hr;
    std::memmove(static_cast<void*>(m_pData + nIndex + 1), static_cast<const void*>(m_pData + nIndex),
                 sizeof(TYPE) * static_cast<size_t>(m_nSize - nIndex));
    m_pData[nIndex] = value;
    ++m_nSize;
    return S_OK;
  }

  // First index holding value, or -1 (no check is reported for an empty array).
  int32_t IndexOf(const TYPE& value) const {
    if (m_nSize < 1) return -1;
    return IndexOf(value, 0, m_nSize);
  }

  // First index in start .. start+count-1 holding value, or -1. The range must lie inside the
  // array (start < size); otherwise the failure is reported and -1 returned.
  int32_t IndexOf(const TYPE& value, int32_t nStart, int32_t nNumElements) const {
    if (!ORV_CHECK_AS(nStart >= 0 && nStart < m_nSize && nNumElements >= 0 &&
                          static_cast<int64_t>(nStart) + nNumElements <= m_nSize,
                      "false"))
      return -1;
    for (int32_t i = nStart; i < nStart + nNumElements; ++i)
      if (m_pData[i] == value) return i;
    return -1;
  }

  // Frees the storage; size and capacity become 0.
  void RemoveAll() { SetSizeInternal(0); }

  // Capacity step: 0 frees everything; a capacity not above the current one does nothing;
  // otherwise grows to max(n, capacity + step) with step = capacity or 16. E_INVALIDARG for
  // n < 0; E_OUTOFMEMORY when the heap refuses or the byte size cannot be represented, with
  // the array unchanged.
  HRESULT SetSizeInternal(int32_t nNewMaxSize) {
    if (!ORV_CHECK_AS(nNewMaxSize >= 0, "false")) return E_INVALIDARG;
    if (nNewMaxSize == 0) {
      if (m_pData) {
        std::free(m_pData);
        m_pData = nullptr;
      }
      m_nMaxSize = 0;
      m_nSize = 0;
      return S_OK;
    }
    if (m_pData && nNewMaxSize <= m_nMaxSize) return S_OK;
    const int64_t step = m_nMaxSize == 0 ? 16 : m_nMaxSize;
    int64_t capacity = static_cast<int64_t>(m_nMaxSize) + step;
    if (nNewMaxSize > capacity) capacity = nNewMaxSize;
    if (capacity > INT32_MAX || static_cast<uint64_t>(capacity) > SIZE_MAX / sizeof(TYPE)) return E_OUTOFMEMORY;
    void* p = orv::g_pfnArrayRealloc(m_pData, static_cast<size_t>(capacity) * sizeof(TYPE));
    if (!p) return E_OUTOFMEMORY;
    m_pData = static_cast<TYPE*>(p);
    m_nMaxSize = static_cast<int32_t>(capacity);
    return S_OK;
  }

  // The elements, contiguous (null while nothing is allocated): GetSize() of them.
  TYPE* Data() { return m_pData; }
  const TYPE* Data() const { return m_pData; }

  // Slots allocated (for tests and callers that reserve).
  int32_t GetMaxSize() const { return m_nMaxSize; }

 protected:
  TYPE* m_pData;
  int32_t m_nSize;
  int32_t m_nMaxSize;

 private:
  static TYPE& Scratch() {
    static TYPE s_scratch;
    s_scratch = TYPE{};
    return s_scratch;
  }
};
