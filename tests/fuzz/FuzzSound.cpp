// Sound decoding through libsndfile with our header checks: a sound decoded is never empty,
// mono or stereo, and within the sample limit, whatever its header claimed.
#include <cstdlib>

#include "platform/dmusic/SoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::dmusic::SoundData sound;
  if (platform::dmusic::DecodeSoundMemory(data, size, &sound) == platform::dmusic::SoundFileResult::kOk) {
    if (sound.samples.empty() || sound.samples.size() > platform::dmusic::kMaxSoundSamples ||
        (sound.nChannels != 1 && sound.nChannels != 2) || sound.samples.size() % sound.nChannels != 0 ||
        sound.nRate < 1 || sound.nRate > platform::dmusic::kMaxSoundRate)
      std::abort();
  }
  return 0;
}
