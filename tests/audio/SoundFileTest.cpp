// Decoding sound files: the length is what decodes, not what the header claims; empty and
// cut files are the wrong format, a header that claims too many samples is too long.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dmusic/SoundFile.h"
#include "tests/audio/AudioTestUtil.h"
#include "tests/audio/SoundFiles.h"
#include "tests/support/OversizedHeaders.h"

namespace {

using platform::dmusic::DecodeSoundFile;
using platform::dmusic::DecodeSoundMemory;
using platform::dmusic::SoundData;
using platform::dmusic::SoundFileResult;

// Reads the whole file as raw bytes, so that the cases below can cut or extend a real encoded file
// before decoding it.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes from memory instead of from a path; the loop below checks that both routes agree.
SoundFileResult DecodeBytes(const std::string& bytes, SoundData* sound) {
  return DecodeSoundMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sound);
}

// Length of the metadata of a FLAC file: where its first audio frame starts.
size_t FlacMetadataEnd(const std::string& flac) {
  // A FLAC stream opens with a 4-byte marker. Each metadata block then has a 4-byte header: the
  // top bit of its first byte marks the last block, and the next three bytes give the block
  // length, big-endian. For example, a last block of length 34 right after the marker gives 4 + 4
  // + 34 = 42.
  size_t at = 4;
  for (;;) {
    // Captures `at` by reference, so each pass reads the header at the current offset; `at()`
    // throws std::out_of_range if a header runs past the end.
    const auto b = [&](size_t i) { return static_cast<uint8_t>(flac.at(at + i)); };
    const bool last = b(0) & 0x80;
    at += 4 + ((size_t{b(1)} << 16) | (size_t{b(2)} << 8) | b(3));
    if (last) return at;
  }
}

TEST(SoundFile, LengthIsWhatDecodesAndEmptyOrCutFilesAreRefused) {
  CScratchDir dir;
  const int pcm = SF_FORMAT_PCM_16;
  ASSERT_TRUE(audiotest::WriteTone("tone.wav", SF_FORMAT_WAV | pcm, 0.5));
  ASSERT_TRUE(audiotest::WriteTone("tone.flac", SF_FORMAT_FLAC | pcm, 0.5));
  ASSERT_TRUE(audiotest::WriteTone("stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.5, 2));
  ASSERT_TRUE(audiotest::WriteTone("empty.wav", SF_FORMAT_WAV | pcm, 0.0));
  const std::string wav = ReadBytes("tone.wav");
  const std::string flac = ReadBytes("tone.flac");
  // Frames in the 0.5 s tones: 44100 / 2 = 22050.
  const size_t frames = audiotest::kRate / 2;

  const struct {
    const char* name;
    std::string bytes;
    SoundFileResult result;
    // Counts interleaved values, so the stereo Ogg expects 2 * frames.
    size_t samples;  // when decoded
  } cases[] = {
      {"WAV", wav, SoundFileResult::kOk, frames},
      {"FLAC", flac, SoundFileResult::kOk, frames},
      {"Ogg Vorbis stereo", ReadBytes("stereo.ogg"), SoundFileResult::kOk, 2 * frames},
      // libsndfile would take the length of a cut WAV from the file; its data chunk tells.
      {"WAV cut in its data", wav.substr(0, 44 + 2000), SoundFileResult::kWrongFormat, 0},
      {"WAV cut one byte short", wav.substr(0, wav.size() - 1), SoundFileResult::kWrongFormat, 0},
      {"WAV cut in its header", wav.substr(0, 40), SoundFileResult::kWrongFormat, 0},
      {"WAV with a chunk after its data", wav + std::string("LIST\4\0\0\0abcd", 12), SoundFileResult::kOk, frames},
      {"WAV without samples", ReadBytes("empty.wav"), SoundFileResult::kWrongFormat, 0},
      {"WAV header claiming 2 GB", oversized::Wav(0x7FFFFFF0u), SoundFileResult::kTooLong, 0},
      {"FLAC of its header claiming 2^30 frames", oversized::Flac(uint64_t{1} << 30), SoundFileResult::kTooLong, 0},
      {"FLAC cut after its header", flac.substr(0, FlacMetadataEnd(flac)), SoundFileResult::kWrongFormat, 0},
      {"FLAC cut in its data", flac.substr(0, flac.size() / 2), SoundFileResult::kWrongFormat, 0},
      {"text", "this is text, not a sound\n", SoundFileResult::kWrongFormat, 0},
      {"nothing", "", SoundFileResult::kWrongFormat, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SoundData sound;
    // A rate no decoder returns, so the failing cases can show that the output was left untouched.
    sound.nRate = 7;
    ASSERT_EQ(DecodeBytes(c.bytes, &sound), c.result);
    if (c.result == SoundFileResult::kOk) {
      EXPECT_EQ(sound.samples.size(), c.samples);
      EXPECT_EQ(sound.nRate, audiotest::kRate);
    } else {
      EXPECT_EQ(sound.nRate, 7);  // untouched
      EXPECT_TRUE(sound.samples.empty());
    }
    // The file route gives the same answer.
    std::ofstream(std::string("case.bin"), std::ios::binary) << c.bytes;
    // A fresh SoundData, so a failed file decode must leave its samples empty to match the memory
    // route.
    SoundData fromFile;
    EXPECT_EQ(DecodeSoundFile("case.bin", &fromFile), c.result);
    EXPECT_EQ(fromFile.samples, sound.samples);
  }
  SoundData sound;
  // A path that does not exist and a directory both give kCannotOpen rather than kWrongFormat,
  // which is what empty bytes give.
  EXPECT_EQ(DecodeSoundFile("missing.wav", &sound), SoundFileResult::kCannotOpen);
  std::filesystem::create_directory("folder.wav");
  EXPECT_EQ(DecodeSoundFile("folder.wav", &sound), SoundFileResult::kCannotOpen);
}

}  // namespace
