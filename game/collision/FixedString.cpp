/*
 * Implements CFixedString, whose narrow buffer and zero-filled wide buffer are allocated with
 * nothrow new by the first assignment from text. Copy construction and copy assignment go through
 * that assignment, so each copy gets buffers of its own. Moves take the other object's buffers and
 * leave it unassigned. GetWideText converts the narrow text again on every call.
 */
#include "game/collision/FixedString.h"

#include <cstring>
#include <new>

#include "platform/Text.h"

CFixedString::CFixedString() : m_pszText(nullptr), m_pwszText(nullptr), m_nLength(0) {}

CFixedString::CFixedString(const char* pszText) : CFixedString() { *this = pszText; }

CFixedString::CFixedString(const CFixedString& o) : CFixedString() {
  // Copying an unassigned source leaves this object unassigned, so its GetText stays null.
  if (o.m_pszText) *this = o.m_pszText;
}

CFixedString::CFixedString(CFixedString&& o) noexcept
    : m_pszText(o.m_pszText), m_pwszText(o.m_pwszText), m_nLength(o.m_nLength) {
  o.m_pszText = nullptr;
  o.m_pwszText = nullptr;
  o.m_nLength = 0;
}

CFixedString::~CFixedString() {
  delete[] m_pszText;
  delete[] m_pwszText;
}

CFixedString& CFixedString::operator=(const char* pszText) {
  if (!pszText) pszText = "";
  // The buffer is cleared before the copy: a source inside it is saved first.
  char szSaved[kCapacity];
  if (m_pszText && pszText >= m_pszText && pszText < m_pszText + kCapacity) {
    const size_t n = strnlen(pszText, static_cast<size_t>(m_pszText + kCapacity - pszText));
    std::memcpy(szSaved, pszText, n);
    szSaved[n] = '\0';
    pszText = szSaved;
  }
  if (!m_pszText) m_pszText = new (std::nothrow) char[kCapacity];
  if (!m_pwszText) m_pwszText = new (std::nothrow) char16_t[kCapacity]();
  // A failed narrow allocation leaves the length 0 and GetText null, even if the wide buffer was
  // allocated.
  if (!m_pszText) {
    m_nLength = 0;
    return *this;
  }
  std::memset(m_pszText, 0, kCapacity);
  // A 300-character source keeps its first 259 characters, with the terminator at index 259.
  m_nLength = static_cast<int32_t>(strnlen(pszText, kCapacity - 1));
  std::memcpy(m_pszText, pszText, static_cast<size_t>(m_nLength));
  m_pszText[m_nLength] = '\0';
  return *this;
}

CFixedString& CFixedString::operator=(const CFixedString& o) {
  if (this != &o) *this = o.m_pszText;
  return *this;
}

CFixedString& CFixedString::operator=(CFixedString&& o) noexcept {
  if (this != &o) {
    // The old buffers are freed before o's are taken; o is left unassigned, with null buffers and
    // length 0.
    delete[] m_pszText;
    delete[] m_pwszText;
    m_pszText = o.m_pszText;
    m_pwszText = o.m_pwszText;
    m_nLength = o.m_nLength;
    o.m_pszText = nullptr;
    o.m_pwszText = nullptr;
    o.m_nLength = 0;
  }
  return *this;
}

const char16_t* CFixedString::GetWideText() {
  if (!m_pszText || !m_pwszText) return nullptr;
  // UTF-8 never needs more UTF-16 units than bytes, so m_nLength + 1 units always suffice.
  if (platform::MultiByteToWideChar(m_pszText, -1, m_pwszText, m_nLength + 1) == 0) m_pwszText[0] = u'\0';
  return m_pwszText;
}
