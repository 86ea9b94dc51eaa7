// Parameters in force and parameters waiting for the next commit (DS3D_DEFERRED), as kept by
// the listener and by every 3D buffer.
#pragma once
#include "platform/dmusic/DirectMusic.h"

namespace platform::dmusic {

template <typename TParams>
class CDeferredParams {
 public:
  const TParams& Current() const { return m_current; }
  // What a reader sees: the waiting parameters when there are any.
  const TParams& Latest() const { return m_bPending ? m_pending : m_current; }
  // Stores params for now (true: the caller applies them) or for the next commit (false).
  bool Set(const TParams& params, DWORD apply) {
    if (apply == DS3D_DEFERRED) {
      m_pending = params;
      m_bPending = true;
      return false;
    }
    m_current = params;
    m_bPending = false;
    return true;
  }
  // GetAllParameters: checks params (CheckParamsOut) and fills it with Latest().
  HRESULT Get(TParams* params) const {
    const HRESULT hr = CheckParamsOut(params);
    if (hr == S_OK) *params = Latest();
    return hr;
  }
  // SetAllParameters: checks params (CheckParamsIn) and stores them, calling applyNow()
  // when they are in force at once.
  template <class ApplyNow>
  HRESULT Set(const TParams* params, DWORD apply, ApplyNow applyNow) {
    const HRESULT hr = CheckParamsIn(params, apply);
    if (hr == S_OK && Set(*params, apply)) applyNow();
    return hr;
  }
  // Makes the waiting parameters current; true when there were any (the caller applies them).
  bool Commit() {
    if (!m_bPending) return false;
    m_current = m_pending;
    m_bPending = false;
    return true;
  }

 private:
  TParams m_current{};
  TParams m_pending{};
  bool m_bPending = false;
};

}  // namespace platform::dmusic
