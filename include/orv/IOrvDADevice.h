// IOrvDADevice: the audio device of the engine module Orv_DA.dll. Sounds are loaded from
// files into a table and addressed by number (their load position, never reused); a
// listener and the sounds are placed in 3D space. Positions are in the audio service's
// distance units, left-handed (x right, y up, z into the screen); only x, y and z of each
// OrvVector are used, w is ignored. Results (orv/OrvResults.h): ORV_OK, ORV_FAILED,
// ORV_UNSUPPORTED (wrong file format), ORV_OUT_OF_MEMORY, ORV_NOT_FOUND (file not found).
// Single-threaded: call from one thread only.
//
// The slot order below is the binary contract between separately built files.
//
// Module exports (C linkage, looked up by name):
//   int32_t CreateAudioDevice(HINSTANCE instance, IOrvDADevice** device);
//     *device must be null (else ORV_FAILED, nothing changed); stores a new device, ORV_OK.
//   int32_t ReleaseAudioDevice(IOrvDADevice** device);
//     *device null: ORV_FAILED. Otherwise destroys the device (which runs Release), nulls
//     *device, ORV_OK.
#pragma once
#include <cstdint>

#include "orv/OrvResults.h"
#include "orv/OrvVector.h"
#include "orv/OrvWinTypes.h"

class IOrvDADevice {
 public:
  virtual ~IOrvDADevice() = default;

  // Starts the audio service. window may be null; searchDirectory (not null) is where
  // LoadSound finds its files; flushLog flushes the log after every entry;
  // sharedReverbPath picks a shared stereo-plus-reverb default path instead of a dynamic
  // stereo one. Returns ORV_OK or ORV_FAILED (the reason is in the log). Call once.
  virtual int32_t Init(HWND window, const char* searchDirectory, bool flushLog, bool sharedReverbPath) = 0;
  // Stops and frees every sound and service object and closes the log. Safe to repeat;
  // later calls free nothing and write nothing.
  virtual void Release() = 0;
  // True between a successful Init and Release.
  virtual bool IsRunning() = 0;
  // Stops every playing sound; the sounds stay loaded.
  virtual void StopAll() = 0;
  // Loads file (relative to the search directory; not null) or finds an already loaded
  // sound of exactly that name (case counts) and stores its number in *number (not null).
  // Returns ORV_OK, ORV_FAILED, ORV_UNSUPPORTED (format), ORV_OUT_OF_MEMORY or ORV_NOT_FOUND;
  // on failure *number is untouched and no number is used up. ORV_NOT_FOUND also for a
  // directory, FIFO or device (never waited on); ORV_UNSUPPORTED also for a file cut short
  // (less data than its header declares: refused, not played in part); ORV_OUT_OF_MEMORY
  // also for a header that declares more than 2^27 samples, refused before any is read.
  virtual int32_t LoadSound(const char* file, uint32_t* number) = 0;
  // Plays sound number from its start, committing its deferred 3D settings first. loop
  // makes the sound repeat endlessly, on this and every later Play. Unknown numbers are
  // ignored.
  virtual void Play(uint32_t number, bool loop) = 0;
  // Stops sound number. Unknown numbers are ignored.
  virtual void Stop(uint32_t number) = 0;
  // Places the listener at once: position, front and top orientation, velocity (units/s).
  virtual void SetListener(OrvVector position, OrvVector front, OrvVector top, OrvVector velocity) = 0;
  // Deferred position of sound number; takes effect at its next Play.
  virtual void SetSoundPosition(OrvVector position, uint32_t number) = 0;
  // Deferred cone orientation (direction) and velocity (units/s) of sound number.
  virtual void SetSoundDirection(OrvVector direction, OrvVector velocity, uint32_t number) = 0;
  // Deferred maximum distance of sound number (beyond it the sound gets no quieter).
  virtual void SetSoundMaxDistance(float distance, uint32_t number) = 0;
};

using PFN_CreateAudioDevice = int32_t (*)(HINSTANCE instance, IOrvDADevice** device);
using PFN_ReleaseAudioDevice = int32_t (*)(IOrvDADevice** device);
