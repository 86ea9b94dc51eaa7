/*
 * Gives the keyboard, mouse and joystick their shared plumbing. Setup stores the borrowed service,
 * window and log. OpenDevice creates and configures one device of the service. GetData reads that
 * device, acquiring it again when the service reports it lost or not acquired. WriteLog forwards
 * formatted entries to the log a device was given. Setup comes first, then OpenDevice, and only
 * after that can GetData deliver anything; Release returns the wrapper to the unopened state.
 */
#include "modules/input/OrvDIDevice.h"

#include <cstdarg>

namespace {
// Acquire is retried while it reports a lost input; a service that never stops doing so
// must not hang the frame.
constexpr int kMaxAcquireAttempts = 64;
}  // namespace

// Does nothing when the device or its log is missing, so a device set up without a log writes
// nothing.
void WriteLog(OrvDIDevice* device, const char* format, ...) {
  if (!device || !device->Log()) return;
  va_list args;
  va_start(args, format);
  device->Log()->WriteV(format, args);
  va_end(args);
}

void OrvDIDevice::Setup(IDirectInput8A* input, HWND window, COrvModuleLog* log) {
  m_pInput = input;
  m_hWindow = window;
  m_pLog = log;
  m_pDevice = nullptr;
}

void OrvDIDevice::Release() {
  if (m_pDevice) {
    m_pDevice->Unacquire();
    m_pDevice->Release();
    m_pDevice = nullptr;
  }
  WriteLog(this, "input device offline (ok)");
}

int OrvDIDevice::OpenDevice(const GUID& guid, const DIDATAFORMAT* format) {
  // Releasing first keeps at most one device per wrapper, so OpenDevice can be called again, as
  // the joystick's enumeration does for each candidate.
  if (m_pDevice) {
    m_pDevice->Unacquire();
    m_pDevice->Release();
    m_pDevice = nullptr;
  }
  IDirectInputDevice8A* device = nullptr;
  if (!m_pInput || m_pInput->CreateDevice(guid, &device, nullptr) != DI_OK || !device) {
    // A device handed back with a failing result is released here, because m_pDevice does not hold
    // it yet.
    if (device) device->Release();
    WriteLog(this, "error: CreateDevice failed");
    return ORV_FAILED;
  }
  m_pDevice = device;
  // From here on a failure leaves the device in m_pDevice, where Release or the next OpenDevice
  // frees it.
  if (m_pDevice->SetDataFormat(format) != DI_OK) {
    WriteLog(this, "error: SetDataFormat failed");
    return ORV_FAILED;
  }
  if (m_pDevice->SetCooperativeLevel(m_hWindow, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK) {
    WriteLog(this, "error: SetCoopLevel failed");
    return ORV_FAILED;
  }
  return ORV_OK;
}

POINT OrvDIDevice::GetPosition() { return {m_nPosX, m_nPosY}; }

int OrvDIDevice::GetData(int kind, void* buffer, DWORD* count) {
  // Cleared first, so a failed or denied read never reports data delivered by an earlier call.
  m_bDelivered = false;
  const bool buffered = kind == ORV_DI_MOUSE;
  // A buffered caller gets a zero count even when the checks below fail early.
  if (buffered && count) {
    if (!m_pDevice || !buffer) *count = 0;
  }
  if (!m_pDevice || !buffer || (buffered && !count)) return ORV_FAILED;
  if (kind != ORV_DI_MOUSE && kind != ORV_DI_KEYBOARD && kind != ORV_DI_JOYSTICK) return ORV_FAILED;

  // Keeps the caller's buffer size, so the read after acquiring again starts from the full
  // capacity and not from the count the first read wrote back.
  const DWORD capacity = buffered ? *count : 0;
  const auto read = [&]() -> HRESULT {
    if (buffered) {
      *count = capacity;
      return m_pDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), static_cast<DIDEVICEOBJECTDATA*>(buffer), count, 0);
    }
    return m_pDevice->GetDeviceState(kind == ORV_DI_KEYBOARD ? 256 : sizeof(DIJOYSTATE), buffer);
  };
  const auto fail = [&] {
    if (buffered) *count = 0;
    return ORV_FAILED;
  };

  HRESULT hr = read();
  if (hr == DI_OK) {
    m_bDelivered = true;
    return ORV_OK;
  }
  // Only a lost or missing acquisition is worth acquiring again; any other error fails.
  if (hr != DIERR_NOTACQUIRED && hr != DIERR_INPUTLOST) return fail();

  hr = m_pDevice->Acquire();
  // Acquire is called again while it reports lost input, at most 64 calls in all.
  for (int attempt = 1; hr == DIERR_INPUTLOST && attempt < kMaxAcquireAttempts; ++attempt) hr = m_pDevice->Acquire();
  // Access denied means the window is in the background: the read succeeds with nothing delivered,
  // and callers keep their previous state.
  if (hr == E_ACCESSDENIED) {
    if (buffered) *count = 0;
    return ORV_OK;
  }
  if (FAILED(hr)) return fail();
  if (read() != DI_OK) return fail();
  m_bDelivered = true;
  return ORV_OK;
}
