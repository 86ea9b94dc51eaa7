// KvDevLoader: binds the unit module "KvDev.dll" at run time and owns its device. LoadKV
// returns 0 or E_FAIL (0x80004005); every failure, a missing file included, is shown in a box.
// The destructor releases the device through the module's release export.
#pragma once

#include "orv/IKvDevice.h"
#include "orv/OrvWinTypes.h"

class KvDevLoader {
 public:
  explicit KvDevLoader(HINSTANCE hInstance);
  ~KvDevLoader();
  KvDevLoader(const KvDevLoader&) = delete;
  KvDevLoader& operator=(const KvDevLoader&) = delete;

  HRESULT LoadKV();
  // The bound device; null when not bound or released. Owned by this loader.
  IKvDevice* GetKvDevice() const { return m_pKvDevice; }

 private:
  HINSTANCE m_hInstance;
  IKvDevice* m_pKvDevice;
  HMODULE m_hKvModule;
};
