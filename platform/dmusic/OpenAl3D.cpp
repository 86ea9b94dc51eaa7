/*
 * Writes DirectSound-style 3D parameters into OpenAL. Each C3DBuffer registers in the shared
 * output and drives one source, while the listener drives OpenAL's listener, Doppler factor and
 * speed of sound. Both keep their values in a CDeferredParams, and Apply writes whatever that
 * holds as current. Commit re-applies only when m_params.Commit reports new values. Rolloff is per
 * source in OpenAL, so the listener keeps it in the output, where every buffer's Apply reads it.
 */
#include "platform/dmusic/OpenAl3D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::dmusic::openal {
namespace {
// Divided by the listener's distance factor to give OpenAL's speed of sound: a factor of 2 gives
// 171.65.
constexpr float kSpeedOfSound = 343.3f;  // metres per second
}  // namespace

C3DBuffer::C3DBuffer(OutputPtr output) : m_output(std::move(output)) {
  m_output->m_buffers.push_back(this);  // first: nothing to undo when it throws
  m_output->MakeCurrent();
  alGetError();
  alGenSources(1, &m_source);
  if (alGetError() != AL_NO_ERROR) m_source = 0;  // OpenAL's source limit reached
  // Defaults are stored even when there is no source, so parameter calls still answer and Valid()
  // alone shows the failure.
  m_params.Set(kDefaultBufferParams, DS3D_IMMEDIATE);
  if (m_source) Apply();
}

C3DBuffer::~C3DBuffer() {
  auto& list = m_output->m_buffers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  m_output->MakeCurrent();
  if (m_source) {
    m_output->Detach(m_source);
    alDeleteSources(1, &m_source);
  }
}

HRESULT C3DBuffer::GetAllParameters(DS3DBUFFER* params) { return m_params.Get(params); }

HRESULT C3DBuffer::SetAllParameters(const DS3DBUFFER* params, DWORD apply) {
  return m_params.Set(params, apply, [this] { Apply(); });
}

void C3DBuffer::Commit() {
  if (m_params.Commit()) Apply();
}

void C3DBuffer::Apply() {
  if (!m_source) return;
  m_output->MakeCurrent();
  const DS3DBUFFER& p = m_params.Current();
  const bool relative = p.dwMode != DS3DMODE_NORMAL;
  alSourcei(m_source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
  // Disabled mode puts the source on the listener with zero velocity and, further below, rolloff
  // 0, so it is heard without position or distance attenuation.
  if (p.dwMode == DS3DMODE_DISABLE) {
    alSource3f(m_source, AL_POSITION, 0, 0, 0);
    alSource3f(m_source, AL_VELOCITY, 0, 0, 0);
  } else {
    alSource3f(m_source, AL_POSITION, p.vPosition.x, p.vPosition.y, -p.vPosition.z);
    alSource3f(m_source, AL_VELOCITY, p.vVelocity.x, p.vVelocity.y, -p.vVelocity.z);
  }
  alSource3f(m_source, AL_DIRECTION, p.vConeOrientation.x, p.vConeOrientation.y, -p.vConeOrientation.z);
  alSourcef(m_source, AL_CONE_INNER_ANGLE, static_cast<float>(std::min<DWORD>(p.dwInsideConeAngle, 360)));
  alSourcef(m_source, AL_CONE_OUTER_ANGLE, static_cast<float>(std::min<DWORD>(p.dwOutsideConeAngle, 360)));
  // The outside volume is taken as hundredths of a decibel and becomes an amplitude of
  // 10^(v/2000): -600 gives about 0.50. Positive values count as 0, so the gain never exceeds 1.
  alSourcef(m_source, AL_CONE_OUTER_GAIN,
            std::pow(10.0f, static_cast<float>(std::min<LONG>(p.lConeOutsideVolume, 0)) / 2000.0f));
  if (p.flMinDistance > 0) alSourcef(m_source, AL_REFERENCE_DISTANCE, p.flMinDistance);
  if (p.flMaxDistance > 0) alSourcef(m_source, AL_MAX_DISTANCE, p.flMaxDistance);
  alSourcef(m_source, AL_ROLLOFF_FACTOR, p.dwMode == DS3DMODE_DISABLE ? 0.0f : m_output->m_fRolloff);
}

CListener::CListener(OutputPtr output) : m_output(std::move(output)) {
  m_params.Set(kDefaultListenerParams, DS3D_IMMEDIATE);
  Apply();
}

HRESULT CListener::GetAllParameters(DS3DLISTENER* params) { return m_params.Get(params); }

HRESULT CListener::SetAllParameters(const DS3DLISTENER* params, DWORD apply) {
  return m_params.Set(params, apply, [this] { Apply(); });
}

HRESULT CListener::CommitDeferredSettings() {
  // The listener commits first, so a committed rolloff change re-applies every buffer. Each buffer
  // then re-applies only if it had deferred values.
  if (m_params.Commit()) Apply();
  // By index: a commit never adds or removes buffers, and walking a copy would allocate.
  const auto& buffers = m_output->m_buffers;
  for (size_t i = 0; i < buffers.size(); ++i) buffers[i]->Commit();
  return S_OK;
}

void CListener::Apply() {
  m_output->MakeCurrent();
  const DS3DLISTENER& p = m_params.Current();
  alListener3f(AL_POSITION, p.vPosition.x, p.vPosition.y, -p.vPosition.z);
  alListener3f(AL_VELOCITY, p.vVelocity.x, p.vVelocity.y, -p.vVelocity.z);
  const ALfloat orientation[6] = {p.vOrientFront.x, p.vOrientFront.y, -p.vOrientFront.z,
                                  p.vOrientTop.x,   p.vOrientTop.y,   -p.vOrientTop.z};
  alListenerfv(AL_ORIENTATION, orientation);
  if (p.flDopplerFactor >= 0) alDopplerFactor(p.flDopplerFactor);
  if (p.flDistanceFactor > 0) alSpeedOfSound(kSpeedOfSound / p.flDistanceFactor);
  // A changed rolloff is stored in the output and every 3D buffer is re-applied to pick it up; an
  // unchanged value skips this walk.
  if (p.flRolloffFactor >= 0 && p.flRolloffFactor != m_output->m_fRolloff) {
    m_output->m_fRolloff = p.flRolloffFactor;
    for (C3DBuffer* b : m_output->m_buffers) b->Apply();
  }
}

}  // namespace platform::dmusic::openal
