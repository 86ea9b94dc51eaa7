// OrvDA against the recording fake of the audio service: what the device asks of the
// service, what it writes to its log and what it returns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/audio/OrvDA.h"
#include "platform/dmusic/DirectMusicFake.h"
#include "platform/Text.h"
#include "tests/audio/AudioTestUtil.h"

// OrvVector declares its assignment, so passing a named vector by value (as the interface
// does) uses the implicitly declared copy constructor, which the compiler flags.
#pragma GCC diagnostic ignored "-Wdeprecated-copy"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

namespace {

// Each test gets a fresh scratch directory for its log and a fake service that is configured
// through result fields, records each call as a string and counts the objects it still has alive.
class OrvDAFake : public ::testing::Test {
 protected:
  // The device is destroyed first, so its release runs against the fake; any service object it
  // failed to free then leaves liveObjects above zero.
  void TearDown() override {
    da.reset();
    EXPECT_EQ(fake.liveObjects, 0) << "service objects never released";
  }
  // A device that has run Init successfully; calls recorded so far are cleared.
  void Start(bool sharedReverb = false) {
    da = std::make_unique<OrvDA>(nullptr);
    ASSERT_EQ(da->Init(nullptr, "media", true, sharedReverb), 0);
    ASSERT_TRUE(da->IsRunning());
    fake.calls.clear();
  }
  uint32_t Load(const char* name) {
    // A sentinel that a load which failed without writing the number would return; the EXPECT_EQ
    // on the result makes such a failure visible.
    uint32_t n = 0xDEAD;
    EXPECT_EQ(da->LoadSound(name, &n), 0) << name;
    return n;
  }
  // Calls recorded since the last Clear.
  std::vector<std::string> Take() {
    // Copying and then clearing means each Take shows only the calls made since the previous Take
    // or Start.
    std::vector<std::string> c = fake.calls;
    fake.calls.clear();
    return c;
  }

  CScratchDir dir;  // declared first: the log outlives the device
  // Declared before da, so the fake outlives the device and is still there to record the calls of
  // its final release.
  CFakeDirectMusic fake;
  std::unique_ptr<OrvDA> da;
};

TEST_F(OrvDAFake, InitAsksTheServiceInOrder) {
  // With a shared reverb path InitAudio gets path type 1, otherwise 8; both use 64 channels and
  // flags 0x3F, and the listener is taken from the default path's stage 0x8000.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared);
    fake.calls.clear();
    OrvDA device(nullptr);
    ASSERT_EQ(device.Init(nullptr, "media", true, shared), 0);
    EXPECT_TRUE(device.IsRunning());
    EXPECT_THAT(fake.calls,
                ElementsAre("CoCreateInstance(Loader)", "CoCreateInstance(Performance)",
                            "Loader.SetSearchDirectory(AllTypes,media,0)",
                            std::string("Performance.InitAudio(null,null,") + (shared ? "1" : "8") + ",64,0x3F,null)",
                            "Performance.GetDefaultAudioPath",
                            "DefaultPath.GetObjectInPath(0x0,0x8000,0,GUID_NULL,0,listener)"));
    // Each pass reads only three lines: every new device starts a new log, and this pass's device
    // is still alive, so its shutdown lines have not been written yet.
    EXPECT_THAT(audiotest::ReadLog(), ElementsAre("online (waiting for initialization call)", "calling initialization",
                                                  "initialized (online and ready)"));
  }
}

// arrange sets the fake's result for one step before Init runs, and logLine is the error entry
// that the failing step must write; PrintTo gives gtest a readable name for each case.
struct InitFailure {
  const char* name;
  friend void PrintTo(const InitFailure& c, std::ostream* os) { *os << c.name; }
  std::function<void(CFakeDirectMusic&)> arrange;
  const char* logLine;  // null: no error entry
};

class OrvDAInitFailure : public OrvDAFake, public ::testing::WithParamInterface<InitFailure> {};

TEST_P(OrvDAInitFailure, Returns2LogsTheStepAndLeavesADeadDevice) {
  const InitFailure& c = GetParam();
  c.arrange(fake);
  da = std::make_unique<OrvDA>(nullptr);
  // Only the case named "no directory" passes a null search directory; every other case passes
  // "media" and fails through the fake.
  const char* directory = std::string(c.name) == "no directory" ? nullptr : "media";
  EXPECT_EQ(da->Init(nullptr, directory, true, false), 2);
  EXPECT_FALSE(da->IsRunning());

  // Nothing works and nothing is called through a missing object.
  fake.calls.clear();
  // The failed load must leave the caller's number as it was.
  uint32_t number = 77;
  EXPECT_EQ(da->LoadSound("a.wav", &number), 2);
  EXPECT_EQ(number, 77u);
  da->Play(0, true);
  da->Stop(0);
  da->SetListener(OrvVector(1, 2, 3), OrvVector(0, 0, 1), OrvVector(0, 1, 0), OrvVector());
  da->SetSoundPosition(OrvVector(1, 2, 3), 0);
  da->SetSoundDirection(OrvVector(1, 0, 0), OrvVector(), 0);
  da->SetSoundMaxDistance(10, 0);
  // Any call name that contains Play would be a PlaySegmentEx; none may reach the fake through a
  // device whose Init failed.
  EXPECT_THAT(fake.calls, Not(Contains(::testing::HasSubstr("Play"))));
  EXPECT_EQ(fake.Count("Listener."), 0);
  EXPECT_EQ(fake.Count("Loader.LoadObjectFromFile"), 0);

  // Release frees whatever the failed Init had made.
  da->Release();
  EXPECT_EQ(fake.liveObjects, 0);
  // The expected log has the two opening lines, the step's error line if the case has one, and
  // then the two shutdown lines of Release.
  std::vector<std::string> expected = {"online (waiting for initialization call)", "calling initialization"};
  if (c.logLine) expected.push_back(c.logLine);
  expected.push_back("shutting down DirectAudio");
  expected.push_back("offline (ok)");
  EXPECT_THAT(audiotest::ReadLog(), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, OrvDAInitFailure,
    ::testing::Values(
        InitFailure{"loader class unknown", [](CFakeDirectMusic& f) { f.createLoader = REGDB_E_CLASSNOTREG; },
                    "error: CoCreateInst(DMLoader) unknown class"},
        InitFailure{"loader fails", [](CFakeDirectMusic& f) { f.createLoader = E_FAIL; },
                    "error: CoCreateInst(DMLoader) failed"},
        InitFailure{"performance class unknown", [](CFakeDirectMusic& f) { f.createPerformance = REGDB_E_CLASSNOTREG; },
                    "error: CoCreateInst(DMPerformance) unknown class"},
        InitFailure{"performance fails", [](CFakeDirectMusic& f) { f.createPerformance = E_OUTOFMEMORY; },
                    "error: CoCreateInst(DMPerformance) failed"},
        InitFailure{"no directory", [](CFakeDirectMusic&) {}, nullptr},
        InitFailure{"bad path", [](CFakeDirectMusic& f) { f.setSearchDirectory = DMUS_E_LOADER_BADPATH; },
                    "error: SetSearchDirectory() DMUS_E_LOADER_BADPATH"},
        InitFailure{"search directory out of memory", [](CFakeDirectMusic& f) { f.setSearchDirectory = E_OUTOFMEMORY; },
                    "error: SetSearchDirectory() E_OUTOFMEMORY"},
        InitFailure{"search directory other error", [](CFakeDirectMusic& f) { f.setSearchDirectory = E_FAIL; },
                    "error: SetSearchDirectory() E_POINTER"},
        InitFailure{"no sound card", [](CFakeDirectMusic& f) { f.initAudio = DSERR_NODRIVER; },
                    "error: no soundcard found"},
        InitFailure{"init audio fails", [](CFakeDirectMusic& f) { f.initAudio = E_FAIL; }, "error: InitAudio() failed"},
        InitFailure{"no default path", [](CFakeDirectMusic& f) { f.getDefaultAudioPath = E_FAIL; },
                    "error: GetDefaultAudioPath() failed"},
        InitFailure{"no listener", [](CFakeDirectMusic& f) { f.getListener = E_NOINTERFACE; },
                    "error: GetObjectInPath(listener) failed"}),
    [](const auto& info) {
      // gtest parameter names may hold only letters, digits and underscores, so the spaces in the
      // case names are replaced.
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

// With a null directory Init stops before SetSearchDirectory and writes no error entry, so the log
// goes straight from the initialization call to the shutdown lines.
TEST_F(OrvDAFake, NullSearchDirectoryFailsWithoutEntry) {
  da = std::make_unique<OrvDA>(nullptr);
  EXPECT_EQ(da->Init(nullptr, nullptr, true, false), 2);
  EXPECT_EQ(fake.Count("Loader.SetSearchDirectory"), 0);
  da.reset();
  EXPECT_THAT(audiotest::ReadLog(), ElementsAre("online (waiting for initialization call)", "calling initialization",
                                                "shutting down DirectAudio", "offline (ok)"));
}

TEST_F(OrvDAFake, InitAfterFailedInitReplacesTheLeftovers) {
  fake.initAudio = DSERR_NODRIVER;
  da = std::make_unique<OrvDA>(nullptr);
  ASSERT_EQ(da->Init(nullptr, "media", true, false), 2);
  const int leftovers = fake.liveObjects;
  // InitAudio fails only after the loader and the performance have been made, so these two are the
  // leftovers of the failed attempt.
  EXPECT_EQ(leftovers, 2);  // loader and performance
  fake.initAudio = S_OK;
  EXPECT_EQ(da->Init(nullptr, "media", true, false), 0);
  EXPECT_TRUE(da->IsRunning());
  // Loader, performance, default path and listener of the second Init only.
  EXPECT_EQ(fake.liveObjects, 4);
}

TEST_F(OrvDAFake, SecondInitWhileRunningIsRejected) {
  Start();
  const int live = fake.liveObjects;
  // Refused with 2 before the service is asked for anything: no calls are recorded and the count
  // of live objects stays the same.
  EXPECT_EQ(da->Init(nullptr, "other", true, true), 2);
  EXPECT_TRUE(da->IsRunning());
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(fake.liveObjects, live);
}

TEST_F(OrvDAFake, LoadAsksForSegmentDownloadAnd3DPath) {
  Start();
  EXPECT_EQ(Load("boom.wav"), 0u);
  // Each sound gets its own 3D path (type 6, 64 channels, active) and its 3D buffer, asked for
  // with channel 0xFFFFFFFB at stage 0x6000.
  EXPECT_THAT(Take(), ElementsAre("Loader.LoadObjectFromFile(boom.wav)", "Segment[boom.wav].Download",
                                  "Performance.CreateStandardAudioPath(6,64,1)",
                                  "SoundPath.GetObjectInPath(0xFFFFFFFB,0x6000,0,GUID_NULL,0,buffer)"));
  da->Release();
  EXPECT_THAT(audiotest::ReadLog(), Contains("Sound boom.wav Number: 0 included"));
}

TEST_F(OrvDAFake, SameNameTwiceIsOneSoundCaseMatters) {
  Start();
  // Names are matched exactly, with case: five loads make three sounds and three loader calls, and
  // each repeat returns the existing number and writes an "exist" entry.
  EXPECT_EQ(Load("shot.wav"), 0u);
  EXPECT_EQ(Load("shot.wav"), 0u);
  EXPECT_EQ(Load("Shot.wav"), 1u);
  EXPECT_EQ(Load("SHOT.WAV"), 2u);
  EXPECT_EQ(Load("Shot.wav"), 1u);
  EXPECT_EQ(da->SoundCount(), 3u);
  EXPECT_EQ(fake.Count("Loader.LoadObjectFromFile"), 3);
  da->Release();
  EXPECT_THAT(audiotest::ReadLog(),
              ElementsAre("online (waiting for initialization call)", "calling initialization",
                          "initialized (online and ready)", "Sound shot.wav Number: 0 included", "Sound shot.wav exist",
                          "Sound Shot.wav Number: 1 included", "Sound SHOT.WAV Number: 2 included",
                          "Sound Shot.wav exist", "shutting down DirectAudio", "offline (ok)"));
}

TEST_F(OrvDAFake, TableGrowsInBlocksOf50) {
  Start();
  // Loads s0 to s49 fill the first block of 50 exactly; s50 grows the capacity to 100 and gets
  // number 50.
  for (uint32_t i = 0; i < 50; ++i) EXPECT_EQ(Load(("s" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(da->Capacity(), 50u);
  EXPECT_EQ(Load("s50"), 50u);
  EXPECT_EQ(da->Capacity(), 100u);
  EXPECT_EQ(da->SoundCount(), 51u);
  // Numbers given before the growth still reach their sounds.
  EXPECT_EQ(Load("s7"), 7u);
  Take();
  da->Play(7, false);
  da->Play(50, false);
  // Both plays use flags 0x4080 and reach the segments loaded under those numbers, s7 from before
  // the growth and s50 from after it.
  EXPECT_THAT(Take(), ElementsAre("Performance.PlaySegmentEx(Segment[s7],0x4080,0,null,null)",
                                  "Performance.PlaySegmentEx(Segment[s50],0x4080,0,null,null)"));
}

struct LoadFailure {
  const char* name;
  friend void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }
  // loadResult answers the exact name of the failing load; download is the result of every
  // Download until it is reset.
  HRESULT loadResult;  // of LoadObjectFromFile
  HRESULT download;    // of Download
  int32_t result;
  const char* logFormat;  // %s: the file name; null: no entry
};

class OrvDALoadFailure : public OrvDAFake, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(OrvDALoadFailure, UsesNoNumberLeaksNothingAndLogsTheWholeName) {
  const LoadFailure& c = GetParam();
  Start();
  ASSERT_EQ(Load("first.wav"), 0u);
  // A long name with a percent sign: written whole and literally.
  const std::string name = "sounds/100%s-" + std::string(230, 'x') + ".wav";
  ASSERT_LT(name.size(), static_cast<size_t>(MAX_PATH));
  // Widening each byte to one UTF-16 unit gives the key under which the fake looks up this name,
  // which is pure ASCII.
  fake.loadResults[std::u16string(name.begin(), name.end())] = c.loadResult;
  fake.download = c.download;

  uint32_t number = 4242;
  EXPECT_EQ(da->LoadSound(name.c_str(), &number), c.result);
  EXPECT_EQ(number, 4242u);
  EXPECT_EQ(da->SoundCount(), 1u);
  // A single path, the one made for first.wav, shows that the failing load stopped before it
  // created a path for the new name.
  EXPECT_EQ(fake.Count("Performance.CreateStandardAudioPath"), 1);  // only first.wav's

  // The failed load occupied nothing: the next one gets its number, and the failed name is
  // not found as a loaded sound.
  fake.download = S_OK;
  EXPECT_EQ(Load("next.wav"), 1u);
  fake.loadResults.clear();
  // Once the fake answers normally, the same name loads as a new sound with number 2, so the
  // failed attempt had left no entry under that name.
  EXPECT_EQ(Load(name.c_str()), 2u);

  da->Release();
  EXPECT_EQ(fake.liveObjects, 0);
  const auto log = audiotest::ReadLog();
  if (c.logFormat) {
    char line[512];
    // snprintf passes the name as an argument, so the "%s" inside the name is copied as text; 512
    // bytes hold the 247-character name and the format around it.
    std::snprintf(line, sizeof line, c.logFormat, name.c_str());
    EXPECT_THAT(log, Contains(std::string(line)));
  }
  // The count is exactly one error line when the case has a format, and none for other_error,
  // which returns 2 without writing an entry.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("error: ", 0) == 0; }),
            c.logFormat ? 1 : 0);
}

// File not found for failed open or create gives 13, wrong format 7, out of memory 12, and any
// other loader error or a failed Download 2.
INSTANTIATE_TEST_SUITE_P(EveryOutcome, OrvDALoadFailure,
                         ::testing::Values(LoadFailure{"failed_open", DMUS_E_LOADER_FAILEDOPEN, S_OK, 13,
                                                       "error: LoadObjFromFile(%s) file not found"},
                                           LoadFailure{"failed_create", DMUS_E_LOADER_FAILEDCREATE, S_OK, 13,
                                                       "error: LoadObjFromFile(%s) file not found"},
                                           LoadFailure{"wrong_format", DMUS_E_LOADER_FORMATNOTSUPPORTED, S_OK, 7,
                                                       "error: LoadObjFromFile(%s) wrong format"},
                                           LoadFailure{"out_of_memory", E_OUTOFMEMORY, S_OK, 12,
                                                       "error: LoadObjFromFile(%s) out of memory"},
                                           LoadFailure{"other_error", E_FAIL, S_OK, 2, nullptr},
                                           LoadFailure{"download_fails", S_OK, E_FAIL, 2, "error: Download() failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrvDAFake, LoadRejectsBadArguments) {
  Start();
  uint32_t number = 9;
  // A null name or a null number pointer is refused with 2 before the service is asked anything,
  // and the number stays 9.
  EXPECT_EQ(da->LoadSound(nullptr, &number), 2);
  EXPECT_EQ(da->LoadSound("a.wav", nullptr), 2);
  EXPECT_EQ(number, 9u);
  EXPECT_EQ(da->SoundCount(), 0u);
  EXPECT_TRUE(fake.calls.empty());
}

// Names are bytes: a name that is not UTF-8 and names of any length reach the loader as the
// UTF-16 of platform::BytesToWide, which gives the bytes back, and are logged whole.
TEST_F(OrvDAFake, NamesReachTheLoaderByteForByte) {
  da = std::make_unique<OrvDA>(nullptr);
  // A search directory longer than 300 bytes that ends in a byte which is not valid UTF-8 is still
  // accepted.
  const std::string directory = "media/" + std::string(300, 'd') + "/\xE4";
  ASSERT_EQ(da->Init(nullptr, directory.c_str(), true, false), 0);
  // The names cover Latin-1 bytes, a 304-character name and a long path that holds the bytes FF
  // FE.
  const std::string names[] = {"latin1-\xE4\xF6.wav", std::string(300, 'n') + ".wav",
                               "sub/" + std::string(255, 'x') + "/\xFF\xFE.ogg"};
  for (const std::string& name : names) {
    // Only the exact UTF-16 of the name is answered with "wrong format".
    fake.loadResults[platform::BytesToWide(name)] = DMUS_E_LOADER_FORMATNOTSUPPORTED;
    uint32_t number = 5;
    EXPECT_EQ(da->LoadSound(name.c_str(), &number), 7);
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(platform::WideToBytes(platform::BytesToWide(name).c_str()), name);
    EXPECT_THAT(audiotest::ReadLog(), Contains("error: LoadObjFromFile(" + name + ") wrong format"));
  }
  fake.loadResults.clear();
  uint32_t number = 5;
  // The three failed loads took no numbers, so the first name to load after them gets 0.
  EXPECT_EQ(da->LoadSound(names[0].c_str(), &number), 0);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(da->LoadSound(names[0].c_str(), &number), 0);  // found again by its bytes
  EXPECT_THAT(audiotest::ReadLog(), Contains("Sound " + names[0] + " exist"));
}

TEST_F(OrvDAFake, PlayAndStopOfUnknownNumbersDoNothing) {
  Start();
  Load("a.wav");
  Take();
  // count is the first number not yet given out; it and 0xFFFFFFFF are ignored by every call
  // below, which leave no record at all.
  const uint32_t count = da->SoundCount();
  da->Play(count, true);
  da->Play(0xFFFFFFFFu, false);
  da->Stop(count);
  da->SetSoundPosition(OrvVector(1, 1, 1), count);
  da->SetSoundDirection(OrvVector(1, 1, 1), OrvVector(1, 1, 1), count);
  da->SetSoundMaxDistance(5, count);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(OrvDAFake, PlayStopAndLoopingStick) {
  Start();
  Load("a.wav");
  Load("b.wav");
  Take();
  da->Play(1, false);
  // Play with looping sets the repeats to 0xFFFFFFFF before it plays; a later Play without looping
  // leaves them as they are, so no second SetRepeats appears.
  da->Play(1, true);
  da->Play(1, false);  // does not undo the loop
  da->Stop(1);
  // Stop passes its own segment, while StopAll passes null to stop everything the performance
  // plays.
  da->StopAll();
  EXPECT_THAT(Take(), ElementsAre("Performance.PlaySegmentEx(Segment[b.wav],0x4080,0,null,null)",
                                  "Segment[b.wav].SetRepeats(0xFFFFFFFF)",
                                  "Performance.PlaySegmentEx(Segment[b.wav],0x4080,0,null,null)",
                                  "Performance.PlaySegmentEx(Segment[b.wav],0x4080,0,null,null)",
                                  "Performance.Stop(Segment[b.wav],null,0,0)", "Performance.Stop(null,null,0,0)"));
}

struct Setter {
  const char* name;
  friend void PrintTo(const Setter& c, std::ostream* os) { *os << c.name; }
  // call runs one setter on a sound number; check looks at the parameters that the commit has
  // applied.
  std::function<void(OrvDA&, uint32_t)> call;
  std::function<void(const DS3DBUFFER&)> check;  // on the committed parameters
};

class OrvDASetter : public OrvDAFake, public ::testing::WithParamInterface<Setter> {};

TEST_P(OrvDASetter, IsDeferredCommittedOnceAtTheNextPlayAndKeepsTheRest) {
  const Setter& c = GetParam();
  Start();
  Load("a.wav");
  Load("b.wav");
  ASSERT_EQ(fake.buffers.size(), 2u);
  // Settings made before: a non-default mode and min distance that the setter must keep
  // (mode goes back to normal, min distance stays).
  fake.buffers[1].applied.dwMode = DS3DMODE_HEADRELATIVE;
  fake.buffers[1].applied.flMinDistance = 2.5f;
  const DS3DBUFFER before = fake.buffers[1].applied;
  Take();

  c.call(*da, 1);
  // The setter reads the whole record and writes it back with flag 1 (deferred), so the applied
  // parameters must still equal the saved ones.
  EXPECT_THAT(Take(), ElementsAre("Buffer1.GetAllParameters", "Buffer1.SetAllParameters(1)"));
  EXPECT_EQ(std::memcmp(&fake.buffers[1].applied, &before, sizeof before), 0) << "not deferred";
  EXPECT_TRUE(fake.buffers[1].hasDeferred);

  da->Play(1, false);
  // The next Play of that sound commits the deferred record once through the listener; the
  // committed record has its size set, its mode back to normal and the earlier min distance kept.
  EXPECT_EQ(fake.listenerCommits, 1);
  const DS3DBUFFER& after = fake.buffers[1].applied;
  EXPECT_EQ(after.dwSize, sizeof(DS3DBUFFER));
  EXPECT_EQ(after.dwMode, DS3DMODE_NORMAL);
  EXPECT_EQ(after.flMinDistance, 2.5f);
  c.check(after);

  da->Play(1, false);
  da->Play(0, false);  // the other sound had nothing deferred
  // The commit clears the sound's deferred state, so replaying it or playing a sound that has
  // nothing deferred does not commit again.
  EXPECT_EQ(fake.listenerCommits, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EachSetter, OrvDASetter,
    ::testing::Values(Setter{"position", [](OrvDA& d, uint32_t n) { d.SetSoundPosition(OrvVector(-5, 2, 3.5f), n); },
                             [](const DS3DBUFFER& p) {
                               EXPECT_EQ(p.vPosition.x, -5);
                               EXPECT_EQ(p.vPosition.y, 2);
                               EXPECT_EQ(p.vPosition.z, 3.5f);
                               // Setting the position also sets the max distance to 1e9.
                               EXPECT_EQ(p.flMaxDistance, 1e9f);
                             }},
                      Setter{
                          "direction",
                          [](OrvDA& d, uint32_t n) { d.SetSoundDirection(OrvVector(0, 0, -1), OrvVector(4, 5, 6), n); },
                          [](const DS3DBUFFER& p) {
                            EXPECT_EQ(p.vConeOrientation.z, -1);
                            EXPECT_EQ(p.vConeOrientation.x, 0);
                            EXPECT_EQ(p.vVelocity.x, 4);
                            EXPECT_EQ(p.vVelocity.y, 5);
                            EXPECT_EQ(p.vVelocity.z, 6);
                            // The direction setter leaves the position at the 0 it had before.
                            EXPECT_EQ(p.vPosition.x, 0);
                          }},
                      Setter{"max_distance", [](OrvDA& d, uint32_t n) { d.SetSoundMaxDistance(42.0f, n); },
                             [](const DS3DBUFFER& p) {
                               EXPECT_EQ(p.flMaxDistance, 42.0f);
                               // The max distance setter keeps the default cone orientation, whose
                               // z is 1.
                               EXPECT_EQ(p.vConeOrientation.z, 1);
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrvDAFake, SettersIgnoreASoundWithout3DBuffer) {
  for (bool noPath : {true, false}) {
    // The sound has no 3D buffer either because its path could not be made or because the path has
    // no buffer; the load still succeeds as number 0.
    SCOPED_TRACE(noPath ? "path not created" : "buffer not found");
    Start();
    fake.createStandardAudioPath = noPath ? E_OUTOFMEMORY : S_OK;
    fake.get3DBuffer = noPath ? S_OK : DMUS_E_NOT_FOUND;
    EXPECT_EQ(Load("flat.wav"), 0u);
    EXPECT_EQ(fake.Count("SoundPath.GetObjectInPath"), noPath ? 0 : 1);
    Take();
    da->SetSoundPosition(OrvVector(1, 2, 3), 0);
    da->SetSoundDirection(OrvVector(1, 0, 0), OrvVector(1, 1, 1), 0);
    da->SetSoundMaxDistance(3, 0);
    da->Play(0, false);
    // The setters make no calls for a sound without a buffer, and Play has nothing deferred to
    // commit, so only PlaySegmentEx is recorded.
    EXPECT_THAT(Take(), ElementsAre("Performance.PlaySegmentEx(Segment[flat.wav],0x4080,0,null,null)"));
    da.reset();
    EXPECT_EQ(fake.liveObjects, 0);
    // The fake's results are restored so that the next pass, with its new device from Start, runs
    // under the other failure alone.
    fake.createStandardAudioPath = S_OK;
    fake.get3DBuffer = S_OK;
  }
}

TEST_F(OrvDAFake, SetListenerPlacesAtOnceKeepingTheFactors) {
  Start();
  fake.listener.flDistanceFactor = 0.5f;
  fake.listener.flDopplerFactor = 2.0f;
  OrvVector position(1, 2, 3), front(0, 0, 1), top(0, 1, 0), velocity(7, 8, 9);
  // Only x, y and z are copied into the listener record; the 99 in w would show up if w were
  // passed on.
  position.w = front.w = top.w = velocity.w = 99;  // w never reaches the service
  da->SetListener(position, front, top, velocity);
  // The listener record is read first so that the distance and doppler factors already set on the
  // fake are kept, and then written with flag 0, immediately.
  EXPECT_THAT(Take(), ElementsAre("Listener.GetAllParameters", "Listener.SetAllParameters(0)"));
  const DS3DLISTENER& l = fake.listener;
  EXPECT_EQ(l.dwSize, sizeof(DS3DLISTENER));
  EXPECT_EQ(l.vPosition.x, 1);
  EXPECT_EQ(l.vPosition.z, 3);
  EXPECT_EQ(l.vOrientFront.z, 1);
  EXPECT_EQ(l.vOrientTop.y, 1);
  EXPECT_EQ(l.vVelocity.y, 8);
  EXPECT_EQ(l.flDistanceFactor, 0.5f);
  EXPECT_EQ(l.flDopplerFactor, 2.0f);
}

TEST_F(OrvDAFake, ReleaseFreesEverythingInOrderAndOnlyOnce) {
  Start();
  Load("a.wav");
  Load("b.wav");
  Take();
  da->Release();
  EXPECT_FALSE(da->IsRunning());
  EXPECT_EQ(fake.liveObjects, 0);
  const auto calls = Take();
  // Each sound is freed in load order (segment unloaded and released, then its buffer and path),
  // then the loader, listener and default path, and last the performance after it is stopped and
  // closed down.
  EXPECT_THAT(calls, ElementsAre("Segment[a.wav].Unload", "Segment[a.wav].Final", "Buffer0.Final", "SoundPath.Final",
                                 "Segment[b.wav].Unload", "Segment[b.wav].Final", "Buffer1.Final", "SoundPath.Final",
                                 "Loader.Final", "Listener.Final", "DefaultPath.Final",
                                 "Performance.Stop(null,null,0,0)", "Performance.CloseDown", "Performance.Final"));
  EXPECT_EQ(da->SoundCount(), 0u);

  // Repeated releases (and the destructor's) free nothing and write nothing.
  da->Release();
  da->Release();
  da.reset();
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_THAT(audiotest::ReadLog(),
              ElementsAre("online (waiting for initialization call)", "calling initialization",
                          "initialized (online and ready)", "Sound a.wav Number: 0 included",
                          "Sound b.wav Number: 1 included", "shutting down DirectAudio", "offline (ok)"));
}

TEST_F(OrvDAFake, CreateAndReleaseWithoutInit) {
  {
    OrvDA device(nullptr);
    EXPECT_FALSE(device.IsRunning());
    // Without Init every call is ignored and LoadSound returns 2, and the service is never asked
    // anything.
    device.StopAll();
    device.Play(0, true);
    device.SetListener(OrvVector(), OrvVector(), OrvVector(), OrvVector());
    uint32_t n = 3;
    EXPECT_EQ(device.LoadSound("a.wav", &n), 2);
    EXPECT_EQ(n, 3u);
    device.Release();
    device.Release();
  }
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_THAT(audiotest::ReadLog(),
              ElementsAre("online (waiting for initialization call)", "shutting down DirectAudio", "offline (ok)"));
  // A new device starts a new log.
  { OrvDA again(nullptr); }
  // The log read back holds only this device's lines, so a new device truncates the file instead
  // of appending to it.
  EXPECT_THAT(audiotest::ReadLog(),
              ElementsAre("online (waiting for initialization call)", "shutting down DirectAudio", "offline (ok)"));
}

TEST_F(OrvDAFake, FlushFlagDecidesWhetherEntriesReachTheFileAtOnce) {
  for (bool flush : {true, false}) {
    SCOPED_TRACE(flush);
    OrvDA device(nullptr);
    ASSERT_EQ(device.Init(nullptr, "media", flush, false), 0);
    uint32_t n;
    ASSERT_EQ(device.LoadSound("x.wav", &n), 0);
    const auto log = audiotest::ReadLog();
    // With flush the entry is already in the file while the device is alive; without it the file
    // does not yet hold it when it is read.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Sound x.wav Number: 0 included"), flush ? 1 : 0);
  }
}

}  // namespace
