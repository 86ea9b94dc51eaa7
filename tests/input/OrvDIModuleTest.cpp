// Orv_DI.dll loaded by file name, as the game binds it: its exports and its log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "orv/IOrvDIDevice.h"
#include "platform/Module.h"
#include "platform/Window.h"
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
  for (const char* hidden :
       {"g_bOrvDIFlushLog", "_ZN5OrvDI7ReleaseEv", "_ZN8platform18DirectInput8CreateEPvjRK4GUIDPS1_S0_"})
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
  EXPECT_EQ(input_test::LogLines(),
            (Lines{"online (waiting for initialization call)", "shutting down DirectInput", "offline (ok)"}));

  // A second device truncates the log.
  ASSERT_EQ(m.create(m.handle, &device), 0);
  device->Release();
  device->Release();
  ASSERT_EQ(m.release(&device), 0);
  EXPECT_EQ(input_test::LogLines(),
            (Lines{"online (waiting for initialization call)", "shutting down DirectInput", "offline (ok)"}));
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

// A device of the module file, created in a private working directory and released at the end.
class OrvDIModuleDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m.create, nullptr);
    ASSERT_EQ(m.create(m.handle, &device), 0);
  }
  void TearDown() override {
    if (device) {
      EXPECT_EQ(m.release(&device), 0);
    }
  }

  CScratchDir dir;
  const Module m = LoadInputModule();
  IOrvDIDevice* device = nullptr;
};

// Init fails without a window (the keyboard's cooperative level needs one); the joystick it
// had constructed was never started, so there is no joystick.
TEST_F(OrvDIModuleDevice, AFailedInitLeavesNoJoystick) {
  ASSERT_EQ(device->Init(nullptr, nullptr, true), 2);
  EXPECT_EQ(input_test::LogLines().back(), "error: Init(Keyboard) failed");
  input_test::ExpectNoJoystick(device);
  EXPECT_EQ(device->Update(), 2);  // not running
}

// The kind is checked before the pointer: the keyboard and unknown kinds give 7 with a null
// position too; the mouse and the joystick refuse a null position with 2.
TEST_F(OrvDIModuleDevice, GetPositionChecksTheKindBeforeThePointer) {
  const struct Case {
    int kind;
    bool null;
    int result;
  } cases[] = {
      {0, true, 7}, {0, false, 7}, {3, true, 7},  {-1, false, 7},
      {1, true, 2}, {2, true, 2},  {1, false, 0}, {2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (c.null ? ", null" : ""));
    POINT p{-7, -7};
    EXPECT_EQ(device->GetPosition(c.kind, c.null ? nullptr : &p), c.result);
    EXPECT_EQ(p.x, c.result == 0 ? 0 : -7);
    EXPECT_EQ(p.y, c.result == 0 ? 0 : -7);
  }
}

// The mouse position starts inside its cage: at (0, 0) when the cage holds it, else at the
// cage's nearest edges; a cage whose right edge is -1 is no cage.
TEST_F(OrvDIModuleDevice, TheMouseStartsInsideItsCage) {
  PlatformWindow window{};
  window.nativeId = 0x7777;  // no such window has the focus: the devices start unacquired
  const struct Case {
    RECT cage;
    POINT start;
  } cases[] = {
      {{0, 0, 315, 235}, {0, 0}},   {{100, 120, 200, 220}, {100, 120}}, {{-50, -40, -10, -5}, {-10, -5}},
      {{-50, 10, 50, 20}, {0, 10}}, {{100, 120, -1, 220}, {0, 0}},  // no cage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cage " << c.cage.left << ", " << c.cage.top << ", " << c.cage.right << ", "
                                      << c.cage.bottom);
    ASSERT_EQ(device->Init(&window, &c.cage, false), 0);  // each Init starts a new mouse
    POINT p{-7, -7};
    EXPECT_EQ(device->GetPosition(2, &p), 0);
    EXPECT_EQ(p.x, c.start.x);
    EXPECT_EQ(p.y, c.start.y);
  }
}

}  // namespace
