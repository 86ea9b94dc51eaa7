// The service entry, the predefined data formats and the event objects.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/dinput/DirectInput.h"
#include "platform/dinput/ServiceCore.h"

namespace {

// Object lists of the predefined formats. Only their counts and offsets matter to the back
// ends; the type words follow DirectInput's (axis / button / POV, any instance, optional).
constexpr DWORD kAxis = DIDFT_AXIS | DIDFT_ANYINSTANCE;
constexpr DWORD kButton = DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL;
constexpr DWORD kPov = DIDFT_POV | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL;

const std::array<DIOBJECTDATAFORMAT, 256> kKeyboardObjects = [] {
  std::array<DIOBJECTDATAFORMAT, 256> objects{};
  // Key object i sits at byte offset i with instance i in bits 8-23, e.g. i = 0x1E gives offset 30
  // and type 0x80001E0C.
  for (DWORD i = 0; i < 256; ++i) objects[i] = {nullptr, i, DIDFT_BUTTON | DIDFT_OPTIONAL | (i << 8), 0};
  return objects;
}();

// X and Y are required axes and Z is optional; buttons 0 and 1 drop DIDFT_OPTIONAL, so only
// buttons 2 and 3 are optional.
const std::array<DIOBJECTDATAFORMAT, 7> kMouseObjects = {{
    {nullptr, DIMOFS_X, kAxis, 0},
    {nullptr, DIMOFS_Y, kAxis, 0},
    {nullptr, DIMOFS_Z, kAxis | DIDFT_OPTIONAL, 0},
    {nullptr, DIMOFS_BUTTON0, kButton & ~DIDFT_OPTIONAL, 0},
    {nullptr, DIMOFS_BUTTON1, kButton & ~DIDFT_OPTIONAL, 0},
    {nullptr, DIMOFS_BUTTON2, kButton, 0},
    {nullptr, DIMOFS_BUTTON3, kButton, 0},
}};

// Eight axes at offsets 0..28, four POVs at 32..44 and 32 buttons at 48..79 give the 44 objects
// that fill the 80-byte DIJOYSTATE.
const std::array<DIOBJECTDATAFORMAT, 44> kJoystickObjects = [] {
  std::array<DIOBJECTDATAFORMAT, 44> objects{};
  int n = 0;
  for (DWORD ofs = 0; ofs < 32; ofs += 4)  // six axes and two sliders
    objects[n++] = {nullptr, ofs, kAxis | DIDFT_OPTIONAL, 0};
  for (int pov = 0; pov < 4; ++pov) objects[n++] = {nullptr, DIJOFS_POV(pov), kPov, 0};
  for (int button = 0; button < 32; ++button) objects[n++] = {nullptr, DIJOFS_BUTTON(button), kButton, 0};
  return objects;
}();

// The mutex guards state, and waiters sleep on the condition variable until state is true;
// manualReset decides whether a finished wait clears it.
struct Event {
  std::mutex mutex;
  std::condition_variable signalled;
  bool manualReset = false;
  bool state = false;
};

// Zero-initialised, so create is null and DirectInput8Create falls back to the SDL service until
// SetBackend installs a factory.
platform::dinput::Backend g_backend;

}  // namespace

// 24 and 16 are the ABI sizes of DIDATAFORMAT and of an object record; the keyboard state is one
// byte per key code.
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, DIDF_RELAXIS, 256, 256, kKeyboardObjects.data()};
const DIDATAFORMAT c_dfDIMouse = {24, 16, DIDF_RELAXIS, sizeof(DIMOUSESTATE), 7, kMouseObjects.data()};
const DIDATAFORMAT c_dfDIJoystick = {24, 16, DIDF_ABSAXIS, sizeof(DIJOYSTATE), 44, kJoystickObjects.data()};

namespace platform {

// *out is cleared right after the null check, so every later failure leaves the caller with null.
HRESULT DirectInput8Create(HINSTANCE /*instance*/, DWORD version, REFGUID riid, void** out, void* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_NOINTERFACE;
  if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  if (!(riid == IID_IDirectInput8A)) return DIERR_NOINTERFACE;
  IDirectInput8A* service = nullptr;
  const HRESULT hr = CallNoThrow(DIERR_OUTOFMEMORY, [&] {
    return g_backend.create ? g_backend.create(g_backend.context, &service) : dinput::CreateSdlService(&service);
  });
  // A factory may hand back a service together with a failure code; that service is released, so
  // the caller never receives one on failure.
  if (SUCCEEDED(hr) && service)
    *out = service;
  else if (service)
    service->Release();
  return hr;
}

HANDLE CreateEvent(void* /*security*/, BOOL manualReset, BOOL initialState, const char* name) {
  if (name) return nullptr;  // named events are not supported
  // The test seam runs before the allocation, so a test can make creation fail without exhausting
  // memory.
  if (g_backend.eventCreationFails && g_backend.eventCreationFails(g_backend.context)) return nullptr;
  auto* event = new (std::nothrow) Event;
  if (!event) return nullptr;
  event->manualReset = manualReset != FALSE;
  event->state = initialState != FALSE;
  return event;
}

namespace {
BOOL SetEventState(HANDLE handle, bool state) {
  if (!handle) return FALSE;
  auto* event = static_cast<Event*>(handle);
  {
    std::lock_guard<std::mutex> lock(event->mutex);
    event->state = state;
  }
  // Only setting the state wakes waiters, and the notify comes after the lock is released; a reset
  // wakes nobody.
  if (state) event->signalled.notify_all();
  return TRUE;
}
}  // namespace

BOOL SetEvent(HANDLE handle) { return SetEventState(handle, true); }

BOOL ResetEvent(HANDLE handle) { return SetEventState(handle, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!handle) return WAIT_FAILED;
  auto* event = static_cast<Event*>(handle);
  std::unique_lock<std::mutex> lock(event->mutex);
  // The predicate makes spurious wake-ups wait again; wait_for with it returns false only when the
  // state is still unset at the timeout.
  const auto isSet = [event] { return event->state; };
  if (milliseconds == INFINITE) {
    event->signalled.wait(lock, isSet);
  } else if (!event->signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet)) {
    return WAIT_TIMEOUT;
  }
  // For an auto-reset event the first waiter to retake the mutex clears the state, so the other
  // waiters woken by notify_all see it unset and keep waiting: one SetEvent releases one waiter.
  if (!event->manualReset) event->state = false;
  return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
  if (!handle) return FALSE;
  delete static_cast<Event*>(handle);
  return TRUE;
}

namespace dinput {

// *device is cleared before the outer check, so every failure leaves null; NewDevice makes the
// back end's device for the GUID.
HRESULT CServiceCore::CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer) {
  if (!device) return DIERR_INVALIDPARAM;
  *device = nullptr;
  if (outer) return DIERR_NOINTERFACE;
  return CallNoThrow(DIERR_OUTOFMEMORY, [&] { return NewDevice(guid, device); });
}

HRESULT CServiceCore::EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) {
  // DIEDFL_ATTACHEDONLY is the only accepted flag; flags 3 gives DIERR_INVALIDPARAM.
  if (!callback || (flags & ~DIEDFL_ATTACHEDONLY) != 0) return DIERR_INVALIDPARAM;
  // Other classes enumerate nothing but succeed: DI8DEVCLASS_KEYBOARD returns DI_OK without
  // calling the callback.
  if (deviceClass != DI8DEVCLASS_GAMECTRL && deviceClass != DI8DEVCLASS_ALL) return DI_OK;
  return CallNoThrow(DIERR_OUTOFMEMORY, [&] { return EnumControllers(callback, context); });
}

HRESULT CDeviceCore::GetCapabilities(DIDEVCAPS* caps) {
  if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return Capabilities(caps);
}

HRESULT CDeviceCore::SetProperty(DIPROPID property, const DIPROPHEADER* header) {
  if (!header) return DIERR_INVALIDPARAM;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return CallNoThrow(DIERR_OUTOFMEMORY, [&] { return Property(property, *header); });
}

// The format is kept only when the back end accepts it, so a rejected format leaves the earlier
// one; the pointer itself is stored, so the format must outlive the device.
HRESULT CDeviceCore::SetDataFormat(const DIDATAFORMAT* format) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_bAcquired) return DIERR_ACQUIRED;
  const HRESULT hr = DataFormat(format);
  if (hr == DI_OK) m_pFormat = format;
  return hr;
}

HRESULT CDeviceCore::SetCooperativeLevel(HWND window, DWORD flags) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
  const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
  // Equal flags catch both bits or neither: 0x1|0x4 passes, 0x3 or 0x4 alone fails.
  if (exclusive == nonExclusive || foreground == background) return DIERR_INVALIDPARAM;
  if (foreground && !window) return DIERR_INVALIDPARAM;
  // The flag checks come first, so bad flags give DIERR_INVALIDPARAM even while acquired.
  if (m_bAcquired) return DIERR_ACQUIRED;
  const HRESULT hr = CooperativeLevel(window, flags);
  if (hr != DI_OK) return hr;
  m_bForegroundLevel = foreground;
  m_bCoopSet = true;
  return DI_OK;
}

HRESULT CDeviceCore::SetEventNotification(HANDLE event) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_bAcquired) return DIERR_ACQUIRED;
  const HRESULT hr = EventNotification(event);
  if (hr == DI_OK) m_hEvent = event;
  return hr;
}

HRESULT CDeviceCore::Acquire() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Acquiring needs a successful SetDataFormat and SetCooperativeLevel first.
  if (!m_pFormat || !m_bCoopSet) return DIERR_INVALIDPARAM;
  // The back end's refusal is checked before the already-acquired case, so an acquired device in
  // the background gets the refusal, not DI_NOEFFECT.
  const HRESULT hr = MayAcquire();
  if (FAILED(hr)) return hr;
  if (m_bAcquired) return DI_NOEFFECT;
  SetAcquired(true);
  return DI_OK;
}

HRESULT CDeviceCore::Unacquire() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_bAcquired) return DI_NOEFFECT;
  SetAcquired(false);
  return DI_OK;
}

// Poll skips BeginRead, so a lost acquisition is noticed only by the next read.
HRESULT CDeviceCore::Poll() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_bAcquired ? Polled() : DIERR_NOTACQUIRED;
}

HRESULT CDeviceCore::GetDeviceState(DWORD size, void* data) {
  if (!data) return DIERR_INVALIDPARAM;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The size must equal the format's dwDataSize, e.g. 16 for c_dfDIMouse.
  const HRESULT hr = BeginRead(size, true);
  if (hr != DI_OK) return hr;
  return CallNoThrow(DIERR_OUTOFMEMORY, [&] { return State(size, data); });
}

HRESULT CDeviceCore::GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) {
  if (!count || recordSize != sizeof(DIDEVICEOBJECTDATA) || flags != 0) return DIERR_INVALIDPARAM;
  if (!records && *count != 0 && *count != 0xFFFFFFFFu) return DIERR_INVALIDPARAM;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The capacity is taken before *count is zeroed, so every error return reports 0 records.
  const DWORD capacity = *count;
  *count = 0;
  const HRESULT hr = BeginRead(0, false);
  if (hr != DI_OK) return hr;
  return CallNoThrow(DIERR_OUTOFMEMORY, [&] { return Data(records, capacity, count); });
}

// Callers hold m_mutex. Not acquired comes first, then the size, then the back end's StillAcquired
// result.
HRESULT CDeviceCore::BeginRead(DWORD size, bool checkSize) {
  if (!m_bAcquired) return DIERR_NOTACQUIRED;
  if (checkSize && (!m_pFormat || size != m_pFormat->dwDataSize)) return DIERR_INVALIDPARAM;
  const HRESULT hr = StillAcquired();
  // A lost acquisition clears the flag, so the read after DIERR_INPUTLOST gets DIERR_NOTACQUIRED
  // until Acquire succeeds again.
  if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) SetAcquired(false);
  return hr;
}

// The flag changes before AcquiredChanged runs, so the back end's hook already sees the new value.
void CDeviceCore::SetAcquired(bool acquired) {
  m_bAcquired = acquired;
  AcquiredChanged(acquired);
}

DIDEVICEINSTANCEA ControllerInstance(const GUID& instance, const GUID& product, const char* name) {
  DIDEVICEINSTANCEA record{};
  record.dwSize = sizeof(record);
  record.guidInstance = instance;
  record.guidProduct = product;
  record.dwDevType = DI8DEVTYPE_JOYSTICK;
  if (!name) name = "";
  // The record is zero-filled and at most 259 bytes are copied, so both names stay terminated; a
  // 300-byte name keeps its first 259.
  const size_t n = std::min(std::strlen(name), sizeof(record.tszProductName) - 1);
  std::memcpy(record.tszProductName, name, n);
  std::memcpy(record.tszInstanceName, name, n);
  return record;
}

// The whole record is swapped and the previous one returned, so a test can put it back afterwards.
Backend SetBackend(const Backend& backend) {
  const Backend previous = g_backend;
  g_backend = backend;
  return previous;
}
}  // namespace dinput

}  // namespace platform
