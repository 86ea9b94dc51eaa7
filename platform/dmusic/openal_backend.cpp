// The OpenAL Soft + libsndfile back end of the DirectMusic-like service.
//
// - A performance opens the default OpenAL device and one context (DSERR_NODRIVER when no
//   device opens). Its default audio path holds the 3D listener.
// - A segment is a sound decoded by libsndfile (WAV, FLAC, Ogg Vorbis, ...; mono or stereo)
//   into 16-bit samples (sound_file.h: bounded chunks, empty and cut files refused);
//   Download makes an OpenAL buffer of it. The loader keeps no cache.
// - Each DMUS_APATH_DYNAMIC_3D audio path is one OpenAL source, and its 3D buffer sets that
//   source's position, velocity, cone, distances and head-relative mode. A new 3D path
//   becomes the own path of the segment most recently downloaded to the performance that
//   has none yet; PlaySegmentEx without an audio path plays a segment on its own path's
//   source, so its 3D settings are heard, and otherwise on a plain source of the segment
//   without position. Positioned sound needs a mono file: OpenAL plays stereo unpositioned.
// - One play at a time per source: playing a segment again restarts it.
// - DirectSound coordinates are left-handed, OpenAL's right-handed: z is negated.
// - Repeats: DMUS_SEG_REPEAT_INFINITE loops; n queues the sound n + 1 times (n <= 255).
// - OpenAL Soft offers 256 sources unless configured otherwise: 3D paths beyond that fail
//   with E_OUTOFMEMORY, and a play that finds no source fails the same way.
#include <AL/al.h>
#include <AL/alc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <new>
#include <string>
#include <vector>

#include "platform/dmusic/dmusic.h"
#include "platform/dmusic/sound_file.h"
#include "platform/text.h"

namespace {

constexpr float kSpeedOfSound = 343.3f;  // metres per second
constexpr DWORD kMaxFiniteRepeats = 255;

// File names came through platform::BytesToWide: back to their bytes.
std::string ToFileName(const char16_t* s) { return platform::WideToBytes(s); }

// Base of every object: COM reference counting with a virtual destructor.
template <class Interface>
class CComObject : public Interface {
 public:
  virtual ~CComObject() = default;
  uint32_t AddRef() override { return ++m_nRefs; }
  uint32_t Release() override {
    const uint32_t n = --m_nRefs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT QueryInterface(REFGUID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || IsInterface(iid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  virtual bool IsInterface(REFGUID iid) const = 0;

 private:
  uint32_t m_nRefs = 1;
};

class CSegment;
class C3DBuffer;

// The open device and context, shared by every object made under one performance; it
// stays open while any of them holds OpenAL names.
struct CAlOutput {
  ALCdevice* m_pDevice = nullptr;
  ALCcontext* m_pContext = nullptr;
  float m_fRolloff = 1.0f;               // the listener's rolloff factor, applied per source
  std::vector<C3DBuffer*> m_buffers;     // 3D buffers alive, for commits and rolloff
  std::vector<CSegment*> m_segments;     // segments downloaded and alive
  std::map<ALuint, CSegment*> m_playing; // source -> segment whose sound it holds
  CSegment* m_pLastUnbound = nullptr;    // last downloaded segment without own 3D path

  int m_nRefs = 0;

  ~CAlOutput() {
    if (alcGetCurrentContext() == m_pContext) alcMakeContextCurrent(nullptr);
    if (m_pContext) alcDestroyContext(m_pContext);
    if (m_pDevice) alcCloseDevice(m_pDevice);
  }
  void MakeCurrent() const {
    if (alcGetCurrentContext() != m_pContext) alcMakeContextCurrent(m_pContext);
  }
  // Stops source and takes its sound off it.
  void Detach(ALuint source) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    m_playing.erase(source);
  }
  void StopAll() {
    for (auto& [source, segment] : m_playing) alSourceStop(source);
  }
};
// Shared ownership of the output (intrusive: no library type information leaves the module).
class OutputPtr {
 public:
  OutputPtr() = default;
  explicit OutputPtr(CAlOutput* p) : m_p(p) { Acquire(); }
  OutputPtr(const OutputPtr& o) : m_p(o.m_p) { Acquire(); }
  OutputPtr& operator=(const OutputPtr& o) {
    OutputPtr copy(o);
    std::swap(m_p, copy.m_p);
    return *this;
  }
  ~OutputPtr() { reset(); }
  void reset() {
    if (m_p && --m_p->m_nRefs == 0) delete m_p;
    m_p = nullptr;
  }
  CAlOutput* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  bool operator==(std::nullptr_t) const { return m_p == nullptr; }
  bool operator!=(std::nullptr_t) const { return m_p != nullptr; }

 private:
  void Acquire() {
    if (m_p) ++m_p->m_nRefs;
  }
  CAlOutput* m_p = nullptr;
};

// Parameters in force and parameters waiting for the next commit (DS3D_DEFERRED), as kept by
// the listener and by every 3D buffer.
template <typename TParams>
class CDeferredParams {
 public:
  const TParams& Current() const { return m_current; }
  // What a reader sees: the waiting parameters when there are any.
  const TParams& Latest() const { return m_bPending ? m_pending : m_current; }
  // Stores params for now (true: the caller applies them) or for the next commit (false).
  bool Set(const TParams& params, DWORD apply) {
    if (apply == DS3D_DEFERRED) {
      m_pending = params;
      m_bPending = true;
      return false;
    }
    m_current = params;
    m_bPending = false;
    return true;
  }
  // Makes the waiting parameters current; true when there were any (the caller applies them).
  bool Commit() {
    if (!m_bPending) return false;
    m_current = m_pending;
    m_bPending = false;
    return true;
  }

 private:
  TParams m_current{};
  TParams m_pending{};
  bool m_bPending = false;
};

class C3DBuffer final : public CComObject<IDirectSound3DBuffer> {
 public:
  explicit C3DBuffer(OutputPtr output) : m_output(std::move(output)) {
    m_output->MakeCurrent();
    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR) m_source = 0;  // OpenAL's source limit reached
    m_params.Set(DS3DBUFFER{sizeof(DS3DBUFFER), {0, 0, 0}, {0, 0, 0}, 360, 360, {0, 0, 1}, 0, 1.0f, 1e9f,
                            DS3DMODE_NORMAL},
                 DS3D_IMMEDIATE);
    if (m_source) Apply();
    m_output->m_buffers.push_back(this);
  }
  ~C3DBuffer() override {
    auto& list = m_output->m_buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_output->MakeCurrent();
    if (m_source) {
      m_output->Detach(m_source);
      alDeleteSources(1, &m_source);
    }
  }
  bool Valid() const { return m_source != 0; }
  ALuint Source() const { return m_source; }

  HRESULT GetAllParameters(DS3DBUFFER* params) override {
    if (!params) return E_POINTER;
    if (params->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    *params = m_params.Latest();
    return S_OK;
  }
  HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) override {
    if (!params) return E_POINTER;
    if (params->dwSize != sizeof(DS3DBUFFER) || params->dwMode > DS3DMODE_DISABLE ||
        (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED))
      return DSERR_INVALIDPARAM;
    if (m_params.Set(*params, apply)) Apply();
    return S_OK;
  }
  void Commit() {
    if (m_params.Commit()) Apply();
  }
  void Apply() {
    if (!m_source) return;
    m_output->MakeCurrent();
    const DS3DBUFFER& p = m_params.Current();
    const bool relative = p.dwMode != DS3DMODE_NORMAL;
    alSourcei(m_source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    if (p.dwMode == DS3DMODE_DISABLE) {
      alSource3f(m_source, AL_POSITION, 0, 0, 0);
      alSource3f(m_source, AL_VELOCITY, 0, 0, 0);
    } else {
      alSource3f(m_source, AL_POSITION, p.vPosition.x, p.vPosition.y, -p.vPosition.z);
      alSource3f(m_source, AL_VELOCITY, p.vVelocity.x, p.vVelocity.y, -p.vVelocity.z);
    }
    alSource3f(m_source, AL_DIRECTION, p.vConeOrientation.x, p.vConeOrientation.y,
               -p.vConeOrientation.z);
    alSourcef(m_source, AL_CONE_INNER_ANGLE, static_cast<float>(std::min<DWORD>(p.dwInsideConeAngle, 360)));
    alSourcef(m_source, AL_CONE_OUTER_ANGLE, static_cast<float>(std::min<DWORD>(p.dwOutsideConeAngle, 360)));
    alSourcef(m_source, AL_CONE_OUTER_GAIN,
              std::pow(10.0f, static_cast<float>(std::min<LONG>(p.lConeOutsideVolume, 0)) / 2000.0f));
    if (p.flMinDistance > 0) alSourcef(m_source, AL_REFERENCE_DISTANCE, p.flMinDistance);
    if (p.flMaxDistance > 0) alSourcef(m_source, AL_MAX_DISTANCE, p.flMaxDistance);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, p.dwMode == DS3DMODE_DISABLE ? 0.0f : m_output->m_fRolloff);
  }

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectSound3DBuffer; }

 private:
  OutputPtr m_output;
  ALuint m_source = 0;
  CDeferredParams<DS3DBUFFER> m_params;
};

class CListener final : public CComObject<IDirectSound3DListener> {
 public:
  explicit CListener(OutputPtr output) : m_output(std::move(output)) {
    m_params.Set(DS3DLISTENER{sizeof(DS3DLISTENER), {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.0f, 1.0f},
                 DS3D_IMMEDIATE);
    Apply();
  }
  HRESULT GetAllParameters(DS3DLISTENER* params) override {
    if (!params) return E_POINTER;
    if (params->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    *params = m_params.Latest();
    return S_OK;
  }
  HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) override {
    if (!params) return E_POINTER;
    if (params->dwSize != sizeof(DS3DLISTENER) || (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED))
      return DSERR_INVALIDPARAM;
    if (m_params.Set(*params, apply)) Apply();
    return S_OK;
  }
  HRESULT CommitDeferredSettings() override {
    if (m_params.Commit()) Apply();
    // Copy: a commit never adds or removes buffers, but keep the walk independent of it.
    const std::vector<C3DBuffer*> buffers = m_output->m_buffers;
    for (C3DBuffer* b : buffers) b->Commit();
    return S_OK;
  }

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectSound3DListener; }

 private:
  void Apply() {
    m_output->MakeCurrent();
    const DS3DLISTENER& p = m_params.Current();
    alListener3f(AL_POSITION, p.vPosition.x, p.vPosition.y, -p.vPosition.z);
    alListener3f(AL_VELOCITY, p.vVelocity.x, p.vVelocity.y, -p.vVelocity.z);
    const ALfloat orientation[6] = {p.vOrientFront.x, p.vOrientFront.y, -p.vOrientFront.z,
                                    p.vOrientTop.x,   p.vOrientTop.y,   -p.vOrientTop.z};
    alListenerfv(AL_ORIENTATION, orientation);
    if (p.flDopplerFactor >= 0) alDopplerFactor(p.flDopplerFactor);
    if (p.flDistanceFactor > 0) alSpeedOfSound(kSpeedOfSound / p.flDistanceFactor);
    if (p.flRolloffFactor >= 0 && p.flRolloffFactor != m_output->m_fRolloff) {
      m_output->m_fRolloff = p.flRolloffFactor;
      for (C3DBuffer* b : m_output->m_buffers) b->Apply();
    }
  }

  OutputPtr m_output;
  CDeferredParams<DS3DLISTENER> m_params;
};

class CAudioPath final : public CComObject<IDirectMusicAudioPath> {
 public:
  // A path holds either the listener (the default path) or a 3D buffer (a dynamic 3D path)
  // or neither; it takes over the references given.
  CAudioPath(CListener* listener, C3DBuffer* buffer) : m_pListener(listener), m_pBuffer(buffer) {}
  ~CAudioPath() override {
    if (m_pListener) m_pListener->Release();
    if (m_pBuffer) m_pBuffer->Release();
  }
  HRESULT GetObjectInPath(DWORD, DWORD stage, DWORD, REFGUID, DWORD index, REFGUID iid,
                          void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (index != 0) return DMUS_E_NOT_FOUND;
    if (stage == DMUS_PATH_PRIMARY_BUFFER && iid == IID_IDirectSound3DListener && m_pListener)
      return m_pListener->QueryInterface(iid, object);
    if (stage == DMUS_PATH_BUFFER && iid == IID_IDirectSound3DBuffer && m_pBuffer)
      return m_pBuffer->QueryInterface(iid, object);
    return DMUS_E_NOT_FOUND;
  }
  HRESULT Activate(BOOL activate) override {
    m_bActive = activate != FALSE;
    if (!m_bActive && m_pBuffer) alSourceStop(m_pBuffer->Source());
    return S_OK;
  }
  C3DBuffer* Buffer() const { return m_pBuffer; }
  bool Active() const { return m_bActive; }

 protected:
  bool IsInterface(REFGUID) const override { return false; }

 private:
  CListener* m_pListener;
  C3DBuffer* m_pBuffer;
  bool m_bActive = false;
};

class CSegment final : public CComObject<IDirectMusicSegment8> {
 public:
  CSegment(std::vector<int16_t> samples, int channels, int rate)
      : m_samples(std::move(samples)), m_nChannels(channels), m_nRate(rate) {}
  ~CSegment() override { Drop(); }

  HRESULT SetRepeats(DWORD repeats) override {
    m_nRepeats = repeats;
    return S_OK;
  }
  HRESULT Download(IUnknown* target) override;
  HRESULT Unload(IUnknown*) override {
    if (!m_output) return S_FALSE;
    Drop();
    return S_OK;
  }

  bool Downloaded() const { return m_output != nullptr; }
  // Plays on source (from the start), with the repeat count in force.
  HRESULT PlayOn(ALuint source) {
    if (!source) return E_OUTOFMEMORY;  // no source could be made
    m_output->MakeCurrent();
    alGetError();
    m_output->Detach(source);
    if (m_nRepeats == DMUS_SEG_REPEAT_INFINITE) {
      alSourcei(source, AL_BUFFER, static_cast<ALint>(m_buffer));
      alSourcei(source, AL_LOOPING, AL_TRUE);
    } else {
      alSourcei(source, AL_LOOPING, AL_FALSE);
      const DWORD plays = std::min(m_nRepeats, kMaxFiniteRepeats) + 1;
      const std::vector<ALuint> queue(plays, m_buffer);
      alSourceQueueBuffers(source, static_cast<ALsizei>(queue.size()), queue.data());
    }
    alSourcePlay(source);
    if (alGetError() != AL_NO_ERROR) return E_FAIL;
    m_output->m_playing[source] = this;
    return S_OK;
  }
  void StopPlaying() {
    if (!m_output) return;
    m_output->MakeCurrent();
    for (auto& [source, segment] : m_output->m_playing)
      if (segment == this) alSourceStop(source);
  }
  // The source a play without a named path uses.
  ALuint DefaultSource() {
    if (m_pPath && m_pPath->Buffer() && m_pPath->Buffer()->Valid()) return m_pPath->Buffer()->Source();
    if (!m_plainSource) {
      m_output->MakeCurrent();
      alGetError();
      alGenSources(1, &m_plainSource);
      if (alGetError() != AL_NO_ERROR) return m_plainSource = 0;
      alSourcei(m_plainSource, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(m_plainSource, AL_POSITION, 0, 0, 0);
      alSourcef(m_plainSource, AL_ROLLOFF_FACTOR, 0);
    }
    return m_plainSource;
  }
  void Bind(CAudioPath* path) {
    path->AddRef();
    if (m_pPath) m_pPath->Release();
    m_pPath = path;
  }

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectMusicSegment8; }

 private:
  // Takes the sound off every source and frees the OpenAL objects of the download.
  void Drop() {
    if (m_pPath) {
      m_pPath->Release();
      m_pPath = nullptr;
    }
    if (!m_output) return;
    m_output->MakeCurrent();
    std::vector<ALuint> sources;
    for (auto& [source, segment] : m_output->m_playing)
      if (segment == this) sources.push_back(source);
    for (ALuint s : sources) m_output->Detach(s);
    if (m_plainSource) alDeleteSources(1, &m_plainSource);
    m_plainSource = 0;
    if (m_buffer) alDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
    auto& list = m_output->m_segments;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (m_output->m_pLastUnbound == this) m_output->m_pLastUnbound = nullptr;
    m_output.reset();
  }

  std::vector<int16_t> m_samples;
  int m_nChannels;
  int m_nRate;
  DWORD m_nRepeats = 0;
  OutputPtr m_output;
  ALuint m_buffer = 0;
  ALuint m_plainSource = 0;
  CAudioPath* m_pPath = nullptr;
};

class CPerformance final : public CComObject<IDirectMusicPerformance8> {
 public:
  ~CPerformance() override { CloseDown(); }

  HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD defaultPathType,
                    DWORD, DWORD, void*) override {
    if (music && *music) return E_NOTIMPL;  // handing in a music or sound object is not offered
    if (sound && *sound) return E_NOTIMPL;
    if (m_output || m_bClosed) return E_FAIL;  // a performance opens its output once
    OutputPtr output(new CAlOutput);
    output->m_pDevice = alcOpenDevice(nullptr);
    if (!output->m_pDevice) return DSERR_NODRIVER;
    output->m_pContext = alcCreateContext(output->m_pDevice, nullptr);
    if (!output->m_pContext || !alcMakeContextCurrent(output->m_pContext)) return E_FAIL;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alGetError();
    m_output = std::move(output);
    if (defaultPathType != 0) {
      C3DBuffer* buffer = nullptr;
      if (defaultPathType == DMUS_APATH_DYNAMIC_3D) buffer = new C3DBuffer(m_output);
      m_pDefaultPath = new CAudioPath(new CListener(m_output), buffer);
      m_pDefaultPath->Activate(TRUE);
    }
    if (music) *music = nullptr;
    if (sound) *sound = nullptr;
    return S_OK;
  }
  HRESULT GetDefaultAudioPath(IDirectMusicAudioPath** path) override {
    if (!path) return E_POINTER;
    *path = nullptr;
    if (!m_output) return DMUS_E_NOT_INIT;
    if (!m_pDefaultPath) return DMUS_E_NOT_FOUND;
    m_pDefaultPath->AddRef();
    *path = m_pDefaultPath;
    return S_OK;
  }
  HRESULT CreateStandardAudioPath(DWORD type, DWORD, BOOL activate,
                                  IDirectMusicAudioPath** path) override {
    if (!path) return E_POINTER;
    *path = nullptr;
    if (!m_output) return DMUS_E_NOT_INIT;
    if (type != DMUS_APATH_SHARED_STEREOPLUSREVERB && type != DMUS_APATH_DYNAMIC_3D &&
        type != DMUS_APATH_DYNAMIC_MONO && type != DMUS_APATH_DYNAMIC_STEREO)
      return E_INVALIDARG;
    C3DBuffer* buffer = nullptr;
    if (type == DMUS_APATH_DYNAMIC_3D) {
      buffer = new C3DBuffer(m_output);
      if (!buffer->Valid()) {
        buffer->Release();
        return E_OUTOFMEMORY;  // OpenAL ran out of sources
      }
    }
    auto* p = new CAudioPath(nullptr, buffer);
    p->Activate(activate);
    if (buffer && m_output->m_pLastUnbound) {
      m_output->m_pLastUnbound->Bind(p);
      m_output->m_pLastUnbound = nullptr;
    }
    *path = p;
    return S_OK;
  }
  HRESULT PlaySegmentEx(IUnknown* segment, const char16_t*, IUnknown*, DWORD, REFERENCE_TIME,
                        IDirectMusicSegmentState** state, IUnknown*, IUnknown* audioPath) override {
    if (state) *state = nullptr;
    if (!m_output) return DMUS_E_NOT_INIT;
    auto* s = dynamic_cast<CSegment*>(segment);
    if (!s) return E_POINTER;
    if (!s->Downloaded()) return DMUS_E_NOT_INIT;  // not downloaded
    ALuint source = 0;
    if (audioPath) {
      auto* p = dynamic_cast<CAudioPath*>(audioPath);
      if (!p) return E_INVALIDARG;
      if (!p->Active()) return E_FAIL;
      if (p->Buffer()) source = p->Buffer()->Source();
    }
    if (!source) source = s->DefaultSource();
    return s->PlayOn(source);
  }
  HRESULT Stop(IDirectMusicSegment8* segment, IDirectMusicSegmentState*, MUSIC_TIME,
               DWORD) override {
    if (!m_output) return DMUS_E_NOT_INIT;
    m_output->MakeCurrent();
    if (!segment) {
      m_output->StopAll();
      return S_OK;
    }
    auto* s = dynamic_cast<CSegment*>(segment);
    if (!s) return E_POINTER;
    s->StopPlaying();
    return S_OK;
  }
  HRESULT CloseDown() override {
    if (m_output) {
      m_output->MakeCurrent();
      m_output->StopAll();
    }
    if (m_pDefaultPath) m_pDefaultPath->Release();
    m_pDefaultPath = nullptr;
    m_output.reset();
    m_bClosed = true;
    return S_OK;
  }

  const OutputPtr& Output() const { return m_output; }

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectMusicPerformance8; }

 private:
  OutputPtr m_output;
  CAudioPath* m_pDefaultPath = nullptr;
  bool m_bClosed = false;
};

HRESULT CSegment::Download(IUnknown* target) {
  auto* performance = dynamic_cast<CPerformance*>(target);
  if (!performance) return E_INVALIDARG;
  if (!performance->Output()) return DMUS_E_NOT_INIT;
  if (m_output) return S_FALSE;  // already downloaded
  const OutputPtr& output = performance->Output();
  output->MakeCurrent();
  alGetError();
  alGenBuffers(1, &m_buffer);
  const ALenum format = m_nChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  alBufferData(m_buffer, format, m_samples.data(),
               static_cast<ALsizei>(m_samples.size() * sizeof(int16_t)), m_nRate);
  if (alGetError() != AL_NO_ERROR) {
    if (m_buffer) alDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
    return E_OUTOFMEMORY;
  }
  m_output = output;
  m_output->m_segments.push_back(this);
  m_output->m_pLastUnbound = this;
  return S_OK;
}

class CLoader final : public CComObject<IDirectMusicLoader8> {
 public:
  HRESULT SetSearchDirectory(REFGUID, const char16_t* path, BOOL) override {
    if (!path) return E_POINTER;
    std::string dir = ToFileName(path);
    struct stat st {};
    if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return DMUS_E_LOADER_BADPATH;
    m_directory = std::move(dir);
    return S_OK;
  }
  HRESULT LoadObjectFromFile(REFGUID objectClass, REFGUID iid, const char16_t* file,
                             void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!file) return E_POINTER;
    if (!(objectClass == CLSID_DirectMusicSegment)) return REGDB_E_CLASSNOTREG;
    if (!(iid == IID_IDirectMusicSegment8) && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    std::string name = ToFileName(file);
    if (name.empty()) return DMUS_E_LOADER_FAILEDOPEN;
    if (name[0] != '/' && !m_directory.empty()) name = m_directory + "/" + name;
    try {
      return Decode(name, object);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectMusicLoader8; }

 private:
  static HRESULT Decode(const std::string& path, void** object) {
    platform::dmusic::SoundData sound;
    switch (platform::dmusic::DecodeSoundFile(path, &sound)) {
      case platform::dmusic::SoundFileResult::kOk: break;
      case platform::dmusic::SoundFileResult::kCannotOpen: return DMUS_E_LOADER_FAILEDOPEN;
      case platform::dmusic::SoundFileResult::kWrongFormat: return DMUS_E_LOADER_FORMATNOTSUPPORTED;
      case platform::dmusic::SoundFileResult::kTooLong: return E_OUTOFMEMORY;
    }
    *object = static_cast<IDirectMusicSegment8*>(
        new CSegment(std::move(sound.samples), sound.nChannels, sound.nRate));
    return S_OK;
  }

  std::string m_directory;
};

}  // namespace

namespace platform::dmusic {

HRESULT CreateOpenALObject(REFGUID clsid, REFGUID iid, void** object) {
  IUnknown* created = nullptr;
  if (clsid == CLSID_DirectMusicLoader) {
    created = static_cast<IDirectMusicLoader8*>(new CLoader);
  } else if (clsid == CLSID_DirectMusicPerformance) {
    created = static_cast<IDirectMusicPerformance8*>(new CPerformance);
  } else {
    return REGDB_E_CLASSNOTREG;
  }
  const HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

}  // namespace platform::dmusic
