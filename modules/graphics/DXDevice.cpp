#include "modules/graphics/DXDevice.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "modules/graphics/ResourcePath.h"

namespace orvdx {
namespace {

// Window messages that the platform header does not name.
constexpr UINT kWmXButtonDown = 0x020B;
constexpr UINT kWmXButtonUp = 0x020C;
constexpr WPARAM kMkXButton1 = 0x0020;
constexpr WPARAM kMkXButton2 = 0x0040;
constexpr int32_t kWheelDelta = 120;  // one wheel notch

// The face and size of the dialog controls' texts.
constexpr const char* kDialogFace = "Liberation Sans";
constexpr int32_t kDialogFontHeight = 13;

WPARAM MakeWParam(uint32_t lo, uint32_t hi) {
  return static_cast<WPARAM>((lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16));
}

// Windows virtual-key code of an SDL key, 0 for keys without one here.
WPARAM VirtualKey(SDL_Keycode key) {
  if (key >= 'a' && key <= 'z') return static_cast<WPARAM>(key - 'a' + 'A');
  if (key >= '0' && key <= '9') return static_cast<WPARAM>(key);
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<WPARAM>(0x70 + (key - SDLK_F1));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<WPARAM>(0x61 + (key - SDLK_KP_1));
  switch (key) {
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 0x0D;
    case SDLK_SPACE: return 0x20;
    case SDLK_TAB: return 0x09;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_DELETE: return 0x2E;
    case SDLK_INSERT: return 0x2D;
    case SDLK_HOME: return 0x24;
    case SDLK_END: return 0x23;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_LALT: case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_KP_0: return 0x60;
    default: return 0;
  }
}

Uint8 ColourByte(float f) { return static_cast<Uint8>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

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
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
  int opcode = 0, event = 0, error = 0;
  Display* display = info.info.x11.display;
  if (XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
      XQueryExtension(display, "DRI2", &opcode, &event, &error))
    return;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// SIGINT and SIGTERM received so far. The first asks the main loop to close the window as
// the window manager's close button does; a second one ends the process at once, even in the
// middle of a long frame.
std::atomic<int> g_nStopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int nSignal) {
  if (g_nStopSignals.fetch_add(1) == 0) return;
  static const char kText[] = "Orv_DX: a second stop signal: the program ends at once\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
  std::signal(nSignal, SIG_DFL);
  std::raise(nSignal);  // delivered with the default action once this handler returns
}

// Takes SIGINT and SIGTERM over from SDL, whose handler only queues a quit event that a long
// frame does not look at. Once per process.
void InstallStopSignalHandlers() {
  static bool s_bInstalled = false;
  if (s_bInstalled) return;
  s_bInstalled = true;
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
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
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
  if (::getpid() == g_nDisplayOwner) std::fflush(nullptr);
  ::_exit(kDisplayLostExitStatus);
}

// Xlib's handler is one for the whole process, also for connections that SDL opens later (its
// message boxes); it does nothing while the process has no X connection. Installed when the
// device is made, before the first message box, and again once SDL's video has started, in
// case SDL replaced it.
void InstallDisplayLostHandler() {
  g_nDisplayOwner = ::getpid();
  XSetIOErrorHandler(&OnDisplayConnectionLost);
}

}  // namespace

COrvDXDevice::COrvDXDevice() {
  m_window.proc = &COrvDXDevice::WindowProc;
  m_window.owner = this;
  m_dialogs.SetDeferRender(&COrvDXDevice::DeferDialog, this);
  m_lastFrame = m_fpsStart = Clock::now();
  InstallDisplayLostHandler();
}

COrvDXDevice::~COrvDXDevice() { Cleanup(); }

void* COrvDXDevice::GetNativeDevice() { return m_pRenderer; }

HWND COrvDXDevice::GetWindowHandle() { return m_pWindow ? &m_window : nullptr; }

HRESULT COrvDXDevice::CreateMainWindow(const char16_t* pszTitle, HINSTANCE, HICON, HMENU, int32_t x, int32_t y) {
  if (m_pWindow || m_bWindowDestroyed) {
    std::fprintf(stderr, "Orv_DX: CreateMainWindow: the device has a window already\n");
    return E_FAIL;
  }
  if (!m_bVideoInit) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "Orv_DX: cannot open the display: %s\n", SDL_GetError());
      return E_FAIL;
    }
    // Without a display SDL falls back to its invisible drivers; a window nobody can see is
    // no window. They are used only when SDL_VIDEODRIVER asks for them by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(wanted && std::strstr(wanted, driver))) {
      std::fprintf(stderr, "Orv_DX: cannot open the display: no display available (SDL chose '%s')\n", driver);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return E_FAIL;
    }
    m_bVideoInit = true;
    InstallDisplayLostHandler();
    InstallStopSignalHandlers();
  }
  m_nStopSignalsSeen = g_nStopSignals.load();
  const int px = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
  const int py = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
  m_pWindow = SDL_CreateWindow(Utf16ToUtf8(pszTitle).c_str(), px, py, 640, 480,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!m_pWindow) {
    std::fprintf(stderr, "Orv_DX: cannot create the window: %s\n", SDL_GetError());
    return E_FAIL;
  }
  m_window.native = m_pWindow;
  m_window.nativeId = SDL_GetWindowID(m_pWindow);
  return S_OK;
}

HRESULT COrvDXDevice::CreateRenderDevice(bool bWindowed, int32_t nWidth, int32_t nHeight, uint32_t) {
  if (!m_pWindow || m_bWindowDestroyed) {
    std::fprintf(stderr, "Orv_DX: CreateRenderDevice: there is no window\n");
    return E_FAIL;
  }
  if (m_pRenderer) {
    std::fprintf(stderr, "Orv_DX: CreateRenderDevice: the render device exists already\n");
    return E_FAIL;
  }
  if (nWidth <= 0 || nHeight <= 0 || nWidth > 16384 || nHeight > 16384) {
    std::fprintf(stderr, "Orv_DX: CreateRenderDevice: bad size %d x %d\n", nWidth, nHeight);
    return E_INVALIDARG;
  }
  SDL_SetWindowSize(m_pWindow, nWidth, nHeight);
  if (!bWindowed) SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP);
  PreferSoftwareWithoutDirectRendering(m_pWindow);
  m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!m_pRenderer) m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, 0);
  if (!m_pRenderer) {
    std::fprintf(stderr, "Orv_DX: cannot create the renderer: %s\n", SDL_GetError());
    return E_FAIL;
  }
  SDL_SetRenderDrawBlendMode(m_pRenderer, SDL_BLENDMODE_BLEND);
  SDL_ShowWindow(m_pWindow);
  SDL_GetRendererOutputSize(m_pRenderer, &m_nBackBufferWidth, &m_nBackBufferHeight);

  std::string reason;
  m_pDialogFont = CFont::Open(kDialogFace, kDialogFontHeight, 400, &reason);
  if (!m_pDialogFont) std::fprintf(stderr, "Orv_DX: dialog texts will not be drawn: %s\n", reason.c_str());
  m_dialogs.SetRenderTarget(m_pRenderer, m_pDialogFont.get());
  m_textures.SetRenderer(m_pRenderer);

  m_bDeviceCreated = true;
  m_fTime = 0.0;
  m_lastFrame = m_fpsStart = Clock::now();
  m_nFpsFrames = 0;
  if (m_pfnDeviceCreated) m_pfnDeviceCreated(m_pRenderer, nullptr);
  if (m_pfnDeviceReset) m_pfnDeviceReset(m_nBackBufferWidth, m_nBackBufferHeight);
  return S_OK;
}

LRESULT COrvDXDevice::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<COrvDXDevice*>(hWnd->owner);
  return self->HandleMessage(uMsg, wParam, lParam);
}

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
  HandleMessage(WM_DESTROY, 0, 0);
  m_bWindowDestroyed = true;
  m_bQuit = true;
  // The SDL window and renderer are freed by Cleanup, after the frame that closed them.
  SDL_HideWindow(m_pWindow);
}

void COrvDXDevice::OnWindowDestroyed() { m_bQuit = true; }

WPARAM COrvDXDevice::KeyStateBits() const {
  WPARAM bits = 0;
  if (m_nMouseButtons & SDL_BUTTON_LMASK) bits |= MK_LBUTTON;
  if (m_nMouseButtons & SDL_BUTTON_RMASK) bits |= MK_RBUTTON;
  if (m_nMouseButtons & SDL_BUTTON_MMASK) bits |= MK_MBUTTON;
  if (m_nMouseButtons & SDL_BUTTON_X1MASK) bits |= kMkXButton1;
  if (m_nMouseButtons & SDL_BUTTON_X2MASK) bits |= kMkXButton2;
  const SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) bits |= MK_SHIFT;
  if (mod & KMOD_CTRL) bits |= MK_CONTROL;
  return bits;
}

void COrvDXDevice::MouseMessage(UINT uMsg, WPARAM extra, int32_t x, int32_t y) {
  HandleMessage(uMsg, KeyStateBits() | extra, MAKELPARAM(x, y));
}

void COrvDXDevice::CallMouse(int32_t nWheel, int32_t x, int32_t y) {
  if (!m_pfnMouse) return;
  m_pfnMouse((m_nMouseButtons & SDL_BUTTON_LMASK) != 0, (m_nMouseButtons & SDL_BUTTON_RMASK) != 0,
             (m_nMouseButtons & SDL_BUTTON_MMASK) != 0, (m_nMouseButtons & SDL_BUTTON_X1MASK) != 0,
             (m_nMouseButtons & SDL_BUTTON_X2MASK) != 0, nWheel, x, y);
}

void COrvDXDevice::TranslateEvent(const SDL_Event& e) {
  const uint32_t ours = m_window.nativeId;
  switch (e.type) {
    case SDL_QUIT:
      HandleMessage(WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != ours) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          HandleMessage(WM_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          m_bResizePending = true;
          HandleMessage(WM_SIZE, 0, MAKELPARAM(e.window.data1, e.window.data2));
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          HandleMessage(WM_SETFOCUS, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          HandleMessage(WM_KILLFOCUS, 0, 0);
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != ours) break;
      MouseMessage(WM_MOUSEMOVE, 0, e.motion.x, e.motion.y);
      CallMouse(0, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.windowID != ours) break;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const uint32_t mask = SDL_BUTTON(e.button.button);
      m_nMouseButtons = down ? (m_nMouseButtons | mask) : (m_nMouseButtons & ~mask);
      UINT msg = 0;
      WPARAM extra = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        case SDL_BUTTON_X1: msg = down ? kWmXButtonDown : kWmXButtonUp; extra = MakeWParam(0, 1); break;
        case SDL_BUTTON_X2: msg = down ? kWmXButtonDown : kWmXButtonUp; extra = MakeWParam(0, 2); break;
        default: break;
      }
      if (msg) MouseMessage(msg, extra, e.button.x, e.button.y);
      CallMouse(0, e.button.x, e.button.y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.windowID != ours) break;
      int wx = 0, wy = 0, gx = 0, gy = 0;
      SDL_GetMouseState(&wx, &wy);
      SDL_GetGlobalMouseState(&gx, &gy);  // the wheel message carries screen coordinates
      // The message carries the turn as a signed 16-bit word: larger turns stay at its bounds.
      const int64_t notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -int64_t{e.wheel.y} : e.wheel.y;
      const auto delta = static_cast<int32_t>(std::clamp<int64_t>(notches * kWheelDelta, INT16_MIN, INT16_MAX));
      HandleMessage(WM_MOUSEWHEEL, KeyStateBits() | MakeWParam(0, static_cast<uint32_t>(delta)), MAKELPARAM(gx, gy));
      CallMouse(delta, wx, wy);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.windowID != ours) break;
      const WPARAM vk = VirtualKey(e.key.keysym.sym);
      if (!vk) break;
      // lParam: repeat count 1, bit 30 = key was down before, bit 31 = key is being released.
      uint32_t bits = 1;
      if (e.type == SDL_KEYUP) bits |= 0xC0000000u;
      else if (e.key.repeat) bits |= 0x40000000u;
      HandleMessage(e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, static_cast<LPARAM>(bits));
      break;
    }
    case SDL_TEXTINPUT: {
      if (e.text.windowID != ours) break;
      std::u16string units;
      const char* p = e.text.text;
      while (*p) {  // UTF-8 to UTF-16 units, one WM_CHAR each
        const auto c0 = static_cast<unsigned char>(*p);
        char32_t c = c0;
        int extra = c0 < 0x80 ? 0 : (c0 & 0xE0) == 0xC0 ? 1 : (c0 & 0xF0) == 0xE0 ? 2 : (c0 & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) {
          ++p;
          continue;
        }
        c = extra == 0 ? c0 : (c0 & (0x3F >> extra));
        int i = 1;
        for (; i <= extra && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80; ++i) c = (c << 6) | (p[i] & 0x3F);
        p += i;
        if (i <= extra) continue;  // cut short: skip
        if (c >= 0x10000) {
          units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
          units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          units += static_cast<char16_t>(c);
        }
      }
      for (char16_t u : units) HandleMessage(WM_CHAR, u, 1);
      break;
    }
    case SDL_RENDER_DEVICE_RESET:
      // Every texture of the renderer is gone: a device loss and a reset.
      m_bDeviceResetPending = true;
      break;
    default:
      break;
  }
}

void COrvDXDevice::LoseAndReset() {
  int32_t w = m_nBackBufferWidth, h = m_nBackBufferHeight;
  SDL_GetRendererOutputSize(m_pRenderer, &w, &h);
  const bool reset = m_bDeviceResetPending;
  m_bResizePending = m_bDeviceResetPending = false;
  if (!reset && w == m_nBackBufferWidth && h == m_nBackBufferHeight) return;
  if (m_pfnDeviceLost) m_pfnDeviceLost();
  m_dialogs.RemoveAllDialogs();
  if (reset) ReleaseRenderResources();
  m_nBackBufferWidth = w;
  m_nBackBufferHeight = h;
  if (m_pfnDeviceReset) m_pfnDeviceReset(w, h);
}

void COrvDXDevice::RunFrame() {
  const Clock::time_point now = Clock::now();
  float elapsed = std::chrono::duration<float>(now - m_lastFrame).count();
  m_lastFrame = now;
  if (m_nPauseTime > 0 || elapsed < 0.0f) elapsed = 0.0f;
  m_fTime += elapsed;

  m_bInFrame = true;
  m_bFrameBegun = false;
  const double time = m_fTime;
  if (m_pfnFrameMove) m_pfnFrameMove(time, elapsed);
  if (m_pfnFrameRender && !m_bQuit) m_pfnFrameRender(time, elapsed);
  m_bInFrame = false;
  if (m_bFrameBegun && !m_bQuit && m_pRenderer) {
    DrawOverlay();
    SDL_RenderPresent(m_pRenderer);
  }
  m_overlay.clear();
  m_bFrameBegun = false;

  ++m_nFpsFrames;
  const Clock::time_point end = Clock::now();
  const double window = std::chrono::duration<double>(end - m_fpsStart).count();
  if (window >= 0.5) {
    m_fFPS = static_cast<float>(m_nFpsFrames / window);
    m_nFpsFrames = 0;
    m_fpsStart = end;
  }
  const auto minPeriod = std::chrono::microseconds(1000000 / kMaxFramesPerSecond);
  const auto spent = end - now;
  if (spent < minPeriod)
    SDL_Delay(static_cast<Uint32>(std::chrono::duration_cast<std::chrono::milliseconds>(minPeriod - spent).count()));
}

bool COrvDXDevice::Step() {
  if (m_bQuit || !m_pRenderer) return false;
  SDL_Event e;
  if (m_nPauseRendering > 0 && SDL_WaitEventTimeout(&e, 20)) TranslateEvent(e);
  while (!m_bQuit && SDL_PollEvent(&e)) TranslateEvent(e);
  if (!m_bQuit && g_nStopSignals.load() != m_nStopSignalsSeen) {
    m_nStopSignalsSeen = g_nStopSignals.load();
    HandleMessage(WM_CLOSE, 0, 0);  // as SDL's own quit event on a stop signal
  }
  if (m_bQuit) return false;
  if (m_bResizePending || m_bDeviceResetPending) LoseAndReset();
  if (m_nPauseRendering == 0) RunFrame();
  return !m_bQuit;
}

HRESULT COrvDXDevice::RunMainLoop(void*) {
  if (!m_pRenderer || m_bQuit) {
    std::fprintf(stderr, "Orv_DX: RunMainLoop: there is no render device\n");
    return E_FAIL;
  }
  while (Step()) {
  }
  if (m_bDeviceCreated) {
    m_bDeviceCreated = false;
    if (m_pfnDeviceDestroyed) m_pfnDeviceDestroyed();
  }
  return S_OK;
}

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

void COrvDXDevice::Cleanup() {
  m_dialogs.RemoveAllDialogs();
  m_dialogs.SetRenderTarget(nullptr, nullptr);
  m_textures.ReleaseTextures();
  m_textures.SetRenderer(nullptr);
  m_fonts.clear();
  m_pDialogFont.reset();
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
  m_bQuit = true;
}

void COrvDXDevice::Pause(bool bPauseTime, bool bPauseRendering) {
  const bool wasTimePaused = m_nPauseTime > 0;
  m_nPauseTime = std::max(0, m_nPauseTime + (bPauseTime ? 1 : -1));
  m_nPauseRendering = std::max(0, m_nPauseRendering + (bPauseRendering ? 1 : -1));
  // The clock restarts at a resume, so the paused span never shows up as elapsed time.
  if (wasTimePaused != (m_nPauseTime > 0)) m_lastFrame = Clock::now();
}

HRESULT COrvDXDevice::SetGeneralDevice(IOrvGENDevice* pGeneralDevice) {
  m_pGeneralDevice = pGeneralDevice;
  return S_OK;
}

void COrvDXDevice::BeginFrame(bool bClearTarget, bool, bool) {
  if (!m_pRenderer) return;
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
  DrawOverlay();
  SDL_RenderFlush(m_pRenderer);
}

void COrvDXDevice::DrawOverlay() {
  // Drawing may not add to the overlay: it is moved out first.
  std::vector<OverlayItem> items;
  items.swap(m_overlay);
  const bool begun = m_bFrameBegun;
  m_bFrameBegun = false;
  for (const OverlayItem& item : items) {
    if (item.nDialog >= 0)
      m_dialogs.DrawDialogNow(item.nDialog);
    else
      DrawText(item.nFont, item.x, item.y, item.colour, item.text.c_str());
  }
  m_bFrameBegun = begun;
}

bool COrvDXDevice::DeferDialog(void* context, int32_t nDialog) {
  auto* self = static_cast<COrvDXDevice*>(context);
  if (!self->m_bFrameBegun) return false;
  self->m_overlay.push_back(OverlayItem{nDialog, 0, 0, 0, OrvColour{}, std::string()});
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
  for (auto& f : m_fonts) f->ReleaseGlyphs();
  if (m_pDialogFont) m_pDialogFont->ReleaseGlyphs();
  m_textures.ReleaseTextures();
}

HRESULT COrvDXDevice::AddFont(int32_t nHeight, uint32_t, uint32_t nWeight, uint32_t, const char16_t* pszFaceName,
                              int32_t* pnFont) {
  if (!pszFaceName || !pnFont) return E_INVALIDARG;
  const std::string face = Utf16ToUtf8(pszFaceName);
  std::string reason;
  std::unique_ptr<CFont> font = CFont::Open(face, nHeight, static_cast<int32_t>(std::min(nWeight, 1000u)), &reason);
  if (!font) {
    std::fprintf(stderr, "Orv_DX: font '%s' not created: %s\n", face.c_str(), reason.c_str());
    return E_FAIL;
  }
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
  if (m_bFrameBegun) {
    m_overlay.push_back(OverlayItem{-1, nFont, x, y, colour, pszText});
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

float COrvDXDevice::GetFPS() { return m_fFPS; }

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

IOrvDialogManager* COrvDXDevice::GetDialogManager() { return &m_dialogs; }
IOrvTextureManager* COrvDXDevice::GetTextureManager() { return &m_textures; }
IOrvCamera* COrvDXDevice::GetCamera() { return &m_camera; }

}  // namespace orvdx
