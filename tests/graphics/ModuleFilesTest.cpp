// The four module files, loaded by file name as the game's loader does, with their factory
// and release exports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "orv/IOrvDXDevice.h"
#include "orv/IOrvGENDevice.h"
#include "orv/IOrvPHDevice.h"
#include "orv/IOrvWSNDevice.h"
#include "platform/Module.h"
#include "tests/support/ModuleFile.h"

namespace {

// Creates the device, releases it through its own Release as often as the game does (and
// more), then destroys it through the release export, which nulls the pointer.
template <class Device, typename Create, typename Release>
void CheckStandIn(const char* file, const char* create, const char* release) {
  SCOPED_TRACE(file);
  const auto loaded = LoadModuleFile<Create, Release>(file, create, release);
  ASSERT_TRUE(loaded.Usable()) << loaded.error;
  HMODULE module = loaded.handle;
  const Create pfnCreate = loaded.create;
  const Release pfnRelease = loaded.release;
  Device* device = nullptr;
  ASSERT_EQ(pfnCreate(module, &device), S_OK);
  ASSERT_NE(device, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device->Release(), S_OK);
  EXPECT_EQ(pfnRelease(&device), S_OK);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(pfnRelease(&device), S_OK);  // nothing left: still fine
  EXPECT_LT(pfnCreate(module, nullptr), 0);
  EXPECT_LT(pfnRelease(nullptr), 0);
}

TEST(ModuleFiles, GeneralPhysicsNetwork) {
  CheckStandIn<IOrvGENDevice, PFN_CreateGENDevice, PFN_ReleaseGENDevice>("Orv_GEN.dll", "CreateGENDevice",
                                                                         "ReleaseGENDevice");
  CheckStandIn<IOrvPHDevice, PFN_CreatePhysicsDevice, PFN_ReleasePhysicsDevice>("Orv_PH.dll", "CreatePhysicsDevice",
                                                                                "ReleasePhysicsDevice");
  CheckStandIn<IOrvWSNDevice, PFN_CreateNetworkDevice, PFN_ReleaseNetworkDevice>("Orv_WSN.dll", "CreateNetworkDevice",
                                                                                 "ReleaseNetworkDevice");
}

// Without a window the graphics device still hands out its managers, and tears down cleanly.
TEST(ModuleFiles, GraphicsWithoutAWindow) {
  const auto loaded =
      LoadModuleFile<PFN_CreateGFXDevice, PFN_ReleaseGFXDevice>("Orv_DX.dll", "CreateGFXDevice", "ReleaseGFXDevice");
  ASSERT_TRUE(loaded.Usable()) << loaded.error;
  HMODULE module = loaded.handle;
  const auto pfnCreate = loaded.create;
  const auto pfnRelease = loaded.release;
  IOrvDXDevice* device = nullptr;
  ASSERT_EQ(pfnCreate(module, &device), S_OK);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetWindowHandle(), nullptr);
  EXPECT_EQ(device->GetNativeDevice(), nullptr);
  ASSERT_NE(device->GetDialogManager(), nullptr);
  ASSERT_NE(device->GetTextureManager(), nullptr);
  ASSERT_NE(device->GetCamera(), nullptr);
  const OrvViewState* view = device->GetCamera()->GetViewState();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->fOffsetX, 0.0f);
  EXPECT_EQ(view->fOffsetY, 0.0f);
  EXPECT_EQ(view->fZoom, 1.0f);
  // Calls that need a window or render device are refused, not crashed on.
  EXPECT_NE(device->CreateRenderDevice(true, 800, 600, 0), 0);
  EXPECT_NE(device->RunMainLoop(nullptr), 0);
  device->BeginFrame(true, true, false);
  device->PrintText(0, 0, 0, 0, OrvColour{0, 0, 0, 1}, "x %d", 1);
  device->FinishFrame();
  device->EndFrame();
  device->OnDeviceDestroyed();
  device->OnDeviceDestroyed();
  device->Cleanup();
  EXPECT_EQ(pfnRelease(&device), S_OK);
  EXPECT_EQ(device, nullptr);
}

}  // namespace
