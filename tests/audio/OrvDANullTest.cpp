// OrvDA over the real OpenAL Soft + libsndfile back end with OpenAL's null output: every
// operation runs against real decoding and real OpenAL objects, nothing is heard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "modules/audio/OrvDA.h"
#include "tests/audio/AudioTestUtil.h"
#include "tests/audio/SoundFiles.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// Filled once by NullOutput::SetUp and removed in its TearDown; every test resolves relative sound
// names against it.
fs::path g_media;  // the search directory, with the sound files of this process

class NullOutput : public ::testing::Environment {
 public:
  void SetUp() override {
    // Selecting OpenAL Soft's null driver must happen before any Init in the process, because the
    // library reads the variable when it opens a device.
    setenv("ALSOFT_DRIVERS", "null", 1);
    g_media = MakeTempDir("orv-null-");
    ASSERT_FALSE(g_media.empty());
    const int pcm = SF_FORMAT_PCM_16;
    ASSERT_TRUE(audiotest::WriteTone(g_media / "tone.wav", SF_FORMAT_WAV | pcm, 0.2));
    ASSERT_TRUE(audiotest::WriteTone(g_media / "tone.flac", SF_FORMAT_FLAC | pcm, 0.2));
    ASSERT_TRUE(audiotest::WriteTone(g_media / "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.2));
    ASSERT_TRUE(audiotest::WriteTone(g_media / "stereo.wav", SF_FORMAT_WAV | pcm, 0.2, 2));
    // A zero-length tone: the table below expects it to be rejected with 7, like the four-channel
    // file and the text file named .wav.
    ASSERT_TRUE(audiotest::WriteTone(g_media / "empty.wav", SF_FORMAT_WAV | pcm, 0.0));
    ASSERT_TRUE(audiotest::WriteTone(g_media / "quad.wav", SF_FORMAT_WAV | pcm, 0.1, 4));
    audiotest::WriteText(g_media / "notes.wav", "this is text, not a sound\n");
    fs::create_directory(g_media / "sub");
    ASSERT_TRUE(audiotest::WriteTone(g_media / "sub" / "deep.wav", SF_FORMAT_WAV | pcm, 0.1));
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the environment's
    // teardown.
    fs::remove_all(g_media, ec);
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new NullOutput);

class OrvDANull : public ::testing::Test {
 protected:
  // Each fixture test starts on a running device whose search directory is g_media.
  void SetUp() override { ASSERT_EQ(da.Init(nullptr, g_media.c_str(), true, false), 0); }

  CScratchDir dir;
  OrvDA da{nullptr};
};

TEST_F(OrvDANull, LoadsEachFileKindAndReportsTheFailures) {
  struct Case {
    const char* file;
    int32_t result;
    const char* logLine;  // %s: the file name
  };
  // Only the five successful loads take numbers, consecutively from 0; failures use none, so
  // SoundCount ends at 5. A directory name and the empty name both answer 13, like a missing file.
  const Case cases[] = {
      {"tone.wav", 0, "Sound %s Number: 0 included"},
      {"tone.flac", 0, "Sound %s Number: 1 included"},
      {"tone.ogg", 0, "Sound %s Number: 2 included"},
      {"stereo.wav", 0, "Sound %s Number: 3 included"},
      {"sub/deep.wav", 0, "Sound %s Number: 4 included"},
      {"empty.wav", 7, "error: LoadObjFromFile(%s) wrong format"},
      {"missing.wav", 13, "error: LoadObjFromFile(%s) file not found"},
      {"sub", 13, "error: LoadObjFromFile(%s) file not found"},
      {"notes.wav", 7, "error: LoadObjFromFile(%s) wrong format"},
      {"quad.wav", 7, "error: LoadObjFromFile(%s) wrong format"},
      {"", 13, "error: LoadObjFromFile(%s) file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The sentinel 1234 shows that a failing LoadSound leaves the output untouched.
    uint32_t n = 1234;
    EXPECT_EQ(da.LoadSound(c.file, &n), c.result);
    if (c.result != 0) {
      EXPECT_EQ(n, 1234u);
    }
    char line[256];
    std::snprintf(line, sizeof line, c.logLine, c.file);
    EXPECT_THAT(audiotest::ReadLog(), Contains(std::string(line)));
  }
  EXPECT_EQ(da.SoundCount(), 5u);
  // An absolute name is taken as it stands.
  uint32_t n = 0;
  // The same file under a new name gets the next number, 5, rather than reusing 0.
  EXPECT_EQ(da.LoadSound((g_media / "tone.wav").c_str(), &n), 0);
  EXPECT_EQ(n, 5u);
}

// Playback, positioning and stop calls write no log entries, so the expected log holds only
// startup, the two loads and one shutdown; the second Release adds nothing.
TEST_F(OrvDANull, RunsEveryOperationAndShutsDownCleanly) {
  uint32_t a = 9, b = 9;
  ASSERT_EQ(da.LoadSound("tone.wav", &a), 0);
  ASSERT_EQ(da.LoadSound("stereo.wav", &b), 0);
  da.SetListener(OrvVector(1, 2, 3), OrvVector(0, 0, 1), OrvVector(0, 1, 0), OrvVector(0, 0, 0));
  da.SetSoundPosition(OrvVector(-5, 0, 0), a);
  da.SetSoundDirection(OrvVector(1, 0, 0), OrvVector(0, 0, 2), a);
  da.SetSoundMaxDistance(50, a);
  da.Play(a, true);
  da.Play(b, false);
  da.Play(a, false);  // again: restarts
  da.Stop(a);
  da.Play(a, true);
  da.StopAll();
  da.Play(b, true);
  da.Release();  // while b plays
  EXPECT_FALSE(da.IsRunning());
  da.Release();
  EXPECT_THAT(audiotest::ReadLog(),
              ElementsAre("online (waiting for initialization call)", "calling initialization",
                          "initialized (online and ready)", "Sound tone.wav Number: 0 included",
                          "Sound stereo.wav Number: 1 included", "shutting down DirectAudio", "offline (ok)"));
}

TEST_F(OrvDANull, ABadSearchDirectoryFailsInit) {
  // Both a missing path and a regular file fail Init with 2, and the loader's bad-path entry is
  // the last one written.
  for (const std::string& bad : {std::string("/no/such/directory"), (g_media / "tone.wav").string()}) {
    SCOPED_TRACE(bad);
    OrvDA other(nullptr);
    EXPECT_EQ(other.Init(nullptr, bad.c_str(), true, false), 2);
    EXPECT_FALSE(other.IsRunning());
    const auto log = audiotest::ReadLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "error: SetSearchDirectory() DMUS_E_LOADER_BADPATH");
  }
}

// File names are bytes here: one that is not UTF-8, and relative and absolute names longer
// than Windows' 260 characters, open the file they name.
TEST_F(OrvDANull, NamesThatAreNotUtf8OrLongerThan260BytesOpen) {
  // The bytes 0xE4 and 0xF6 standing alone are not valid UTF-8.
  const std::string latin1 = "latin1-\xE4\xF6.wav";
  // Two 200-byte directory levels make this relative name about 410 bytes long, and the absolute
  // form is longer still.
  const std::string deep = std::string(200, 'a') + "/" + std::string(200, 'b') + "/tone-\xFF.wav";
  fs::create_directories(g_media / std::string(200, 'a') / std::string(200, 'b'));
  fs::copy_file(g_media / "tone.wav", g_media / latin1, fs::copy_options::overwrite_existing);
  fs::copy_file(g_media / "tone.wav", g_media / deep, fs::copy_options::overwrite_existing);
  const std::string absolute = (g_media / deep).string();
  uint32_t n = 99;
  for (const std::string& name : {latin1, deep, absolute}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(da.LoadSound(name.c_str(), &n), 0);
    EXPECT_THAT(audiotest::ReadLog(), Contains("Sound " + name + " Number: " + std::to_string(n) + " included"));
    da.Play(n, false);
  }
  // The three names load as sounds 0, 1 and 2, so n ends at 2.
  EXPECT_EQ(n, 2u);
  // A search directory whose name is not UTF-8 works too.
  const fs::path odd = g_media / "dir-\xE9";
  fs::create_directories(odd);
  fs::copy_file(g_media / "tone.wav", odd / "tone.wav", fs::copy_options::overwrite_existing);
  OrvDA other(nullptr);
  ASSERT_EQ(other.Init(nullptr, odd.c_str(), true, false), 0);
  EXPECT_EQ(other.LoadSound("tone.wav", &n), 0);
  // That file exists only in g_media, so the second device resolves names against its own search
  // directory and answers 13.
  EXPECT_EQ(other.LoadSound("latin1-\xE4\xF6.wav", &n), 13);
}

TEST_F(OrvDANull, NamesAreKeysNotFiles) {
  // Several of these spellings reach the same file, yet each of the eight gets its own number,
  // equal to its index.
  const char* names[] = {"tone.wav",    "./tone.wav",   "././tone.wav",    "tone.flac",
                         "./tone.flac", "sub/deep.wav", "sub/../tone.wav", "./sub/deep.wav"};
  uint32_t n = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    ASSERT_EQ(da.LoadSound(names[i], &n), 0) << names[i];
    EXPECT_EQ(n, i);  // different names are different sounds, even for the same file
    da.SetSoundPosition(OrvVector(float(i), 0, 0), n);
    da.Play(n, true);
  }
  da.StopAll();
}

TEST_F(OrvDANull, MoreSoundsThanOpenALHasSourcesStillLoadAndPlay) {
  // OpenAL Soft offers 256 sources: the later sounds get no 3D path and play nowhere, but
  // they load, keep their numbers and nothing breaks.
  const fs::path many = g_media / "many";
  fs::create_directory(many);
  // 300 short tones, 44 more than the 256 sources, so the last 44 loads find no source left.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(audiotest::WriteTone(many / (std::to_string(i) + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.01));
  for (uint32_t i = 0; i < 300; ++i) {
    uint32_t n = 0;
    ASSERT_EQ(da.LoadSound(("many/" + std::to_string(i) + ".wav").c_str(), &n), 0);
    ASSERT_EQ(n, i);
    da.SetSoundPosition(OrvVector(1, 0, 0), n);
    // Even-numbered sounds are played looping and odd ones once, so both modes run past the source
    // limit.
    da.Play(n, i % 2 == 0);
  }
  EXPECT_EQ(da.SoundCount(), 300u);
  // Capacity equals the count here, 300, once every load has succeeded.
  EXPECT_EQ(da.Capacity(), 300u);
  da.StopAll();
  da.Release();
  EXPECT_EQ(audiotest::ReadLog().back(), "offline (ok)");
}

TEST(OrvDANullModule, TheModuleFileRunsOnTheNullOutput) {
  CScratchDir dir;
  // Loads the audio module file and looks up its create and release exports; a null create means
  // loading failed, so the platform error text is shown.
  const audiotest::ModuleExports e = audiotest::LoadAudioModule();
  ASSERT_NE(e.create, nullptr) << platform::LastErrorText();
  IOrvDADevice* device = nullptr;
  ASSERT_EQ(e.create(nullptr, &device), 0);
  IOrvDADevice* const first = device;
  // A second create while a device exists returns 2 and leaves the caller's pointer as it was.
  EXPECT_EQ(e.create(nullptr, &device), 2);  // the slot is taken: nothing changes
  EXPECT_EQ(device, first);
  ASSERT_EQ(device->Init(nullptr, g_media.c_str(), false, true), 0);
  uint32_t n = 5;
  EXPECT_EQ(device->LoadSound("tone.ogg", &n), 0);
  EXPECT_EQ(n, 0u);
  device->Play(n, false);
  device->Release();
  // release clears the caller's pointer; a second release, with no device left, answers 2.
  EXPECT_EQ(e.release(&device), 0);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(e.release(&device), 2);
  EXPECT_THAT(audiotest::ReadLog(), ElementsAre("online (waiting for initialization call)", "calling initialization",
                                                "initialized (online and ready)", "Sound tone.ogg Number: 0 included",
                                                "shutting down DirectAudio", "offline (ok)"));
}

}  // namespace
