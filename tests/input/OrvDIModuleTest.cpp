// Orv_DI.dll loaded by file name, as the game binds it: its exports and its log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "orv/IOrvDIDevice.h"
#include "platform/Module.h"
#include "tests/support/ModuleFile.h"
#include "tests/input/InputTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

using Module = ModuleFile<PFN_CreateDIDevice, PFN_ReleaseDIDevice>;

Module LoadInputModule() {
  Module m = LoadModuleFile<PFN_CreateDIDevice, PFN_ReleaseDIDevice>("Orv_DI.dll", "CreateDIDevice", "ReleaseDIDevice");
  EXPECT_TRUE(m.Usable()) << m.error;
  return m;
}

TEST(OrvDIModule, ExportsTheFactoryPairAndOrvVectorOnly) {
  const Module m = LoadInputModule();
  ASSERT_NE(m.handle, nullptr);
  EXPECT_NE(m.create, nullptr);
  EXPECT_NE(m.release, nullptr);
  EXPECT_NE(platform::GetProcAddress(m.handle, "_ZN9OrvVectorC1Ev"), nullptr);
  EXPECT_NE(platform::GetProcAddress(m.handle, "_ZN9OrvVector9NormalizeEv"), nullptr);
  for (const char* hidden : {"g_bOrvDIFlushLog", "_ZN5OrvDI7ReleaseEv", "_ZN8platform18DirectInput8CreateEPvjRK4GUIDPS1_S0_"})
    EXPECT_EQ(platform::GetProcAddress(m.handle, hidden), nullptr) << hidden;
}

TEST(OrvDIModule, CreateAndReleaseLeaveExactlyThreeLines) {
  CScratchDir dir;
  const Module m = LoadInputModule();
  ASSERT_NE(m.create, nullptr);
  IOrvDIDevice* device = nullptr;
  ASSERT_EQ(m.create(m.handle, &device), 0);
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->IsRunning());
  EXPECT_EQ(device->Update(), 2);
  EXPECT_EQ(device->GetPosition(0, nullptr), 7);
  ASSERT_EQ(m.release(&device), 0);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(input_test::LogLines(), (Lines{"online (waiting for initialization call)",
                                           "shutting down DirectInput", "offline (ok)"}));

  // A second device truncates the log.
  ASSERT_EQ(m.create(m.handle, &device), 0);
  device->Release();
  device->Release();
  ASSERT_EQ(m.release(&device), 0);
  EXPECT_EQ(input_test::LogLines(), (Lines{"online (waiting for initialization call)",
                                           "shutting down DirectInput", "offline (ok)"}));
}

TEST(OrvDIModule, FactoryAndReleaseRejectBadPointers) {
  CScratchDir dir;
  const Module m = LoadInputModule();
  ASSERT_NE(m.create, nullptr);
  IOrvDIDevice* device = nullptr;
  ASSERT_EQ(m.create(m.handle, &device), 0);
  IOrvDIDevice* const first = device;
  EXPECT_EQ(m.create(m.handle, &device), 2);
  EXPECT_EQ(device, first);
  EXPECT_EQ(m.create(m.handle, nullptr), 2);
  EXPECT_EQ(m.release(nullptr), 2);
  ASSERT_EQ(m.release(&device), 0);
  EXPECT_EQ(m.release(&device), 2);
  EXPECT_EQ(device, nullptr);
  // The first device's log was not disturbed by the refused creation.
  EXPECT_EQ(input_test::LogLines().size(), 3u);
}

}  // namespace
