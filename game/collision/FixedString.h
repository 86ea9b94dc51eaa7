// CFixedString: text of at most 259 narrow characters with a UTF-16 copy on demand. Both
// buffers (260 characters each) are allocated at the first assignment; before it GetText
// and GetWideText return null. Copies get buffers of their own.
#pragma once
#include <cstdint>

class CFixedString {
 public:
  static constexpr int32_t kCapacity = 260;  // characters per buffer, terminator included

  CFixedString();
  CFixedString(const char* pszText);  // implicit: a name can be given as a plain text
  CFixedString(const CFixedString& o);
  CFixedString(CFixedString&& o) noexcept;
  ~CFixedString();

  // Keeps the first 259 characters of pszText (null is taken as ""); pszText may point
  // into this object's own buffer.
  CFixedString& operator=(const char* pszText);
  CFixedString& operator=(const CFixedString& o);
  CFixedString& operator=(CFixedString&& o) noexcept;

  const char* GetText() const { return m_pszText; }
  // Converts the narrow (UTF-8) text to UTF-16 into the wide buffer and returns it.
  const char16_t* GetWideText();
  int32_t GetLength() const { return m_pszText ? m_nLength : 0; }

 private:
  char* m_pszText;
  char16_t* m_pwszText;
  int32_t m_nLength;
};
