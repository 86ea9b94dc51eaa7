// The part of the input service that every back end shares: reference counting, the
// argument checks and the allocation policy (std::bad_alloc becomes DIERR_OUTOFMEMORY).
// A back end derives its service and its devices from these bases and implements only the
// protected operations, which the core calls with checked arguments.
#pragma once
#include <mutex>

#include "platform/dinput/DirectInput.h"
#include "platform/ServiceObject.h"

namespace platform::dinput {

class CServiceCore : public CRefCounted<IDirectInput8A> {
 public:
  HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer) final;
  // Only game controllers are listed; other classes list nothing.
  HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) final;

 protected:
  // *device is null on entry. A new device (one reference) or an error; an unknown guid
  // gives DIERR_DEVICENOTREG.
  virtual HRESULT NewDevice(REFGUID guid, IDirectInputDevice8A** device) = 0;
  // Lists the attached game controllers until callback returns DIENUM_STOP.
  virtual HRESULT EnumControllers(LPDIENUMDEVICESCALLBACKA callback, void* context) = 0;
};

// The state every device keeps and the rules around it: data format, cooperative level,
// notification event and acquisition. Settings are refused while acquired
// (DIERR_ACQUIRED); Acquire needs a data format and a cooperative level
// (DIERR_INVALIDPARAM); reads need the acquisition (DIERR_NOTACQUIRED) and a state size
// equal to the format's. A read that the back end answers with DIERR_INPUTLOST or
// DIERR_NOTACQUIRED ends the acquisition.
class CDeviceCore : public CRefCounted<IDirectInputDevice8A> {
 public:
  HRESULT GetCapabilities(DIDEVCAPS* caps) override;
  HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override;
  HRESULT Acquire() override;
  HRESULT Unacquire() override;
  HRESULT GetDeviceState(DWORD size, void* data) override;
  HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) override;
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
  HRESULT SetEventNotification(HANDLE event) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT Poll() override;

 protected:
  // caps->dwSize is right.
  virtual HRESULT Capabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT Property(DIPROPID property, const DIPROPHEADER& header) = 0;
  // Whether the device takes format (not acquired).
  virtual HRESULT DataFormat(const DIDATAFORMAT* format) = 0;
  // flags are valid and a foreground level has a window (not acquired).
  virtual HRESULT CooperativeLevel(HWND window, DWORD flags) = 0;
  // Whether the event may be set (not acquired); the core keeps it.
  virtual HRESULT EventNotification(HANDLE) { return DI_OK; }
  // Whether the device may be acquired now (format and level are set); a failure is
  // returned as it is.
  virtual HRESULT MayAcquire() = 0;
  // Whether an acquired device still is: DI_OK, or the read's error.
  virtual HRESULT StillAcquired() = 0;
  // Called when the acquisition starts (true) or ends (false).
  virtual void AcquiredChanged(bool) {}
  // An acquired device's Poll.
  virtual HRESULT Polled() { return DI_NOEFFECT; }
  // data is not null, the device acquired, size the format's.
  virtual HRESULT State(DWORD size, void* data) = 0;
  // The device is acquired and *count 0. records null: drop up to `capacity` records
  // (0xFFFFFFFF: all) and count them; otherwise deliver up to `capacity`.
  virtual HRESULT Data(DIDEVICEOBJECTDATA* records, DWORD capacity, DWORD* count) = 0;

  bool IsAcquired() const { return m_bAcquired; }
  bool ForegroundLevel() const { return m_bForegroundLevel; }
  HANDLE NotificationEvent() const { return m_hEvent; }

  // Guards the state: the SDL mouse's event watch may run on another thread. The back end's
  // operations run with it held.
  std::recursive_mutex m_mutex;

 private:
  // DI_OK when a read may go ahead; otherwise the read's error.
  HRESULT BeginRead(DWORD size, bool checkSize);
  void SetAcquired(bool acquired);

  const DIDATAFORMAT* m_pFormat = nullptr;
  bool m_bCoopSet = false;
  bool m_bForegroundLevel = false;
  bool m_bAcquired = false;
  HANDLE m_hEvent = nullptr;
};

// The directory record of one controller as EnumDevices hands it to its callback.
DIDEVICEINSTANCEA ControllerInstance(const GUID& instance, const GUID& product, const char* name);

}  // namespace platform::dinput
