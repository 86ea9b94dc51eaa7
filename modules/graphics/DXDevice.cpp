/*
 * Implements the graphics device over SDL2 on X11. CreateMainWindow starts SDL video and makes a
 * hidden window. CreateRenderDevice then sizes it, makes the renderer, the dialog font and the
 * render targets, and shows it; RunMainLoop calls Step until quit. Each Step dispatches SDL events
 * as Win32-style messages through HandleMessage and the game's callback, shrinks oversize windows,
 * turns stop signals into WM_CLOSE, runs a lost/reset cycle when the drawable changed, and runs
 * one frame. Text, shapes and dialogs drawn after BeginFrame queue in an overlay that is drawn
 * just before the present.
 */
#include "modules/graphics/DXDevice.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "modules/graphics/ResourcePath.h"
#include "platform/StopSignals.h"

namespace modules::graphics {
namespace {

// The face and size of the dialog controls' texts.
constexpr const char* kDialogFace = "Liberation Sans";
constexpr int32_t kDialogFontHeight = 13;

// The value is clamped, then rounded: 0.5 gives 127.5 + 0.5 = 128, and 1.2 clamps to 255.
Uint8 ColourByte(float f) { return static_cast<Uint8>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The comparison is case-insensitive, byte by byte, so "sans" matches "Sans". It only decides
// whether a substituted font is reported.
bool SameFace(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// An X display without direct rendering (no DRI3 or DRI2 extension, as under Xvfb) runs
// OpenGL on the CPU through Mesa's llvmpipe: SDL's own software renderer then draws the
// sprite batches faster and needs no LLVM in memory (about 90 MB less). An explicit
// SDL_RENDER_DRIVER always wins.
void PreferSoftwareWithoutDirectRendering(SDL_Window* window) {
  if (SDL_getenv("SDL_RENDER_DRIVER")) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Only X11 connections are checked; any other system keeps SDL's own renderer choice.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
  int opcode = 0, event = 0, error = 0;
  Display* display = info.info.x11.display;
  if (XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
      XQueryExtension(display, "DRI2", &opcode, &event, &error))
    return;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

pid_t g_nDisplayOwner = 0;  // the process that installed the handler below

// Xlib calls this when the connection to the X server breaks (the server ended, the session
// closed). Xlib's default handler calls exit(), whose clean-up destroys the window through
// SDL, which then waits forever for an answer from the dead server. Ending with _exit skips
// every clean-up that could touch the connection; stdio buffers (the logs) are written first,
// except in a child process (SDL shows message boxes from a forked child, whose copies of
// the buffers belong to the parent).
int OnDisplayConnectionLost(Display*) {
  static const char kText[] = "Orv_DX: the connection to the X display was lost; the program ends.\n";
  // write() is used instead of stdio, so the text reaches stderr whatever state the stdio buffers
  // are in.
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
  if (::getpid() == g_nDisplayOwner) std::fflush(nullptr);
  ::_exit(kDisplayLostExitStatus);
}

// Xlib's handler is one for the whole process, also for connections that SDL opens later (its
// message boxes); it does nothing while the process has no X connection. Installed when the
// device is made, before the first message box, and again once SDL's video has started, in
// case SDL replaced it.
void InstallDisplayLostHandler() {
  // The installing process is recorded, so a forked child that inherits the handler skips the
  // flush.
  g_nDisplayOwner = ::getpid();
  XSetIOErrorHandler(&OnDisplayConnectionLost);
}

}  // namespace

// The window record sends messages back to this device through WindowProc and its owner pointer.
// Dialogs shown while a frame is begun are queued into the overlay through DeferDialog.
COrvDXDevice::COrvDXDevice() {
  m_window.proc = &COrvDXDevice::WindowProc;
  m_window.owner = this;
  m_dialogs.SetDeferRender(&COrvDXDevice::DeferDialog, this);
  InstallDisplayLostHandler();
}

COrvDXDevice::~COrvDXDevice() { Cleanup(); }

void* COrvDXDevice::GetNativeDevice() { return m_pRenderer; }

// The handle is the device's own record, and it is given out only while an SDL window exists.
HWND COrvDXDevice::GetWindowHandle() { return m_pWindow ? &m_window : nullptr; }

HRESULT COrvDXDevice::CreateMainWindow(const char16_t* pszTitle, HINSTANCE, HICON, HMENU, int32_t x, int32_t y) {
  // m_bWindowDestroyed stays set after DestroyWindow, so a device never makes a second window.
  if (m_pWindow || m_bWindowDestroyed) {
    std::fprintf(stderr,
                 "Orv_DX: CreateMainWindow: the device has a window already: a device makes one window in its life; "
                 "create another device for another window\n");
    return E_FAIL;
  }
  if (!m_bVideoInit) {
    // Before SDL starts: SDL's own handler only queues a quit event, which a long frame does
    // not look at.
    platform::WatchStopSignals();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr,
                   "Orv_DX: cannot open the display: %s; run under an X display (set DISPLAY, or use xvfb-run)\n",
                   SDL_GetError());
      return E_FAIL;
    }
    // Without a display SDL falls back to its invisible drivers; a window nobody can see is
    // no window. They are used only when SDL_VIDEODRIVER asks for them by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    // The driver counts as requested when its name appears anywhere in SDL_VIDEODRIVER.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(wanted && std::strstr(wanted, driver))) {
      std::fprintf(stderr,
                   "Orv_DX: cannot open the display: no display available (SDL chose '%s'); run under an X display "
                   "(set DISPLAY, or use xvfb-run)\n",
                   driver);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return E_FAIL;
    }
    // Set only after the driver check, so a failed start can be tried again on a later call.
    m_bVideoInit = true;
    InstallDisplayLostHandler();
  }
  // Stop signals received before the window exists are not treated as requests to close it.
  m_nStopSignalsSeen = platform::StopSignalCount();
  const int px = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
  const int py = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
  m_pWindow =
      SDL_CreateWindow(Utf16ToUtf8(pszTitle).c_str(), px, py, 640, 480, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!m_pWindow) {
    std::fprintf(stderr, "Orv_DX: cannot create the window: %s\n", SDL_GetError());
    return E_FAIL;
  }
  m_window.native = m_pWindow;
  m_window.nativeId = SDL_GetWindowID(m_pWindow);
  // SDL keeps the window within the limit; FilterOversizeWindow catches size events that go past
  // it anyway.
  SDL_SetWindowMaximumSize(m_pWindow, kMaxBackBufferSide, kMaxBackBufferSide);
  // The previous filter is kept, so this filter can chain to it and Cleanup can restore it.
  SDL_GetEventFilter(&m_pfnPreviousFilter, &m_pPreviousFilterContext);
  SDL_SetEventFilter(&COrvDXDevice::FilterOversizeWindow, this);
  m_bFilterInstalled = true;
  return S_OK;
}

HRESULT COrvDXDevice::CreateRenderDevice(bool bWindowed, int32_t nWidth, int32_t nHeight, uint32_t) {
  if (!m_pWindow || m_bWindowDestroyed) {
    std::fprintf(stderr, "Orv_DX: CreateRenderDevice: there is no window: call CreateMainWindow first\n");
    return E_FAIL;
  }
  if (m_pRenderer) {
    std::fprintf(stderr, "Orv_DX: CreateRenderDevice: the render device exists already: call it once per window\n");
    return E_FAIL;
  }
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 16384 || nHeight > 16384) {
    std::fprintf(stderr, "Orv_DX: CreateRenderDevice: bad size %d x %d: width and height must be 1 to 16384 pixels\n",
                 nWidth, nHeight);
    return E_INVALIDARG;
  }
  SDL_SetWindowSize(m_pWindow, nWidth, nHeight);
  if (!bWindowed) SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
  // This must run before the renderer is made, because the hints it sets are read when
  // SDL_CreateRenderer runs.
  PreferSoftwareWithoutDirectRendering(m_pWindow);
  m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, SDL_RENDERER_PRESENTVSYNC);
  // If no vsync renderer can be made, any renderer is tried.
  if (!m_pRenderer) m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, 0);
  if (!m_pRenderer) {
    std::fprintf(stderr, "Orv_DX: cannot create the renderer: %s\n", SDL_GetError());
    return E_FAIL;
  }
  SDL_SetRenderDrawBlendMode(m_pRenderer, SDL_BLENDMODE_BLEND);
  SDL_ShowWindow(m_pWindow);
  // The back buffer takes the renderer's output size, which can differ from nWidth x nHeight in
  // fullscreen.
  SDL_GetRendererOutputSize(m_pRenderer, &m_nBackBufferWidth, &m_nBackBufferHeight);

  std::string reason;
  m_pDialogFont = CFont::Open(kDialogFace, kDialogFontHeight, 400, &reason);
  // Without the dialog font the device still works; only dialog texts are missing.
  if (!m_pDialogFont) std::fprintf(stderr, "Orv_DX: dialog texts will not be drawn: %s\n", reason.c_str());
  m_dialogs.SetRenderTarget(m_pRenderer, m_pDialogFont.get());
  m_textures.SetRenderer(m_pRenderer);

  m_bDeviceCreated = true;
  // The clock restarts, so the first frame's elapsed time leaves out the setup.
  m_clock.Restart();
  // Created, then reset with the back buffer size: the same callback order a later lost/reset
  // cycle ends with.
  if (m_pfnDeviceCreated) m_pfnDeviceCreated(m_pRenderer, nullptr);
  if (m_pfnDeviceReset) m_pfnDeviceReset(m_nBackBufferWidth, m_nBackBufferHeight);
  return S_OK;
}

LRESULT COrvDXDevice::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<COrvDXDevice*>(hWnd->owner);
  return self->HandleMessage(uMsg, wParam, lParam);
}

// The game's callback sees each message first and can claim it. Otherwise WM_CLOSE destroys the
// window, and the WM_DESTROY that follows sets m_bQuit.
LRESULT COrvDXDevice::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (m_bWindowDestroyed) return 0;  // a destroyed window takes no more messages
  if (m_pfnMsgProc) {
    bool bNoFurtherProcessing = false;
    const LRESULT result = m_pfnMsgProc(&m_window, uMsg, wParam, lParam, &bNoFurtherProcessing);
    if (bNoFurtherProcessing) return result;
  }
  if (uMsg == WM_CLOSE) DestroyWindow();
  if (uMsg == WM_DESTROY) m_bQuit = true;
  return 0;
}

void COrvDXDevice::DestroyWindow() {
  if (m_bWindowDestroyed || !m_pWindow) return;
  // WM_DESTROY is sent before the flag is set, because HandleMessage ignores every message once it
  // is set.
  HandleMessage(WM_DESTROY, 0, 0);
  m_bWindowDestroyed = true;
  m_bQuit = true;
  // The SDL window and renderer are freed by Cleanup, after the frame that closed them.
  SDL_HideWindow(m_pWindow);
}

void COrvDXDevice::OnWindowDestroyed() { m_bQuit = true; }

void COrvDXDevice::DispatchEvent(const SDL_Event& e) {
  EventContext context;
  context.nWindowId = m_window.nativeId;
  context.nMouseButtons = m_nMouseButtons;
  context.nModifiers = static_cast<uint16_t>(SDL_GetModState());
  if (e.type == SDL_MOUSEWHEEL) {
    // For wheel events the pointer positions come from SDL's current mouse state.
    SDL_GetMouseState(&context.windowPointer.x, &context.windowPointer.y);
    SDL_GetGlobalMouseState(&context.screenPointer.x, &context.screenPointer.y);
  }
  // The translation returns the new button mask, the pending flags and the messages; each message
  // goes through HandleMessage, so the game's callback may claim it.
  const EventTranslation t = TranslateEvent(e, context);
  m_nMouseButtons = t.nMouseButtons;
  if (t.bResized) m_bResizePending = true;
  if (t.bRenderDeviceReset) m_bDeviceResetPending = true;  // every texture of the renderer is gone
  for (const WindowMessage& m : t.Messages()) HandleMessage(m.uMsg, m.wParam, m.lParam);
  if (t.bMouseReport && m_pfnMouse)
    m_pfnMouse((m_nMouseButtons & SDL_BUTTON_LMASK) != 0, (m_nMouseButtons & SDL_BUTTON_RMASK) != 0,
               (m_nMouseButtons & SDL_BUTTON_MMASK) != 0, (m_nMouseButtons & SDL_BUTTON_X1MASK) != 0,
               (m_nMouseButtons & SDL_BUTTON_X2MASK) != 0, t.nWheel, t.x, t.y);
}

// Size events of this window beyond the limit are dropped (a return of 0) and the flag is set;
// Step shrinks the window later in the main loop. Every other event goes on to the previous
// filter, or is kept when there is none.
int COrvDXDevice::FilterOversizeWindow(void* context, SDL_Event* event) {
  auto* self = static_cast<COrvDXDevice*>(context);
  if (event->type == SDL_WINDOWEVENT && event->window.windowID == self->m_window.nativeId &&
      (event->window.event == SDL_WINDOWEVENT_RESIZED || event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) &&
      (event->window.data1 > kMaxBackBufferSide || event->window.data2 > kMaxBackBufferSide)) {
    self->m_bOversizeWindow = true;
    return 0;
  }
  return self->m_pfnPreviousFilter ? self->m_pfnPreviousFilter(self->m_pPreviousFilterContext, event) : 1;
}

// Example: a drawable of 1280 x 720 equal to the current back buffer, with no reset pending,
// returns early. A resize to 1024 x 768 calls lost, removes all dialogs, stores 1024 x 768 and
// calls reset. Render resources are released only after a renderer reset.
void COrvDXDevice::LoseAndReset() {
  int32_t w = m_nBackBufferWidth, h = m_nBackBufferHeight;
  SDL_GetRendererOutputSize(m_pRenderer, &w, &h);
  // A drawable beyond the limit: the back buffer keeps the limit, scaled into the window.
  const bool bScaled = w > kMaxBackBufferSide || h > kMaxBackBufferSide;
  w = std::min(w, kMaxBackBufferSide);
  h = std::min(h, kMaxBackBufferSide);
  // A logical size of 0 x 0 turns scaling off; otherwise SDL scales the clamped back buffer into
  // the larger drawable.
  SDL_RenderSetLogicalSize(m_pRenderer, bScaled ? w : 0, bScaled ? h : 0);
  const bool reset = m_bDeviceResetPending;
  // Both flags are cleared before any callback runs, so an event during the callbacks schedules a
  // fresh cycle.
  m_bResizePending = m_bDeviceResetPending = false;
  if (!reset && w == m_nBackBufferWidth && h == m_nBackBufferHeight) return;
  if (m_pfnDeviceLost) m_pfnDeviceLost();
  m_dialogs.RemoveAllDialogs();
  if (reset) ReleaseRenderResources();
  m_nBackBufferWidth = w;
  m_nBackBufferHeight = h;
  if (m_pfnDeviceReset) m_pfnDeviceReset(w, h);
}

// m_bInFrame keeps EndFrame from presenting inside the render callback. The frame is presented
// here once, with the overlay last, and only if the callback began a frame. The overlay is cleared
// even when nothing was presented, so queued items never reach the next frame.
void COrvDXDevice::RunFrame() {
  const CFrameClock::Frame frame = m_clock.BeginFrame();
  m_bInFrame = true;
  m_bFrameBegun = false;
  if (m_pfnFrameMove) m_pfnFrameMove(frame.fTime, frame.fElapsed);
  // Rendering is skipped when FrameMove has already ended the loop.
  if (m_pfnFrameRender && !m_bQuit) m_pfnFrameRender(frame.fTime, frame.fElapsed);
  m_bInFrame = false;
  if (m_bFrameBegun && !m_bQuit && m_pRenderer) {
    DrawOverlay();
    SDL_RenderPresent(m_pRenderer);
  }
  m_overlay.clear();
  m_bFrameBegun = false;
  m_clock.EndFrame();
}

bool COrvDXDevice::Step() {
  if (m_bQuit || !m_pRenderer) return false;
  SDL_Event e;
  // While rendering is paused, Step waits up to 20 ms for an event, so the loop does not spin.
  if (m_nPauseRendering > 0 && SDL_WaitEventTimeout(&e, 20)) DispatchEvent(e);
  while (!m_bQuit && SDL_PollEvent(&e)) DispatchEvent(e);
  if (m_bOversizeWindow.exchange(false) && m_pWindow) {
    int w = 0, h = 0;
    SDL_GetWindowSize(m_pWindow, &w, &h);
    SDL_SetWindowSize(m_pWindow, std::min(w, kMaxBackBufferSide), std::min(h, kMaxBackBufferSide));
    m_bResizePending = true;
  }
  // Each new stop signal closes the window once, by the same path as a user close.
  if (!m_bQuit && platform::StopSignalCount() != m_nStopSignalsSeen) {
    m_nStopSignalsSeen = platform::StopSignalCount();
    HandleMessage(WM_CLOSE, 0, 0);  // as SDL's own quit event on a stop signal
  }
  if (m_bQuit) return false;
  if (m_bResizePending || m_bDeviceResetPending) LoseAndReset();
  if (m_nPauseRendering == 0) RunFrame();
  return !m_bQuit;
}

HRESULT COrvDXDevice::RunMainLoop(void*) {
  if (!m_pRenderer) {
    std::fprintf(
        stderr, "Orv_DX: RunMainLoop: there is no render device: call CreateMainWindow and CreateRenderDevice first\n");
    return E_FAIL;
  }
  if (m_bQuit) {
    std::fprintf(stderr, "Orv_DX: RunMainLoop: the main loop has ended already: a device runs one main loop\n");
    return E_FAIL;
  }
  while (Step()) {
  }
  // The destroyed callback runs once, after the loop, and only for a device that was created.
  if (m_bDeviceCreated) {
    m_bDeviceCreated = false;
    if (m_pfnDeviceDestroyed) m_pfnDeviceDestroyed();
  }
  return S_OK;
}

// Called only after a renderer reset, when every texture is gone. The glyph caches are emptied,
// and the dialog and texture managers are detached and then attached again to the renderer.
void COrvDXDevice::ReleaseRenderResources() {
  for (auto& f : m_fonts) f->ReleaseGlyphs();
  if (m_pDialogFont) m_pDialogFont->ReleaseGlyphs();
  m_dialogs.SetRenderTarget(nullptr, nullptr);
  m_textures.SetRenderer(nullptr);
  if (m_pRenderer) {
    m_dialogs.SetRenderTarget(m_pRenderer, m_pDialogFont.get());
    m_textures.SetRenderer(m_pRenderer);
  }
}

// Dialogs, textures and fonts go before the renderer they were made with, and the renderer goes
// before the window. The event filter is restored only while it is still this device's, so a
// filter installed later is left in place.
void COrvDXDevice::Cleanup() {
  m_dialogs.RemoveAllDialogs();
  m_dialogs.SetRenderTarget(nullptr, nullptr);
  m_textures.ReleaseTextures();
  m_textures.SetRenderer(nullptr);
  m_fonts.clear();
  m_pDialogFont.reset();
  if (m_bFilterInstalled) {
    SDL_EventFilter pfnFilter = nullptr;
    void* pContext = nullptr;
    if (SDL_GetEventFilter(&pfnFilter, &pContext) && pfnFilter == &COrvDXDevice::FilterOversizeWindow &&
        pContext == this)
      SDL_SetEventFilter(m_pfnPreviousFilter, m_pPreviousFilterContext);
    m_bFilterInstalled = false;
  }
  if (m_pRenderer) SDL_DestroyRenderer(m_pRenderer);
  m_pRenderer = nullptr;
  if (m_pWindow) SDL_DestroyWindow(m_pWindow);
  m_pWindow = nullptr;
  m_window.native = nullptr;
  m_window.nativeId = 0;
  // SDL video stays initialised until the process ends: message boxes and the input module
  // use it after the main loop, and SDL would unload the X and GL libraries that still hold
  // their own allocations.
  m_bDeviceCreated = false;
  // The device ends in quit, so RunMainLoop and Step refuse to run after Cleanup.
  m_bQuit = true;
}

// Pauses are counted: each true adds one and each false removes one, never going below 0. From (0,
// 0), Pause(true, false) gives time 1 and rendering 0, and two pauses need two resumes.
void COrvDXDevice::Pause(bool bPauseTime, bool bPauseRendering) {
  m_nPauseTime = std::max(0, m_nPauseTime + (bPauseTime ? 1 : -1));
  m_nPauseRendering = std::max(0, m_nPauseRendering + (bPauseRendering ? 1 : -1));
  m_clock.SetPaused(m_nPauseTime > 0);
}

HRESULT COrvDXDevice::SetGeneralDevice(IOrvGENDevice* pGeneralDevice) {
  m_pGeneralDevice = pGeneralDevice;
  return S_OK;
}

void COrvDXDevice::BeginFrame(bool bClearTarget, bool, bool) {
  if (!m_pRenderer) return;
  // From here on, text, shapes and dialogs queue in the overlay instead of drawing at once.
  m_bFrameBegun = true;
  m_overlay.clear();
  if (bClearTarget) {
    SDL_SetRenderDrawColor(m_pRenderer, ColourByte(m_clearColour.r), ColourByte(m_clearColour.g),
                           ColourByte(m_clearColour.b), ColourByte(m_clearColour.a));
    SDL_RenderClear(m_pRenderer);
  }
}

void COrvDXDevice::FinishFrame() {
  if (!m_pRenderer) return;
  // Queued items are drawn and the renderer is flushed, but nothing is presented.
  DrawOverlay();
  SDL_RenderFlush(m_pRenderer);
}

void COrvDXDevice::DrawOverlay() {
  // Drawing may not add to the overlay: it is moved out first.
  std::vector<OverlayItem> items;
  items.swap(m_overlay);
  // The begun flag is cleared while drawing, so DrawText and the dialog manager draw directly
  // instead of queueing again; it is restored afterwards.
  const bool begun = m_bFrameBegun;
  m_bFrameBegun = false;
  for (const OverlayItem& item : items) {
    if (item.nDialog >= 0)
      m_dialogs.DrawDialogNow(item.nDialog);
    else if (item.eShape != EShape::Text)
      DrawShapes(item);
    else
      DrawText(item.nFont, item.x, item.y, item.colour, item.text.c_str());
  }
  m_bFrameBegun = begun;
}

bool COrvDXDevice::DeferDialog(void* context, int32_t nDialog) {
  auto* self = static_cast<COrvDXDevice*>(context);
  // false tells the dialog manager to draw now; true means the dialog was queued by its number.
  if (!self->m_bFrameBegun) return false;
  self->m_overlay.push_back(ItemOf(nDialog, 0, 0, 0, OrvColour{}, std::string()));
  return true;
}

void COrvDXDevice::EndFrame() {
  if (!m_pRenderer || m_bInFrame) return;  // inside the loop the frame is presented after the render callback
  DrawOverlay();
  SDL_RenderPresent(m_pRenderer);
  m_bFrameBegun = false;
}

HRESULT COrvDXDevice::OnDeviceReset(int32_t, int32_t) { return S_OK; }

void COrvDXDevice::OnDeviceLost() {}

void COrvDXDevice::OnDeviceDestroyed() {
  // Glyph caches and textures are released, but the fonts stay, so font numbers remain valid.
  for (auto& f : m_fonts) f->ReleaseGlyphs();
  if (m_pDialogFont) m_pDialogFont->ReleaseGlyphs();
  m_textures.ReleaseTextures();
}

HRESULT COrvDXDevice::AddFont(int32_t nHeight, uint32_t, uint32_t nWeight, uint32_t, const char16_t* pszFaceName,
                              int32_t* pnFont) {
  if (!pszFaceName || !pnFont) return E_INVALIDARG;
  const std::string face = Utf16ToUtf8(pszFaceName);
  std::string reason;
  // Weights above 1000 are capped: 1500 becomes 1000.
  std::unique_ptr<CFont> font = CFont::Open(face, nHeight, static_cast<int32_t>(std::min(nWeight, 1000u)), &reason);
  if (!font) {
    std::fprintf(stderr, "Orv_DX: font '%s' not created: %s\n", face.c_str(), reason.c_str());
    return E_FAIL;
  }
  // A substituted face is reported once for each requested name.
  if (!SameFace(font->Match().family, face) &&
      std::find(m_reportedFaces.begin(), m_reportedFaces.end(), face) == m_reportedFaces.end()) {
    std::fprintf(stderr, "Orv_DX: font '%s' is drawn with '%s' (%s)\n", face.c_str(), font->Match().family.c_str(),
                 font->Match().file.c_str());
    m_reportedFaces.push_back(face);
  }
  m_fonts.push_back(std::move(font));
  *pnFont = static_cast<int32_t>(m_fonts.size() - 1);
  return S_OK;
}

CFont* COrvDXDevice::GetFont(int32_t nFont) {
  if (nFont < 0 || static_cast<size_t>(nFont) >= m_fonts.size()) return nullptr;
  return m_fonts[static_cast<size_t>(nFont)].get();
}

void COrvDXDevice::DrawText(int32_t nFont, int32_t x, int32_t y, OrvColour colour, const char* pszText) {
  CFont* font = GetFont(nFont);
  if (!font || !m_pRenderer) return;
  // Inside a begun frame the text is copied into the overlay and drawn at the present.
  if (m_bFrameBegun) {
    m_overlay.push_back(ItemOf(-1, nFont, x, y, colour, pszText));
    return;
  }
  font->Draw(m_pRenderer, pszText, x, y,
             SDL_Color{ColourByte(colour.r), ColourByte(colour.g), ColourByte(colour.b), ColourByte(colour.a)});
}

void COrvDXDevice::PrintText(int32_t nFont, int32_t x, int32_t y, uint32_t, OrvColour colour, const char* pszFormat,
                             ...) {
  if (!pszFormat || !GetFont(nFont) || !m_pRenderer) return;
  char buffer[512];
  va_list args;
  va_start(args, pszFormat);
  // The text is formatted into 512 bytes on the stack. A 600-character text is formatted a second
  // time into 601 bytes, with va_start run again because the first pass used up the list.
  const int needed = std::vsnprintf(buffer, sizeof buffer, pszFormat, args);
  va_end(args);
  if (needed < 0) return;
  if (static_cast<size_t>(needed) < sizeof buffer) {
    DrawText(nFont, x, y, colour, buffer);
    return;
  }
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  va_start(args, pszFormat);
  std::vsnprintf(text.data(), text.size(), pszFormat, args);
  va_end(args);
  DrawText(nFont, x, y, colour, text.c_str());
}

void COrvDXDevice::SetDeviceCreatedCallback(LPORVCALLBACKDEVICECREATED p) { m_pfnDeviceCreated = p; }
void COrvDXDevice::SetFrameMoveCallback(LPORVCALLBACKFRAMEMOVE p) { m_pfnFrameMove = p; }
void COrvDXDevice::SetFrameRenderCallback(LPORVCALLBACKFRAMERENDER p) { m_pfnFrameRender = p; }
void COrvDXDevice::SetMsgProcCallback(LPORVCALLBACKMSGPROC p) { m_pfnMsgProc = p; }
// Every mouse event reaches the mouse callback; the mask is accepted for the interface.
void COrvDXDevice::SetMouseCallback(LPORVCALLBACKMOUSE p, int32_t) { m_pfnMouse = p; }
void COrvDXDevice::SetDeviceResetCallback(LPORVCALLBACKDEVICERESET p) { m_pfnDeviceReset = p; }
void COrvDXDevice::SetDeviceLostCallback(LPORVCALLBACKDEVICELOST p) { m_pfnDeviceLost = p; }
void COrvDXDevice::SetDeviceDestroyedCallback(LPORVCALLBACKDEVICEDESTROYED p) { m_pfnDeviceDestroyed = p; }

float COrvDXDevice::GetFPS() { return m_clock.GetFPS(); }

void COrvDXDevice::SetPromptMode(bool bPromptMode) {
  m_bPromptMode = bPromptMode;
  // A prompt needs a free pointer: no grab and no relative mouse while it is open.
  if (bPromptMode && m_pWindow) {
    SDL_SetWindowGrab(m_pWindow, SDL_FALSE);
    SDL_SetRelativeMouseMode(SDL_FALSE);
  }
}

void COrvDXDevice::SetClearColour(const OrvColour* pColour) {
  if (pColour) m_clearColour = *pColour;
}

COrvDXDevice::OverlayItem COrvDXDevice::ItemOf(int32_t nDialog, int32_t nFont, int32_t x, int32_t y, OrvColour colour,
                                               std::string text) {
  // nDialog -1 marks a text or shape item; a number of 0 or more marks a queued dialog.
  OverlayItem item;
  item.nDialog = nDialog;
  item.nFont = nFont;
  item.x = x;
  item.y = y;
  item.colour = colour;
  item.text = std::move(text);
  return item;
}

void COrvDXDevice::AddShapes(OverlayItem item) {
  if (!m_pRenderer) return;
  if (m_bFrameBegun)
    m_overlay.push_back(std::move(item));
  else
    DrawShapes(item);
}

void COrvDXDevice::DrawShapes(const OverlayItem& item) {
  // The renderer's blend mode is saved and restored, so shapes always blend with alpha without
  // changing other drawing.
  SDL_BlendMode eMode = SDL_BLENDMODE_BLEND;
  SDL_GetRenderDrawBlendMode(m_pRenderer, &eMode);
  SDL_SetRenderDrawBlendMode(m_pRenderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(m_pRenderer, ColourByte(item.colour.r), ColourByte(item.colour.g), ColourByte(item.colour.b),
                         ColourByte(item.colour.a));
  const int nRects = static_cast<int>(item.rects.size());
  switch (item.eShape) {
    case EShape::FilledRects: SDL_RenderFillRectsF(m_pRenderer, item.rects.data(), nRects); break;
    case EShape::RectOutlines: SDL_RenderDrawRectsF(m_pRenderer, item.rects.data(), nRects); break;
    case EShape::Lines:
      // Ends are taken in pairs, start then end; a trailing unpaired end is skipped.
      for (size_t i = 0; i + 1 < item.ends.size(); i += 2)
        SDL_RenderDrawLineF(m_pRenderer, item.ends[i].x, item.ends[i].y, item.ends[i + 1].x, item.ends[i + 1].y);
      break;
    case EShape::Text: break;
  }
  SDL_SetRenderDrawBlendMode(m_pRenderer, eMode);
}

namespace {
std::vector<SDL_FRect> RectsOf(const OrvRect* pRects, int32_t n) {
  std::vector<SDL_FRect> rects;
  // A null pointer or a count of 0 or less gives an empty list, which FillRects and DrawRects
  // treat as nothing to draw.
  if (!pRects || n <= 0) return rects;
  rects.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) rects.push_back(SDL_FRect{pRects[i].x, pRects[i].y, pRects[i].w, pRects[i].h});
  return rects;
}
}  // namespace

void COrvDXDevice::FillRects(const OrvRect* pRects, int32_t n, OrvColour colour) {
  OverlayItem item = ItemOf(-1, 0, 0, 0, colour, std::string());
  item.eShape = EShape::FilledRects;
  item.rects = RectsOf(pRects, n);
  if (!item.rects.empty()) AddShapes(std::move(item));
}

void COrvDXDevice::DrawRects(const OrvRect* pRects, int32_t n, OrvColour colour) {
  OverlayItem item = ItemOf(-1, 0, 0, 0, colour, std::string());
  item.eShape = EShape::RectOutlines;
  item.rects = RectsOf(pRects, n);
  if (!item.rects.empty()) AddShapes(std::move(item));
}

void COrvDXDevice::DrawLines(const OrvLine* pLines, int32_t n, OrvColour colour) {
  if (!pLines || n <= 0) return;
  OverlayItem item = ItemOf(-1, 0, 0, 0, colour, std::string());
  item.eShape = EShape::Lines;
  // Each line adds two ends, so three lines reserve six points.
  item.ends.reserve(2 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    item.ends.push_back(SDL_FPoint{pLines[i].x0, pLines[i].y0});
    item.ends.push_back(SDL_FPoint{pLines[i].x1, pLines[i].y1});
  }
  AddShapes(std::move(item));
}

IOrvDialogManager* COrvDXDevice::GetDialogManager() { return &m_dialogs; }
IOrvTextureManager* COrvDXDevice::GetTextureManager() { return &m_textures; }
IOrvCamera* COrvDXDevice::GetCamera() { return &m_camera; }

}  // namespace modules::graphics
