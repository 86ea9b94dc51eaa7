// The network device of Orv_WSN.dll: a stand-in that holds no resources. Release may be
// called any number of times; only the module's release function destroys the object.
#pragma once
#include "orv/IOrvWSNDevice.h"

class COrvWSNDevice final : public IOrvWSNDevice {
 public:
  // Marks the device released -> 0, every time.
  HRESULT Release() override;
  // Number of Release calls so far.
  int32_t ReleaseCount() const { return m_nReleaseCount; }

 private:
  int32_t m_nReleaseCount = 0;
};
