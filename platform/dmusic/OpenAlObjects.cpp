/*
 * Implements the OpenAL back end's segments, audio paths, performance and loader. The loader
 * decodes a file into samples held by a new segment. Download turns those samples into an OpenAL
 * buffer on the performance's shared output and registers the segment there. PlaySegmentEx picks a
 * source: an active path's 3D buffer, the segment's own bound 3D path, or a lazily made plain
 * source. PlayOn then puts the buffer on that source. The output's m_playing map records which
 * segment each source holds, so stopping, replaying and dropping a segment can find its sources.
 * InitAudio must come first; otherwise these calls return DMUS_E_NOT_INIT.
 */
#include "platform/dmusic/OpenAlObjects.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "platform/dmusic/SoundFile.h"
#include "platform/Text.h"

namespace platform::dmusic::openal {
namespace {

// Finite repeat counts above this are capped, so at most 256 copies are ever queued.
constexpr DWORD kMaxFiniteRepeats = 255;

// File names came through platform::BytesToWide: back to their bytes.
std::string ToFileName(const char16_t* s) { return platform::WideToBytes(s); }

}  // namespace

HRESULT CAudioPath::GetObjectInPath(DWORD, DWORD stage, DWORD, REFGUID, DWORD index, REFGUID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (index != 0) return DMUS_E_NOT_FOUND;
  if (stage == DMUS_PATH_PRIMARY_BUFFER && iid == IID_IDirectSound3DListener && m_listener)
    return m_listener->QueryInterface(iid, object);
  if (stage == DMUS_PATH_BUFFER && iid == IID_IDirectSound3DBuffer && m_buffer)
    return m_buffer->QueryInterface(iid, object);
  return DMUS_E_NOT_FOUND;
}

HRESULT CAudioPath::Activate(BOOL activate) {
  m_bActive = activate != FALSE;
  // Deactivating stops the path's source, and activating again does not restart it. PlaySegmentEx
  // refuses a path while it is inactive.
  if (!m_bActive && m_buffer) alSourceStop(m_buffer->Source());
  return S_OK;
}

HRESULT CSegment::Download(IUnknown* target) {
  auto* performance = dynamic_cast<CPerformance*>(target);
  if (!performance) return E_INVALIDARG;
  if (!performance->Output()) return DMUS_E_NOT_INIT;
  // A segment holds one download at a time; a second Download, to any performance, changes nothing
  // until Unload.
  if (m_output) return S_FALSE;  // already downloaded
  return CallNoThrow(E_OUTOFMEMORY, [&] {
    const OutputPtr& output = performance->Output();
    // Because the allocation happens before alGenBuffers, a throw is turned into E_OUTOFMEMORY by
    // CallNoThrow while no OpenAL buffer exists yet.
    output->m_segments.reserve(output->m_segments.size() + 1);  // the push_back below cannot throw
    output->MakeCurrent();
    alGetError();
    alGenBuffers(1, &m_buffer);
    const ALenum format = m_nChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(m_buffer, format, m_samples.data(), static_cast<ALsizei>(m_samples.size() * sizeof(int16_t)), m_nRate);
    if (alGetError() != AL_NO_ERROR) {
      if (m_buffer) alDeleteBuffers(1, &m_buffer);
      m_buffer = 0;
      return E_OUTOFMEMORY;
    }
    m_output = output;
    m_output->m_segments.push_back(this);
    // Makes this segment the one the next dynamic 3D path binds to, replacing any earlier
    // candidate.
    m_output->m_pLastUnbound = this;
    return S_OK;
  });
}

HRESULT CSegment::Unload(IUnknown*) {
  if (!m_output) return S_FALSE;
  Drop();
  return S_OK;
}

HRESULT CSegment::PlayOn(ALuint source) {
  if (!source) return E_OUTOFMEMORY;  // no source could be made
  const bool loop = m_nRepeats == DMUS_SEG_REPEAT_INFINITE;
  // The queue is built before any OpenAL state changes, so a failed allocation leaves the source
  // untouched. With repeats 2, three copies are queued and play back to back. An infinite count
  // uses looping instead of a queue.
  const std::vector<ALuint> queue(loop ? 0 : std::min(m_nRepeats, kMaxFiniteRepeats) + 1, m_buffer);
  m_output->MakeCurrent();
  alGetError();
  // Stopping and emptying the source first makes a replay start from the beginning with an empty
  // queue; it also erases the source's m_playing entry.
  m_output->Detach(source);
  // The entry is created before playing, so after a successful play only the pointer store
  // remains, and it cannot fail.
  CSegment*& player = m_output->m_playing[source];
  if (loop) {
    alSourcei(source, AL_BUFFER, static_cast<ALint>(m_buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
  } else {
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourceQueueBuffers(source, static_cast<ALsizei>(queue.size()), queue.data());
  }
  alSourcePlay(source);
  if (alGetError() != AL_NO_ERROR) {
    m_output->m_playing.erase(source);
    return E_FAIL;
  }
  player = this;
  return S_OK;
}

void CSegment::StopPlaying() {
  if (!m_output) return;
  m_output->MakeCurrent();
  for (auto& [source, segment] : m_output->m_playing)
    if (segment == this) alSourceStop(source);
}

ALuint CSegment::DefaultSource() {
  if (m_path && m_path->Buffer() && m_path->Buffer()->Valid()) return m_path->Buffer()->Source();
  // Otherwise a plain source is made once and kept until Drop: head-relative at the origin with
  // rolloff 0, so it is heard unpositioned and without distance attenuation. A failure caches
  // nothing, and PlayOn turns the 0 into E_OUTOFMEMORY.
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

void CSegment::Bind(CAudioPath* path) {
  path->AddRef();
  m_path = CRefPtr<CAudioPath>::Adopt(path);
}

void CSegment::Drop() {
  m_path.reset();
  if (!m_output) return;
  m_output->MakeCurrent();
  auto& playing = m_output->m_playing;
  for (auto it = playing.begin(); it != playing.end();) {
    const auto [source, segment] = *it++;  // Detach erases the entry just passed
    if (segment == this) m_output->Detach(source);
  }
  if (m_plainSource) alDeleteSources(1, &m_plainSource);
  m_plainSource = 0;
  // The buffer is deleted only after every source holding it was detached above, since OpenAL does
  // not delete a buffer still attached to a source.
  if (m_buffer) alDeleteBuffers(1, &m_buffer);
  m_buffer = 0;
  auto& list = m_output->m_segments;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (m_output->m_pLastUnbound == this) m_output->m_pLastUnbound = nullptr;
  // The output reference goes last because the OpenAL calls above need its context; releasing it
  // may close the device if nothing else holds it.
  m_output.reset();
}

HRESULT CPerformance::InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD defaultPathType, DWORD, DWORD,
                                void*) {
  if (music && *music) return E_NOTIMPL;  // handing in a music or sound object is not offered
  if (sound && *sound) return E_NOTIMPL;
  if (m_output || m_bClosed) return E_FAIL;  // a performance opens its output once
  const HRESULT hr = CallNoThrow(E_OUTOFMEMORY, [&] { return OpenOutput(defaultPathType); });
  if (hr != S_OK) return hr;
  if (music) *music = nullptr;
  if (sound) *sound = nullptr;
  return S_OK;
}

HRESULT CPerformance::OpenOutput(DWORD defaultPathType) {
  // The output lives only in this local until the end, so each early return releases it and its
  // destructor closes whatever was opened.
  OutputPtr output = OutputPtr::Adopt(new CAlOutput);
  output->m_pDevice = alcOpenDevice(nullptr);
  if (!output->m_pDevice) return DSERR_NODRIVER;
  output->m_pContext = alcCreateContext(output->m_pDevice, nullptr);
  if (!output->m_pContext || !alcMakeContextCurrent(output->m_pContext)) return E_FAIL;
  // With reference distance 1 and rolloff 1, a source 4 away gets gain 1/(1+3) = 0.25. Gain stays
  // 1 inside the reference distance and stops falling past the max distance.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alGetError();
  CRefPtr<CAudioPath> path;
  // Type 0 leaves no default path. Any other type gets a path with the listener, and only
  // DMUS_APATH_DYNAMIC_3D also gets a 3D buffer; whether that buffer got a source is not checked
  // here.
  if (defaultPathType != 0) {
    CRefPtr<C3DBuffer> buffer;
    if (defaultPathType == DMUS_APATH_DYNAMIC_3D) buffer = CRefPtr<C3DBuffer>::Adopt(new C3DBuffer(output));
    auto listener = CRefPtr<CListener>::Adopt(new CListener(output));
    path = CRefPtr<CAudioPath>::Adopt(new CAudioPath(std::move(listener), std::move(buffer)));
    path->Activate(TRUE);
  }
  m_output = std::move(output);
  m_defaultPath = std::move(path);
  return S_OK;
}

HRESULT CPerformance::GetDefaultAudioPath(IDirectMusicAudioPath** path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (!m_output) return DMUS_E_NOT_INIT;
  if (!m_defaultPath) return DMUS_E_NOT_FOUND;
  m_defaultPath->AddRef();
  *path = m_defaultPath.get();
  return S_OK;
}

HRESULT CPerformance::CreateStandardAudioPath(DWORD type, DWORD, BOOL activate, IDirectMusicAudioPath** path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (!m_output) return DMUS_E_NOT_INIT;
  if (type != DMUS_APATH_SHARED_STEREOPLUSREVERB && type != DMUS_APATH_DYNAMIC_3D && type != DMUS_APATH_DYNAMIC_MONO &&
      type != DMUS_APATH_DYNAMIC_STEREO)
    return E_INVALIDARG;
  return CallNoThrow(E_OUTOFMEMORY, [&] {
    CRefPtr<C3DBuffer> buffer;
    if (type == DMUS_APATH_DYNAMIC_3D) {
      buffer = CRefPtr<C3DBuffer>::Adopt(new C3DBuffer(m_output));
      if (!buffer->Valid()) return E_OUTOFMEMORY;  // OpenAL ran out of sources
    }
    const bool positioned = static_cast<bool>(buffer);
    auto p = CRefPtr<CAudioPath>::Adopt(new CAudioPath(CRefPtr<CListener>(), std::move(buffer)));
    p->Activate(activate);
    // Binds to the last downloaded segment still without a path, which then stops being a
    // candidate. For example: download A, download B, then create P, and P binds to B. A second
    // path Q binds nothing, and A never gets one.
    if (positioned && m_output->m_pLastUnbound) {
      m_output->m_pLastUnbound->Bind(p.get());
      m_output->m_pLastUnbound = nullptr;
    }
    *path = p.Detach();
    return S_OK;
  });
}

HRESULT CPerformance::PlaySegmentEx(IUnknown* segment, const char16_t*, IUnknown*, DWORD, REFERENCE_TIME,
                                    IDirectMusicSegmentState** state, IUnknown*, IUnknown* audioPath) {
  if (state) *state = nullptr;
  if (!m_output) return DMUS_E_NOT_INIT;
  auto* s = dynamic_cast<CSegment*>(segment);
  if (!s) return E_POINTER;
  if (!s->Downloaded()) return DMUS_E_NOT_INIT;  // not downloaded
  ALuint source = 0;
  if (audioPath) {
    auto* p = dynamic_cast<CAudioPath*>(audioPath);
    if (!p) return E_INVALIDARG;
    // A path without a 3D buffer, or whose buffer has no source, leaves source 0, and the play
    // falls back to the segment's default source.
    if (!p->Active()) return E_FAIL;
    if (p->Buffer()) source = p->Buffer()->Source();
  }
  if (!source) source = s->DefaultSource();
  return CallNoThrow(E_OUTOFMEMORY, [&] { return s->PlayOn(source); });
}

HRESULT CPerformance::Stop(IDirectMusicSegment8* segment, IDirectMusicSegmentState*, MUSIC_TIME, DWORD) {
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

HRESULT CPerformance::CloseDown() {
  if (m_output) {
    m_output->MakeCurrent();
    // Only this performance's references are dropped; the output stays open while segments or 3D
    // buffers hold it. A second call changes nothing.
    m_output->StopAll();
  }
  m_defaultPath.reset();
  m_output.reset();
  m_bClosed = true;
  return S_OK;
}

HRESULT CLoader::SetSearchDirectory(REFGUID, const char16_t* path, BOOL) {
  if (!path) return E_POINTER;
  return CallNoThrow(E_OUTOFMEMORY, [&] {
    std::string dir = ToFileName(path);
    struct stat st {};
    if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DMUS_E_LOADER_BADPATH;
    m_directory = std::move(dir);
    return S_OK;
  });
}

HRESULT CLoader::LoadObjectFromFile(REFGUID objectClass, REFGUID iid, const char16_t* file, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!file) return E_POINTER;
  if (!(objectClass == CLSID_DirectMusicSegment)) return REGDB_E_CLASSNOTREG;
  if (!(iid == IID_IDirectMusicSegment8) && !(iid == IID_IUnknown)) return E_NOINTERFACE;
  return CallNoThrow(E_OUTOFMEMORY, [&] {
    std::string name = ToFileName(file);
    if (name.empty()) return DMUS_E_LOADER_FAILEDOPEN;
    // A name starting with '/' is used as given. Other names are joined to the search directory
    // when one is set, and otherwise resolve against the working directory.
    if (name[0] != '/' && !m_directory.empty()) name = m_directory + "/" + name;
    SoundData sound;
    switch (DecodeSoundFile(name, &sound)) {
      case SoundFileResult::kOk: break;
      case SoundFileResult::kCannotOpen: return DMUS_E_LOADER_FAILEDOPEN;
      case SoundFileResult::kWrongFormat: return DMUS_E_LOADER_FORMATNOTSUPPORTED;
      case SoundFileResult::kTooLong: return E_OUTOFMEMORY;
    }
    *object = static_cast<IDirectMusicSegment8*>(new CSegment(std::move(sound.samples), sound.nChannels, sound.nRate));
    return S_OK;
  });
}

}  // namespace platform::dmusic::openal
