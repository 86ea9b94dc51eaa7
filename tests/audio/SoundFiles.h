// Sound files for the audio tests, written with libsndfile, and reading back what OpenAL
// Soft's wave output wrote.
#pragma once
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orv/IOrvDADevice.h"
#include "tests/support/ModuleFile.h"

namespace audiotest {

constexpr int kRate = 44100;

// Writes a sine tone of the given length; format is a libsndfile major|minor format.
// Returns false when libsndfile cannot write it.
inline bool WriteTone(const std::filesystem::path& path, int format, double seconds, int channels = 1,
                      double frequency = 440.0) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const auto frames = static_cast<sf_count_t>(seconds * kRate);
  std::vector<float> data(static_cast<size_t>(frames) * channels);
  for (sf_count_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      data[static_cast<size_t>(i) * channels + c] =
          0.8f * static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(i) / kRate));
  const bool ok = sf_writef_float(f, data.data(), frames) == frames;
  sf_close(f);
  return ok;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// A stereo recording as the wave output wrote it.
struct Recording {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved

  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  float At(size_t frame, int channel) const { return samples[frame * channels + channel]; }
  // Root mean square of one channel over the whole recording.
  double Rms(int channel) const {
    double sum = 0;
    for (size_t i = 0; i < Frames(); ++i) sum += double(At(i, channel)) * At(i, channel);
    return Frames() ? std::sqrt(sum / Frames()) : 0.0;
  }
  // First and last frame where any channel exceeds threshold; {0, 0} when none does.
  std::pair<size_t, size_t> Audible(float threshold = 0.01f) const {
    size_t first = 0, last = 0;
    bool any = false;
    for (size_t i = 0; i < Frames(); ++i) {
      for (int c = 0; c < channels; ++c) {
        if (std::fabs(At(i, c)) > threshold) {
          if (!any) first = i;
          any = true;
          last = i;
        }
      }
    }
    return {first, last};
  }
  double Seconds(size_t frames) const { return rate ? double(frames) / rate : 0.0; }
};

inline Recording ReadRecording(const std::filesystem::path& path) {
  Recording r;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return r;
  r.rate = info.samplerate;
  r.channels = info.channels;
  r.samples.resize(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t got = sf_readf_float(f, r.samples.data(), info.frames);
  r.samples.resize(static_cast<size_t>(got < 0 ? 0 : got) * info.channels);
  sf_close(f);
  return r;
}

// The real module file, loaded by name from the build's bin directory.
using ModuleExports = ModuleFile<PFN_CreateAudioDevice, PFN_ReleaseAudioDevice>;

inline ModuleExports LoadAudioModule() {
  return LoadModuleFile<PFN_CreateAudioDevice, PFN_ReleaseAudioDevice>("Orv_DA.dll", "CreateAudioDevice",
                                                                       "ReleaseAudioDevice");
}

}  // namespace audiotest
