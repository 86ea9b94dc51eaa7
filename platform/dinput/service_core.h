// The part of the input service that every back end shares: reference counting, the
// argument checks and the allocation policy (std::bad_alloc becomes DIERR_OUTOFMEMORY).
// A back end derives its service and its devices from these bases and implements only the
// protected operations, which the core calls with checked arguments.
#pragma once
#include "platform/dinput/dinput.h"
#include "platform/service_object.h"

namespace platform::dinput {

class CServiceCore : public CRefCounted<IDirectInput8A> {
 public:
  HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer) final;
  // Only game controllers are listed; other classes list nothing.
  HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context,
                      DWORD flags) final;

 protected:
  // *device is null on entry. A new device (one reference) or an error; an unknown guid
  // gives DIERR_DEVICENOTREG.
  virtual HRESULT NewDevice(REFGUID guid, IDirectInputDevice8A** device) = 0;
  // Lists the attached game controllers until callback returns DIENUM_STOP.
  virtual HRESULT EnumControllers(LPDIENUMDEVICESCALLBACKA callback, void* context) = 0;
};

class CDeviceCore : public CRefCounted<IDirectInputDevice8A> {
 public:
  HRESULT GetCapabilities(DIDEVCAPS* caps) final;
  HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) final;
  HRESULT GetDeviceState(DWORD size, void* data) final;
  HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count,
                        DWORD flags) final;

 protected:
  // caps->dwSize is right.
  virtual HRESULT Capabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT Property(DIPROPID property, const DIPROPHEADER& header) = 0;
  // data is not null.
  virtual HRESULT State(DWORD size, void* data) = 0;
  // *count is 0 on entry. records null: drop up to `capacity` records (0xFFFFFFFF: all)
  // and count them; otherwise deliver up to `capacity`.
  virtual HRESULT Data(DIDEVICEOBJECTDATA* records, DWORD capacity, DWORD* count) = 0;
};

// The directory record of one controller as EnumDevices hands it to its callback.
DIDEVICEINSTANCEA ControllerInstance(const GUID& instance, const GUID& product, const char* name);

}  // namespace platform::dinput
