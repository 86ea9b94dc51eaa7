// Sound files decoded with libsndfile into interleaved 16-bit samples.
//
// What a header claims decides nothing about memory: the data are read in chunks of
// kSoundChunkFrames, and the sound's length is what was read. A sound is refused as the
// wrong format when libsndfile cannot open it, when it has other than 1 or 2 channels or a
// rate outside 1..kMaxSoundRate, when nothing decodes, or when it is cut: less decodes than
// the header declares, or a WAV's data chunk reaches past the end of the file (checked on
// the file's own chunks, as libsndfile takes the length of a cut WAV from the file). More
// than kMaxSoundSamples samples (256 MiB, about 25 minutes of 44.1 kHz stereo) are refused as
// too long: at once when the header claims them, else once that many have been read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::dmusic {

constexpr size_t kMaxSoundSamples = size_t{1} << 27;
constexpr int kMaxSoundRate = 384000;
constexpr int64_t kSoundChunkFrames = 16384;

enum class SoundFileResult {
  kOk,
  kCannotOpen,   // missing, unreadable, a directory, a FIFO or other special file
  kWrongFormat,  // see above
  kTooLong,      // more than kMaxSoundSamples samples
};

struct SoundData {
  std::vector<int16_t> samples;  // interleaved, nChannels per frame
  int nChannels = 0;
  int nRate = 0;  // frames per second
};

// Decodes the file at path into *pSound; *pSound is unchanged unless kOk is returned.
SoundFileResult DecodeSoundFile(const std::string& path, SoundData* pSound);

// Decodes a sound file held in memory, as DecodeSoundFile.
SoundFileResult DecodeSoundMemory(const uint8_t* pData, size_t nSize, SoundData* pSound);

}  // namespace platform::dmusic
