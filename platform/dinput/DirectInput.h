// A DirectInput-8-like input service: our own declarations, with DirectInput's names,
// record layouts and values, so that code written against DirectInput 8 runs unchanged.
//
// The service (IDirectInput8A) creates devices by GUID and enumerates attached game
// controllers; a device (IDirectInputDevice8A) is given a data format and a cooperative
// level, is acquired, and then reads either its immediate state or buffered events.
//
// No exception leaves the service: running out of memory gives DIERR_OUTOFMEMORY
// (platform/ServiceObject.h); CreateEvent gives null.
//
// Back ends (chosen by platform::DirectInput8Create at the time of the call), both built on
// the service core (ServiceCore.h), which keeps the argument checks, the device settings
// and the acquisition rules described below for every back end:
//   - SDL2 (default, DirectInputSdl.cpp): see the notes below;
//   - a scripted fake for tests (DirectInputFake.h), installed with platform::dinput::InstallFake.
//
// SDL2 back end:
//   - "Foreground" means: the window given to SetCooperativeLevel (a PlatformWindow whose
//     nativeId is its SDL window id) has SDL's keyboard focus. Acquire fails with
//     DIERR_OTHERAPPHASPRIO (= E_ACCESSDENIED) while it has not. When the focus goes, the
//     acquisition is lost: the next read returns DIERR_INPUTLOST and the device must be
//     acquired again, which is denied until the window is in front again.
//   - Keyboard: immediate state from SDL_GetKeyboardState (read after the window's owner has
//     pumped SDL's events), SDL scancodes mapped to DIK_* codes, 0x80 = down. A key pressed
//     since the last read (seen through an SDL event watch while acquired and in the
//     foreground) reads as down once even when it was released again: a short tap between
//     two frames is not lost.
//   - Mouse: motion, buttons and wheel arrive through an SDL event watch (no event is taken
//     from SDL's queue) while the device is acquired and in the foreground; motion becomes
//     one DIMOFS_X and one DIMOFS_Y record (relative, zero movements omitted), buttons
//     left/right/middle DIMOFS_BUTTON0/1/2 (0x80 down, 0 up), the wheel DIMOFS_Z (120 per
//     notch). The buffer holds DIPROP_BUFFERSIZE records (0 until set: no buffering, reads
//     fail with DIERR_NOTBUFFERED). When it is full, newer records are dropped until the next
//     read (the oldest survive, as DirectInput does); the read still reports DI_OK. The
//     notification event is signalled for every buffered record. The immediate state
//     (DIMOUSESTATE) holds the movement since the last immediate read. Sums and wheel records
//     beyond the 32-bit range stay at INT32_MIN or INT32_MAX.
//   - Joystick: the controllers of SDL's joystick subsystem (initialised by the service,
//     released with it), in SDL's order; the first one is the one a game will take. Axes are
//     scaled from SDL's [-32768, 32767] onto the DIPROP_RANGE set for them (default 0 to
//     65535); axes 0-5 are lX..lRz, 6-7 the sliders; hats are POVs in hundredths of a degree
//     (0xFFFFFFFF centred); up to 32 buttons. A controller that is pulled out reads as
//     DIERR_INPUTLOST and cannot be acquired again (DIERR_UNPLUGGED).
#pragma once
#include <cstddef>
#include <cstdint>

#include "orv/OrvWinTypes.h"

using ULONG = uint32_t;

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Result codes.
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;        // S_FALSE: e.g. Acquire on an acquired device
constexpr HRESULT DI_BUFFEROVERFLOW = 1;  // S_FALSE
constexpr HRESULT DI_PROPNOEFFECT = 1;    // S_FALSE
constexpr HRESULT DI_POLLEDDEVICE = 2;
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;  // 0x80070005
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;       // 0x80070057
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT DIERR_BADDRIVERVER = static_cast<HRESULT>(0x80070077u);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);

// Interface and device GUIDs.
inline constexpr GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
inline constexpr GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;
constexpr DWORD DISCL_NOWINKEY = 0x10;

// Device classes and enumeration flags.
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_DEVICE = 1;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ALLDEVICES = 0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 1;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// Data formats.
constexpr DWORD DIDF_ABSAXIS = 1;
constexpr DWORD DIDF_RELAXIS = 2;
constexpr DWORD DIDFT_AXIS = 0x3;
constexpr DWORD DIDFT_BUTTON = 0xC;
constexpr DWORD DIDFT_POV = 0x10;
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
constexpr DWORD DIDFT_OPTIONAL = 0x80000000;

struct DIOBJECTDATAFORMAT {
  const GUID* pguid;  // kind of object, null: any
  DWORD dwOfs;        // byte offset of the object's value in the state record
  DWORD dwType;       // DIDFT_* with the instance in bits 8-23
  DWORD dwFlags;
};

struct DIDATAFORMAT {
  DWORD dwSize;      // 24: the record's size in the DirectInput ABI
  DWORD dwObjSize;   // 16: the object record's size in the DirectInput ABI
  DWORD dwFlags;     // DIDF_ABSAXIS or DIDF_RELAXIS
  DWORD dwDataSize;  // size of the immediate state record in bytes
  DWORD dwNumObjs;
  const DIOBJECTDATAFORMAT* rgodf;
};

// The predefined formats: keyboard (256-byte key array, 256 objects, relative axes),
// mouse (DIMOUSESTATE, 16 bytes, 7 objects, relative axes) and joystick (DIJOYSTATE,
// 80 bytes, 44 objects, absolute axes).
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIJoystick;

struct DIMOUSESTATE {
  LONG lX, lY, lZ;
  BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

struct DIJOYSTATE {
  LONG lX, lY, lZ;
  LONG lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];
  BYTE rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80);

// Offsets of the mouse and joystick objects in their state records (and, for the mouse,
// the dwOfs of its buffered records).
constexpr DWORD DIMOFS_X = 0;
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
constexpr DWORD DIMOFS_BUTTON0 = 12;
constexpr DWORD DIMOFS_BUTTON1 = 13;
constexpr DWORD DIMOFS_BUTTON2 = 14;
constexpr DWORD DIMOFS_BUTTON3 = 15;
constexpr DWORD DIJOFS_X = offsetof(DIJOYSTATE, lX);
constexpr DWORD DIJOFS_Y = offsetof(DIJOYSTATE, lY);
constexpr DWORD DIJOFS_Z = offsetof(DIJOYSTATE, lZ);
constexpr DWORD DIJOFS_RX = offsetof(DIJOYSTATE, lRx);
constexpr DWORD DIJOFS_RY = offsetof(DIJOYSTATE, lRy);
constexpr DWORD DIJOFS_RZ = offsetof(DIJOYSTATE, lRz);
constexpr DWORD DIJOFS_SLIDER(int n) { return offsetof(DIJOYSTATE, rglSlider) + 4 * n; }
constexpr DWORD DIJOFS_POV(int n) { return offsetof(DIJOYSTATE, rgdwPOV) + 4 * n; }
constexpr DWORD DIJOFS_BUTTON(int n) { return offsetof(DIJOYSTATE, rgbButtons) + n; }

// One buffered event. 20 bytes, the record size that GetDeviceData is called with
// (the application-data field is 32-bit in this ABI).
struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;        // which object: DIMOFS_*
  DWORD dwData;       // axes: signed movement as DWORD; buttons: 0x80 down
  DWORD dwTimeStamp;  // milliseconds
  DWORD dwSequence;   // increases by one per event
  DWORD uAppData;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 20);

// Properties. A property is named by a small number (DirectInput's MAKEDIPROP values).
using DIPROPID = uintptr_t;
constexpr DIPROPID DIPROP_BUFFERSIZE = 1;
constexpr DIPROPID DIPROP_AXISMODE = 2;
constexpr DIPROPID DIPROP_RANGE = 4;

constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;

struct DIPROPHEADER {
  DWORD dwSize;        // size of the whole property record
  DWORD dwHeaderSize;  // 16
  DWORD dwObj;         // object (offset or id), 0 for DIPH_DEVICE
  DWORD dwHow;         // DIPH_*
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};
static_assert(sizeof(DIPROPHEADER) == 16 && sizeof(DIPROPDWORD) == 20 && sizeof(DIPROPRANGE) == 24);

// Capabilities. dwSize must be set to sizeof(DIDEVCAPS) by the caller.
constexpr DWORD DIDC_ATTACHED = 0x1;
struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

// One attached device as the enumeration reports it. The names are zero-terminated and
// at most 259 characters long (Windows' MAX_PATH - 1; MAX_PATH itself is left to other
// headers that declare it).
struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;  // pass to CreateDevice
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};

// Return DIENUM_CONTINUE for the next device, DIENUM_STOP to end the enumeration.
using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* context);

// A device. Reference counted: Release frees it when the count reaches zero. Every
// operation may be called in any state; misuse gives an error code, never a crash.
class IDirectInputDevice8A {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // caps->dwSize must be sizeof(DIDEVCAPS), else DIERR_INVALIDPARAM.
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  // DIPROP_BUFFERSIZE (DIPROPDWORD, DIPH_DEVICE) or DIPROP_RANGE (DIPROPRANGE, by offset
  // or DIPH_DEVICE for every axis). DIERR_ACQUIRED for the buffer size while acquired.
  virtual HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) = 0;
  // DI_OK, DI_NOEFFECT when already acquired, DIERR_OTHERAPPHASPRIO in the background,
  // DIERR_INVALIDPARAM without data format or cooperative level.
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;  // DI_NOEFFECT when not acquired
  // Immediate state; size must be the data format's dwDataSize. DIERR_NOTACQUIRED when
  // not acquired, DIERR_INPUTLOST when the acquisition was lost since the last read.
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
  // Buffered events: recordSize must be sizeof(DIDEVICEOBJECTDATA); *count is the capacity
  // of `records` in, the number delivered out. Same acquisition results as GetDeviceState.
  virtual HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) = 0;
  // Not while acquired (DIERR_ACQUIRED). The format must be one of the c_dfDI* formats.
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  // The event (platform::CreateEvent) is signalled when new data arrives; null: none.
  virtual HRESULT SetEventNotification(HANDLE event) = 0;
  // Exactly one of DISCL_EXCLUSIVE / DISCL_NONEXCLUSIVE and one of DISCL_FOREGROUND /
  // DISCL_BACKGROUND; a foreground level needs a window.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // Refreshes a polled device's state; DIERR_NOTACQUIRED when not acquired.
  virtual HRESULT Poll() = 0;
};

// The service. Reference counted like the devices; devices keep working after the service
// is released (they hold what they need).
class IDirectInput8A {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // *device gets a new device with one reference, or null and an error
  // (DIERR_DEVICENOTREG for an unknown GUID). outer must be null.
  virtual HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer) = 0;
  // Calls `callback` for each device of the class in the service's order until it returns
  // DIENUM_STOP. `context` is handed through unchanged.
  virtual HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) = 0;
};

namespace platform {

// Creates the service for `instance` (unused here). version must be 0x0800 and riid
// IID_IDirectInput8A; *out gets the service (one reference) or null. outer must be null.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFGUID riid, void** out, void* outer);

// Events (auto-reset or manual-reset, unnamed only). CreateEvent gives null on failure.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 when signalled within `milliseconds`, else WAIT_TIMEOUT; WAIT_FAILED for null.
DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);
BOOL CloseHandle(HANDLE event);  // null gives FALSE

namespace dinput {
// The back end behind DirectInput8Create: a factory that makes a service. Null restores
// the SDL2 back end. Returns the previous factory.
using ServiceFactory = HRESULT (*)(void* context, IDirectInput8A** out);
struct Backend {
  ServiceFactory create = nullptr;
  void* context = nullptr;
  bool (*eventCreationFails)(void* context) = nullptr;  // test seam for CreateEvent
};
Backend SetBackend(const Backend& backend);

// The SDL2 back end's own service (used when no other back end is set).
HRESULT CreateSdlService(IDirectInput8A** out);

// The DirectInput key code of an SDL scancode (an int SDL_Scancode), 0 if it has none.
uint8_t KeyCodeFromSdlScancode(int scancode);
}  // namespace dinput

}  // namespace platform

// DirectInput key codes (DIK_*), the scan codes of a standard PC keyboard.
constexpr uint8_t DIK_ESCAPE = 0x01, DIK_1 = 0x02, DIK_2 = 0x03, DIK_3 = 0x04, DIK_4 = 0x05, DIK_5 = 0x06, DIK_6 = 0x07,
                  DIK_7 = 0x08, DIK_8 = 0x09, DIK_9 = 0x0A, DIK_0 = 0x0B, DIK_MINUS = 0x0C, DIK_EQUALS = 0x0D,
                  DIK_BACK = 0x0E, DIK_TAB = 0x0F, DIK_Q = 0x10, DIK_W = 0x11, DIK_E = 0x12, DIK_R = 0x13, DIK_T = 0x14,
                  DIK_Y = 0x15, DIK_U = 0x16, DIK_I = 0x17, DIK_O = 0x18, DIK_P = 0x19, DIK_LBRACKET = 0x1A,
                  DIK_RBRACKET = 0x1B, DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D, DIK_A = 0x1E, DIK_S = 0x1F, DIK_D = 0x20,
                  DIK_F = 0x21, DIK_G = 0x22, DIK_H = 0x23, DIK_J = 0x24, DIK_K = 0x25, DIK_L = 0x26,
                  DIK_SEMICOLON = 0x27, DIK_APOSTROPHE = 0x28, DIK_GRAVE = 0x29, DIK_LSHIFT = 0x2A,
                  DIK_BACKSLASH = 0x2B, DIK_Z = 0x2C, DIK_X = 0x2D, DIK_C = 0x2E, DIK_V = 0x2F, DIK_B = 0x30,
                  DIK_N = 0x31, DIK_M = 0x32, DIK_COMMA = 0x33, DIK_PERIOD = 0x34, DIK_SLASH = 0x35, DIK_RSHIFT = 0x36,
                  DIK_MULTIPLY = 0x37, DIK_LMENU = 0x38, DIK_SPACE = 0x39, DIK_CAPITAL = 0x3A, DIK_F1 = 0x3B,
                  DIK_F2 = 0x3C, DIK_F3 = 0x3D, DIK_F4 = 0x3E, DIK_F5 = 0x3F, DIK_F6 = 0x40, DIK_F7 = 0x41,
                  DIK_F8 = 0x42, DIK_F9 = 0x43, DIK_F10 = 0x44, DIK_NUMLOCK = 0x45, DIK_SCROLL = 0x46,
                  DIK_NUMPAD7 = 0x47, DIK_NUMPAD8 = 0x48, DIK_NUMPAD9 = 0x49, DIK_SUBTRACT = 0x4A, DIK_NUMPAD4 = 0x4B,
                  DIK_NUMPAD5 = 0x4C, DIK_NUMPAD6 = 0x4D, DIK_ADD = 0x4E, DIK_NUMPAD1 = 0x4F, DIK_NUMPAD2 = 0x50,
                  DIK_NUMPAD3 = 0x51, DIK_NUMPAD0 = 0x52, DIK_DECIMAL = 0x53, DIK_OEM_102 = 0x56, DIK_F11 = 0x57,
                  DIK_F12 = 0x58, DIK_F13 = 0x64, DIK_F14 = 0x65, DIK_F15 = 0x66, DIK_KANA = 0x70, DIK_ABNT_C1 = 0x73,
                  DIK_CONVERT = 0x79, DIK_NOCONVERT = 0x7B, DIK_YEN = 0x7D, DIK_ABNT_C2 = 0x7E, DIK_NUMPADEQUALS = 0x8D,
                  DIK_PREVTRACK = 0x90, DIK_NEXTTRACK = 0x99, DIK_NUMPADENTER = 0x9C, DIK_RCONTROL = 0x9D,
                  DIK_MUTE = 0xA0, DIK_CALCULATOR = 0xA1, DIK_PLAYPAUSE = 0xA2, DIK_MEDIASTOP = 0xA4,
                  DIK_VOLUMEDOWN = 0xAE, DIK_VOLUMEUP = 0xB0, DIK_WEBHOME = 0xB2, DIK_NUMPADCOMMA = 0xB3,
                  DIK_DIVIDE = 0xB5, DIK_SYSRQ = 0xB7, DIK_RMENU = 0xB8, DIK_PAUSE = 0xC5, DIK_HOME = 0xC7,
                  DIK_UP = 0xC8, DIK_PRIOR = 0xC9, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD, DIK_END = 0xCF, DIK_DOWN = 0xD0,
                  DIK_NEXT = 0xD1, DIK_INSERT = 0xD2, DIK_DELETE = 0xD3, DIK_LWIN = 0xDB, DIK_RWIN = 0xDC,
                  DIK_APPS = 0xDD, DIK_POWER = 0xDE, DIK_SLEEP = 0xDF, DIK_WAKE = 0xE3, DIK_WEBSEARCH = 0xE5,
                  DIK_WEBFAVORITES = 0xE6, DIK_WEBREFRESH = 0xE7, DIK_WEBSTOP = 0xE8, DIK_WEBFORWARD = 0xE9,
                  DIK_WEBBACK = 0xEA, DIK_MYCOMPUTER = 0xEB, DIK_MAIL = 0xEC, DIK_MEDIASELECT = 0xED;
