// The DirectMusic-like service's OpenAL back end on its own (null output; the environment
// of this program sets it): creation, state rules and parameter records.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/dmusic/DirectMusic.h"

namespace {

// Taking the pointer by reference lets Drop null the caller's variable after the release, so a
// second Drop of the same variable does nothing; TearDown relies on this when a test has already
// dropped perf.
template <class T>
void Drop(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// COM state belongs to the thread: a fresh thread starts without it, whatever other tests
// of this process left behind.
void CreationOnAFreshThread() {
  // A non-null sentinel, so the check below proves that the failing call wrote null into the out
  // pointer instead of leaving it untouched.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);

  // CoInitialize counts its calls: the second call on the same thread answers S_FALSE and needs
  // its own CoUninitialize, which is why two follow the loop.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  struct Case {
    const GUID* clsid;
    const GUID* iid;
    HRESULT result;
  };
  // A loader asked for the performance interface fails with E_NOINTERFACE, while the segment class
  // and GUID_NULL are refused with REGDB_E_CLASSNOTREG, just like an unknown class.
  const Case cases[] = {
      {&CLSID_DirectMusicLoader, &IID_IDirectMusicLoader8, S_OK},
      {&CLSID_DirectMusicPerformance, &IID_IDirectMusicPerformance8, S_OK},
      {&CLSID_DirectMusicLoader, &IID_IDirectMusicPerformance8, E_NOINTERFACE},
      {&CLSID_DirectMusicSegment, &IID_IDirectMusicSegment8, REGDB_E_CLASSNOTREG},
      {&GUID_NULL, &IID_IUnknown, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // The sentinel is reset for each case because the previous case may have left a released
    // object or null in it.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC, *c.iid, &object), c.result);
    EXPECT_EQ(object != nullptr, c.result == S_OK);
    if (object) static_cast<IUnknown*>(object)->Release();
  }
  CoUninitialize();
  CoUninitialize();
  // Creation fails again only after both uninitialize calls: one CoUninitialize alone would still
  // leave this thread initialized.
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &object),
            CO_E_NOTINITIALIZED);
}

// The check runs on a new thread so that COM state left on the test runner's thread by other tests
// cannot turn the first CO_E_NOTINITIALIZED into S_OK; join keeps every expectation inside this
// test.
TEST(DirectMusicLayer, CreationNeedsComAKnownClassAndAnOfferedInterface) { std::thread(CreationOnAFreshThread).join(); }

class DirectMusicLayerRunning : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result is not checked, so both S_OK and S_FALSE count as success; either way the
    // CoUninitialize in TearDown balances this call.
    CoInitialize(nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                               reinterpret_cast<void**>(&perf)),
              S_OK);
  }
  void TearDown() override {
    Drop(perf);
    CoUninitialize();
  }
  IDirectMusicPerformance8* perf = nullptr;
};

TEST_F(DirectMusicLayerRunning, NothingWorksBeforeInitAudioOrAfterCloseDown) {
  // A non-null sentinel, checked after the call to show that failure clears the out pointer.
  IDirectMusicAudioPath* path = reinterpret_cast<IDirectMusicAudioPath*>(1);
  EXPECT_EQ(perf->GetDefaultAudioPath(&path), DMUS_E_NOT_INIT);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(perf->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &path), DMUS_E_NOT_INIT);
  EXPECT_EQ(perf->Stop(nullptr, nullptr, 0, 0), DMUS_E_NOT_INIT);

  // InitAudio takes null for the music, sound and window pointers, a dynamic stereo default path
  // and 64 performance channels; a second InitAudio while the performance is running is refused
  // with E_FAIL.
  ASSERT_EQ(perf->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_DYNAMIC_STEREO, 64, DMUS_AUDIOF_ALL, nullptr), S_OK);
  EXPECT_EQ(perf->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_DYNAMIC_STEREO, 64, DMUS_AUDIOF_ALL, nullptr),
            E_FAIL);
  IDirectMusicAudioPath* threeD = nullptr;
  ASSERT_EQ(perf->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &threeD), S_OK);
  // 99 is not one of the standard path types, so creation is refused with E_INVALIDARG and the
  // running state is left as it was.
  EXPECT_EQ(perf->CreateStandardAudioPath(99, 64, TRUE, &path), E_INVALIDARG);

  // CloseDown returns the performance to the state it had before InitAudio, so the calls that were
  // refused at the start are refused again.
  EXPECT_EQ(perf->CloseDown(), S_OK);
  EXPECT_EQ(perf->GetDefaultAudioPath(&path), DMUS_E_NOT_INIT);
  EXPECT_EQ(perf->Stop(nullptr, nullptr, 0, 0), DMUS_E_NOT_INIT);
  // A path made before the close stays a valid object to release.
  IDirectSound3DBuffer* buffer = nullptr;
  // The buffer is taken before the path is dropped; the GetAllParameters below shows that the
  // buffer keeps working after its path has been released.
  EXPECT_EQ(threeD->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DBuffer,
                                    reinterpret_cast<void**>(&buffer)),
            S_OK);
  Drop(threeD);
  DS3DBUFFER p{};
  p.dwSize = sizeof p;
  EXPECT_EQ(buffer->GetAllParameters(&p), S_OK);
  Drop(buffer);
}

TEST_F(DirectMusicLayerRunning, PathsHoldTheObjectsOfTheirKind) {
  ASSERT_EQ(perf->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_DYNAMIC_STEREO, 64, DMUS_AUDIOF_ALL, nullptr), S_OK);
  IDirectMusicAudioPath* def = nullptr;
  IDirectMusicAudioPath* threeD = nullptr;
  ASSERT_EQ(perf->GetDefaultAudioPath(&def), S_OK);
  ASSERT_EQ(perf->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &threeD), S_OK);
  struct Case {
    IDirectMusicAudioPath* path;
    DWORD stage;
    const GUID* iid;
    HRESULT result;
  };
  // The default stereo path offers a listener only at its primary buffer stage, and the 3D path
  // offers a 3D buffer only at its buffer stage; asking either path for the other kind gives
  // DMUS_E_NOT_FOUND and a null object.
  const Case cases[] = {
      {def, DMUS_PATH_PRIMARY_BUFFER, &IID_IDirectSound3DListener, S_OK},
      {def, DMUS_PATH_BUFFER, &IID_IDirectSound3DBuffer, DMUS_E_NOT_FOUND},
      {threeD, DMUS_PATH_BUFFER, &IID_IDirectSound3DBuffer, S_OK},
      {threeD, DMUS_PATH_PRIMARY_BUFFER, &IID_IDirectSound3DListener, DMUS_E_NOT_FOUND},
  };
  for (const Case& c : cases) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.path->GetObjectInPath(0, c.stage, 0, GUID_NULL, 0, *c.iid, &object), c.result);
    EXPECT_EQ(object != nullptr, c.result == S_OK);
    if (object) static_cast<IUnknown*>(object)->Release();
  }
  Drop(def);
  Drop(threeD);
}

TEST_F(DirectMusicLayerRunning, DeferredParametersAreReadBackAndKeptUntilCommitted) {
  ASSERT_EQ(
      perf->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64, DMUS_AUDIOF_ALL, nullptr),
      S_OK);
  IDirectMusicAudioPath* def = nullptr;
  IDirectMusicAudioPath* threeD = nullptr;
  IDirectSound3DListener* listener = nullptr;
  IDirectSound3DBuffer* buffer = nullptr;
  ASSERT_EQ(perf->GetDefaultAudioPath(&def), S_OK);
  ASSERT_EQ(def->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DListener,
                                 reinterpret_cast<void**>(&listener)),
            S_OK);
  ASSERT_EQ(perf->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &threeD), S_OK);
  ASSERT_EQ(threeD->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DBuffer,
                                    reinterpret_cast<void**>(&buffer)),
            S_OK);

  DS3DBUFFER p{};
  // A zero dwSize is rejected, so every caller must fill in the size before it asks for
  // parameters.
  EXPECT_EQ(buffer->GetAllParameters(&p), DSERR_INVALIDPARAM);  // size field not set
  p.dwSize = sizeof p;
  ASSERT_EQ(buffer->GetAllParameters(&p), S_OK);
  EXPECT_EQ(p.flMinDistance, 1.0f);  // the service's defaults
  EXPECT_EQ(p.dwInsideConeAngle, 360u);
  EXPECT_EQ(p.vConeOrientation.z, 1.0f);
  EXPECT_EQ(p.dwMode, DS3DMODE_NORMAL);

  DS3DBUFFER moved = p;
  moved.vPosition = {-5, 0, 2};
  // A deferred setting is visible at once: the read below matches the record written byte for byte
  // even before the commit, and after CommitDeferredSettings on the listener the new position
  // stays.
  EXPECT_EQ(buffer->SetAllParameters(&moved, DS3D_DEFERRED), S_OK);
  DS3DBUFFER read{};
  read.dwSize = sizeof read;
  ASSERT_EQ(buffer->GetAllParameters(&read), S_OK);
  EXPECT_EQ(std::memcmp(&read, &moved, sizeof read), 0);
  EXPECT_EQ(listener->CommitDeferredSettings(), S_OK);
  ASSERT_EQ(buffer->GetAllParameters(&read), S_OK);
  EXPECT_EQ(read.vPosition.x, -5.0f);

  DS3DBUFFER bad = moved;
  bad.dwMode = 7;
  // Mode 7 and apply flag 5 are both rejected, and the rejected calls change nothing: the mode
  // read back afterwards is still normal.
  EXPECT_EQ(buffer->SetAllParameters(&bad, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetAllParameters(&moved, 5), DSERR_INVALIDPARAM);
  ASSERT_EQ(buffer->GetAllParameters(&read), S_OK);
  EXPECT_EQ(read.dwMode, DS3DMODE_NORMAL);

  DS3DLISTENER l{};
  l.dwSize = sizeof l;
  ASSERT_EQ(listener->GetAllParameters(&l), S_OK);
  EXPECT_EQ(l.vOrientTop.y, 1.0f);
  EXPECT_EQ(l.flDistanceFactor, 1.0f);
  l.vPosition = {1, 2, 3};
  // An immediate set on the listener can be read straight back without any commit.
  EXPECT_EQ(listener->SetAllParameters(&l, DS3D_IMMEDIATE), S_OK);
  DS3DLISTENER back{};
  back.dwSize = sizeof back;
  ASSERT_EQ(listener->GetAllParameters(&back), S_OK);
  EXPECT_EQ(back.vPosition.z, 3.0f);

  Drop(buffer);
  Drop(threeD);
  Drop(listener);
  Drop(def);
}

}  // namespace
