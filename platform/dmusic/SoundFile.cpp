#include "platform/dmusic/SoundFile.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/RegularFile.h"

namespace platform::dmusic {
namespace {

// Reads up to n bytes at offset into buffer; the number read.
using ReadAt = std::function<size_t(uint64_t offset, uint8_t* buffer, size_t n)>;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What a RIFF WAVE file's own chunks declare, checked before libsndfile reads it (libsndfile
// takes the length of a cut data chunk from the file and would hide the cut): a data chunk
// that reaches past the end of the file is a cut file; one whose fixed-size frames hold more
// than kMaxSoundSamples samples is too long. Files of other kinds pass unchecked here.
SoundFileResult CheckWaveClaims(const ReadAt& read, uint64_t fileSize) {
  uint8_t riff[12];
  if (read(0, riff, sizeof riff) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return SoundFileResult::kOk;
  uint16_t formatTag = 0, channels = 0, blockAlign = 0;
  uint64_t at = 12;
  for (int chunk = 0; chunk < 4096 && at + 8 <= fileSize; ++chunk) {
    uint8_t head[8];
    if (read(at, head, sizeof head) != sizeof head) break;
    const uint64_t size = Le32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
      uint8_t fmt[16];
      if (read(at + 8, fmt, sizeof fmt) != sizeof fmt) break;
      formatTag = Le16(fmt);
      channels = Le16(fmt + 2);
      blockAlign = Le16(fmt + 12);
    } else if (std::memcmp(head, "data", 4) == 0) {
      // PCM, IEEE float, A-law, mu-law and the extensible form: one block is one frame.
      const bool fixedFrames =
          formatTag == 1 || formatTag == 3 || formatTag == 6 || formatTag == 7 || formatTag == 0xFFFE;
      if (fixedFrames && blockAlign > 0 && size / blockAlign * channels > kMaxSoundSamples)
        return SoundFileResult::kTooLong;
      return at + 8 + size > fileSize ? SoundFileResult::kWrongFormat : SoundFileResult::kOk;
    }
    at += 8 + size + (size & 1);  // chunks are padded to an even length
  }
  return SoundFileResult::kOk;  // no data chunk: libsndfile decides
}

// Checks the header as libsndfile read it, then reads the data chunk by chunk.
SoundFileResult Decode(SNDFILE* sf, const SF_INFO& info, SoundData* pSound) {
  if (info.channels < 1 || info.channels > 2 || info.samplerate < 1 || info.samplerate > kMaxSoundRate ||
      info.frames < 0)
    return SoundFileResult::kWrongFormat;
  // SF_COUNT_MAX: the length is not known from the header (a FLAC stream without it).
  if (info.frames != SF_COUNT_MAX &&
      static_cast<uint64_t>(info.frames) > kMaxSoundSamples / static_cast<uint64_t>(info.channels))
    return SoundFileResult::kTooLong;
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
  const int fd = OpenRegularFile(path.c_str(), FileAccess::kRead);
  if (fd < 0) return SoundFileResult::kCannotOpen;
  const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* p) { ::close(*p); });
  struct stat st {};
  if (::fstat(fd, &st) != 0) return SoundFileResult::kCannotOpen;
  const ReadAt read = [fd](uint64_t offset, uint8_t* buffer, size_t n) {
    const ssize_t got = ::pread(fd, buffer, n, static_cast<off_t>(offset));
    return got > 0 ? static_cast<size_t>(got) : size_t{0};
  };
  if (const SoundFileResult claims = CheckWaveClaims(read, static_cast<uint64_t>(st.st_size));
      claims != SoundFileResult::kOk)
    return claims;
  SF_INFO info{};
  // The descriptor stays ours (closed after the stream): libsndfile reads from offset 0.
  std::unique_ptr<SNDFILE, SfCloser> sf(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
  if (!sf) return SoundFileResult::kWrongFormat;
  return Decode(sf.get(), info, pSound);
}

SoundFileResult DecodeSoundMemory(const uint8_t* pData, size_t nSize, SoundData* pSound) {
  if (!pData && nSize > 0) return SoundFileResult::kCannotOpen;
  const ReadAt read = [pData, nSize](uint64_t offset, uint8_t* buffer, size_t n) {
    if (offset >= nSize) return size_t{0};
    const size_t got = std::min<size_t>(n, nSize - static_cast<size_t>(offset));
    std::memcpy(buffer, pData + offset, got);
    return got;
  };
  if (const SoundFileResult claims = CheckWaveClaims(read, nSize); claims != SoundFileResult::kOk) return claims;
  MemoryFile file{pData, static_cast<sf_count_t>(nSize), 0};
  SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SfCloser> sf(sf_open_virtual(&io, SFM_READ, &info, &file));
  if (!sf) return SoundFileResult::kWrongFormat;
  return Decode(sf.get(), info, pSound);
}

}  // namespace platform::dmusic
