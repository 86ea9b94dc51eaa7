// KvDev.dll loaded by file name as the game loads it: exactly the two exports, a working
// device behind them, and a release that nulls the caller's pointer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "orv/IKvDevice.h"
#include "platform/Module.h"
#include "tests/support/ModuleFile.h"

namespace {

TEST(KvDevModule, FactoryAndReleaseByName) {
  const auto file =
      LoadModuleFile<PFN_CreateKVDevice, PFN_ReleaseKVDevice>("KvDev.dll", "CreateKVDevice", "ReleaseKVDevice");
  ASSERT_TRUE(file.Usable()) << file.error;
  HMODULE module = file.handle;
  const auto create = file.create;
  const auto release = file.release;
  // Module internals stay hidden.
  EXPECT_EQ(
      platform::GetProcAddress(
          module, "_ZN2kv8ParseKvoERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPNS_14KvoDescriptionEPS5_"),
      nullptr);

  IKvDevice* device = nullptr;
  ASSERT_EQ(create(module, &device), 0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Init(), 0);
  EXPECT_NE(device->GetTextureManager(), nullptr);
  EXPECT_NE(device->GetSpriteRenderer(), nullptr);
  // Without a graphics device the frame calls do nothing harmful.
  const int32_t all = -1;
  const double time = 0.0;
  const float elapsed = 0.02f;
  KvRenderState state{};
  device->UpdateUnits(&all, &time, &elapsed, 0, nullptr);
  device->RenderUnits(&time, &elapsed, &state, 1);
  device->OnDeviceLost();
  device->OnDeviceLost();
  device->ReleaseUnits();
  EXPECT_EQ(device->Release(), 0);
  EXPECT_EQ(device->Release(), 0);

  EXPECT_EQ(release(&device), 0);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(release(&device), 0);  // nothing left to release
  EXPECT_LT(create(module, nullptr), 0);
  EXPECT_LT(release(nullptr), 0);
}

}  // namespace
