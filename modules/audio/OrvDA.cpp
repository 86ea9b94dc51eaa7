/*
 * Implements the audio device over DirectMusic. Init creates the loader, the performance, the
 * default audio path and the 3D listener in that order, and marks the device running only when
 * every step has succeeded. LoadSound then adds sounds to a growable table, and each sound's index
 * in that table is its number. Play, Stop and the 3D setters address a sound by that number and
 * ignore numbers at or past the count. Sound 3D changes are written deferred and committed through
 * the listener at the next Play of that sound. Release frees every sound and then the service
 * objects, and closes the log.
 */
#include "modules/audio/OrvDA.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/Text.h"

// Starts false, so entries are buffered until an Init asks for flushing; the log reads the flag
// through a pointer at every entry, so a change takes effect at once.
bool g_bOrvDAFlushLog = false;

namespace {

void SetVector(D3DVECTOR& to, const OrvVector& from) {
  to.x = from.x;
  to.y = from.y;
  to.z = from.z;
}

template <class T>
void ReleaseRef(T*& object) {
  // The field is nulled after its one Release, so a second call on the same field does nothing;
  // ReleaseServices depends on this when Init runs it before anything exists and Release runs it
  // again.
  if (object) object->Release();
  object = nullptr;
}

// A name for the service (platform::BytesToWide); false when memory ran out.
bool ToWide(const char* bytes, std::u16string* wide) {
  try {
    *wide = platform::BytesToWide(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// The log opens here, not in Init, so Init's failures are logged. The dwSize fields must hold the
// structure sizes before any GetAllParameters fills these blocks.
OrvDA::OrvDA(HINSTANCE instance) : m_hInstance(instance), m_log(kOrvAudioLog, &g_bOrvDAFlushLog) {
  m_listenerParams.dwSize = sizeof(DS3DLISTENER);
  m_soundParams.dwSize = sizeof(DS3DBUFFER);
  m_log.Open();
}

// Release also runs here after an explicit Release; it then finds nothing to free, and its log
// lines are dropped because the log is already closed.
OrvDA::~OrvDA() { Release(); }

int32_t OrvDA::Init(HWND window, const char* searchDirectory, bool flushLog, bool sharedReverbPath) {
  // A second Init would lose the objects of the first.
  if (m_bRunning) return ORV_FAILED;
  m_log.Write("calling initialization");
  m_hWindow = window;
  // Set before the first failure point, so every line Init writes is flushed when asked, even when
  // Init fails.
  g_bOrvDAFlushLog = flushLog;
  // Objects left by an earlier failed Init are replaced, not leaked.
  ReleaseServices();

  // The result is not checked; the matching CoUninitialize in Release runs only after a successful
  // Init.
  CoInitialize(nullptr);

  HRESULT hr = CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                reinterpret_cast<void**>(&m_pLoader));
  if (FAILED(hr)) {
    // The out pointer is nulled, so a later ReleaseServices never releases whatever a failed
    // creation left in it.
    m_pLoader = nullptr;
    m_log.Write(hr == REGDB_E_CLASSNOTREG ? "error: CoCreateInst(DMLoader) unknown class"
                                          : "error: CoCreateInst(DMLoader) failed");
    return ORV_FAILED;
  }
  hr = CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                        reinterpret_cast<void**>(&m_pPerformance));
  if (FAILED(hr)) {
    m_pPerformance = nullptr;
    m_log.Write(hr == REGDB_E_CLASSNOTREG ? "error: CoCreateInst(DMPerformance) unknown class"
                                          : "error: CoCreateInst(DMPerformance) failed");
    return ORV_FAILED;
  }

  // Names are bytes here: the conversion keeps every byte (platform/Text.h) and has no
  // length limit, so any name the file system takes reaches the loader unchanged.
  if (!searchDirectory) return ORV_FAILED;
  std::u16string directory;
  if (!ToWide(searchDirectory, &directory)) return ORV_FAILED;  // the conversion failed: no entry

  // FALSE keeps the objects the loader has already cached; only the search path changes.
  hr = m_pLoader->SetSearchDirectory(GUID_DirectMusicAllTypes, directory.c_str(), FALSE);
  if (FAILED(hr)) {
    if (hr == DMUS_E_LOADER_BADPATH)
      m_log.Write("error: SetSearchDirectory() DMUS_E_LOADER_BADPATH");
    else if (hr == E_OUTOFMEMORY)
      m_log.Write("error: SetSearchDirectory() E_OUTOFMEMORY");
    else
      m_log.Write("error: SetSearchDirectory() E_POINTER");
    return ORV_FAILED;
  }

  // The performance gets 64 channels; the shared stereo-plus-reverb path is used when asked,
  // otherwise a dynamic stereo path.
  hr = m_pPerformance->InitAudio(nullptr, nullptr, window,
                                 sharedReverbPath ? DMUS_APATH_SHARED_STEREOPLUSREVERB : DMUS_APATH_DYNAMIC_STEREO, 64,
                                 DMUS_AUDIOF_ALL, nullptr);
  if (FAILED(hr)) {
    m_log.Write(hr == DSERR_NODRIVER ? "error: no soundcard found" : "error: InitAudio() failed");
    return ORV_FAILED;
  }

  hr = m_pPerformance->GetDefaultAudioPath(&m_pAudioPath);
  if (FAILED(hr)) {
    m_pAudioPath = nullptr;
    m_log.Write("error: GetDefaultAudioPath() failed");
    return ORV_FAILED;
  }

  // The listener belongs to the primary buffer; SetListener needs it, and Play commits deferred
  // sound settings through it.
  hr = m_pAudioPath->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DListener,
                                     reinterpret_cast<void**>(&m_pListener));
  if (FAILED(hr)) {
    m_pListener = nullptr;
    m_log.Write("error: GetObjectInPath(listener) failed");
    return ORV_FAILED;
  }

  m_log.Write("initialized (online and ready)");
  // This is the only place that makes the device running, so LoadSound refuses to work after any
  // failed step above.
  m_bRunning = true;
  return ORV_OK;
}

void OrvDA::ReleaseServices() {
  ReleaseRef(m_pLoader);
  ReleaseRef(m_pListener);
  ReleaseRef(m_pAudioPath);
  if (m_pPerformance) {
    // The performance is stopped and closed down before its last reference goes, so nothing still
    // plays from a released object.
    m_pPerformance->Stop(nullptr, nullptr, 0, 0);
    m_pPerformance->CloseDown();
    ReleaseRef(m_pPerformance);
  }
}

void OrvDA::Release() {
  m_log.Write("shutting down DirectAudio");

  // Sounds are unloaded before ReleaseServices, because Unload needs the performance their data
  // was downloaded to.
  for (uint32_t i = 0; i < m_nSoundCount; ++i) {
    SOrvSound& s = m_pSounds[i];
    if (s.segment && m_pPerformance) s.segment->Unload(m_pPerformance);
    ReleaseRef(s.segment);
    ReleaseRef(s.buffer);
    ReleaseRef(s.soundPath);
    std::free(s.name);
    s.name = nullptr;
  }
  // Count and capacity return to zero, so a later Init and LoadSound grow the table again from
  // empty.
  std::free(m_pSounds);
  m_pSounds = nullptr;
  m_nSoundCount = 0;
  m_nCapacity = 0;

  ReleaseServices();

  if (m_bRunning) CoUninitialize();
  m_bRunning = false;

  m_log.Write("offline (ok)");
  m_log.Close();
}

bool OrvDA::IsRunning() { return m_bRunning; }

void OrvDA::StopAll() {
  // A null segment stops everything on the performance, not one sound.
  if (m_pPerformance) m_pPerformance->Stop(nullptr, nullptr, 0, 0);
}

int32_t OrvDA::LoadSound(const char* file, uint32_t* number) {
  if (!m_bRunning || !number) return ORV_FAILED;
  if (!file) return ORV_FAILED;
  std::u16string wide;
  // The name is converted first, so a name that cannot be converted never enters the table.
  if (!ToWide(file, &wide)) return ORV_FAILED;  // the conversion failed: no entry

  for (uint32_t i = 0; i < m_nSoundCount; ++i) {
    // Names compare byte for byte; a repeated name returns the first number and loads nothing.
    if (std::strcmp(m_pSounds[i].name, file) == 0) {
      *number = i;
      m_log.Write("Sound %s exist", file);
      return ORV_OK;
    }
  }

  // The table grows by kSoundBlock: with 50 sounds and capacity 50 it is reallocated to 100. A
  // failed realloc keeps the old block, so the sounds already loaded survive ORV_OUT_OF_MEMORY.
  if (m_nSoundCount == m_nCapacity) {
    const uint32_t capacity = m_nSoundCount + kSoundBlock;
    void* grown = std::realloc(m_pSounds, sizeof(SOrvSound) * capacity);
    if (!grown) return ORV_OUT_OF_MEMORY;
    m_pSounds = static_cast<SOrvSound*>(grown);
    m_nCapacity = capacity;
  }

  SOrvSound& s = m_pSounds[m_nSoundCount];
  // The entry is cleared because realloc leaves new entries uninitialised; it counts as a sound
  // only once m_nSoundCount is raised at the end.
  s = SOrvSound{nullptr, false, nullptr, nullptr, nullptr};
  const size_t length = std::strlen(file) + 1;
  s.name = static_cast<char*>(std::malloc(length));
  if (!s.name) return ORV_OUT_OF_MEMORY;
  std::memcpy(s.name, file, length);

  // On every failure below the position stays free for the next load; its name goes.
  auto fail = [&s](int32_t result) {
    std::free(s.name);
    s.name = nullptr;
    return result;
  };

  HRESULT hr = m_pLoader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, wide.c_str(),
                                             reinterpret_cast<void**>(&s.segment));
  if (FAILED(hr)) {
    s.segment = nullptr;
    // Both the open and the create failure of the loader are reported as a missing file.
    if (hr == DMUS_E_LOADER_FAILEDOPEN || hr == DMUS_E_LOADER_FAILEDCREATE) {
      m_log.Write("error: LoadObjFromFile(%s) file not found", file);
      return fail(ORV_NOT_FOUND);
    }
    if (hr == DMUS_E_LOADER_FORMATNOTSUPPORTED) {
      m_log.Write("error: LoadObjFromFile(%s) wrong format", file);
      return fail(ORV_UNSUPPORTED);
    }
    if (hr == E_OUTOFMEMORY) {
      m_log.Write("error: LoadObjFromFile(%s) out of memory", file);
      return fail(ORV_OUT_OF_MEMORY);
    }
    return fail(ORV_FAILED);
  }

  // Download hands the segment's data to the performance; Release's Unload is its counterpart.
  hr = s.segment->Download(m_pPerformance);
  if (FAILED(hr)) {
    ReleaseRef(s.segment);
    m_log.Write("error: Download() failed");
    return fail(ORV_FAILED);
  }

  // A sound without its own 3D path or buffer still plays, unpositioned.
  if (FAILED(m_pPerformance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &s.soundPath)))
    s.soundPath = nullptr;
  if (s.soundPath &&
      FAILED(s.soundPath->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0,
                                          IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&s.buffer))))
    s.buffer = nullptr;

  m_log.Write("Sound %s Number: %i included", file, static_cast<int>(m_nSoundCount));
  *number = m_nSoundCount;
  // The count rises only after every step has succeeded, so a failed load leaves it unchanged and
  // the next load reuses the same entry.
  ++m_nSoundCount;
  return ORV_OK;
}

void OrvDA::Play(uint32_t number, bool loop) {
  if (number >= m_nSoundCount || !m_pPerformance) return;
  SOrvSound& s = m_pSounds[number];
  // A deferred 3D change is committed before the segment starts. CommitDeferredSettings applies
  // every deferred setting of the device, not only this sound's.
  if (s.pending && m_pListener) {
    m_pListener->CommitDeferredSettings();
    s.pending = false;
  }
  if (loop) s.segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
  // Played as a secondary segment, so sounds overlap with one another instead of replacing the
  // primary segment.
  m_pPerformance->PlaySegmentEx(s.segment, nullptr, nullptr, DMUS_SEGF_DEFAULT | DMUS_SEGF_SECONDARY, 0, nullptr,
                                nullptr, nullptr);
}

void OrvDA::Stop(uint32_t number) {
  if (number >= m_nSoundCount || !m_pPerformance) return;
  m_pPerformance->Stop(m_pSounds[number].segment, nullptr, 0, 0);
}

void OrvDA::SetListener(OrvVector position, OrvVector front, OrvVector top, OrvVector velocity) {
  // All parameters are read first, so the fields not given here keep their values; the change
  // applies immediately, unlike the deferred sound setters.
  if (!m_pListener || FAILED(m_pListener->GetAllParameters(&m_listenerParams))) return;
  SetVector(m_listenerParams.vPosition, position);
  SetVector(m_listenerParams.vOrientFront, front);
  SetVector(m_listenerParams.vOrientTop, top);
  SetVector(m_listenerParams.vVelocity, velocity);
  m_pListener->SetAllParameters(&m_listenerParams, DS3D_IMMEDIATE);
}

// The edit goes through the one shared m_soundParams block: it is read from the buffer, edited,
// and written back deferred. The mode is forced to normal 3D processing on every change, and
// pending makes the next Play commit the change. A sound without a 3D buffer ignores every setter.
template <class Edit>
void OrvDA::ChangeSound(uint32_t number, Edit edit) {
  if (number >= m_nSoundCount) return;
  SOrvSound& s = m_pSounds[number];
  if (!s.buffer || FAILED(s.buffer->GetAllParameters(&m_soundParams))) return;
  s.pending = true;
  m_soundParams.dwMode = DS3DMODE_NORMAL;
  edit(m_soundParams);
  s.buffer->SetAllParameters(&m_soundParams, DS3D_DEFERRED);
}

void OrvDA::SetSoundPosition(OrvVector position, uint32_t number) {
  ChangeSound(number, [&](DS3DBUFFER& p) { SetVector(p.vPosition, position); });
}

void OrvDA::SetSoundDirection(OrvVector direction, OrvVector velocity, uint32_t number) {
  ChangeSound(number, [&](DS3DBUFFER& p) {
    SetVector(p.vVelocity, velocity);
    // The direction becomes the sound cone's orientation.
    SetVector(p.vConeOrientation, direction);
  });
}

void OrvDA::SetSoundMaxDistance(float distance, uint32_t number) {
  ChangeSound(number, [&](DS3DBUFFER& p) { p.flMaxDistance = distance; });
}
