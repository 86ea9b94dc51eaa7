/*
 * Implements the intrusive reference count and its fatal assertion, which shows a modal error box
 * and exits.
 */
#include "foundation/referencecount.h"

#include <cstdio>
#include <cstdlib>

#include "platform/MessageBox.h"

void AssertionFailed(const char* expression, const char* description, const char* file, int32_t line) {
  // Sized for long source paths; snprintf cuts anything longer.
  char szMsg[1024];
  std::snprintf(szMsg, sizeof(szMsg), "Expr: (%s)\n(%s)\nFile: %s\nLine: %d\n", description ? description : "",
                expression ? expression : "", file ? file : "", line);
  platform::MessageBox(nullptr, szMsg, "ASSERTION FAILED!", MB_OK | MB_ICONERROR);
  std::exit(1);
}

int32_t CReferenceCounter::AddRef() { return ++m_nRefCount; }

int32_t CReferenceCounter::Release() {
  // Kept in a local: after delete this, no member may be read.
  const int32_t n = --m_nRefCount;
  if (n == 0) delete this;
  return n;
}

int32_t CReferenceCounter::GetRefCount() { return m_nRefCount; }

CReferenceCounter::~CReferenceCounter() {
  // Release deletes only at 0; reaching here with any other count shows the box and exits.
  if (m_nRefCount != 0) AssertionFailed("m_nRefCount==0", "\"Theres a reference on it!\"", __FILE__, __LINE__);
}
