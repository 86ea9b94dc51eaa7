// KvDev.dll loaded by file name as the game loads it: exactly the two exports, a working
// device behind them, and a release that nulls the caller's pointer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "orv/IKvDevice.h"
#include "platform/module.h"

namespace {

std::string ModulePath() {
  const char* bin = std::getenv("ORV_BIN_DIR");
  return std::string(bin ? bin : ".") + "/KvDev.dll";
}

TEST(KvDevModule, FactoryAndReleaseByName) {
  HMODULE module = platform::LoadLibrary(ModulePath().c_str());
  ASSERT_NE(module, nullptr) << platform::LastErrorText();
  auto create = reinterpret_cast<PFN_CreateKVDevice>(platform::GetProcAddress(module, "CreateKVDevice"));
  auto release = reinterpret_cast<PFN_ReleaseKVDevice>(platform::GetProcAddress(module, "ReleaseKVDevice"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(release, nullptr);
  // Module internals stay hidden.
  EXPECT_EQ(platform::GetProcAddress(module, "_ZN2kv8ParseKvoERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPNS_14KvoDescriptionEPS5_"), nullptr);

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
