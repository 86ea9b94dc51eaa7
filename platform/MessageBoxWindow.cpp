#include "platform/MessageBoxWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FontMatch.h"
#include "platform/MessageBox.h"
#include "platform/StopSignals.h"

namespace platform {
namespace {

constexpr int kFontPixels = 15;
constexpr int kMaxTextWidth = 520;  // longer lines are wrapped at blanks
constexpr int kMinWidth = 280;
constexpr SDL_Color kBackground{240, 240, 240, 255};
constexpr SDL_Color kInk{0, 0, 0, 255};
constexpr SDL_Color kDefaultBorder{40, 40, 40, 255};  // the button Return answers

enum class Kind { kNone, kError, kInformation, kQuestion };

Kind KindOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return Kind::kError;
    case MB_ICONINFORMATION: return Kind::kInformation;
    case MB_ICONQUESTION: return Kind::kQuestion;
    default: return Kind::kNone;
  }
}

// The file of the face the game prints with ("ARIAL", Liberation Sans here), regular weight.
bool FindFontFile(std::string* file, int* index) {
  FontMatch match;
  if (!MatchFont("ARIAL", 400, &match, nullptr)) return false;
  *file = match.file;
  *index = match.nIndex;
  return true;
}

// Splits text into lines at '\n' and wraps each at blanks to at most kMaxTextWidth pixels
// (a single word wider than that keeps its own line).
std::vector<std::string> WrapText(TTF_Font* font, const std::string& text) {
  std::vector<std::string> lines;
  const auto width = [font](const std::string& s) {
    int w = 0, h = 0;
    TTF_SizeUTF8(font, s.c_str(), &w, &h);
    return w;
  };
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string line;
    size_t at = 0;
    while (at <= paragraph.size()) {
      const size_t blank = paragraph.find(' ', at);
      const std::string word = paragraph.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
      const std::string candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && width(candidate) > kMaxTextWidth) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
      if (blank == std::string::npos) break;
      at = blank + 1;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void FillRect(SDL_Renderer* r, int x, int y, int w, int h, SDL_Color c) {
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
  const SDL_Rect rect{x, y, w, h};
  SDL_RenderFillRect(r, &rect);
}

void FillDisc(SDL_Renderer* r, float cx, float cy, float radius, SDL_Color c) {
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
  for (int dy = -static_cast<int>(radius); dy <= static_cast<int>(radius); ++dy) {
    const float half = std::sqrt(std::max(0.0f, radius * radius - static_cast<float>(dy * dy)));
    SDL_RenderDrawLineF(r, cx - half, cy + static_cast<float>(dy), cx + half, cy + static_cast<float>(dy));
  }
}

// A stroke of the given thickness from (x0, y0) to (x1, y1), as two triangles.
void Stroke(SDL_Renderer* r, float x0, float y0, float x1, float y1, float thickness, SDL_Color c) {
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length <= 0.0f) return;
  const float nx = -dy / length * thickness / 2, ny = dx / length * thickness / 2;
  const SDL_Vertex v[4] = {{{x0 + nx, y0 + ny}, c, {0, 0}},
                           {{x1 + nx, y1 + ny}, c, {0, 0}},
                           {{x1 - nx, y1 - ny}, c, {0, 0}},
                           {{x0 - nx, y0 - ny}, c, {0, 0}}};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(r, nullptr, v, 4, indices, 6);
}

void DrawIcon(SDL_Renderer* r, Kind kind) {
  if (kind == Kind::kNone) return;
  const uint8_t* rgb = kind == Kind::kError         ? MessageBoxColours::kError
                       : kind == Kind::kInformation ? MessageBoxColours::kInformation
                                                    : MessageBoxColours::kQuestion;
  const SDL_Color disc{rgb[0], rgb[1], rgb[2], 255};
  const SDL_Color white{255, 255, 255, 255};
  const float size = MessageBoxLayout::kIconSize;
  const float cx = MessageBoxLayout::kMargin + size / 2, cy = MessageBoxLayout::kMargin + size / 2;
  FillDisc(r, cx, cy, size / 2, disc);
  const float u = size / 40.0f;  // the marks are laid out on a 40-unit square
  switch (kind) {
    case Kind::kError:
      Stroke(r, cx - 9 * u, cy - 9 * u, cx + 9 * u, cy + 9 * u, 5 * u, white);
      Stroke(r, cx - 9 * u, cy + 9 * u, cx + 9 * u, cy - 9 * u, 5 * u, white);
      break;
    case Kind::kInformation:
      FillDisc(r, cx, cy - 10 * u, 3 * u, white);
      Stroke(r, cx, cy - 3 * u, cx, cy + 12 * u, 5 * u, white);
      break;
    case Kind::kQuestion: {
      // The hook: an arc around (cx, cy - 6u) from the left over the top to the lower right,
      // then the stem down to the middle, and the dot.
      const float ax = cx, ay = cy - 6 * u, radius = 7 * u;
      const float pi = 3.14159265f;
      float px = ax + radius * std::cos(pi), py = ay - radius * std::sin(pi);
      for (int step = 1; step <= 12; ++step) {
        const float angle = pi - step * (pi + pi / 3) / 12;  // 180 degrees down to -60
        const float qx = ax + radius * std::cos(angle), qy = ay - radius * std::sin(angle);
        Stroke(r, px, py, qx, qy, 4.5f * u, white);
        FillDisc(r, qx, qy, 2.2f * u, white);  // rounds the joints
        px = qx, py = qy;
      }
      Stroke(r, px, py, cx, cy + 5 * u, 4.5f * u, white);
      FillDisc(r, cx, cy + 12 * u, 2.8f * u, white);
      break;
    }
    case Kind::kNone: break;
  }
}

// Windows of closed boxes, and the error handler that was in place before ours. A request that
// names a closed box (an X window is gone at once, while requests and replies about it may
// still be on their way) gives BadWindow, and Xlib's default handler ends the program on any
// error: errors about closed boxes are dropped, every other error goes to the old handler.
std::vector<unsigned long> g_closedBoxes;
XErrorHandler g_pfnPreviousXErrorHandler = nullptr;
bool g_bXErrorHandlerSet = false;

int IgnoreClosedBoxErrors(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow &&
      std::find(g_closedBoxes.begin(), g_closedBoxes.end(), error->resourceid) != g_closedBoxes.end())
    return 0;
  return g_pfnPreviousXErrorHandler ? g_pfnPreviousXErrorHandler(display, error) : 0;
}

// Remembers the X window of a box that is about to close (X11 only).
void NoteClosingBox(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  if (!g_bXErrorHandlerSet) {
    g_pfnPreviousXErrorHandler = XSetErrorHandler(&IgnoreClosedBoxErrors);
    g_bXErrorHandlerSet = true;
  }
  if (g_closedBoxes.size() >= 256) g_closedBoxes.erase(g_closedBoxes.begin());
  g_closedBoxes.push_back(info.info.x11.window);
}

// While a box is open, a lost X connection must not take its text with it: the text goes to
// stderr as on a system without a display, then the handler that was in place before (the
// graphics device's, which ends the process) runs. Xlib ends the process itself when the
// chain returns.
const std::string* g_pOpenCaption = nullptr;
const std::string* g_pOpenText = nullptr;
XIOErrorHandler g_pfnPreviousIOErrorHandler = nullptr;

int ReportOpenBoxOnDisplayLost(Display* display) {
  if (g_pOpenCaption && g_pOpenText) {
    std::fprintf(stderr, "%s: %s\n", g_pOpenCaption->c_str(), g_pOpenText->c_str());
    std::fflush(stderr);
  }
  return g_pfnPreviousIOErrorHandler ? g_pfnPreviousIOErrorHandler(display) : 0;
}

// Installs the hook for the time of one box (boxes do not nest on one thread).
class OpenBoxDisplayLostReport {
 public:
  OpenBoxDisplayLostReport(SDL_Window* window, const std::string& caption, const std::string& text) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    g_pOpenCaption = &caption;
    g_pOpenText = &text;
    g_pfnPreviousIOErrorHandler = XSetIOErrorHandler(&ReportOpenBoxOnDisplayLost);
    m_bInstalled = true;
  }
  ~OpenBoxDisplayLostReport() {
    if (!m_bInstalled) return;
    XSetIOErrorHandler(g_pfnPreviousIOErrorHandler);
    g_pOpenCaption = nullptr;
    g_pOpenText = nullptr;
  }
  OpenBoxDisplayLostReport(const OpenBoxDisplayLostReport&) = delete;
  OpenBoxDisplayLostReport& operator=(const OpenBoxDisplayLostReport&) = delete;

 private:
  bool m_bInstalled = false;
};

struct Button {
  const char* label;
  int answer;
  SDL_Rect rect;
  bool isDefault;
};

class Box {
 public:
  Box(const char* text, const char* caption, UINT type) : m_text(text), m_caption(caption), m_type(type) {}
  ~Box() {
    NoteClosingBox(m_window);
    for (SDL_Texture* t : m_lineTextures) SDL_DestroyTexture(t);
    for (SDL_Texture* t : m_labelTextures) SDL_DestroyTexture(t);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_font) TTF_CloseFont(m_font);
  }
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  bool Create(SDL_Window* parent) {
    std::string file;
    int index = 0;
    if (!FindFontFile(&file, &index)) return false;
    m_font = TTF_OpenFontIndex(file.c_str(), kFontPixels, index);
    if (!m_font) return false;

    const bool yesNo = (m_type & MB_TYPEMASK) == MB_YESNO;
    if (yesNo) {
      m_buttons.push_back({"Yes", IDYES, {}, true});
      m_buttons.push_back({"No", IDNO, {}, false});
      m_escapeAnswer = IDNO;
    } else {
      m_buttons.push_back({"OK", IDOK, {}, true});
      m_escapeAnswer = IDOK;
    }

    m_lines = WrapText(m_font, m_text);
    const int lineSkip = TTF_FontLineSkip(m_font);
    int textWidth = 0;
    for (const std::string& line : m_lines) {
      int w = 0, h = 0;
      TTF_SizeUTF8(m_font, line.c_str(), &w, &h);
      textWidth = std::max(textWidth, w);
    }
    const int textHeight = lineSkip * static_cast<int>(m_lines.size());
    const int textLeft = KindOf(m_type) == Kind::kNone ? MessageBoxLayout::kMargin : MessageBoxLayout::kTextLeft;
    const int buttonsWidth = static_cast<int>(m_buttons.size()) * MessageBoxLayout::kButtonWidth +
                             static_cast<int>(m_buttons.size() - 1) * MessageBoxLayout::kButtonGap;
    const int width = std::max({kMinWidth, textLeft + textWidth + 2 * MessageBoxLayout::kMargin,
                                buttonsWidth + 2 * MessageBoxLayout::kMargin});
    // Text centred on the icon when it is shorter than the icon.
    const int contentHeight = std::max(MessageBoxLayout::kIconSize, textHeight);
    m_textTop = MessageBoxLayout::kMargin + (contentHeight - textHeight) / 2;
    m_textLeft = textLeft;
    const int buttonTop = MessageBoxLayout::kMargin + contentHeight + 20;
    const int height = buttonTop + MessageBoxLayout::kButtonHeight + MessageBoxLayout::kMargin;
    int x = width - MessageBoxLayout::kMargin - buttonsWidth;
    for (Button& b : m_buttons) {
      b.rect = {x, buttonTop, MessageBoxLayout::kButtonWidth, MessageBoxLayout::kButtonHeight};
      x += MessageBoxLayout::kButtonWidth + MessageBoxLayout::kButtonGap;
    }

    m_window = SDL_CreateWindow(m_caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!m_window) return false;
    m_nWindowId = SDL_GetWindowID(m_window);
    // The software renderer: a few rectangles do not need OpenGL (which may run on the CPU).
    m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_renderer) return false;
    for (const std::string& line : m_lines) m_lineTextures.push_back(RenderText(line.c_str()));
    for (const Button& b : m_buttons) m_labelTextures.push_back(RenderText(b.label));
    if (parent) SDL_SetWindowModalFor(m_window, parent);
    return true;
  }

  int Run() {
    const OpenBoxDisplayLostReport report(m_window, m_caption, m_text);
    const int nStopSignals = StopSignalCount();
    // The server's own key events, to tell its releases from those SDL makes up.
    const Uint8 previousWmEvents = SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Keys that are down now were pressed before the box existed: they do not answer.
    SnapshotHeldKeys();
    SDL_ShowWindow(m_window);
    TakeFocus();
    Draw();
    int answer = -1;
    Uint32 lastDraw = SDL_GetTicks();
    while (answer < 0) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100)) answer = Handle(e);
      if (answer < 0 && StopSignalCount() != nStopSignals) answer = m_escapeAnswer;
      if (answer < 0) ForgetReleasedKeys();
      if (answer < 0 && (m_bDirty || SDL_GetTicks() - lastDraw > 500)) {
        Draw();
        lastDraw = SDL_GetTicks();
      }
    }
    SDL_EventState(SDL_SYSWMEVENT, previousWmEvents);
    SDL_HideWindow(m_window);
    for (SDL_Event& e : m_heldBack) SDL_PushEvent(&e);
    return answer;
  }

 private:
  SDL_Texture* RenderText(const char* text) {
    if (!*text) return nullptr;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(m_font, text, kInk);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(m_renderer, surface);
    SDL_FreeSurface(surface);
    return texture;
  }

  // The X display of the box, or null when it is not on X.
  Display* XDisplay() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
  }

  // The keys that answer, by their X key symbol.
  struct AnsweringKey {
    KeySym sym;
    SDL_Scancode scancode;
  };
  static constexpr AnsweringKey kAnswering[] = {
      {XK_Return, SDL_SCANCODE_RETURN}, {XK_KP_Enter, SDL_SCANCODE_KP_ENTER}, {XK_Escape, SDL_SCANCODE_ESCAPE}};

  // Whether the X server has the answering key down now; false for other keys and off X.
  bool DownAtServer(SDL_Scancode sc) const {
    Display* display = XDisplay();
    if (!display) return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (const AnsweringKey& key : kAnswering) {
      if (key.scancode != sc) continue;
      const KeyCode code = XKeysymToKeycode(display, key.sym);
      return code != 0 && (keys[code / 8] & (1 << (code % 8)));
    }
    return false;
  }

  // Marks the keys that are down now as held, except those the box has seen released since
  // it opened (a press of them now is a new one). SDL's own state knows only the keys pressed
  // while one of its windows had the focus, and its focus follows the X focus late (key
  // presses can reach the box before SDL gives it the focus): on X the server is asked.
  void SnapshotHeldKeys() {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int sc = 0; state && sc < count && sc < SDL_NUM_SCANCODES; ++sc)
      if (state[sc] && !m_releasedSinceOpen[sc]) m_held[sc] = true;
    for (const AnsweringKey& key : kAnswering)
      if (!m_releasedSinceOpen[key.scancode] && DownAtServer(key.scancode)) m_held[key.scancode] = true;
  }

  // A release event from the X server (to any window of the program) is a real release of
  // the key, whatever SDL makes of it.
  void NoteServerRelease(const SDL_SysWMmsg& msg) {
    if (msg.subsystem != SDL_SYSWM_X11 || msg.msg.x11.event.type != KeyRelease) return;
    Display* display = XDisplay();
    if (!display) return;
    for (const AnsweringKey& key : kAnswering) {
      if (XKeysymToKeycode(display, key.sym) != msg.msg.x11.event.xkey.keycode) continue;
      m_held[key.scancode] = false;
      m_releasedSinceOpen[key.scancode] = true;
    }
  }

  // A release that SDL drops (it does for a key it believes up, after a focus change) must
  // not leave the key held for good: the server is asked about the answering keys still held.
  void ForgetReleasedKeys() {
    if (!XDisplay()) return;
    for (const AnsweringKey& key : kAnswering) {
      if (!m_held[key.scancode] || DownAtServer(key.scancode)) continue;
      m_held[key.scancode] = false;
      m_releasedSinceOpen[key.scancode] = true;
    }
  }

  // Raises the box and gives it the keyboard focus, also when it is not the program's first
  // window and a window manager started after the program (which then keeps new windows
  // below the focused one): the manager is asked as a pager asks (_NET_ACTIVE_WINDOW from
  // source 2, a request of the user's, which focus-stealing prevention lets through), and the
  // focus is set directly for a display without a manager, where nobody else would move it.
  void TakeFocus() {
    SDL_RaiseWindow(m_window);
    SDL_SetWindowInputFocus(m_window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(m_window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
  }

  void Draw() {
    m_bDirty = false;
    SDL_SetRenderDrawColor(m_renderer, kBackground.r, kBackground.g, kBackground.b, 255);
    SDL_RenderClear(m_renderer);
    DrawIcon(m_renderer, KindOf(m_type));
    const int lineSkip = TTF_FontLineSkip(m_font);
    for (size_t i = 0; i < m_lineTextures.size(); ++i)
      Blit(m_lineTextures[i], m_textLeft, m_textTop + lineSkip * static_cast<int>(i));
    for (size_t i = 0; i < m_buttons.size(); ++i) {
      const Button& b = m_buttons[i];
      const SDL_Rect& r = b.rect;
      const SDL_Color border = b.isDefault ? kDefaultBorder : SDL_Color{120, 120, 120, 255};
      const int thickness = b.isDefault ? 2 : 1;
      FillRect(m_renderer, r.x, r.y, r.w, r.h, border);
      const SDL_Color face =
          m_pressed == static_cast<int>(i) ? SDL_Color{200, 200, 200, 255} : SDL_Color{225, 225, 225, 255};
      FillRect(m_renderer, r.x + thickness, r.y + thickness, r.w - 2 * thickness, r.h - 2 * thickness, face);
      int w = 0, h = 0;
      if (m_labelTextures[i] && SDL_QueryTexture(m_labelTextures[i], nullptr, nullptr, &w, &h) == 0)
        Blit(m_labelTextures[i], r.x + (r.w - w) / 2, r.y + (r.h - h) / 2);
    }
    SDL_RenderPresent(m_renderer);
  }

  void Blit(SDL_Texture* texture, int x, int y) {
    int w = 0, h = 0;
    if (!texture || SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) != 0) return;
    const SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(m_renderer, texture, nullptr, &dst);
  }

  int ButtonAt(int x, int y) const {
    const SDL_Point p{x, y};
    for (size_t i = 0; i < m_buttons.size(); ++i)
      if (SDL_PointInRect(&p, &m_buttons[i].rect)) return static_cast<int>(i);
    return -1;
  }

  // The answer an event gives, or -1.
  int Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_SYSWMEVENT: NoteServerRelease(*e.syswm.msg); return -1;
      case SDL_QUIT:
        m_heldBack.push_back(e);  // the program's own quit request, handed on afterwards
        return -1;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != m_nWindowId) {
          m_heldBack.push_back(e);
          return -1;
        }
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: return m_escapeAnswer;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            // SDL forgets the keys on a focus change and reports the held ones as fresh
            // presses right after this event: they are still the old presses.
            SnapshotHeldKeys();
            return -1;
          default: m_bDirty = true; return -1;
        }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Keys count whichever window SDL names: without a window manager the box may get
        // its keys while SDL still thinks another window has the focus.
        // A key answers when it is released after a press that the box saw begin, so that
        // the release does not reach the window below the box.
        const SDL_Scancode sc = e.key.keysym.scancode;
        if (sc < 0 || sc >= SDL_NUM_SCANCODES) return -1;
        if (e.type == SDL_KEYUP) {
          m_held[sc] = false;
          // On X, SDL also reports held keys as released when the focus moves: only the
          // server's own release events (above) count there.
          if (!XDisplay()) m_releasedSinceOpen[sc] = true;
          if (sc != m_pressedKey) return -1;
          m_pressedKey = SDL_SCANCODE_UNKNOWN;
          if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) return m_buttons.front().answer;
          return m_escapeAnswer;
        }
        if (e.key.repeat || m_held[sc]) return -1;
        m_held[sc] = true;
        if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER || sc == SDL_SCANCODE_ESCAPE) m_pressedKey = sc;
        return -1;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID != m_nWindowId || e.button.button != SDL_BUTTON_LEFT) return -1;
        m_pressed = ButtonAt(e.button.x, e.button.y);
        m_bDirty = true;
        return -1;
      case SDL_MOUSEBUTTONUP: {
        if (e.button.windowID != m_nWindowId || e.button.button != SDL_BUTTON_LEFT) return -1;
        const int pressed = m_pressed;
        m_pressed = -1;
        m_bDirty = true;
        if (pressed >= 0 && ButtonAt(e.button.x, e.button.y) == pressed) return m_buttons[pressed].answer;
        return -1;
      }
      default: return -1;
    }
  }

  std::string m_text, m_caption;
  UINT m_type;
  TTF_Font* m_font = nullptr;
  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  uint32_t m_nWindowId = 0;
  std::vector<std::string> m_lines;
  std::vector<SDL_Texture*> m_lineTextures, m_labelTextures;
  std::vector<Button> m_buttons;
  int m_escapeAnswer = IDOK;
  int m_textLeft = 0, m_textTop = 0;
  int m_pressed = -1;                                // button under a held left mouse button, or -1
  SDL_Scancode m_pressedKey = SDL_SCANCODE_UNKNOWN;  // answering key pressed in the box, not yet released
  bool m_bDirty = true;
  std::array<bool, SDL_NUM_SCANCODES> m_held{};
  std::array<bool, SDL_NUM_SCANCODES> m_releasedSinceOpen{};  // released at the server since the box opened
  std::vector<SDL_Event> m_heldBack;
};

bool OnDesktopDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

}  // namespace

int ShowMessageBoxWindow(SDL_Window* parent, const char* text, const char* caption, UINT type) {
  // Video and SDL_ttf are counted: the box takes a share of each and gives it back. Without
  // a display named in the environment video is not even tried (the attempt to reach a
  // Wayland compositor writes its own complaint to stderr).
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  if (!SDL_WasInit(SDL_INIT_VIDEO) && !named("DISPLAY") && !named("WAYLAND_DISPLAY")) return -1;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return -1;
  const int nStopSignals = StopSignalCount();
  int answer = -1;
  if (OnDesktopDisplay() && TTF_Init() == 0) {
    // The window that has the keyboard now gets it back when the box is gone: the focus
    // leaves with the box, and without a window manager nobody else would hand it back.
    SDL_Window* focus = SDL_GetKeyboardFocus();
    const Uint32 focusId = focus ? SDL_GetWindowID(focus) : 0;
    // A box without an owner belongs to the program's window that has the keyboard (the one
    // the user was in), so that it stays above that window.
    if (!parent && focus && (SDL_GetWindowFlags(focus) & SDL_WINDOW_SHOWN)) parent = focus;
    {
      Box box(text ? text : "", caption ? caption : "", type);
      if (box.Create(parent)) answer = box.Run();
    }
    TTF_Quit();
    if (answer >= 0 && focusId != 0 && (focus = SDL_GetWindowFromID(focusId)) != nullptr)
      SDL_SetWindowInputFocus(focus);
  }
  // A stop signal ends the program: video stays (as the graphics device leaves it), since SDL
  // would unload the X libraries under allocations they still hold.
  if (StopSignalCount() == nStopSignals) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return answer;
}

}  // namespace platform
