// Orv_DA.dll, loaded by file name, playing through OpenAL Soft's wave output: what a
// listener would hear is written to a file that the tests read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/audio/AudioTestUtil.h"
#include "tests/audio/SoundFiles.h"
#include "tests/support/OversizedHeaders.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;  // configuration, recording and sound files of this process

// OpenAL Soft reads its configuration once per process, at its first use: set it up
// before any test runs.
class WaveOutput : public ::testing::Environment {
 public:
  void SetUp() override {
    g_root = MakeTempDir("orv-wave-");
    ASSERT_FALSE(g_root.empty());
    fs::create_directory(g_root / "media");
    audiotest::WriteText(g_root / "alsoft.conf",
                         "[general]\n"
                         "drivers = wave\n"
                         "channels = stereo\n"
                         "sample-type = int16\n"
                         "frequency = 44100\n"
                         "hrtf = false\n"
                         "stereo-mode = speakers\n"
                         "[wave]\n"
                         "file = " +
                             (g_root / "out.wav").string() + "\n");
    setenv("ALSOFT_CONF", (g_root / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    ASSERT_TRUE(audiotest::WriteTone(g_root / "media" / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0));
    ASSERT_TRUE(audiotest::WriteTone(g_root / "media" / "blip.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1));
    // Files that cannot be played: cut in its data, a header claiming 2 GB, a FIFO.
    std::string tone;
    {
      std::ifstream in(g_root / "media" / "tone.wav", std::ios::binary);
      tone.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(g_root / "media" / "cut.wav", std::ios::binary) << tone.substr(0, tone.size() / 2);
    std::ofstream(g_root / "media" / "huge.wav", std::ios::binary) << oversized::Wav(0x7FFFFFF0u);
    ASSERT_EQ(mkfifo((g_root / "media" / "fifo.wav").c_str(), 0644), 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new WaveOutput);

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class OrvDAWave : public ::testing::Test {
 protected:
  void SetUp() override {
    exports = audiotest::LoadAudioModule();
    ASSERT_NE(exports.create, nullptr) << platform::LastErrorText();
    ASSERT_NE(exports.release, nullptr) << platform::LastErrorText();
    ASSERT_EQ(exports.create(nullptr, &device), 0);
    ASSERT_EQ(device->Init(nullptr, (g_root / "media").c_str(), true, false), 0);
    ASSERT_TRUE(device->IsRunning());
    device->SetListener(OrvVector(0, 0, 0), OrvVector(0, 0, 1), OrvVector(0, 1, 0), OrvVector(0, 0, 0));
  }
  // A fresh device for the next case of a table.
  void Restart() {
    if (!device) SetUp();
  }
  void TearDown() override {
    if (device) exports.release(&device);
  }
  // Ends the device, which closes the output and completes the recording, and reads it.
  audiotest::Recording Finish() {
    device->Release();
    EXPECT_EQ(exports.release(&device), 0);
    EXPECT_EQ(device, nullptr);
    audiotest::Recording r = audiotest::ReadRecording(g_root / "out.wav");
    EXPECT_EQ(r.channels, 2);
    EXPECT_GT(r.Frames(), 0u);
    return r;
  }

  CScratchDir dir;
  audiotest::ModuleExports exports;
  IOrvDADevice* device = nullptr;
};

TEST_F(OrvDAWave, SoundIsHeardOnTheSideWhereItIsPlaced) {
  // Left-handed coordinates, +y up: facing +z, +x is on the right; facing +x, -z is.
  struct Case {
    float frontX, frontZ;  // where the listener at the origin looks
    float x, z;            // where the sound is
    int louder;            // channel: 0 left, 1 right
  };
  for (const Case c : {Case{0, 1, -5, 0, 0}, Case{0, 1, 5, 0, 1}, Case{1, 0, 0, -5, 1}, Case{1, 0, 0, 5, 0}}) {
    SCOPED_TRACE(::testing::Message() << "front (" << c.frontX << ", 0, " << c.frontZ << "), sound (" << c.x << ", 0, "
                                      << c.z << ")");
    Restart();
    device->SetListener(OrvVector(0, 0, 0), OrvVector(c.frontX, 0, c.frontZ), OrvVector(0, 1, 0), OrvVector(0, 0, 0));
    uint32_t n = 99;
    ASSERT_EQ(device->LoadSound("tone.wav", &n), 0);
    device->SetSoundPosition(OrvVector(c.x, 0, c.z), n);
    device->Play(n, false);
    Sleep(400);
    const audiotest::Recording r = Finish();
    const double loud = r.Rms(c.louder), quiet = r.Rms(1 - c.louder);
    EXPECT_GT(loud, 0.01) << "nothing heard";
    EXPECT_GT(loud, 3 * quiet) << "left " << r.Rms(0) << ", right " << r.Rms(1);
  }
}

TEST_F(OrvDAWave, ASoundInFrontIsHeardOnBothSides) {
  uint32_t n = 99;
  ASSERT_EQ(device->LoadSound("tone.wav", &n), 0);
  device->SetSoundPosition(OrvVector(0, 0, 5), n);
  device->Play(n, false);
  Sleep(300);
  const audiotest::Recording r = Finish();
  EXPECT_GT(r.Rms(0), 0.01);
  EXPECT_NEAR(r.Rms(0) / r.Rms(1), 1.0, 0.2);
}

TEST_F(OrvDAWave, LoopingPlaysPastTheSoundsLength) {
  struct Case {
    bool loop;
    double minSpan, maxSpan;  // seconds of audible output; the sound lasts 0.1 s
  };
  for (const Case c : {Case{true, 0.35, 10}, Case{false, 0.05, 0.2}}) {
    SCOPED_TRACE(c.loop);
    Restart();
    uint32_t n = 99;
    ASSERT_EQ(device->LoadSound("blip.wav", &n), 0);
    device->Play(n, c.loop);
    Sleep(600);
    const audiotest::Recording r = Finish();
    const auto [first, last] = r.Audible();
    const double span = r.Seconds(last - first);
    EXPECT_GE(span, c.minSpan);
    EXPECT_LE(span, c.maxSpan);
  }
}

TEST_F(OrvDAWave, StoppingSilencesALoopingSound) {
  for (bool all : {true, false}) {
    SCOPED_TRACE(all ? "StopAll" : "Stop");
    Restart();
    uint32_t n = 99;
    ASSERT_EQ(device->LoadSound("blip.wav", &n), 0);
    device->Play(n, true);
    Sleep(300);
    if (all)
      device->StopAll();
    else
      device->Stop(n);
    Sleep(400);
    const audiotest::Recording r = Finish();
    const auto [first, last] = r.Audible();
    EXPECT_GT(last, first) << "nothing heard before the stop";
    // The recording goes on for the 0.4 s after the stop, silent.
    EXPECT_GE(r.Seconds(r.Frames() - 1 - last), 0.2);
  }
}

// A FIFO is not waited on, a file cut short is refused rather than played in part, a header
// that claims 2 GB is refused before anything is read; none takes a number, and the next
// sound plays with the number they would have had.
TEST_F(OrvDAWave, CutHugeAndSpecialFilesAreRefusedAndTakeNoNumber) {
  const struct Case {
    const char* file;
    int32_t result;
    const char* logLine;  // %s: the file name
  } cases[] = {
      {"fifo.wav", 13, "error: LoadObjFromFile(%s) file not found"},
      {"cut.wav", 7, "error: LoadObjFromFile(%s) wrong format"},
      {"huge.wav", 12, "error: LoadObjFromFile(%s) out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    uint32_t n = 99;
    EXPECT_EQ(device->LoadSound(c.file, &n), c.result);
    EXPECT_EQ(n, 99u);
    char line[256];
    std::snprintf(line, sizeof line, c.logLine, c.file);
    EXPECT_EQ(audiotest::ReadLog().back(), line);
  }
  uint32_t n = 99;
  ASSERT_EQ(device->LoadSound("blip.wav", &n), 0);
  EXPECT_EQ(n, 0u);
  device->Play(n, false);
  Sleep(300);
  const audiotest::Recording r = Finish();
  const auto [first, last] = r.Audible();
  EXPECT_GT(last, first) << "nothing heard";
}

}  // namespace
