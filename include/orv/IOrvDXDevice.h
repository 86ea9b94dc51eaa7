// IOrvDXDevice: the graphics device of module "Orv_DX.dll": the main window, the render
// device, the frame loop that calls the game back, fonts and text, and the dialog manager,
// texture manager and camera. Everything runs on the main thread.
#pragma once
#include <cstdint>

#include "orv/IOrvCamera.h"
#include "orv/IOrvDialogManager.h"
#include "orv/IOrvTextureManager.h"
#include "orv/OrvEngineTypes.h"
#include "orv/OrvWinTypes.h"

class IOrvGENDevice;

class IOrvDXDevice {
 public:
  virtual ~IOrvDXDevice() = default;

  // The native render device (opaque; handed to IKvDevice::SetGraphicsDevice); may be null.
  virtual void* GetNativeDevice() = 0;
  // Creates the main window with a UTF-16 title; x, y in screen pixels or CW_USEDEFAULT
  // (0x80000000) -> 0, nonzero on failure. The icon and menu may be null.
  virtual HRESULT CreateMainWindow(const char16_t* pszTitle, HINSTANCE hInstance, HICON hIcon, HMENU hMenu, int32_t x,
                                   int32_t y) = 0;
  // Tells the device that its window received WM_DESTROY.
  virtual void OnWindowDestroyed() = 0;
  // Runs messages and frames, calling the registered callbacks, until the window closes -> 0.
  // hAccel: accelerator table, null here.
  virtual HRESULT RunMainLoop(void* hAccel) = 0;
  // Frees the window and the render device; once, after RunMainLoop returned.
  virtual void Cleanup() = 0;
  // The main window (null before CreateMainWindow).
  virtual HWND GetWindowHandle() = 0;
  // Pauses (true) or resumes (false) the frame timer and the rendering.
  virtual void Pause(bool bPauseTime, bool bPauseRendering) = 0;
  // Creates the render device of nWidth x nHeight pixels -> 0, nonzero on failure. Calls the
  // device-created callback, then the device-reset callback with the back-buffer size.
  virtual HRESULT CreateRenderDevice(bool bWindowed, int32_t nWidth, int32_t nHeight, uint32_t nFlags) = 0;
  // The general device to drive (null allowed) -> 0 or failure.
  virtual HRESULT SetGeneralDevice(IOrvGENDevice* pGeneralDevice) = 0;
  // Ends the game's drawing of a frame (before EndFrame).
  virtual void FinishFrame() = 0;
  // Resource reset for a back buffer of nWidth x nHeight pixels -> 0 or failure.
  virtual HRESULT OnDeviceReset(int32_t nWidth, int32_t nHeight) = 0;
  // Frees resources that do not survive a device loss.
  virtual void OnDeviceLost() = 0;
  // Frees everything that the render device owns.
  virtual void OnDeviceDestroyed() = 0;
  // Starts a frame: clears target, depth and stencil as asked.
  virtual void BeginFrame(bool bClearTarget, bool bClearZBuffer, bool bClearStencil) = 0;
  // Presents the frame.
  virtual void EndFrame() = 0;
  // Creates a font: height in pixels, width 0 = proportional, weight 100..900 (700 bold),
  // nMipLevels, a UTF-16 face name ("ARIAL"); writes its index (0, 1, ... in order of
  // creation) to *pnFont -> 0 or failure.
  virtual HRESULT AddFont(int32_t nHeight, uint32_t nWidth, uint32_t nWeight, uint32_t nMipLevels,
                          const char16_t* pszFaceName, int32_t* pnFont) = 0;
  // Prints printf-style formatted text with font nFont at (x, y) window pixels in the
  // current frame. An unknown font index prints nothing.
  virtual void PrintText(int32_t nFont, int32_t x, int32_t y, uint32_t nFlags, OrvColour colour, const char* pszFormat,
                         ...) __attribute__((format(printf, 7, 8))) = 0;
  virtual void SetDeviceCreatedCallback(LPORVCALLBACKDEVICECREATED pCallback) = 0;
  virtual void SetFrameMoveCallback(LPORVCALLBACKFRAMEMOVE pCallback) = 0;
  virtual void SetFrameRenderCallback(LPORVCALLBACKFRAMERENDER pCallback) = 0;
  virtual void SetMsgProcCallback(LPORVCALLBACKMSGPROC pCallback) = 0;
  // nButtonMask: 0 = every mouse event.
  virtual void SetMouseCallback(LPORVCALLBACKMOUSE pCallback, int32_t nButtonMask) = 0;
  virtual void SetDeviceResetCallback(LPORVCALLBACKDEVICERESET pCallback) = 0;
  virtual void SetDeviceLostCallback(LPORVCALLBACKDEVICELOST pCallback) = 0;
  virtual void SetDeviceDestroyedCallback(LPORVCALLBACKDEVICEDESTROYED pCallback) = 0;
  // Frames per second, averaged by the device.
  virtual float GetFPS() = 0;
  // True while a modal prompt of the game is open.
  virtual void SetPromptMode(bool bPromptMode) = 0;
  // Colour the frame is cleared to; pColour may not be null.
  virtual void SetClearColour(const OrvColour* pColour) = 0;
  // The device's dialog manager; may be null.
  virtual IOrvDialogManager* GetDialogManager() = 0;
  // The device's texture manager; may be null.
  virtual IOrvTextureManager* GetTextureManager() = 0;
  // The device's camera; may be null.
  virtual IOrvCamera* GetCamera() = 0;

  // Added after the engine's own operations, with defaults that draw nothing. Shapes join the
  // frame's texts and dialogs, drawn over the sprites in call order, blended by colour's alpha.
  // pRects / pLines: n entries (null allowed when n is 0), read during the call only.
  // Fills rectangles of window pixels.
  virtual void FillRects(const OrvRect* /*pRects*/, int32_t /*n*/, OrvColour /*colour*/) {}
  // Draws the outlines of rectangles of window pixels.
  virtual void DrawRects(const OrvRect* /*pRects*/, int32_t /*n*/, OrvColour /*colour*/) {}
  // Draws line segments of window pixels.
  virtual void DrawLines(const OrvLine* /*pLines*/, int32_t /*n*/, OrvColour /*colour*/) {}
};

// Exports of "Orv_DX.dll": the factory writes the device to *ppDevice (>= 0 success,
// negative failure); the release function destroys it and nulls *ppDevice.
using PFN_CreateGFXDevice = HRESULT (*)(HMODULE hModule, IOrvDXDevice** ppDevice);
using PFN_ReleaseGFXDevice = HRESULT (*)(IOrvDXDevice** ppDevice);
