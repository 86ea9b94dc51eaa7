#include "platform/dmusic/DirectMusicFake.h"

#include <cstdio>

#include "platform/ServiceObject.h"

namespace {

// The fake in force, or null; objects that outlive it stop recording and counting.
CFakeDirectMusic* g_fake = nullptr;

std::string Narrow(const char16_t* s) {
  std::string out;
  if (!s) return "(null)";
  for (; *s; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
  return out;
}

// Formats v as upper-case hexadecimal with a 0x prefix: 0x6000 is recorded as "0x6000" and 255 as
// "0xFF".
std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Every entry point runs through Guard: the fake follows the service's allocation policy.
template <class Work>
HRESULT Guard(Work&& work) {
  return platform::CallNoThrow(E_OUTOFMEMORY, std::forward<Work>(work));
}

template <class Interface>
class CFakeObject : public platform::CRefCounted<Interface> {
 public:
  // Every live object is counted in liveObjects, so a test can check that each reference was given
  // back.
  explicit CFakeObject(std::string kind) : m_kind(std::move(kind)) { ++g_fake->liveObjects; }
  ~CFakeObject() override {
    // An object released after the fake is gone neither uncounts itself nor records.
    if (!g_fake) return;
    --g_fake->liveObjects;
    // A destructor must not throw, so a failed push_back is swallowed.
    try {
      g_fake->calls.push_back(m_kind + ".Final");
    } catch (const std::bad_alloc&) {
      // out of memory: the line is missing from the record
    }
  }
  // The iid is ignored: every request succeeds with the one interface this object implements and
  // adds a reference.
  HRESULT QueryInterface(REFGUID, void** object) override {
    if (!object) return E_POINTER;
    *object = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }

 protected:
  void Record(const std::string& what) {
    if (g_fake) g_fake->calls.push_back(m_kind + "." + what);
  }
  std::string m_kind;
};

class CFakeListener final : public CFakeObject<IDirectSound3DListener> {
 public:
  CFakeListener() : CFakeObject("Listener") {}
  HRESULT GetAllParameters(DS3DLISTENER* p) override {
    return Guard([&] {
      // The call is recorded before the checks, so rejected calls still appear in the record.
      Record("GetAllParameters");
      const HRESULT hr = platform::dmusic::CheckParamsOut(p);
      if (hr == S_OK) *p = g_fake->listener;
      return hr;
    });
  }
  HRESULT SetAllParameters(const DS3DLISTENER* p, DWORD apply) override {
    return Guard([&] {
      Record("SetAllParameters(" + std::to_string(apply) + ")");
      const HRESULT hr = platform::dmusic::CheckParamsIn(p, apply);
      // Listener settings take effect at once whatever apply is; only the buffers keep deferred
      // settings.
      if (hr == S_OK) g_fake->listener = *p;
      return hr;
    });
  }
  HRESULT CommitDeferredSettings() override {
    return Guard([&] {
      Record("CommitDeferredSettings");
      ++g_fake->listenerCommits;
      // Moves each buffer's waiting parameters into applied and clears the flag; listenerCommits
      // counts the calls.
      for (auto& b : g_fake->buffers) {
        if (b.hasDeferred) b.applied = b.deferred;
        b.hasDeferred = false;
      }
      return S_OK;
    });
  }
};

class CFake3DBuffer final : public CFakeObject<IDirectSound3DBuffer> {
 public:
  // The name uses the buffer count from before push_back, so the first buffer is Buffer0 and
  // m_index points at its own entry.
  CFake3DBuffer() : CFakeObject("Buffer" + std::to_string(g_fake->buffers.size())) {
    m_index = g_fake->buffers.size();
    CFakeDirectMusic::Buffer b;
    b.applied = platform::dmusic::kDefaultBufferParams;
    g_fake->buffers.push_back(b);
  }
  HRESULT GetAllParameters(DS3DBUFFER* p) override {
    return Guard([&] {
      Record("GetAllParameters");
      const HRESULT hr = platform::dmusic::CheckParamsOut(p);
      if (hr != S_OK) return hr;
      const auto& b = g_fake->buffers[m_index];
      *p = b.hasDeferred ? b.deferred : b.applied;
      return S_OK;
    });
  }
  HRESULT SetAllParameters(const DS3DBUFFER* p, DWORD apply) override {
    return Guard([&] {
      Record("SetAllParameters(" + std::to_string(apply) + ")");
      const HRESULT hr = platform::dmusic::CheckParamsIn(p, apply);
      if (hr != S_OK) return hr;
      auto& b = g_fake->buffers[m_index];
      // CheckParamsIn has limited apply to DS3D_IMMEDIATE or DS3D_DEFERRED, so the else branch is
      // the immediate case.
      if (apply == DS3D_DEFERRED) {
        b.deferred = *p;
        b.hasDeferred = true;
      } else {
        b.applied = *p;
      }
      return S_OK;
    });
  }

 private:
  size_t m_index;
};

class CFakeAudioPath final : public CFakeObject<IDirectMusicAudioPath> {
 public:
  explicit CFakeAudioPath(std::string kind) : CFakeObject(std::move(kind)) {}
  HRESULT GetObjectInPath(DWORD pchannel, DWORD stage, DWORD buffer, REFGUID objectClass, DWORD index, REFGUID iid,
                          void** object) override {
    return Guard([&] {
      // Only the listener iid is told apart; any other iid, IID_IDirectSound3DBuffer or not, gets
      // a new buffer.
      const bool listener = iid == IID_IDirectSound3DListener;
      Record("GetObjectInPath(" + Hex(pchannel) + "," + Hex(stage) + "," + std::to_string(buffer) + "," +
             (objectClass == GUID_NULL ? "GUID_NULL" : "?") + "," + std::to_string(index) + "," +
             (listener                          ? "listener"
              : iid == IID_IDirectSound3DBuffer ? "buffer"
                                                : "?") +
             ")");
      if (!object) return E_POINTER;
      *object = nullptr;
      if (listener) {
        // getListener and get3DBuffer let a test make the lookup fail with a chosen code.
        if (FAILED(g_fake->getListener)) return g_fake->getListener;
        *object = static_cast<IDirectSound3DListener*>(new CFakeListener);
        return S_OK;
      }
      if (FAILED(g_fake->get3DBuffer)) return g_fake->get3DBuffer;
      *object = static_cast<IDirectSound3DBuffer*>(new CFake3DBuffer);
      return S_OK;
    });
  }
  HRESULT Activate(BOOL activate) override {
    return Guard([&] {
      Record("Activate(" + std::to_string(activate) + ")");
      return S_OK;
    });
  }
};

class CFakeSegment final : public CFakeObject<IDirectMusicSegment8> {
 public:
  explicit CFakeSegment(const std::string& name) : CFakeObject("Segment[" + name + "]") {}
  HRESULT SetRepeats(DWORD repeats) override {
    return Guard([&] {
      Record("SetRepeats(" + Hex(repeats) + ")");
      return S_OK;
    });
  }
  HRESULT Download(IUnknown*) override {
    return Guard([&] {
      Record("Download");
      // download is returned as preset, so a test can make Download fail.
      return g_fake->download;
    });
  }
  HRESULT Unload(IUnknown*) override {
    return Guard([&] {
      Record("Unload");
      return S_OK;
    });
  }
  const std::string& Kind() const { return m_kind; }
};

class CFakeLoader final : public CFakeObject<IDirectMusicLoader8> {
 public:
  CFakeLoader() : CFakeObject("Loader") {}
  HRESULT SetSearchDirectory(REFGUID objectClass, const char16_t* path, BOOL clear) override {
    return Guard([&] {
      Record("SetSearchDirectory(" + std::string(objectClass == GUID_DirectMusicAllTypes ? "AllTypes" : "?") + "," +
             Narrow(path) + "," + std::to_string(clear) + ")");
      return g_fake->setSearchDirectory;
    });
  }
  HRESULT LoadObjectFromFile(REFGUID objectClass, REFGUID iid, const char16_t* file, void** object) override {
    return Guard([&] {
      Record("LoadObjectFromFile(" + Narrow(file) + ")");
      if (!object) return E_POINTER;
      *object = nullptr;
      // Only segments are offered; any other class or interface gives REGDB_E_CLASSNOTREG.
      if (!(objectClass == CLSID_DirectMusicSegment) || !(iid == IID_IDirectMusicSegment8)) return REGDB_E_CLASSNOTREG;
      // defaultLoad is the result unless loadResults holds an entry for this file name; a null
      // file always uses defaultLoad.
      HRESULT hr = g_fake->defaultLoad;
      if (file) {
        auto it = g_fake->loadResults.find(file);
        if (it != g_fake->loadResults.end()) hr = it->second;
      }
      if (FAILED(hr)) return hr;
      *object = static_cast<IDirectMusicSegment8*>(new CFakeSegment(Narrow(file)));
      return S_OK;
    });
  }
};

// Names a segment by its Kind, such as Segment[music.wav]; null gives "null", and an object not
// made by this fake gives "?".
std::string Name(IUnknown* segment) {
  if (!segment) return "null";
  auto* s = dynamic_cast<CFakeSegment*>(segment);
  return s ? s->Kind() : "?";
}

class CFakePerformance final : public CFakeObject<IDirectMusicPerformance8> {
 public:
  CFakePerformance() : CFakeObject("Performance") {}
  HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD pathType, DWORD pchannels, DWORD flags,
                    void* params) override {
    return Guard([&] {
      Record("InitAudio(" + std::string(music ? "music" : "null") + "," + (sound ? "sound" : "null") + "," +
             std::to_string(pathType) + "," + std::to_string(pchannels) + "," + Hex(flags) + "," +
             (params ? "params" : "null") + ")");
      // Does nothing but record, then returns the preset initAudio code.
      return g_fake->initAudio;
    });
  }
  HRESULT GetDefaultAudioPath(IDirectMusicAudioPath** path) override {
    return Guard([&] {
      Record("GetDefaultAudioPath");
      if (!path) return E_POINTER;
      *path = nullptr;
      if (FAILED(g_fake->getDefaultAudioPath)) return g_fake->getDefaultAudioPath;
      *path = new CFakeAudioPath("DefaultPath");
      return S_OK;
    });
  }
  HRESULT CreateStandardAudioPath(DWORD type, DWORD pchannels, BOOL activate, IDirectMusicAudioPath** path) override {
    return Guard([&] {
      Record("CreateStandardAudioPath(" + std::to_string(type) + "," + std::to_string(pchannels) + "," +
             std::to_string(activate) + ")");
      if (!path) return E_POINTER;
      *path = nullptr;
      if (FAILED(g_fake->createStandardAudioPath)) return g_fake->createStandardAudioPath;
      *path = new CFakeAudioPath("SoundPath");
      return S_OK;
    });
  }
  HRESULT PlaySegmentEx(IUnknown* segment, const char16_t*, IUnknown*, DWORD flags, REFERENCE_TIME start,
                        IDirectMusicSegmentState** state, IUnknown*, IUnknown* audioPath) override {
    return Guard([&] {
      Record("PlaySegmentEx(" + Name(segment) + "," + Hex(flags) + "," + std::to_string(start) + "," +
             (state ? "state" : "null") + "," + (audioPath ? "path" : "null") + ")");
      // Playing and stopping only record and return S_OK.
      return S_OK;
    });
  }
  HRESULT Stop(IDirectMusicSegment8* segment, IDirectMusicSegmentState* state, MUSIC_TIME time, DWORD flags) override {
    return Guard([&] {
      Record("Stop(" + Name(segment) + "," + (state ? "state" : "null") + "," + std::to_string(time) + "," +
             std::to_string(flags) + ")");
      return S_OK;
    });
  }
  HRESULT CloseDown() override {
    return Guard([&] {
      Record("CloseDown");
      return S_OK;
    });
  }
};

// The iid is not checked; each class gives its own interface. The line is pushed directly, not
// through Record, and before the preset failure check, so failed creations are recorded too.
HRESULT FakeFactory(REFGUID clsid, REFGUID, void** object) {
  if (clsid == CLSID_DirectMusicLoader) {
    g_fake->calls.push_back("CoCreateInstance(Loader)");
    if (FAILED(g_fake->createLoader)) return g_fake->createLoader;
    *object = static_cast<IDirectMusicLoader8*>(new CFakeLoader);
    return S_OK;
  }
  if (clsid == CLSID_DirectMusicPerformance) {
    g_fake->calls.push_back("CoCreateInstance(Performance)");
    if (FAILED(g_fake->createPerformance)) return g_fake->createPerformance;
    *object = static_cast<IDirectMusicPerformance8*>(new CFakePerformance);
    return S_OK;
  }
  return REGDB_E_CLASSNOTREG;
}

platform::dmusic::ClassFactory g_previous = nullptr;

}  // namespace

CFakeDirectMusic::CFakeDirectMusic() {
  g_fake = this;
  // Saves the factory in force so the destructor can reinstall it.
  g_previous = platform::dmusic::SetClassFactory(&FakeFactory);
}

CFakeDirectMusic::~CFakeDirectMusic() {
  platform::dmusic::SetClassFactory(g_previous);
  // Cleared after the factory is restored; objects still alive then stop recording.
  g_fake = nullptr;
}

int CFakeDirectMusic::Count(const std::string& prefix) const {
  int n = 0;
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}
