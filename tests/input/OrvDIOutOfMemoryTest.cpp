// OrvDI::Init with each of its allocations failing in turn, over the scripted input service
// with a keyboard, a mouse and one controller: Init answers 2, or 0 without the joystick
// when only the joystick's start ran out; every service object made is released again
// (the sanitizer build checks the heap at exit); and a later Init on the same device
// starts all three devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/input/OrvDI.h"
#include "platform/dinput/DirectInputFake.h"
#include "platform/Window.h"
#include "tests/input/InputTestSupport.h"
#include "tests/platform/FailingNew.h"

using platform::dinput::FakeDevice;
using platform::dinput::FakeInput;
using platform::dinput::FakeInstall;

namespace {

struct CInitRun {
  CScratchDir dir;
  FakeInput fake;
  FakeInstall install{fake};
  PlatformWindow window{};
  OrvDI di{nullptr};
  int result = -1;

  CInitRun() { fake.AddController("Pad"); }
  int Init() { return di.Init(&window, nullptr, false); }
  std::vector<FakeDevice*> Devices() { return {&fake.keyboard, &fake.mouse, &fake.controllers.front().device}; }
  void ExpectAllReleased() {
    EXPECT_EQ(fake.LiveServices(), 0);
    for (FakeDevice* d : Devices()) EXPECT_EQ(d->createCount, d->releaseCount);
  }
};

void CheckRun(CInitRun& run, int failAt) {
  SCOPED_TRACE(testing::Message() << "failing allocation " << failAt);
  const bool joystick = run.di.GetJoystick(nullptr);
  run.di.Release();
  const std::vector<std::string> log = input_test::LogLines();
  const bool warned = std::find(log.begin(), log.end(), "warning: no joystick active") != log.end();
  if (run.result == 0) {
    // Either the joystick's start ran out, or the service could not take an axis range,
    // whose result the joystick does not check (it reads with the default range then).
    const size_t ranges = run.fake.controllers.front().device.ranges.size();
    EXPECT_TRUE((!joystick && warned) || (joystick && ranges == 1)) << "joystick " << joystick << ", ranges " << ranges;
  } else {
    EXPECT_EQ(run.result, 2);
    EXPECT_FALSE(run.di.IsRunning());
  }
  run.ExpectAllReleased();
  EXPECT_EQ(run.Init(), 0);
  EXPECT_TRUE(run.di.GetJoystick(nullptr));
  for (FakeDevice* d : run.Devices()) EXPECT_TRUE(d->created);
  EXPECT_TRUE(run.fake.keyboard.acquired && run.fake.mouse.acquired);
  run.di.Release();
  run.ExpectAllReleased();
}

TEST(OrvDIOutOfMemory, EveryFailedAllocationOfInitIsAnsweredAndLeavesNothing) {
  const int allocations = failing_new::EachAllocationFailing([] { return std::make_unique<CInitRun>(); },
                                                             [](CInitRun& run) { run.result = run.Init(); }, CheckRun);
  // Service, three module devices, three service devices, two events at least.
  EXPECT_GE(allocations, 9);
}

}  // namespace
