/*
 * Release only counts its calls and returns S_OK, freeing nothing.
 */
#include "modules/network/WSNDevice.h"

HRESULT COrvWSNDevice::Release() {
  ++m_nReleaseCount;
  return S_OK;
}
