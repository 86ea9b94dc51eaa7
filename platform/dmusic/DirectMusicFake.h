// CFakeDirectMusic: a recording stand-in for the DirectMusic-like service, for tests.
// While an instance lives, CoCreateInstance creates its objects; they record every call in
// `calls` (one line each, see DirectMusicFake.cpp for the forms) and return the results set below.
// Objects count themselves in `liveObjects`, so a test sees what was never released.
// One instance at a time; not thread-safe.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/dmusic/DirectMusic.h"

class CFakeDirectMusic {
 public:
  CFakeDirectMusic();   // installs itself behind CoCreateInstance
  ~CFakeDirectMusic();  // restores the previous factory; objects still alive stay usable
  CFakeDirectMusic(const CFakeDirectMusic&) = delete;
  CFakeDirectMusic& operator=(const CFakeDirectMusic&) = delete;

  // Results to return (S_OK by default).
  HRESULT createLoader = S_OK;
  HRESULT createPerformance = S_OK;
  HRESULT setSearchDirectory = S_OK;
  HRESULT initAudio = S_OK;
  HRESULT getDefaultAudioPath = S_OK;
  HRESULT getListener = S_OK;  // GetObjectInPath for the listener
  HRESULT download = S_OK;
  HRESULT createStandardAudioPath = S_OK;  // on failure no path is returned
  HRESULT get3DBuffer = S_OK;              // GetObjectInPath for a 3D buffer
  HRESULT defaultLoad = S_OK;              // LoadObjectFromFile of a name not in loadResults
  std::map<std::u16string, HRESULT> loadResults;

  // Every call, in order.
  std::vector<std::string> calls;
  int liveObjects = 0;

  // 3D state as the service holds it.
  // Parameters in force (immediate or committed); starts at the service's defaults.
  DS3DLISTENER listener = platform::dmusic::kDefaultListenerParams;
  int listenerCommits = 0;  // CommitDeferredSettings calls
  struct Buffer {
    DS3DBUFFER applied{};  // in force: immediate or committed
    DS3DBUFFER deferred{};
    bool hasDeferred = false;
  };
  std::vector<Buffer> buffers;  // one per 3D buffer created, in creation order

  // Number of calls whose line starts with prefix.
  int Count(const std::string& prefix) const;
};
