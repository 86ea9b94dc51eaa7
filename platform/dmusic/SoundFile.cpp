#include "platform/dmusic/SoundFile.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform::dmusic {
namespace {

// Checks the header as libsndfile read it, then reads the data chunk by chunk.
SoundFileResult Decode(SNDFILE* sf, const SF_INFO& info, SoundData* pSound) {
  if (info.channels < 1 || info.channels > 2 || info.samplerate < 1 || info.samplerate > kMaxSoundRate ||
      info.frames < 0)
    return SoundFileResult::kWrongFormat;
  const size_t channels = static_cast<size_t>(info.channels);
  std::vector<int16_t> samples;
  int64_t frames = 0;
  for (;;) {
    if (samples.size() > kMaxSoundSamples) return SoundFileResult::kTooLong;
    const size_t used = samples.size();
    samples.resize(used + static_cast<size_t>(kSoundChunkFrames) * channels);
    const sf_count_t got = sf_readf_short(sf, samples.data() + used, kSoundChunkFrames);
    samples.resize(used + static_cast<size_t>(std::max<sf_count_t>(got, 0)) * channels);
    if (got <= 0) break;
    frames += got;
  }
  if (samples.size() > kMaxSoundSamples) return SoundFileResult::kTooLong;
  // SF_COUNT_MAX: the length is not known from the header (a FLAC stream without it).
  if (frames == 0 || (info.frames != SF_COUNT_MAX && frames < info.frames)) return SoundFileResult::kWrongFormat;
  samples.shrink_to_fit();
  pSound->samples = std::move(samples);
  pSound->nChannels = info.channels;
  pSound->nRate = info.samplerate;
  return SoundFileResult::kOk;
}

struct SfCloser {
  void operator()(SNDFILE* sf) const { sf_close(sf); }
};

struct MemoryFile {
  const uint8_t* pData;
  sf_count_t nSize;
  sf_count_t nPos;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->nSize; }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? m->nPos : whence == SEEK_END ? m->nSize : 0;
  if (offset < -base || offset > m->nSize - base) return -1;
  m->nPos = base + offset;
  return m->nPos;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, m->nSize - m->nPos));
  if (n > 0) std::memcpy(ptr, m->pData + m->nPos, static_cast<size_t>(n));
  m->nPos += n;
  return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->nPos; }

}  // namespace

SoundFileResult DecodeSoundFile(const std::string& path, SoundData* pSound) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return SoundFileResult::kCannotOpen;
  if (FILE* f = std::fopen(path.c_str(), "rb"))
    std::fclose(f);
  else
    return SoundFileResult::kCannotOpen;
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SfCloser> sf(sf_open(path.c_str(), SFM_READ, &info));
  if (!sf) return SoundFileResult::kWrongFormat;
  return Decode(sf.get(), info, pSound);
}

SoundFileResult DecodeSoundMemory(const uint8_t* pData, size_t nSize, SoundData* pSound) {
  if (!pData && nSize > 0) return SoundFileResult::kCannotOpen;
  MemoryFile file{pData, static_cast<sf_count_t>(nSize), 0};
  SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SfCloser> sf(sf_open_virtual(&io, SFM_READ, &info, &file));
  if (!sf) return SoundFileResult::kWrongFormat;
  return Decode(sf.get(), info, pSound);
}

}  // namespace platform::dmusic
