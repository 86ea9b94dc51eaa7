// IKvDevice: the unit device of module "KvDev.dll": model prototypes, units, unit messages
// and sprites. Unit handles are int32 values written by CreateUnit; a handle the device does
// not know is ignored by every operation. All calls come from the main thread.
#pragma once
#include <cstdint>

#include "orv/IKvSpriteRenderer.h"
#include "orv/IOrvTextureManager.h"
#include "orv/OrvEngineTypes.h"
#include "orv/OrvWinTypes.h"

class CVector3D;

class IKvDevice {
 public:
  virtual ~IKvDevice() = default;

  // Prepares the device for units -> 0, or nonzero on failure.
  virtual HRESULT Init() = 0;
  // Frees units, prototypes and textures; safe to call again (later calls do nothing).
  virtual HRESULT Release() = 0;
  // Reads a model file (narrow name, as given) into *pPrototype and keeps pHandler for the
  // events of units made from it -> nonzero on success, 0 on failure (*pPrototype then unusable).
  virtual int32_t LoadPrototype(KvPrototype* pPrototype, const char* pszFileName, LPKVUNITEVENTHANDLER pHandler) = 0;
  // The graphics device's native device (IOrvDXDevice::GetNativeDevice), may be null -> 0 or failure.
  virtual HRESULT SetGraphicsDevice(void* pNativeDevice) = 0;
  // Renders the units; *pfTime seconds since start, *pfElapsedTime seconds since the last
  // frame; *pState is the caller's render state record (zero at start). The game passes 1 last.
  virtual void RenderUnits(const double* pfTime, const float* pfElapsedTime, KvRenderState* pState,
                           int32_t nPasses) = 0;
  // Advances unit *pnUnit, or every unit when it holds -1, by *pfElapsedTime seconds, seen
  // through pView (may be null). The game passes 0 for nFlags.
  virtual void UpdateUnits(const int32_t* pnUnit, const double* pfTime, const float* pfElapsedTime, int32_t nFlags,
                           const OrvViewState* pView) = 0;
  // Rebuilds device resources after a reset -> 0 or nonzero on failure. The game passes 0 first.
  virtual HRESULT OnDeviceReset(int32_t nFlags, const OrvViewState* pView) = 0;
  // Frees device resources on device loss; a second call per loss does nothing more.
  virtual void OnDeviceLost() = 0;
  // Destroys every unit; prototypes stay.
  virtual void ReleaseUnits() = 0;
  // Creates a unit of *pPrototype and writes its handle to *pnUnit -> nonzero on success.
  virtual int32_t CreateUnit(int32_t* pnUnit, const KvPrototype* pPrototype) = 0;
  // Sets the unit's position in world pixels.
  virtual void SetUnitPosition(const int32_t* pnUnit, const CVector3D* pPosition) = 0;
  // Starts the unit's named action (such as "SHOW" or "DROP"); *pnFlags is the caller's
  // action option word (0: play once). An unknown name does nothing.
  virtual void PlayAction(const int32_t* pnUnit, int32_t* pnFlags, const char* pszAction) = 0;
  // Moves the unit to *pPosition in world pixels (as asked for by a position message).
  virtual void PlaceUnit(int32_t nUnit, const CVector3D* pPosition) = 0;
  // Advances the unit's current action by nTicks frames.
  virtual void TickUnit(const int32_t* pnUnit, int32_t nTicks) = 0;
  // Delivers (unit, 0, message, p1, p2) to the event handler of the unit's prototype; the
  // game passes 0 for nSender and nParam2's meaning is the message's.
  virtual void SendUnitMessage(int32_t nUnit, int32_t nSender, int32_t nMessage, int32_t nParam1, int32_t nParam2) = 0;
  // The device's own texture manager (never null while the device exists).
  virtual IOrvTextureManager* GetTextureManager() = 0;
  // The device's sprite renderer (never null while the device exists).
  virtual IKvSpriteRenderer* GetSpriteRenderer() = 0;
};

// Exports of "KvDev.dll": the factory writes the device to *ppDevice (>= 0 success,
// negative failure); the release function destroys it and nulls *ppDevice.
using PFN_CreateKVDevice = HRESULT (*)(HMODULE hModule, IKvDevice** ppDevice);
using PFN_ReleaseKVDevice = HRESULT (*)(IKvDevice** ppDevice);
