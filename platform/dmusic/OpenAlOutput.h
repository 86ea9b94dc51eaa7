// The OpenAL back end's shared pieces: the base of its objects and the open output.
#pragma once
#include <AL/al.h>
#include <AL/alc.h>

#include <map>
#include <vector>

#include "platform/dmusic/DirectMusic.h"
#include "platform/ServiceObject.h"

namespace platform::dmusic::openal {

// Base of every object: reference counting and QueryInterface for IUnknown and the one
// interface the object offers.
template <class Interface>
class CComObject : public CRefCounted<Interface> {
 public:
  HRESULT QueryInterface(REFGUID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || IsInterface(iid)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  virtual bool IsInterface(REFGUID iid) const = 0;
};

class CSegment;
class C3DBuffer;

// The open device and context, shared by every object made under one performance; it
// stays open while any of them holds OpenAL names.
class CAlOutput final : public CRefCounted<IRefCounted> {
 public:
  ~CAlOutput() override {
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

  ALCdevice* m_pDevice = nullptr;
  ALCcontext* m_pContext = nullptr;
  float m_fRolloff = 1.0f;                // the listener's rolloff factor, applied per source
  std::vector<C3DBuffer*> m_buffers;      // 3D buffers alive, for commits and rolloff
  std::vector<CSegment*> m_segments;      // segments downloaded and alive
  std::map<ALuint, CSegment*> m_playing;  // source -> segment whose sound it holds
  CSegment* m_pLastUnbound = nullptr;     // last downloaded segment without own 3D path
};
using OutputPtr = CRefPtr<CAlOutput>;

}  // namespace platform::dmusic::openal
