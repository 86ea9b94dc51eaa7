// OrvDA: the audio device behind IOrvDADevice, over the DirectMusic-like service of
// platform/dmusic. Owns the service objects, the sound table and the module log
// "IOrvDADevice.log" (opened by the constructor, closed by Release).
#pragma once
#include <cstdint>

#include "orv/IOrvDADevice.h"
#include "modules/common/ModuleLog.h"
#include "platform/dmusic/DirectMusic.h"

// The module's one flush-log flag: set by Init, shared by every OrvDA of the module.
extern bool g_bOrvDAFlushLog;

// The audio module's log: IOrvDADevice.log in the current directory.
inline constexpr OrvModuleLogKind kOrvAudioLog{"IOrvDADevice.log", "[OrvDADevice]: "};

// One loaded sound; its number is its position in the table.
struct SOrvSound {
  char* name;                         // owned copy of the name given to LoadSound
  bool pending;                       // 3D settings deferred until the next Play
  IDirectMusicSegment8* segment;      // owned reference
  IDirectMusicAudioPath8* soundPath;  // owned reference; null when its creation failed
  IDirectSound3DBuffer* buffer;       // owned reference; null when not found
};

class OrvDA final : public IOrvDADevice {
 public:
  // The table grows by this many entries whenever it is full.
  static constexpr uint32_t kSoundBlock = 50;

  explicit OrvDA(HINSTANCE instance);
  ~OrvDA() override;  // runs Release
  OrvDA(const OrvDA&) = delete;
  OrvDA& operator=(const OrvDA&) = delete;

  int32_t Init(HWND window, const char* searchDirectory, bool flushLog, bool sharedReverbPath) override;
  void Release() override;
  bool IsRunning() override;
  void StopAll() override;
  int32_t LoadSound(const char* file, uint32_t* number) override;
  void Play(uint32_t number, bool loop) override;
  void Stop(uint32_t number) override;
  void SetListener(OrvVector position, OrvVector front, OrvVector top, OrvVector velocity) override;
  void SetSoundPosition(OrvVector position, uint32_t number) override;
  void SetSoundDirection(OrvVector direction, OrvVector velocity, uint32_t number) override;
  void SetSoundMaxDistance(float distance, uint32_t number) override;

  // For tests: entries the table has room for, and the number of loaded sounds.
  uint32_t Capacity() const { return m_nCapacity; }
  uint32_t SoundCount() const { return m_nSoundCount; }

 private:
  // Changes the sound's 3D buffer parameters with edit and writes them back deferred.
  template <class Edit>
  void ChangeSound(uint32_t number, Edit edit);
  // Releases the service objects (not the sounds) and clears their fields.
  void ReleaseServices();

  HWND m_hWindow = nullptr;
  HINSTANCE m_hInstance;
  bool m_bRunning = false;
  COrvModuleLog m_log;
  IDirectMusicLoader8* m_pLoader = nullptr;
  IDirectMusicPerformance8* m_pPerformance = nullptr;
  IDirectSound3DListener* m_pListener = nullptr;
  IDirectMusicAudioPath8* m_pAudioPath = nullptr;
  DS3DLISTENER m_listenerParams{};
  DS3DBUFFER m_soundParams{};
  SOrvSound* m_pSounds = nullptr;
  uint32_t m_nSoundCount = 0;
  uint32_t m_nCapacity = 0;
};
