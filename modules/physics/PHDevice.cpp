/*
 * Release only counts its calls and returns S_OK, freeing nothing.
 */
#include "modules/physics/PHDevice.h"

HRESULT COrvPHDevice::Release() {
  ++m_nReleaseCount;
  return S_OK;
}
