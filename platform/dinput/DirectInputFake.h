// A scripted input service for tests. The test fills a FakeInput with the results, states,
// events and capabilities that the service and its devices shall give, installs it, and
// reads back what the code under test asked for. Not thread safe; one FakeInput at a time.
//
//   platform::dinput::FakeInput fake;
//   fake.keyboard.state[DIK_ESCAPE] = 0x80;
//   platform::dinput::FakeInstall install(fake);   // DirectInput8Create now makes fakes
//
// The FakeInput must outlive every service and device made while it was installed.
// The service core's rules apply as to the real service (ServiceCore.h: argument checks,
// settings refused while acquired, Acquire needs a data format and a cooperative level,
// reads need the acquisition); the script answers what a device's hardware would.
// Unscripted calls succeed.
#pragma once
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "platform/dinput/DirectInput.h"

namespace platform::dinput {

// Script and record of one device (keyboard, mouse or one controller).
struct FakeDevice {
  // Script.
  HRESULT createResult = DI_OK;  // CreateDevice for this device's GUID
  HRESULT dataFormatResult = DI_OK;
  HRESULT cooperativeLevelResult = DI_OK;
  HRESULT eventNotificationResult = DI_OK;
  HRESULT propertyResult = DI_OK;      // every SetProperty
  HRESULT capabilitiesResult = DI_OK;  // GetCapabilities; on DI_OK `capabilities` is copied
  DIDEVCAPS capabilities{sizeof(DIDEVCAPS), DIDC_ATTACHED, 0, 2, 4, 0, 0, 0, 0, 0, 0};
  std::deque<HRESULT> acquireResults;     // taken one per Acquire that the rules let through;
                                          // empty: DI_OK
  std::deque<HRESULT> readResults;        // taken one per read of the acquired device;
                                          // empty: DI_OK
  std::array<uint8_t, 256> state{};       // immediate state: keyboard keys, or the first
                                          // dwDataSize bytes (DIJOYSTATE for a controller)
  std::deque<DIDEVICEOBJECTDATA> events;  // buffered events, delivered in order

  // Record.
  bool created = false;  // a device object exists (until its last Release)
  int createCount = 0;
  int releaseCount = 0;  // device objects destroyed
  int acquireCalls = 0;
  int unacquireCalls = 0;
  int pollCalls = 0;
  int readCalls = 0;  // GetDeviceState and GetDeviceData
  bool acquired = false;
  const DIDATAFORMAT* dataFormat = nullptr;
  HWND window = nullptr;
  DWORD cooperativeFlags = 0;
  HANDLE notification = nullptr;
  DWORD bufferSize = 0;             // last DIPROP_BUFFERSIZE
  std::vector<DIPROPRANGE> ranges;  // every DIPROP_RANGE, in order
  std::vector<DWORD> readSizes;     // size (state) or record size (events) per read

  // Sets or clears bit 7 of state[index].
  void Press(size_t index, bool down = true) { state.at(index) = down ? 0x80 : 0; }
  // Joystick helpers: axes and buttons of a DIJOYSTATE held in `state`.
  void SetJoyAxes(LONG x, LONG y);
  void SetJoyButton(int button, bool down);
  // Mouse helpers: queue one buffered event.
  void QueueEvent(DWORD ofs, DWORD data);
};

// An attached game controller as the enumeration lists it.
struct FakeController {
  std::string productName;
  GUID instance{};  // assigned by FakeInput::AddController when left zero
  FakeDevice device;
};

struct FakeInput {
  HRESULT createResult = DI_OK;   // DirectInput8Create
  HRESULT enumResult = DI_OK;     // EnumDevices (the callbacks run only on DI_OK)
  bool createEventFails = false;  // platform::CreateEvent gives null
  FakeDevice keyboard;
  FakeDevice mouse;
  std::deque<FakeController> controllers;  // enumeration order

  int servicesCreated = 0;
  int servicesReleased = 0;
  int enumerations = 0;
  int eventsCreated = 0;

  FakeController& AddController(const std::string& productName);
  int LiveServices() const { return servicesCreated - servicesReleased; }
};

// Installs `fake` as the back end for its lifetime; restores the previous one after.
class FakeInstall {
 public:
  explicit FakeInstall(FakeInput& fake);
  ~FakeInstall();
  FakeInstall(const FakeInstall&) = delete;
  FakeInstall& operator=(const FakeInstall&) = delete;

 private:
  Backend m_previous;
};

}  // namespace platform::dinput
