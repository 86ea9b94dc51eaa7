// The OpenAL Soft + libsndfile back end of the DirectMusic-like service.
//
// - A performance opens the default OpenAL device and one context (DSERR_NODRIVER when no
//   device opens). Its default audio path holds the 3D listener.
// - A segment is a sound decoded by libsndfile (WAV, FLAC, Ogg Vorbis, ...; mono or stereo)
//   into 16-bit samples (SoundFile.h: bounded chunks, empty and cut files refused);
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
#include "platform/dmusic/DirectMusic.h"
#include "platform/dmusic/OpenAlObjects.h"

namespace platform::dmusic {

HRESULT CreateOpenALObject(REFGUID clsid, REFGUID iid, void** object) {
  CRefPtr<IUnknown> created;
  if (clsid == CLSID_DirectMusicLoader) {
    created = CRefPtr<IUnknown>::Adopt(static_cast<IDirectMusicLoader8*>(new openal::CLoader));
  } else if (clsid == CLSID_DirectMusicPerformance) {
    created = CRefPtr<IUnknown>::Adopt(static_cast<IDirectMusicPerformance8*>(new openal::CPerformance));
  } else {
    return REGDB_E_CLASSNOTREG;
  }
  return created->QueryInterface(iid, object);
}

}  // namespace platform::dmusic
