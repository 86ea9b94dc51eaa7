// The OpenAL back end's audio paths, segments, performance and loader (see
// OpenAlBackend.cpp for what they do).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dmusic/OpenAl3D.h"

namespace platform::dmusic::openal {

class CAudioPath final : public CComObject<IDirectMusicAudioPath> {
 public:
  // A path holds either the listener (the default path) or a 3D buffer (a dynamic 3D path)
  // or neither.
  CAudioPath(CRefPtr<CListener> listener, CRefPtr<C3DBuffer> buffer)
      : m_listener(std::move(listener)), m_buffer(std::move(buffer)) {}
  HRESULT GetObjectInPath(DWORD, DWORD stage, DWORD, REFGUID, DWORD index, REFGUID iid, void** object) override;
  HRESULT Activate(BOOL activate) override;
  C3DBuffer* Buffer() const { return m_buffer.get(); }
  bool Active() const { return m_bActive; }

 protected:
  bool IsInterface(REFGUID) const override { return false; }

 private:
  CRefPtr<CListener> m_listener;
  CRefPtr<C3DBuffer> m_buffer;
  bool m_bActive = false;
};

class CSegment final : public CComObject<IDirectMusicSegment8> {
 public:
  CSegment(std::vector<int16_t> samples, int channels, int rate)
      : m_samples(std::move(samples)), m_nChannels(channels), m_nRate(rate) {}
  ~CSegment() override { Drop(); }

  HRESULT SetRepeats(DWORD repeats) override {
    m_nRepeats = repeats;
    return S_OK;
  }
  HRESULT Download(IUnknown* target) override;
  HRESULT Unload(IUnknown*) override;

  bool Downloaded() const { return static_cast<bool>(m_output); }
  // Plays on source (from the start), with the repeat count in force.
  HRESULT PlayOn(ALuint source);
  void StopPlaying();
  // The source a play without a named path uses.
  ALuint DefaultSource();
  void Bind(CAudioPath* path);

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectMusicSegment8; }

 private:
  // Takes the sound off every source and frees the OpenAL objects of the download.
  void Drop();

  std::vector<int16_t> m_samples;
  int m_nChannels;
  int m_nRate;
  DWORD m_nRepeats = 0;
  OutputPtr m_output;
  ALuint m_buffer = 0;
  ALuint m_plainSource = 0;
  CRefPtr<CAudioPath> m_path;
};

class CPerformance final : public CComObject<IDirectMusicPerformance8> {
 public:
  ~CPerformance() override { CloseDown(); }

  HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD defaultPathType, DWORD, DWORD,
                    void*) override;
  HRESULT GetDefaultAudioPath(IDirectMusicAudioPath** path) override;
  HRESULT CreateStandardAudioPath(DWORD type, DWORD, BOOL activate, IDirectMusicAudioPath** path) override;
  HRESULT PlaySegmentEx(IUnknown* segment, const char16_t*, IUnknown*, DWORD, REFERENCE_TIME,
                        IDirectMusicSegmentState** state, IUnknown*, IUnknown* audioPath) override;
  HRESULT Stop(IDirectMusicSegment8* segment, IDirectMusicSegmentState*, MUSIC_TIME, DWORD) override;
  HRESULT CloseDown() override;

  const OutputPtr& Output() const { return m_output; }

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectMusicPerformance8; }

 private:
  HRESULT OpenOutput(DWORD defaultPathType);

  OutputPtr m_output;
  CRefPtr<CAudioPath> m_defaultPath;
  bool m_bClosed = false;
};

class CLoader final : public CComObject<IDirectMusicLoader8> {
 public:
  HRESULT SetSearchDirectory(REFGUID, const char16_t* path, BOOL) override;
  HRESULT LoadObjectFromFile(REFGUID objectClass, REFGUID iid, const char16_t* file, void** object) override;

 protected:
  bool IsInterface(REFGUID iid) const override { return iid == IID_IDirectMusicLoader8; }

 private:
  std::string m_directory;
};

}  // namespace platform::dmusic::openal
