/*
 * Implements the test back end behind FakeInstall: CreateFake makes a FakeService and
 * EventCreationFails decides event creation, both reading the FakeInput passed as the back-end
 * context. The service maps a GUID to the keyboard, the mouse or a controller script and wraps
 * that script in a FakeDeviceObject. The CDeviceCore rules run as for a real device; each hook
 * that would ask hardware answers from the FakeDevice, and each public call first records into it.
 * Scripted result queues are consumed front first, and an empty queue answers DI_OK.
 */
#include "platform/dinput/DirectInputFake.h"

#include "platform/dinput/ServiceCore.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::dinput {

// Writes the values as raw bytes at the DIJOYSTATE offsets, so a read with a DIJOYSTATE-sized
// buffer sees them as lX and lY. memcpy avoids an unaligned LONG store into the byte array.
void FakeDevice::SetJoyAxes(LONG x, LONG y) {
  std::memcpy(state.data() + DIJOFS_X, &x, sizeof(x));
  std::memcpy(state.data() + DIJOFS_Y, &y, sizeof(y));
}

// at() throws std::out_of_range when the button's offset lies beyond the 256 state bytes.
void FakeDevice::SetJoyButton(int button, bool down) { state.at(DIJOFS_BUTTON(button)) = down ? 0x80 : 0; }

void FakeDevice::QueueEvent(DWORD ofs, DWORD data) {
  // The sequence is the queue length plus one, so it restarts after a read drains the queue: two
  // events queued give 1 and 2. Timestamp and app data are zero.
  events.push_back({ofs, data, 0, static_cast<DWORD>(events.size() + 1), 0});
}

FakeController& FakeInput::AddController(const std::string& productName) {
  // controllers is a deque, so the returned reference stays valid when later controllers are
  // added.
  FakeController& c = controllers.emplace_back();
  c.productName = productName;
  // The size is taken after emplace_back, so the first controller gets Data1 0xFA4E0001 and the
  // second 0xFA4E0002. The other GUID fields are the same for all controllers.
  c.instance = {0xFA4E0000u + static_cast<uint32_t>(controllers.size()), 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  return c;
}

namespace {

// The script decides what the device answers where a real device would ask its hardware;
// the service core applies the rules around it. Every call is recorded before the rules run.
class FakeDeviceObject final : public CDeviceCore {
 public:
  explicit FakeDeviceObject(FakeDevice& script) : m_script(script) {
    m_script.created = true;
    ++m_script.createCount;
  }
  // Clears acquired too, because a destroyed object can no longer hold the device.
  ~FakeDeviceObject() override {
    m_script.created = false;
    m_script.acquired = false;
    ++m_script.releaseCount;
  }

  HRESULT Acquire() override {
    // Counted before the core's rules run, so refused calls are counted as well.
    ++m_script.acquireCalls;
    return CDeviceCore::Acquire();
  }
  HRESULT Unacquire() override {
    ++m_script.unacquireCalls;
    return CDeviceCore::Unacquire();
  }
  HRESULT Poll() override {
    ++m_script.pollCalls;
    return CDeviceCore::Poll();
  }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    return Recorded(size, [&] { return CDeviceCore::GetDeviceState(size, data); });
  }
  HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) override {
    return Recorded(recordSize, [&] { return CDeviceCore::GetDeviceData(recordSize, records, count, flags); });
  }
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    m_script.dataFormat = format;
    return CDeviceCore::SetDataFormat(format);
  }
  HRESULT SetEventNotification(HANDLE event) override {
    m_script.notification = event;
    return CDeviceCore::SetEventNotification(event);
  }
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    m_script.window = window;
    m_script.cooperativeFlags = flags;
    return CDeviceCore::SetCooperativeLevel(window, flags);
  }

 protected:
  HRESULT Capabilities(DIDEVCAPS* caps) override {
    // A scripted failure returns before caps is touched.
    if (m_script.capabilitiesResult != DI_OK) return m_script.capabilitiesResult;
    *caps = m_script.capabilities;
    // dwSize is forced to the true size, whatever the script holds.
    caps->dwSize = sizeof(DIDEVCAPS);
    return DI_OK;
  }
  HRESULT Property(DIPROPID property, const DIPROPHEADER& header) override {
    // Only records whose dwSize matches the expected structure are recorded; every property still
    // answers propertyResult.
    if (property == DIPROP_BUFFERSIZE && header.dwSize == sizeof(DIPROPDWORD))
      m_script.bufferSize = reinterpret_cast<const DIPROPDWORD*>(&header)->dwData;
    if (property == DIPROP_RANGE && header.dwSize == sizeof(DIPROPRANGE))
      m_script.ranges.push_back(*reinterpret_cast<const DIPROPRANGE*>(&header));
    return m_script.propertyResult;
  }
  HRESULT DataFormat(const DIDATAFORMAT*) override { return m_script.dataFormatResult; }
  HRESULT CooperativeLevel(HWND, DWORD) override { return m_script.cooperativeLevelResult; }
  HRESULT EventNotification(HANDLE) override { return m_script.eventNotificationResult; }
  HRESULT MayAcquire() override { return Next(m_script.acquireResults); }
  HRESULT StillAcquired() override { return Next(m_script.readResults); }
  void AcquiredChanged(bool acquired) override { m_script.acquired = acquired; }
  HRESULT State(DWORD size, void* data) override {
    // A buffer larger than the 256 state bytes is refused; a smaller one gets the leading bytes.
    if (size > m_script.state.size()) return DIERR_INVALIDPARAM;
    std::memcpy(data, m_script.state.data(), size);
    return DI_OK;
  }
  HRESULT Data(DIDEVICEOBJECTDATA* records, DWORD capacity, DWORD* count) override {
    DWORD n = 0;
    // With records null, up to capacity events are still removed, as a flush.
    for (; n < capacity && !m_script.events.empty(); ++n) {
      if (records) records[n] = m_script.events.front();
      m_script.events.pop_front();
    }
    *count = n;
    return DI_OK;
  }

 private:
  // The next scripted result, DI_OK when none is left.
  static HRESULT Next(std::deque<HRESULT>& results) {
    if (results.empty()) return DI_OK;
    const HRESULT hr = results.front();
    results.pop_front();
    return hr;
  }
  template <class Read>
  HRESULT Recorded(DWORD size, Read read) {
    // readCalls counts even a read that fails for lack of memory.
    ++m_script.readCalls;
    try {
      // push_back may throw; the exception is turned into an HRESULT so that none leaves the call.
      m_script.readSizes.push_back(size);
    } catch (const std::bad_alloc&) {
      return DIERR_OUTOFMEMORY;
    }
    return read();
  }

  FakeDevice& m_script;
};

class FakeService final : public CServiceCore {
 public:
  explicit FakeService(FakeInput& fake) : m_fake(fake) { ++m_fake.servicesCreated; }
  ~FakeService() override { ++m_fake.servicesReleased; }

 protected:
  HRESULT NewDevice(REFGUID guid, IDirectInputDevice8A** device) override {
    FakeDevice* script = nullptr;
    if (guid == GUID_SysKeyboard) script = &m_fake.keyboard;
    if (guid == GUID_SysMouse) script = &m_fake.mouse;
    // The controller loop runs after the keyboard and mouse checks, so when GUIDs repeat the last
    // match wins.
    for (FakeController& c : m_fake.controllers)
      if (guid == c.instance) script = &c.device;
    if (!script) return DIERR_DEVICENOTREG;
    // A scripted failure creates no object, and createCount stays unchanged.
    if (script->createResult != DI_OK) return script->createResult;
    *device = new FakeDeviceObject(*script);
    return DI_OK;
  }

  HRESULT EnumControllers(LPDIENUMDEVICESCALLBACKA callback, void* context) override {
    ++m_fake.enumerations;
    // enumerations counts the call even when the scripted failure stops it before any callback.
    if (m_fake.enumResult != DI_OK) return m_fake.enumResult;
    for (const FakeController& c : m_fake.controllers) {
      const DIDEVICEINSTANCEA instance = ControllerInstance(c.instance, c.instance, c.productName.c_str());
      // The callback's DIENUM_STOP ends the enumeration early, and the result is still DI_OK.
      if (callback(&instance, context) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

 private:
  FakeInput& m_fake;
};

HRESULT CreateFake(void* context, IDirectInput8A** out) {
  // The context is the FakeInput that FakeInstall registered with SetBackend.
  auto* fake = static_cast<FakeInput*>(context);
  if (fake->createResult != DI_OK) return fake->createResult;
  *out = new FakeService(*fake);
  return DI_OK;
}

bool EventCreationFails(void* context) {
  auto* fake = static_cast<FakeInput*>(context);
  // A forced failure is not counted in eventsCreated.
  if (fake->createEventFails) return true;
  ++fake->eventsCreated;
  return false;
}

}  // namespace

// SetBackend hands back the back end it replaces; it is kept so the destructor can restore it.
FakeInstall::FakeInstall(FakeInput& fake) : m_previous(SetBackend({&CreateFake, &fake, &EventCreationFails})) {}

// Nested installs restore correctly only when destroyed in reverse order of creation.
FakeInstall::~FakeInstall() { SetBackend(m_previous); }

}  // namespace platform::dinput
