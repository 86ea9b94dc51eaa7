// A DirectMusic-8 / DirectSound-3D-like audio service: the COM-style objects, records,
// identifiers and result codes that the audio module uses, declared by us with the
// Windows values. Two back ends stand behind CoCreateInstance: OpenAL Soft with
// libsndfile (the default, OpenAlBackend.cpp) and a recording fake for tests (DirectMusicFake.h).
//
// Objects are reference counted: each creation or returned interface pointer carries one
// reference that the receiver gives back with Release(). Wide texts are UTF-16.
// Coordinates are DirectSound's: left-handed, x right, y up, z away from the listener.
// Single-threaded: one thread drives every object of a performance. No exception leaves the
// service: running out of memory gives E_OUTOFMEMORY (platform/ServiceObject.h).
#pragma once
#include <cstdint>

#include "orv/OrvWinTypes.h"

// --- identifiers ---
extern const GUID GUID_NULL;
extern const GUID CLSID_DirectMusicLoader;       // {D2AC2892-B39B-11D1-8704-00600893B1BD}
extern const GUID IID_IDirectMusicLoader8;       // {19E7C08C-0A44-4E6A-A116-595A7CD5DE8C}
extern const GUID CLSID_DirectMusicPerformance;  // {D2AC2881-B39B-11D1-8704-00600893B1BD}
extern const GUID IID_IDirectMusicPerformance8;  // {679C4137-C62E-4147-B2B4-9D569ACB254C}
extern const GUID GUID_DirectMusicAllTypes;      // {D2AC2893-B39B-11D1-8704-00600893B1BD}
extern const GUID CLSID_DirectMusicSegment;      // {D2AC2882-B39B-11D1-8704-00600893B1BD}
extern const GUID IID_IDirectMusicSegment8;      // {C6784488-41A3-418F-AA15-B35093BA42D4}
extern const GUID IID_IDirectSound3DListener;    // {279AFA84-4981-11CE-A521-0020AF0BE560}
extern const GUID IID_IDirectSound3DBuffer;      // {279AFA86-4981-11CE-A521-0020AF0BE560}
extern const GUID IID_IUnknown;                  // {00000000-0000-0000-C000-000000000046}

// --- result codes ---
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT DMUS_E_LOADER_BADPATH = static_cast<HRESULT>(0x88781181u);
constexpr HRESULT DMUS_E_LOADER_FAILEDOPEN = static_cast<HRESULT>(0x88781182u);
constexpr HRESULT DMUS_E_LOADER_FORMATNOTSUPPORTED = static_cast<HRESULT>(0x88781183u);
constexpr HRESULT DMUS_E_LOADER_FAILEDCREATE = static_cast<HRESULT>(0x88781184u);
constexpr HRESULT DMUS_E_NOT_INIT = static_cast<HRESULT>(0x88781195u);   // InitAudio not done
constexpr HRESULT DMUS_E_NOT_FOUND = static_cast<HRESULT>(0x88781193u);  // no such object
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;

// --- constants ---
constexpr DWORD CLSCTX_INPROC = 3;
constexpr int MAX_PATH = 260;
constexpr DWORD DMUS_APATH_SHARED_STEREOPLUSREVERB = 1;
constexpr DWORD DMUS_APATH_DYNAMIC_3D = 6;
constexpr DWORD DMUS_APATH_DYNAMIC_MONO = 7;
constexpr DWORD DMUS_APATH_DYNAMIC_STEREO = 8;
constexpr DWORD DMUS_AUDIOF_ALL = 0x3F;
constexpr DWORD DMUS_PCHANNEL_ALL = 0xFFFFFFFBu;
constexpr DWORD DMUS_PATH_BUFFER = 0x6000;
constexpr DWORD DMUS_PATH_PRIMARY_BUFFER = 0x8000;
constexpr DWORD DMUS_SEG_REPEAT_INFINITE = 0xFFFFFFFFu;
constexpr DWORD DMUS_SEGF_SECONDARY = 0x80;
constexpr DWORD DMUS_SEGF_DEFAULT = 0x4000;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;

using MUSIC_TIME = int32_t;
using REFERENCE_TIME = int64_t;

// --- records ---
struct D3DVECTOR {
  float x, y, z;
};

// All 3D parameters of the listener; dwSize must be sizeof(DS3DLISTENER) (64).
struct DS3DLISTENER {
  DWORD dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;     // units per second
  D3DVECTOR vOrientFront;  // facing direction
  D3DVECTOR vOrientTop;    // up direction
  float flDistanceFactor;  // metres per unit
  float flRolloffFactor;   // distance attenuation scale, 1 = real world
  float flDopplerFactor;   // 1 = real world
};
static_assert(sizeof(DS3DLISTENER) == 64);

// All 3D parameters of one sound buffer; dwSize must be sizeof(DS3DBUFFER) (64).
struct DS3DBUFFER {
  DWORD dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;       // units per second
  DWORD dwInsideConeAngle;   // degrees, full volume inside
  DWORD dwOutsideConeAngle;  // degrees
  D3DVECTOR vConeOrientation;
  LONG lConeOutsideVolume;  // hundredths of a decibel, <= 0
  float flMinDistance;      // distance of full volume
  float flMaxDistance;      // beyond it the sound gets no quieter
  DWORD dwMode;             // DS3DMODE_*
};
static_assert(sizeof(DS3DBUFFER) == 64);

// --- interfaces ---
class IUnknown {
 public:
  // Stores the object as interface iid in *object (with a reference) or returns
  // E_NOINTERFACE and stores null.
  virtual HRESULT QueryInterface(REFGUID iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;  // returns the remaining count; destroys at zero

 protected:
  ~IUnknown() = default;
};

class IDirectMusicSegmentState : public IUnknown {};
class IDirectMusic;
class IDirectSound;

class IDirectSound3DListener : public IUnknown {
 public:
  virtual HRESULT GetAllParameters(DS3DLISTENER* params) = 0;
  // apply: DS3D_IMMEDIATE (heard at once) or DS3D_DEFERRED (at CommitDeferredSettings).
  virtual HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) = 0;
  // Applies every deferred setting of the listener and of all 3D buffers of its performance.
  virtual HRESULT CommitDeferredSettings() = 0;
};

class IDirectSound3DBuffer : public IUnknown {
 public:
  // Reads the settings in force, deferred ones included.
  virtual HRESULT GetAllParameters(DS3DBUFFER* params) = 0;
  virtual HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) = 0;
};

class IDirectMusicAudioPath : public IUnknown {
 public:
  // Finds an object of the path: stage DMUS_PATH_PRIMARY_BUFFER with
  // IID_IDirectSound3DListener gives the listener, DMUS_PATH_BUFFER with
  // IID_IDirectSound3DBuffer the path's 3D buffer. DMUS_E_NOT_FOUND when the path holds none.
  virtual HRESULT GetObjectInPath(DWORD pchannel, DWORD stage, DWORD buffer, REFGUID objectClass, DWORD index,
                                  REFGUID iid, void** object) = 0;
  virtual HRESULT Activate(BOOL activate) = 0;
};
using IDirectMusicAudioPath8 = IDirectMusicAudioPath;

class IDirectMusicSegment8 : public IUnknown {
 public:
  // Extra plays after the first; DMUS_SEG_REPEAT_INFINITE loops until stopped.
  virtual HRESULT SetRepeats(DWORD repeats) = 0;
  // Makes the sound data ready to play on target (a performance or an audio path).
  virtual HRESULT Download(IUnknown* target) = 0;
  virtual HRESULT Unload(IUnknown* target) = 0;
};

class IDirectMusicLoader8 : public IUnknown {
 public:
  // path: directory where relative file names are found; UTF-16 from platform::BytesToWide,
  // so names that are not UTF-8 come through byte for byte.
  // DMUS_E_LOADER_BADPATH when it is not an existing directory.
  virtual HRESULT SetSearchDirectory(REFGUID objectClass, const char16_t* path, BOOL clear) = 0;
  // Loads file (relative to the search directory unless absolute; UTF-16 from
  // platform::BytesToWide) as objectClass.
  // DMUS_E_LOADER_FAILEDOPEN: cannot be opened; DMUS_E_LOADER_FORMATNOTSUPPORTED: not a
  // decodable sound; E_OUTOFMEMORY.
  virtual HRESULT LoadObjectFromFile(REFGUID objectClass, REFGUID iid, const char16_t* file, void** object) = 0;
};

class IDirectMusicPerformance8 : public IUnknown {
 public:
  // Opens the audio output. music and sound may be null (nothing handed in or out).
  // DSERR_NODRIVER when no output device can be opened. Creates the default audio path of
  // defaultPathType (0: none).
  virtual HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND window, DWORD defaultPathType,
                            DWORD pchannelCount, DWORD flags, void* params) = 0;
  virtual HRESULT GetDefaultAudioPath(IDirectMusicAudioPath** path) = 0;
  virtual HRESULT CreateStandardAudioPath(DWORD type, DWORD pchannelCount, BOOL activate,
                                          IDirectMusicAudioPath** path) = 0;
  // Plays segment from its start. startTime 0: now. state may be null. audioPath null: the
  // segment's own 3D path when it has one (see the back end), else the default path.
  virtual HRESULT PlaySegmentEx(IUnknown* segment, const char16_t* segmentName, IUnknown* transition, DWORD flags,
                                REFERENCE_TIME startTime, IDirectMusicSegmentState** state, IUnknown* from,
                                IUnknown* audioPath) = 0;
  // Stops segment (null: everything the performance plays).
  virtual HRESULT Stop(IDirectMusicSegment8* segment, IDirectMusicSegmentState* state, MUSIC_TIME time,
                       DWORD flags) = 0;
  // Stops everything and closes the audio output; later calls fail with DMUS_E_NOT_INIT.
  virtual HRESULT CloseDown() = 0;
};

// --- COM ---
// Initialises COM for the calling thread: S_OK the first time, S_FALSE when already done.
HRESULT CoInitialize(void* reserved);
// Undoes one CoInitialize of the calling thread.
void CoUninitialize();
// Creates an object of class clsid as interface iid. CO_E_NOTINITIALIZED without
// CoInitialize; REGDB_E_CLASSNOTREG for an unknown class; E_NOINTERFACE for an interface
// the class lacks.
HRESULT CoCreateInstance(REFGUID clsid, IUnknown* outer, DWORD context, REFGUID iid, void** object);

namespace platform::dmusic {

// The 3D parameters a new listener and a new 3D buffer start with.
inline constexpr DS3DLISTENER kDefaultListenerParams{
    sizeof(DS3DLISTENER), {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.0f, 1.0f};
inline constexpr DS3DBUFFER kDefaultBufferParams{sizeof(DS3DBUFFER), {0, 0, 0}, {0, 0, 0}, 360,  360,
                                                 {0, 0, 1},          0,         1.0f,      1e9f, DS3DMODE_NORMAL};

// The argument rules of the 3D objects, which every back end follows; S_OK when the call
// may go on. A record to fill: E_POINTER for null, DSERR_INVALIDPARAM when dwSize is not
// its size. A record to take: the same, and DSERR_INVALIDPARAM for an apply other than
// DS3D_IMMEDIATE and DS3D_DEFERRED or a buffer mode beyond DS3DMODE_DISABLE.
HRESULT CheckParamsOut(const DS3DLISTENER* params);
HRESULT CheckParamsOut(const DS3DBUFFER* params);
HRESULT CheckParamsIn(const DS3DLISTENER* params, DWORD apply);
HRESULT CheckParamsIn(const DS3DBUFFER* params, DWORD apply);

// Creates the objects behind CoCreateInstance. CoCreateInstance turns std::bad_alloc
// from it into E_OUTOFMEMORY.
using ClassFactory = HRESULT (*)(REFGUID clsid, REFGUID iid, void** object);
// Installs factory (null: the OpenAL back end); returns the previous one.
ClassFactory SetClassFactory(ClassFactory factory);
// The OpenAL Soft + libsndfile back end's factory.
HRESULT CreateOpenALObject(REFGUID clsid, REFGUID iid, void** object);

}  // namespace platform::dmusic
