// The physics device of Orv_PH.dll: a stand-in that holds no resources. Release may be
// called any number of times; only the module's release function destroys the object.
#pragma once
#include "orv/IOrvPHDevice.h"

class COrvPHDevice final : public IOrvPHDevice {
 public:
  // Marks the device released -> 0, every time.
  HRESULT Release() override;
  // Number of Release calls so far.
  int32_t ReleaseCount() const { return m_nReleaseCount; }

 private:
  int32_t m_nReleaseCount = 0;
};
