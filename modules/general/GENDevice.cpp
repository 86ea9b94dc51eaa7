/*
 * Release counts its calls and always succeeds; it frees nothing.
 */
#include "modules/general/GENDevice.h"

HRESULT COrvGENDevice::Release() {
  ++m_nReleaseCount;
  return S_OK;
}
