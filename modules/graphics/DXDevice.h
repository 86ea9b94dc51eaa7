// The graphics device behind IOrvDXDevice, over SDL2 and SDL_Renderer.
//
// Window and messages: CreateMainWindow makes a hidden, resizable SDL window whose handle
// is a PlatformWindow with this device's window procedure. Each frame the device drains
// SDL's event queue and turns events into window messages with Windows numbers and
// parameter packing (mouse moves and buttons, wheel, keys, characters, focus, size, close),
// as EventTranslation.h describes.
// Every message goes to the game's message callback first; what the game does not consume
// gets the default handling: WM_CLOSE destroys the window (WM_DESTROY reaches the callback)
// and WM_DESTROY ends the main loop.
//
// Device events: CreateRenderDevice shows the window at the asked size, creates the
// renderer, then calls the device-created and the device-reset callback (back-buffer size)
// before the first frame. A change of the window's size is a device loss followed by a
// reset with the new size; the dialogs are dropped at a loss (the game builds its dialog
// again at the reset). RunMainLoop calls the device-destroyed callback when it ends.
//
// Size: the window and its back buffer are at most kMaxBackBufferSide pixels wide and high
// (8192 x 8192 x 4 bytes is 256 MiB), since the renderer keeps a frame buffer of the window's
// size. The window manager is given that limit; a window made larger anyway (by a tool, or
// with no window manager) is set back to it before SDL's renderer sees the new size (its
// size events are held back), and where the drawable stays larger the back buffer keeps the
// limit and SDL scales it into the window with bars (logical size).
//
// Frames: per frame the frame-move callback, then the frame-render callback, each with the
// time in seconds since the device was created (paused time excluded) and the seconds since
// the last frame. BeginFrame clears; FinishFrame flushes the game's drawing; the frame is
// presented after the frame-render callback returns, so drawing from both callbacks shows
// (EndFrame outside a frame presents at once). Frames are limited to kMaxFramesPerSecond so
// that an idle game does not take a whole processor; FrameClock.h keeps the time.
//
// Ending: on X, a lost display connection ends the process with a message on stderr and
// status kDisplayLostExitStatus as soon as Xlib notices it (at the next contact with the
// server: the next event poll, present or message box), without any clean-up that could
// wait for the dead server.
// The first stop signal (SIGINT, SIGTERM or SIGHUP, platform/StopSignals.h) after the window
// was made closes it at the next iteration of the main loop, so the program ends cleanly; a
// second one ends the process at once (default action).
//
// Choices of this stand-in: PrintText draws at (x, y) as the top-left corner and ignores
// the flags; key messages carry the Windows virtual-key code and repeat / transition bits
// (no scan code); the mouse callback gets every mouse event; OnDeviceLost / OnDeviceReset
// have nothing to rebuild (SDL keeps textures over a resize; a lost SDL render device is
// handled inside as a loss and a reset); the general device is only kept.
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "orv/IOrvDXDevice.h"
#include "modules/graphics/Camera.h"
#include "modules/graphics/DialogManager.h"
#include "modules/graphics/EventTranslation.h"
#include "modules/graphics/Font.h"
#include "modules/graphics/FrameClock.h"
#include "modules/graphics/TextureManager.h"
#include "platform/Window.h"

namespace modules::graphics {

// Exit status of a process whose X display connection broke (see CreateMainWindow).
constexpr int kDisplayLostExitStatus = 3;

// Largest width and height of the window and back buffer, in pixels (see "Size" above).
constexpr int32_t kMaxBackBufferSide = 8192;

class COrvDXDevice final : public IOrvDXDevice {
 public:
  COrvDXDevice();
  ~COrvDXDevice() override;

  void* GetNativeDevice() override;
  HRESULT CreateMainWindow(const char16_t* pszTitle, HINSTANCE hInstance, HICON hIcon, HMENU hMenu, int32_t x,
                           int32_t y) override;
  void OnWindowDestroyed() override;
  HRESULT RunMainLoop(void* hAccel) override;
  void Cleanup() override;
  HWND GetWindowHandle() override;
  void Pause(bool bPauseTime, bool bPauseRendering) override;
  HRESULT CreateRenderDevice(bool bWindowed, int32_t nWidth, int32_t nHeight, uint32_t nFlags) override;
  HRESULT SetGeneralDevice(IOrvGENDevice* pGeneralDevice) override;
  void FinishFrame() override;
  HRESULT OnDeviceReset(int32_t nWidth, int32_t nHeight) override;
  void OnDeviceLost() override;
  void OnDeviceDestroyed() override;
  void BeginFrame(bool bClearTarget, bool bClearZBuffer, bool bClearStencil) override;
  void EndFrame() override;
  HRESULT AddFont(int32_t nHeight, uint32_t nWidth, uint32_t nWeight, uint32_t nMipLevels, const char16_t* pszFaceName,
                  int32_t* pnFont) override;
  __attribute__((format(printf, 7, 8))) void PrintText(int32_t nFont, int32_t x, int32_t y, uint32_t nFlags,
                                                       OrvColour colour, const char* pszFormat, ...) override;
  void SetDeviceCreatedCallback(LPORVCALLBACKDEVICECREATED pCallback) override;
  void SetFrameMoveCallback(LPORVCALLBACKFRAMEMOVE pCallback) override;
  void SetFrameRenderCallback(LPORVCALLBACKFRAMERENDER pCallback) override;
  void SetMsgProcCallback(LPORVCALLBACKMSGPROC pCallback) override;
  void SetMouseCallback(LPORVCALLBACKMOUSE pCallback, int32_t nButtonMask) override;
  void SetDeviceResetCallback(LPORVCALLBACKDEVICERESET pCallback) override;
  void SetDeviceLostCallback(LPORVCALLBACKDEVICELOST pCallback) override;
  void SetDeviceDestroyedCallback(LPORVCALLBACKDEVICEDESTROYED pCallback) override;
  float GetFPS() override;
  void SetPromptMode(bool bPromptMode) override;
  void SetClearColour(const OrvColour* pColour) override;
  IOrvDialogManager* GetDialogManager() override;
  IOrvTextureManager* GetTextureManager() override;
  IOrvCamera* GetCamera() override;
  void FillRects(const OrvRect* pRects, int32_t n, OrvColour colour) override;
  void DrawRects(const OrvRect* pRects, int32_t n, OrvColour colour) override;
  void DrawLines(const OrvLine* pLines, int32_t n, OrvColour colour) override;

  // The font of an index given by AddFont, null if unknown (for tests and the benchmark).
  CFont* GetFont(int32_t nFont);
  // Runs one iteration of the main loop (events, resize, one frame); false once the window
  // is gone. RunMainLoop repeats it.
  bool Step();

 private:
  static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void DestroyWindow();
  // Sends the window messages of one event and reports mouse events to the mouse callback.
  void DispatchEvent(const SDL_Event& e);
  void LoseAndReset();
  void RunFrame();
  void ReleaseRenderResources();
  void DrawText(int32_t nFont, int32_t x, int32_t y, OrvColour colour, const char* pszText);
  // Texts and dialogs of a begun frame are an overlay: kept in call order and drawn over
  // everything else (the unit device's sprites) at FinishFrame, or before presenting.
  void DrawOverlay();
  static bool DeferDialog(void* context, int32_t nDialog);
  // SDL's event filter while the device has a window: drops the size events of a window
  // beyond kMaxBackBufferSide (SDL's renderer would make a frame buffer of that size) and
  // notes them for Step; every other event goes on to the filter that was there before.
  static int FilterOversizeWindow(void* context, SDL_Event* event);

  PlatformWindow m_window;
  SDL_Window* m_pWindow = nullptr;
  SDL_Renderer* m_pRenderer = nullptr;
  bool m_bVideoInit = false;
  bool m_bWindowDestroyed = false;
  bool m_bQuit = false;
  bool m_bDeviceCreated = false;
  bool m_bInFrame = false;
  bool m_bFrameBegun = false;
  bool m_bResizePending = false;
  bool m_bDeviceResetPending = false;
  bool m_bPromptMode = false;
  int m_nStopSignalsSeen = 0;  // stop signals already turned into a close of the window
  // Set by the event filter (any thread) when a size event beyond the limit was dropped.
  std::atomic<bool> m_bOversizeWindow{false};
  bool m_bFilterInstalled = false;
  SDL_EventFilter m_pfnPreviousFilter = nullptr;
  void* m_pPreviousFilterContext = nullptr;
  int32_t m_nBackBufferWidth = 0;
  int32_t m_nBackBufferHeight = 0;
  uint32_t m_nMouseButtons = 0;  // SDL button mask, as the messages have reported it

  int m_nPauseTime = 0;
  int m_nPauseRendering = 0;
  CFrameClock m_clock;

  OrvColour m_clearColour{0.0f, 0.0f, 0.0f, 1.0f};
  IOrvGENDevice* m_pGeneralDevice = nullptr;

  LPORVCALLBACKDEVICECREATED m_pfnDeviceCreated = nullptr;
  LPORVCALLBACKDEVICERESET m_pfnDeviceReset = nullptr;
  LPORVCALLBACKDEVICELOST m_pfnDeviceLost = nullptr;
  LPORVCALLBACKDEVICEDESTROYED m_pfnDeviceDestroyed = nullptr;
  LPORVCALLBACKFRAMEMOVE m_pfnFrameMove = nullptr;
  LPORVCALLBACKFRAMERENDER m_pfnFrameRender = nullptr;
  LPORVCALLBACKMSGPROC m_pfnMsgProc = nullptr;
  LPORVCALLBACKMOUSE m_pfnMouse = nullptr;

  std::vector<std::unique_ptr<CFont>> m_fonts;
  std::unique_ptr<CFont> m_pDialogFont;
  std::vector<std::string> m_reportedFaces;  // faces whose substitution was reported
  enum class EShape { Text, FilledRects, RectOutlines, Lines };
  struct OverlayItem {
    int32_t nDialog = -1;  // >= 0: a dialog; -1: a text or shapes
    int32_t nFont = 0, x = 0, y = 0;
    OrvColour colour{};
    std::string text;
    EShape eShape = EShape::Text;
    std::vector<SDL_FRect> rects;  // FilledRects, RectOutlines
    std::vector<SDL_FPoint> ends;  // Lines: two points per segment
  };
  // Adds shapes to the overlay of a begun frame, or draws them at once outside a frame.
  void AddShapes(OverlayItem item);
  static OverlayItem ItemOf(int32_t nDialog, int32_t nFont, int32_t x, int32_t y, OrvColour colour, std::string text);
  void DrawShapes(const OverlayItem& item);
  std::vector<OverlayItem> m_overlay;
  COrvDialogManager m_dialogs;
  COrvTextureManager m_textures;
  COrvCamera m_camera;
};

}  // namespace modules::graphics
