// The OpenAL back end's 3D objects: a 3D buffer sets one source's position, velocity,
// cone, distances and head-relative mode; the listener sets OpenAL's listener, the speed of
// sound and the rolloff of every 3D buffer. DirectSound coordinates are left-handed,
// OpenAL's right-handed: z is negated.
#pragma once
#include "platform/dmusic/DeferredParams.h"
#include "platform/dmusic/OpenAlOutput.h"

namespace platform::dmusic::openal {

class C3DBuffer final : public CComObject<IDirectSound3DBuffer> {
 public:
  // Valid() is false when OpenAL had no source left.
  explicit C3DBuffer(OutputPtr output);
  ~C3DBuffer() override;
  bool Valid() const { return m_source != 0; }
  ALuint Source() const { return m_source; }

  HRESULT GetAllParameters(DS3DBUFFER* params) override;
  HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) override;
  void Commit();
  void Apply();

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectSound3DBuffer; }

 private:
  OutputPtr m_output;
  ALuint m_source = 0;
  CDeferredParams<DS3DBUFFER> m_params;
};

class CListener final : public CComObject<IDirectSound3DListener> {
 public:
  explicit CListener(OutputPtr output);
  HRESULT GetAllParameters(DS3DLISTENER* params) override;
  HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) override;
  HRESULT CommitDeferredSettings() override;

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectSound3DListener; }

 private:
  void Apply();

  OutputPtr m_output;
  CDeferredParams<DS3DLISTENER> m_params;
};

}  // namespace platform::dmusic::openal
