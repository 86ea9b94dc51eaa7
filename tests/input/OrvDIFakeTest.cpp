// OrvDI and its keyboard, mouse and joystick against the scripted input service.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/input/OrvDI.h"
#include "platform/dinput/DirectInputFake.h"
#include "platform/Window.h"
#include "tests/input/InputTestSupport.h"

using platform::dinput::FakeController;
using platform::dinput::FakeDevice;
using platform::dinput::FakeInput;
using platform::dinput::FakeInstall;
using Lines = std::vector<std::string>;

namespace {

// Turns a signed value into the DWORD that DIDEVICEOBJECTDATA::dwData holds, so negative moves can
// be queued; NegativeMoves queues D(-4) and expects the position to end at -4.
DWORD D(int32_t v) { return static_cast<DWORD>(v); }

// Members are built in declaration order and destroyed in reverse. install takes fake by
// reference, so it comes after fake. di comes last, so it is destroyed first, while the fake
// service and devices it releases still exist.
class OrvDIFake : public ::testing::Test {
 protected:
  CScratchDir dir;
  FakeInput fake;
  FakeInstall install{fake};
  PlatformWindow window{};
  std::unique_ptr<OrvDI> di = std::make_unique<OrvDI>(nullptr);

  // The third argument is the flush flag that FlushFlagMakesEntriesVisibleAtOnce passes as true.
  // Across these tests, 0 means started and 2 means a failed start.
  int Init(const RECT* cage = nullptr) { return di->Init(&window, cage, false); }
  // Destroys the device (its log is closed) and returns the log.
  Lines Finish() {
    // LogLines is read only after destruction, so the returned log includes the shutdown lines
    // ("shutting down DirectInput" through "offline (ok)").
    di.reset();
    return input_test::LogLines();
  }
};

// ---------------------------------------------------------------- start and its failures

TEST_F(OrvDIFake, StartWithoutJoystickOpensEveryDeviceAsTheGameNeedsIt) {
  // With no controller added, Init still returns 0: a missing joystick only adds a warning to the
  // log.
  ASSERT_EQ(Init(), 0);
  EXPECT_TRUE(di->IsRunning());
  for (FakeDevice* d : {&fake.keyboard, &fake.mouse}) {
    EXPECT_TRUE(d->created);
    EXPECT_EQ(d->window, &window);
    EXPECT_EQ(d->cooperativeFlags, DWORD{DISCL_NONEXCLUSIVE | DISCL_FOREGROUND});
    EXPECT_TRUE(d->acquired);
  }
  EXPECT_EQ(fake.keyboard.dataFormat, &c_dfDIKeyboard);
  EXPECT_EQ(fake.mouse.dataFormat, &c_dfDIMouse);
  // The 16-event mouse buffer is what limits each Update to sixteen events in
  // MouseReadsSixteenEventsPerUpdateAndReleasesLastOneUpdate.
  EXPECT_EQ(fake.mouse.bufferSize, 16u);
  EXPECT_NE(fake.mouse.notification, nullptr);
  // One enumeration runs even though the fake has no controllers; its empty result produces "no
  // joystick found".
  EXPECT_EQ(fake.enumerations, 1);

  input_test::ExpectNoJoystick(di.get());

  // The devices start in the order keyboard, mouse, joystick. The empty joystick is released
  // during Init, so shutdown releases only the keyboard, then the mouse.
  EXPECT_EQ(
      Finish(),
      (Lines{"online (waiting for initialization call)", "calling initialization", "crancking up keyboard",
             "keyboard online", "crancking up mouse", "mouse online", "crancking up joystick", "no joystick found",
             "releasing joystick", "input device offline (ok)", "warning: no joystick active",
             "initialized (online and ready)", "shutting down DirectInput", "releasing keyboard",
             "input device offline (ok)", "releasing mouse", "input device offline (ok)", "offline (ok)"}));
  // Destroying the OrvDI must leave no service alive and no device created.
  EXPECT_EQ(fake.LiveServices(), 0);
  EXPECT_FALSE(fake.keyboard.created);
  EXPECT_FALSE(fake.mouse.created);
}

// One row of StartFailures. script changes the fake before Init to inject a single failure. result
// is Init's expected return value.
struct StartFailure {
  const char* name;
  void (*script)(FakeInput&);
  int result;
  Lines tail;  // the log after "calling initialization", up to the release
};

class StartFailures : public OrvDIFake, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailures, LogExactlyAndLeaveNothingHalfStarted) {
  // The script runs before Init because every failure it injects belongs to the startup sequence.
  GetParam().script(fake);
  EXPECT_EQ(Init(), GetParam().result);
  EXPECT_EQ(di->IsRunning(), GetParam().result == 0);
  // After a failed start the object must answer like one never started: Update gives 2, no key is
  // pressed, and the mouse position is zeroed with result 0.
  if (GetParam().result != 0) {
    EXPECT_EQ(di->Update(), 2);  // not running
    EXPECT_FALSE(di->IsPressed(0, 1));
    POINT p{3, 3};
    EXPECT_EQ(di->GetPosition(2, &p), 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
  }
  // Release is called in both outcomes, so a successful start and a half-finished one must both
  // end with no live service and no created device.
  di->Release();
  EXPECT_EQ(fake.LiveServices(), 0);
  EXPECT_FALSE(fake.keyboard.created);
  EXPECT_FALSE(fake.mouse.created);
  // Only the part of the log after "calling initialization" is checked, because the lines before
  // it are the same in every case.
  const Lines log = input_test::LinesAfter(Finish(), "calling initialization");
  // Only the first tail.size() lines are compared. std::min keeps the iterator inside the log when
  // it is shorter, and the comparison then fails instead of reading past the end.
  const Lines head(log.begin(), log.begin() + std::min(log.size(), GetParam().tail.size()));
  EXPECT_EQ(head, GetParam().tail);
}

// The two lines of a successful keyboard start. Every mouse failure row puts them first.
const Lines kKeyboardOk = {"crancking up keyboard", "keyboard online"};
// Joins the parts in the given order. For example, Concat({{"a"}, {"b", "c"}}) gives {"a", "b",
// "c"}.
Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// The expected ending when a mouse step fails: the mouse is released, the error is logged, and the
// service is shut down. Lines after these are not compared.
const Lines kMouseFailEnd = {"releasing mouse", "input device offline (ok)", "error: Init(Mouse) failed",
                             "shutting down DirectInput"};
// The same ending for a keyboard failure. In these rows no mouse line comes first, because the
// mouse is never started.
const Lines kKeyboardFailEnd = {"releasing keyboard", "input device offline (ok)", "error: Init(Keyboard) failed",
                                "shutting down DirectInput"};

// Each row injects one failure. Any keyboard or mouse error, or a failure to create the service,
// gives 2. Controller problems still give 0. The final lambda uses each row's name as the test
// name.
INSTANTIATE_TEST_SUITE_P(
    OrvDIStart, StartFailures,
    ::testing::Values(
        StartFailure{"Service",
                     [](FakeInput& f) { f.createResult = DIERR_GENERIC; },
                     2,
                     {"error: DirectInput8Create() failed", "shutting down DirectInput"}},
        StartFailure{"KeyboardCreate", [](FakeInput& f) { f.keyboard.createResult = DIERR_DEVICENOTREG; }, 2,
                     Concat({{"crancking up keyboard", "error: CreateDevice failed"}, kKeyboardFailEnd})},
        StartFailure{"KeyboardFormat", [](FakeInput& f) { f.keyboard.dataFormatResult = DIERR_INVALIDPARAM; }, 2,
                     Concat({{"crancking up keyboard", "error: SetDataFormat failed"}, kKeyboardFailEnd})},
        StartFailure{"KeyboardCoop", [](FakeInput& f) { f.keyboard.cooperativeLevelResult = E_HANDLE; }, 2,
                     Concat({{"crancking up keyboard", "error: SetCoopLevel failed"}, kKeyboardFailEnd})},
        StartFailure{"MouseCreate", [](FakeInput& f) { f.mouse.createResult = DIERR_DEVICENOTREG; }, 2,
                     Concat({kKeyboardOk, {"crancking up mouse", "error: CreateDevice failed"}, kMouseFailEnd})},
        StartFailure{"MouseFormat", [](FakeInput& f) { f.mouse.dataFormatResult = DIERR_ACQUIRED; }, 2,
                     Concat({kKeyboardOk, {"crancking up mouse", "error: SetDataFormat failed"}, kMouseFailEnd})},
        StartFailure{"MouseCoop", [](FakeInput& f) { f.mouse.cooperativeLevelResult = DIERR_INVALIDPARAM; }, 2,
                     Concat({kKeyboardOk, {"crancking up mouse", "error: SetCoopLevel failed"}, kMouseFailEnd})},
        StartFailure{"MouseEvent", [](FakeInput& f) { f.createEventFails = true; }, 2,
                     Concat({kKeyboardOk, {"crancking up mouse", "error: CreateEvent(Mouse) failed"}, kMouseFailEnd})},
        StartFailure{
            "MouseNotification", [](FakeInput& f) { f.mouse.eventNotificationResult = DIERR_ACQUIRED; }, 2,
            Concat({kKeyboardOk, {"crancking up mouse", "error: SetEventNotification(Mouse) failed"}, kMouseFailEnd})},
        StartFailure{"MouseBuffer", [](FakeInput& f) { f.mouse.propertyResult = E_NOTIMPL; }, 2,
                     Concat({kKeyboardOk, {"crancking up mouse", "error: SetProperty(Mouse) failed"}, kMouseFailEnd})},
        // A positive (success) code from the optional mouse steps is no failure.
        StartFailure{"MouseBufferNoEffect", [](FakeInput& f) { f.mouse.propertyResult = DI_PROPNOEFFECT; }, 0,
                     Concat({kKeyboardOk, {"crancking up mouse", "mouse online"}})},
        StartFailure{
            "JoystickCannotOpen", [](FakeInput& f) { f.AddController("Pad").device.createResult = DIERR_DEVICENOTREG; },
            0,
            Concat({kKeyboardOk,
                    {"crancking up mouse", "mouse online", "crancking up joystick", "error: CreateDevice failed",
                     "no joystick found", "releasing joystick", "input device offline (ok)",
                     "warning: no joystick active", "initialized (online and ready)"}})},
        StartFailure{"EnumerationFails",
                     [](FakeInput& f) {
                       // A controller exists, but the enumeration returns an error. The expected
                       // log therefore has no CreateDevice line before "no joystick found".
                       f.AddController("Pad");
                       f.enumResult = DIERR_GENERIC;
                     },
                     0,
                     Concat({kKeyboardOk,
                             {"crancking up mouse", "mouse online", "crancking up joystick", "no joystick found",
                              "releasing joystick", "input device offline (ok)", "warning: no joystick active",
                              "initialized (online and ready)"}})}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- neutral answers

TEST(OrvDINeutral, QueriesBeforeInitAreNeutralAndTouchNothing) {
  // This test builds its objects without the fixture and never calls Init, so every answer comes
  // from the not-started state.
  CScratchDir dir;
  FakeInput fake;
  FakeInstall install(fake);
  OrvDI di(nullptr);
  POINT p{5, 6};
  // Kinds 2 and 1 (mouse and joystick) zero the point and return 0. Kinds 0, 3 and -1 return 7 and
  // leave the point untouched.
  EXPECT_EQ(di.GetPosition(2, &p), 0);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  p = {5, 6};
  EXPECT_EQ(di.GetPosition(1, &p), 0);
  EXPECT_EQ(p.x, 0);
  p = {5, 6};
  for (int kind : {0, 3, -1}) {
    EXPECT_EQ(di.GetPosition(kind, &p), 7) << kind;
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 6);
  }
  // The kind is checked before the pointer. Kind 0 with a null point still gives 7, while kind 2
  // with a null point gives 2.
  EXPECT_EQ(di.GetPosition(0, nullptr), 7);
  EXPECT_EQ(di.GetPosition(2, nullptr), 2);  // no place for the answer
  const POINT d = di.GetMouseDelta();
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  float x = 1, y = 1;
  // Both axes are zeroed with result 0. A null x pointer gives 2.
  EXPECT_EQ(di.GetJoystickAxes(&x, &y), 0);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(di.GetJoystickAxes(nullptr, &y), 2);
  EXPECT_FALSE(di.GetJoystick(nullptr));
  // The loop covers out-of-range kinds -1 and 3, and index 256, which is one past the keyboard's
  // 256 entries. All must read false rather than index outside any state.
  for (int kind = -1; kind <= 3; ++kind)
    for (unsigned index : {0u, 1u, 2u, 255u, 256u}) {
      EXPECT_FALSE(di.IsPressed(kind, index));
      EXPECT_FALSE(di.IsReleased(kind, index));
    }
  EXPECT_FALSE(di.IsRunning());
  // servicesCreated stays 0, so none of these queries starts the input service behind the caller's
  // back.
  EXPECT_EQ(di.Update(), 2);
  EXPECT_EQ(fake.servicesCreated, 0);
}

// ---------------------------------------------------------------- keyboard

TEST_F(OrvDIFake, KeyHeldReleasedThenNeither) {
  // IsPressed follows the current state. IsReleased is true only on the update right after a
  // down-to-up change, so step 3 (still up) already reads neither.
  ASSERT_EQ(Init(), 0);
  struct Step {
    bool down;
    bool pressed, released;
  };
  const Step steps[] = {
      {true, true, false}, {true, true, false}, {false, false, true}, {false, false, false}, {true, true, false}};
  int n = 0;
  for (const Step& s : steps) {
    // DIK_ESCAPE is scan code 1, which is why IsPressed(0, 1) is queried below. Index 1 of the
    // keyboard kind is that key.
    fake.keyboard.Press(DIK_ESCAPE, s.down);
    fake.keyboard.Press(DIK_SPACE, true);  // a neighbour held all along
    ASSERT_EQ(di->Update(), 0);
    EXPECT_EQ(di->IsPressed(0, 1), s.pressed) << "step " << n;
    EXPECT_EQ(di->IsReleased(0, 1), s.released) << "step " << n;
    EXPECT_TRUE(di->IsPressed(0, DIK_SPACE));
    EXPECT_FALSE(di->IsReleased(0, DIK_SPACE));
    // Index 256 lies past the 256-entry key state and must read false.
    EXPECT_FALSE(di->IsPressed(0, 256));
    ++n;
  }
  // Each keyboard read asks for the full 256-byte state.
  EXPECT_EQ(fake.keyboard.readSizes.back(), 256u);
}

TEST_F(OrvDIFake, KeyboardReadFailureStopsTheUpdateBeforeTheOtherDevices) {
  fake.AddController("Pad");
  ASSERT_EQ(Init(), 0);
  // The baseline is taken after Init, so only mouse reads made by the following Updates are
  // compared.
  const int mouseReads = fake.mouse.readCalls;
  fake.keyboard.readResults.push_back(DIERR_GENERIC);
  // A keyboard read error makes Update return 2 at once. The mouse count is unchanged, and the
  // controller device is never read at all.
  EXPECT_EQ(di->Update(), 2);
  EXPECT_EQ(fake.mouse.readCalls, mouseReads);
  EXPECT_EQ(fake.controllers[0].device.readCalls, 0);
  // The failure does not stick. The next Update reads the keyboard and the mouse again and returns
  // 0.
  EXPECT_EQ(di->Update(), 0);  // the next frame reads everything again
  EXPECT_EQ(fake.mouse.readCalls, mouseReads + 1);
  const Lines log = Finish();
  // The failed read is logged once. The successful Update adds no error line.
  EXPECT_EQ(std::count(log.begin(), log.end(), "error: GetData(Keyboard) failed"), 1);
}

// ---------------------------------------------------------------- mouse

struct MouseCase {
  // In the rows below, pos is the summed position after one Update, clamped to the cage. delta is
  // the value of the last event on each axis, not the sum. TwoXEvents queues 3 and 5 and expects
  // pos 8 and delta 5.
  const char* name;
  std::optional<RECT> cage;
  std::vector<DIDEVICEOBJECTDATA> events;
  POINT pos, delta;
  bool down[3], released[3];
};

class MouseCases : public OrvDIFake, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseCases, OneUpdate) {
  const MouseCase& c = GetParam();
  // A row without a cage passes a null pointer to Init.
  ASSERT_EQ(Init(c.cage ? &*c.cage : nullptr), 0);
  for (const auto& e : c.events) fake.mouse.QueueEvent(e.dwOfs, e.dwData);
  ASSERT_EQ(di->Update(), 0);
  POINT pos{};
  ASSERT_EQ(di->GetPosition(2, &pos), 0);
  EXPECT_EQ(pos.x, c.pos.x);
  EXPECT_EQ(pos.y, c.pos.y);
  EXPECT_EQ(di->GetMouseDelta().x, c.delta.x);
  EXPECT_EQ(di->GetMouseDelta().y, c.delta.y);
  for (unsigned b = 0; b < 3; ++b) {
    EXPECT_EQ(di->IsPressed(2, b), c.down[b]) << b;
    EXPECT_EQ(di->IsReleased(2, b), c.released[b]) << b;
  }
  // Button index 3 is beyond the three tracked mouse buttons and reads false.
  EXPECT_FALSE(di->IsPressed(2, 3));
  EXPECT_FALSE(di->IsReleased(2, 3));
  // Each buffered mouse read is made with an element size of 20.
  EXPECT_EQ(fake.mouse.readSizes.back(), 20u);
}

// Builds an event from an offset and data. The timestamp, sequence and app data are left 0.
DIDEVICEOBJECTDATA Ev(DWORD ofs, DWORD data) { return {ofs, data, 0, 0, 0}; }

// For buttons, 0x80 or 0xFF means down and 0 means up. A cage is inclusive on both edges. A cage
// whose right edge is -1 is treated as no cage. Z and button 3 events change nothing. Without
// saturation, 0x7FFFFFFF plus 0x7FFFFFFF would wrap to -2; the expected value is INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    OrvDIMouse, MouseCases,
    ::testing::Values(MouseCase{"TwoXEvents", std::nullopt, {Ev(DIMOFS_X, 3), Ev(DIMOFS_X, 5)}, {8, 0}, {5, 0}, {}, {}},
                      MouseCase{"NegativeMoves",
                                std::nullopt,
                                {Ev(DIMOFS_X, D(-4)), Ev(DIMOFS_Y, D(-7)), Ev(DIMOFS_Y, 2)},
                                {-4, -5},
                                {-4, 2},
                                {},
                                {}},
                      MouseCase{"CageRightAndBottom",
                                RECT{0, 0, 639, 479},
                                {Ev(DIMOFS_X, 1000), Ev(DIMOFS_Y, 1000)},
                                {639, 479},
                                {1000, 1000},
                                {},
                                {}},
                      MouseCase{"CageLeftAndTop",
                                RECT{0, 0, 639, 479},
                                {Ev(DIMOFS_X, D(-50)), Ev(DIMOFS_Y, D(-1))},
                                {0, 0},
                                {-50, -1},
                                {},
                                {}},
                      // The position starts at the cage's top left (10, 20) and moves onto its far edges.
                      MouseCase{"CageEdgesInclusive",
                                RECT{10, 20, 30, 40},
                                {Ev(DIMOFS_X, 20), Ev(DIMOFS_Y, 20)},
                                {30, 40},
                                {20, 20},
                                {},
                                {}},
                      MouseCase{"CageWithRightMinusOneIsNoCage",
                                RECT{10, 10, -1, 20},
                                {Ev(DIMOFS_X, 1000), Ev(DIMOFS_Y, 1000)},
                                {1000, 1000},
                                {1000, 1000},
                                {},
                                {}},
                      MouseCase{"ClickWithinOneUpdate",
                                std::nullopt,
                                {Ev(DIMOFS_BUTTON0, 0x80), Ev(DIMOFS_BUTTON0, 0)},
                                {0, 0},
                                {0, 0},
                                {false, false, false},
                                {true, false, false}},
                      MouseCase{"ButtonsHeld",
                                std::nullopt,
                                {Ev(DIMOFS_BUTTON1, 0x80), Ev(DIMOFS_BUTTON2, 0xFF)},
                                {0, 0},
                                {0, 0},
                                {false, true, true},
                                {}},
                      MouseCase{
                          "UpWithoutDownIsNoRelease", std::nullopt, {Ev(DIMOFS_BUTTON2, 0)}, {0, 0}, {0, 0}, {}, {}},
                      MouseCase{"WheelAndFourthButtonIgnored",
                                std::nullopt,
                                {Ev(DIMOFS_Z, 120), Ev(DIMOFS_BUTTON3, 0x80), Ev(DIMOFS_X, 1)},
                                {1, 0},
                                {1, 0},
                                {},
                                {}},
                      MouseCase{"PositionSaturates",
                                std::nullopt,
                                {Ev(DIMOFS_X, 0x7FFFFFFF), Ev(DIMOFS_X, 0x7FFFFFFF)},
                                {INT32_MAX, 0},
                                {INT32_MAX, 0},
                                {},
                                {}}),
    [](const ::testing::TestParamInfo<MouseCase>& info) { return std::string(info.param.name); });

// Eighteen events are queued. The first Update takes 16: the button-down and 15 moves, giving x=15
// with the button held. The second takes the last move and the button-up, giving x=16, a release,
// and delta 1. The third finds nothing.
TEST_F(OrvDIFake, MouseReadsSixteenEventsPerUpdateAndReleasesLastOneUpdate) {
  ASSERT_EQ(Init(), 0);
  fake.mouse.QueueEvent(DIMOFS_BUTTON0, 0x80);
  for (int i = 0; i < 16; ++i) fake.mouse.QueueEvent(DIMOFS_X, 1);
  fake.mouse.QueueEvent(DIMOFS_BUTTON0, 0);
  ASSERT_EQ(di->Update(), 0);
  POINT pos{};
  di->GetPosition(2, &pos);
  EXPECT_EQ(pos.x, 15);  // the button event and 15 moves
  EXPECT_TRUE(di->IsPressed(2, 0));
  ASSERT_EQ(di->Update(), 0);
  di->GetPosition(2, &pos);
  EXPECT_EQ(pos.x, 16);
  EXPECT_FALSE(di->IsPressed(2, 0));
  EXPECT_TRUE(di->IsReleased(2, 0));
  EXPECT_EQ(di->GetMouseDelta().x, 1);
  ASSERT_EQ(di->Update(), 0);  // nothing new: released for one update only, delta back to 0
  EXPECT_FALSE(di->IsReleased(2, 0));
  EXPECT_EQ(di->GetMouseDelta().x, 0);
}

// The cage given to Init still clamps events read later: 5000 on each axis ends at (795, 595).
TEST_F(OrvDIFake, CageFromInitIsKeptAfterTheMouseStarts) {
  const RECT cage{0, 0, 795, 595};
  ASSERT_EQ(Init(&cage), 0);
  fake.mouse.QueueEvent(DIMOFS_X, 5000);
  fake.mouse.QueueEvent(DIMOFS_Y, 5000);
  ASSERT_EQ(di->Update(), 0);
  POINT pos{};
  di->GetPosition(2, &pos);
  EXPECT_EQ(pos.x, 795);
  EXPECT_EQ(pos.y, 595);
}

// ---------------------------------------------------------------- joystick

TEST_F(OrvDIFake, JoystickAxesButtonsAndName) {
  // The name holds a format specifier and quotes. It must come back from GetJoystick, and appear
  // in the log, exactly as given.
  FakeController& pad = fake.AddController("Gamepad %d \"X\"");
  pad.device.capabilities.dwButtons = 6;
  ASSERT_EQ(Init(), 0);
  // Two range properties are set, X first and then Y. Sizes 24 and 16 are those of DIPROPRANGE and
  // DIPROPHEADER, and the range is -1000 to 1000.
  ASSERT_EQ(pad.device.ranges.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const DIPROPRANGE& r = pad.device.ranges[i];
    EXPECT_EQ(r.diph.dwSize, 24u);
    EXPECT_EQ(r.diph.dwHeaderSize, 16u);
    EXPECT_EQ(r.diph.dwHow, DIPH_BYOFFSET);
    EXPECT_EQ(r.diph.dwObj, i == 0 ? DIJOFS_X : DIJOFS_Y);
    EXPECT_EQ(r.lMin, -1000);
    EXPECT_EQ(r.lMax, 1000);
  }
  EXPECT_EQ(pad.device.dataFormat, &c_dfDIJoystick);
  // Init leaves the controller unacquired. The first Update acquires and polls it before reading.
  EXPECT_FALSE(pad.device.acquired);  // the first read acquires it

  pad.device.SetJoyAxes(500, -1000);
  pad.device.SetJoyButton(5, true);
  ASSERT_EQ(di->Update(), 0);
  EXPECT_TRUE(pad.device.acquired);
  EXPECT_GE(pad.device.pollCalls, 1);
  // Each joystick read asks for 80 bytes, the size of the DIJOYSTATE that c_dfDIJoystick
  // describes.
  EXPECT_EQ(pad.device.readSizes.back(), 80u);
  float x = 0, y = 0;
  EXPECT_EQ(di->GetJoystickAxes(&x, &y), 0);
  // GetJoystickAxes scales the raw values by the 1000 range: 500 becomes 0.5 and -1000 becomes
  // -1.0. GetPosition(1) returns the raw values.
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, -1.0f);
  POINT p{};
  EXPECT_EQ(di->GetPosition(1, &p), 0);
  EXPECT_EQ(p.x, 500);
  EXPECT_EQ(p.y, -1000);
  EXPECT_TRUE(di->IsPressed(1, 5));
  // The controller reports 6 buttons, so index 6 reads false even though it lies inside the device
  // state.
  EXPECT_FALSE(di->IsPressed(1, 6));  // beyond the controller's buttons
  pad.device.SetJoyButton(5, false);
  ASSERT_EQ(di->Update(), 0);
  EXPECT_TRUE(di->IsReleased(1, 5));
  EXPECT_FALSE(di->IsPressed(1, 5));
  ASSERT_EQ(di->Update(), 0);
  EXPECT_FALSE(di->IsReleased(1, 5));

  // The buffer is pre-filled with 'z', so a missing terminator would make EXPECT_STREQ fail.
  std::vector<char> name(256, 'z');
  ASSERT_TRUE(di->GetJoystick(name.data()));
  EXPECT_STREQ(name.data(), "Gamepad %d \"X\"");
  const Lines log = Finish();
  EXPECT_NE(std::find(log.begin(), log.end(), "joystick online (6 buttons, \"Gamepad %d \"X\"\")"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "warning: no joystick active"), log.end());
}

// When the capabilities cannot be read, four buttons are assumed. With six held, buttons 0 to 3
// read pressed and button 4 does not.
TEST_F(OrvDIFake, JoystickWithUnreadableCapabilitiesHasFourButtons) {
  FakeController& pad = fake.AddController("Stick");
  pad.device.capabilitiesResult = DIERR_NOTINITIALIZED;
  ASSERT_EQ(Init(), 0);
  for (int b = 0; b < 6; ++b) pad.device.SetJoyButton(b, true);
  ASSERT_EQ(di->Update(), 0);
  EXPECT_TRUE(di->IsPressed(1, 3));
  EXPECT_FALSE(di->IsPressed(1, 4));
  const Lines log = Finish();
  EXPECT_NE(std::find(log.begin(), log.end(), "joystick online (4 buttons, \"Stick\")"), log.end());
}

// Controllers are tried in order. The first one fails to open, the second is kept, and the third
// is never created.
TEST_F(OrvDIFake, JoystickTakesTheFirstControllerThatOpens) {
  fake.AddController("Broken").device.createResult = DIERR_DEVICENOTREG;
  fake.AddController("Second");
  fake.AddController("Third");
  ASSERT_EQ(Init(), 0);
  char name[256];
  ASSERT_TRUE(di->GetJoystick(name));
  EXPECT_STREQ(name, "Second");
  EXPECT_EQ(fake.controllers[2].device.createCount, 0);
}

// The log repeats the reported 32 buttons, but only buttons 0 to 11 report pressed or released.
// The controller name must survive the 32-button state intact.
TEST_F(OrvDIFake, ButtonsBeyondTwelveReportNothingAndCorruptNothing) {
  FakeController& pad = fake.AddController("Wheel");
  pad.device.capabilities.dwButtons = 32;
  ASSERT_EQ(Init(), 0);
  for (int b = 0; b < 32; ++b) pad.device.SetJoyButton(b, true);
  ASSERT_EQ(di->Update(), 0);
  for (unsigned b = 0; b < 32; ++b) {
    EXPECT_EQ(di->IsPressed(1, b), b < 12) << b;
    EXPECT_FALSE(di->IsReleased(1, b)) << b;
  }
  for (int b = 0; b < 32; ++b) pad.device.SetJoyButton(b, false);
  ASSERT_EQ(di->Update(), 0);
  for (unsigned b = 0; b < 32; ++b) {
    EXPECT_FALSE(di->IsPressed(1, b)) << b;
    EXPECT_EQ(di->IsReleased(1, b), b < 12) << b;
  }
  char name[256];
  ASSERT_TRUE(di->GetJoystick(name));
  EXPECT_STREQ(name, "Wheel");
  const Lines log = Finish();
  EXPECT_NE(std::find(log.begin(), log.end(), "joystick online (32 buttons, \"Wheel\")"), log.end());
}

// A 300-character product name is cut to 255 characters plus the terminator. It fits the 256-byte
// buffer here and matches the name in the log.
TEST_F(OrvDIFake, LongProductNameIsCutAndTerminated) {
  const std::string longName(300, 'N');
  fake.AddController(longName);
  ASSERT_EQ(Init(), 0);
  auto name = std::make_unique<char[]>(256);  // exactly what the caller must provide
  ASSERT_TRUE(di->GetJoystick(name.get()));
  EXPECT_EQ(std::strlen(name.get()), 255u);
  EXPECT_EQ(std::string(name.get()), longName.substr(0, 255));
  const Lines log = Finish();
  EXPECT_NE(std::find(log.begin(), log.end(), "joystick online (4 buttons, \"" + longName.substr(0, 255) + "\")"),
            log.end());
}

// ---------------------------------------------------------------- acquisition

TEST_F(OrvDIFake, AccessDeniedKeepsEveryDevicesOldState) {
  // Three updates set up known state: A held, mouse x=10, mouse button 1 held, axes (300, 400),
  // joystick button 2 held, and button 3 just released.
  FakeController& pad = fake.AddController("Pad");
  const RECT cage{0, 0, 100, 100};
  ASSERT_EQ(Init(&cage), 0);
  fake.keyboard.Press(DIK_A);
  fake.mouse.QueueEvent(DIMOFS_X, 10);
  fake.mouse.QueueEvent(DIMOFS_BUTTON1, 0x80);
  pad.device.SetJoyAxes(300, 400);
  pad.device.SetJoyButton(2, true);
  ASSERT_EQ(di->Update(), 0);
  pad.device.SetJoyButton(3, true);
  ASSERT_EQ(di->Update(), 0);
  pad.device.SetJoyButton(3, false);
  ASSERT_EQ(di->Update(), 0);
  ASSERT_TRUE(di->IsReleased(1, 3));

  // The window goes to the background: reads report the loss, acquiring is denied.
  fake.keyboard.Press(DIK_A, false);
  // These changes are real, but the reads fail this update. They must show up only on the next
  // one.
  fake.mouse.QueueEvent(DIMOFS_X, 50);
  pad.device.SetJoyAxes(-1000, -1000);
  pad.device.SetJoyButton(2, false);
  for (FakeDevice* d : {&fake.keyboard, &fake.mouse, &pad.device}) {
    d->readResults = {DIERR_INPUTLOST};
    d->acquireResults = {E_ACCESSDENIED};
  }
  // Acquire is denied, yet Update returns 0 and every device keeps its old state, including the
  // joystick's release flag. Only the mouse delta goes back to 0.
  EXPECT_EQ(di->Update(), 0);
  EXPECT_TRUE(di->IsPressed(0, DIK_A));
  EXPECT_FALSE(di->IsReleased(0, DIK_A));
  POINT pos{};
  di->GetPosition(2, &pos);
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(di->GetMouseDelta().x, 0);
  EXPECT_TRUE(di->IsPressed(2, 1));
  di->GetPosition(1, &pos);
  EXPECT_EQ(pos.x, 300);
  EXPECT_EQ(pos.y, 400);
  EXPECT_TRUE(di->IsPressed(1, 2));
  EXPECT_TRUE(di->IsReleased(1, 3));  // the joystick's released flags stay too

  // Back in front: everything is read again.
  EXPECT_EQ(di->Update(), 0);
  EXPECT_FALSE(di->IsPressed(0, DIK_A));
  EXPECT_TRUE(di->IsReleased(0, DIK_A));
  di->GetPosition(2, &pos);
  EXPECT_EQ(pos.x, 60);
  di->GetPosition(1, &pos);
  EXPECT_EQ(pos.x, -1000);
  EXPECT_TRUE(di->IsReleased(1, 2));
  EXPECT_FALSE(di->IsReleased(1, 3));
}

struct LossCase {
  const char* name;
  std::vector<HRESULT> reads;     // results of the reads of one update
  std::vector<HRESULT> acquires;  // results of its Acquire calls
  int result;                     // of Update
  bool seen;                      // the new key state was read
};

class KeyboardLoss : public OrvDIFake, public ::testing::WithParamInterface<LossCase> {};

// The number of Acquire calls must equal the scripted entries. This shows the retry stops on
// success, on denial, or on error. DI_NOEFFECT ends it like a success. After a denial nothing is
// read, but Update still returns 0. In the last row all 64 Acquire calls report lost and Update
// gives 2.
TEST_P(KeyboardLoss, RecoversOrFailsWithoutHanging) {
  const LossCase& c = GetParam();
  ASSERT_EQ(Init(), 0);
  const int acquiresBefore = fake.keyboard.acquireCalls;
  fake.keyboard.Press(DIK_RETURN);
  fake.keyboard.readResults.assign(c.reads.begin(), c.reads.end());
  fake.keyboard.acquireResults.assign(c.acquires.begin(), c.acquires.end());
  EXPECT_EQ(di->Update(), c.result);
  EXPECT_EQ(di->IsPressed(0, DIK_RETURN), c.seen);
  EXPECT_EQ(fake.keyboard.acquireCalls - acquiresBefore, static_cast<int>(c.acquires.size()));
  di.reset();
  const Lines log = input_test::LogLines();
  // The read error is logged once when Update fails and never otherwise, including the denied
  // case.
  EXPECT_EQ(std::count(log.begin(), log.end(), "error: GetData(Keyboard) failed"), c.result ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    OrvDIKeyboardLoss, KeyboardLoss,
    ::testing::Values(
        LossCase{"InputLostThenAcquired", {DIERR_INPUTLOST}, {DI_OK}, 0, true},
        LossCase{"NotAcquiredThenAcquired", {DIERR_NOTACQUIRED}, {DI_OK}, 0, true},
        LossCase{"AcquireLostTwice", {DIERR_INPUTLOST}, {DIERR_INPUTLOST, DIERR_INPUTLOST, DI_NOEFFECT}, 0, true},
        LossCase{"AccessDenied", {DIERR_INPUTLOST}, {E_ACCESSDENIED}, 0, false},
        LossCase{"AcquireFails", {DIERR_NOTACQUIRED}, {DIERR_GENERIC}, 2, false},
        LossCase{"SecondReadFails", {DIERR_INPUTLOST, DIERR_INPUTLOST}, {DI_OK}, 2, false},
        LossCase{"OtherReadError", {DIERR_INVALIDPARAM}, {}, 2, false},
        LossCase{"AcquireAlwaysLost", {DIERR_INPUTLOST}, std::vector<HRESULT>(64, DIERR_INPUTLOST), 2, false}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// After reacquiring, the retried read asks for all 16 events again: 16 moves of 2 give y=32.
TEST_F(OrvDIFake, MouseInputLostThenAcquiredReadsTheFullBuffer) {
  ASSERT_EQ(Init(), 0);
  for (int i = 0; i < 16; ++i) fake.mouse.QueueEvent(DIMOFS_Y, 2);
  fake.mouse.readResults = {DIERR_INPUTLOST};
  ASSERT_EQ(di->Update(), 0);
  POINT pos{};
  di->GetPosition(2, &pos);
  EXPECT_EQ(pos.y, 32);  // the second read asks for all 16 again
}

// ---------------------------------------------------------------- lifecycle

TEST_F(OrvDIFake, RepeatedInitReleasesWhatItReplaces) {
  // Initializing twice leaves one live service. Each device was created twice and released once,
  // so the second Init released the first set before replacing it.
  fake.AddController("Pad");
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(fake.LiveServices(), 1);
  for (FakeDevice* d : {&fake.keyboard, &fake.mouse, &fake.controllers[0].device}) {
    EXPECT_EQ(d->createCount, 2);
    EXPECT_EQ(d->releaseCount, 1);
    EXPECT_TRUE(d->created);
  }
  fake.keyboard.Press(DIK_Q);
  ASSERT_EQ(di->Update(), 0);
  EXPECT_TRUE(di->IsPressed(0, DIK_Q));
  di->Release();
  EXPECT_EQ(fake.LiveServices(), 0);
  // The keyboard's second release comes from the explicit Release.
  EXPECT_EQ(fake.keyboard.releaseCount, 2);
}

// When the second Init cannot create the service, it returns 2. The devices from the first Init
// stay alive and keep reading.
TEST_F(OrvDIFake, RepeatedInitWhoseServiceFailsKeepsTheRunningDevices) {
  ASSERT_EQ(Init(), 0);
  fake.createResult = DIERR_OUTOFMEMORY;
  EXPECT_EQ(Init(), 2);
  EXPECT_EQ(fake.LiveServices(), 1);
  fake.keyboard.Press(DIK_W);
  EXPECT_EQ(di->Update(), 0);
  EXPECT_TRUE(di->IsPressed(0, DIK_W));
}

// After two Releases, the object still reports running and Update returns 0 with keys up. The log
// ends with one "offline (ok)" line.
TEST_F(OrvDIFake, ReleaseTwiceThenUpdateAndInitAgain) {
  ASSERT_EQ(Init(), 0);
  di->Release();
  di->Release();
  EXPECT_TRUE(di->IsRunning());
  EXPECT_EQ(di->Update(), 0);
  EXPECT_FALSE(di->IsPressed(0, 1));
  const Lines afterRelease = input_test::LogLines();
  ASSERT_FALSE(afterRelease.empty());
  EXPECT_EQ(afterRelease.back(), "offline (ok)");
  EXPECT_EQ(std::count(afterRelease.begin(), afterRelease.end(), "offline (ok)"), 1);

  // Init after Release works; its entries go nowhere.
  EXPECT_EQ(Init(), 0);
  fake.keyboard.Press(DIK_E);
  EXPECT_EQ(di->Update(), 0);
  EXPECT_TRUE(di->IsPressed(0, DIK_E));
  // The log is identical before and after the second Init and the destruction.
  EXPECT_EQ(Finish(), afterRelease);
  EXPECT_EQ(fake.LiveServices(), 0);
}

TEST_F(OrvDIFake, FlushFlagMakesEntriesVisibleAtOnce) {
  // With the flush flag, the last start line can already be read while the object is alive.
  ASSERT_EQ(di->Init(&window, nullptr, true), 0);
  const Lines log = input_test::LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "initialized (online and ready)");
  di->Init(&window, nullptr, false);  // the flag is the module's, not the object's
  // A later Init with false clears the module-wide g_bOrvDIFlushLog again.
  EXPECT_FALSE(g_bOrvDIFlushLog);
}

}  // namespace
