// SDL events to window messages, without a display: the events are made by hand. Expected
// numbers are the Windows values (message numbers, MK_* bits, key-message lParam bits).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "modules/graphics/EventTranslation.h"

namespace modules::graphics {
// gtest finds PrintTo by argument-dependent lookup in the type's namespace, so this definition
// must stay in modules::graphics. It prints failing messages as hex fields instead of raw bytes.
void PrintTo(const WindowMessage& m, std::ostream* os) {
  *os << std::hex << "{msg 0x" << m.uMsg << ", w 0x" << m.wParam << ", l 0x" << m.lParam << "}";
}
}  // namespace modules::graphics

namespace {

using modules::graphics::EventContext;
using modules::graphics::EventTranslation;
using modules::graphics::TranslateEvent;
using modules::graphics::WindowMessage;
using Messages = std::vector<WindowMessage>;

// Window ids: Context marks kOurs as the game's window, and events tagged kOther must be ignored.
constexpr uint32_t kOurs = 7;
constexpr uint32_t kOther = 8;

// Copies the translation's messages into a vector so whole lists compare with one EXPECT_EQ and
// print on failure.
Messages Of(const EventTranslation& t) { return Messages(t.Messages().begin(), t.Messages().end()); }

// Our window with the given held-button mask and keyboard modifiers. The pointer positions are
// left at EventContext's defaults.
EventContext Context(uint32_t nButtons = 0, uint16_t nModifiers = 0) {
  EventContext c;
  c.nWindowId = kOurs;
  c.nMouseButtons = nButtons;
  c.nModifiers = nModifiers;
  return c;
}

// The state field follows the event type. `repeat` non-zero marks an auto-repeated press, which
// sets the "was down" bit in lParam.
SDL_Event Key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0, uint32_t window = kOurs) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = window;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.sym = key;
  return e;
}

// Copies at most the size of the text field. Shorter input relies on the zero-initialised event
// for its terminator.
SDL_Event Text(const std::string& bytes, uint32_t window = kOurs) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  std::memcpy(e.text.text, bytes.data(), std::min(bytes.size(), sizeof e.text.text));
  return e;
}

// Builds a mouse-button event; the pointer position is given in the window's coordinates.
SDL_Event Button(Uint32 type, Uint8 button, int32_t x, int32_t y, uint32_t window = kOurs) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = window;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// data1 and data2 carry the new width and height for size events.
SDL_Event WindowEvent(Uint8 event, int32_t data1 = 0, int32_t data2 = 0, uint32_t window = kOurs) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = event;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

// lParam of key messages: repeat count 1; bit 30 the key was down before; bit 31 released.
constexpr LPARAM kPressed = 0x00000001;
constexpr LPARAM kRepeated = 0x40000001;
constexpr LPARAM kReleased = static_cast<LPARAM>(0xC0000001u);

// Each key must give the same virtual-key code on press, repeat and release. Left and right
// variants of Shift, Ctrl and Alt share one code, and keypad Enter shares the code of Return.
TEST(EventTranslationKeys, EveryKeyOfTheGameAndTheDialogHasItsVirtualKeyCode) {
  const struct {
    SDL_Keycode key;
    WPARAM vk;
  } cases[] = {
      {SDLK_ESCAPE, 0x1B},    {SDLK_RETURN, 0x0D},   {SDLK_KP_ENTER, 0x0D}, {SDLK_SPACE, 0x20},  {SDLK_TAB, 0x09},
      {SDLK_BACKSPACE, 0x08}, {SDLK_DELETE, 0x2E},   {SDLK_INSERT, 0x2D},   {SDLK_HOME, 0x24},   {SDLK_END, 0x23},
      {SDLK_PAGEUP, 0x21},    {SDLK_PAGEDOWN, 0x22}, {SDLK_LEFT, 0x25},     {SDLK_UP, 0x26},     {SDLK_RIGHT, 0x27},
      {SDLK_DOWN, 0x28},      {SDLK_a, 'A'},         {SDLK_n, 'N'},         {SDLK_y, 'Y'},       {SDLK_z, 'Z'},
      {SDLK_0, '0'},          {SDLK_9, '9'},         {SDLK_F1, 0x70},       {SDLK_F12, 0x7B},    {SDLK_KP_0, 0x60},
      {SDLK_KP_1, 0x61},      {SDLK_KP_9, 0x69},     {SDLK_LSHIFT, 0x10},   {SDLK_RSHIFT, 0x10}, {SDLK_LCTRL, 0x11},
      {SDLK_RCTRL, 0x11},     {SDLK_LALT, 0x12},     {SDLK_RALT, 0x12},     {SDLK_PAUSE, 0x13},  {SDLK_CAPSLOCK, 0x14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.key));
    // The three lines differ only in lParam: a first press, a repeat, and a release.
    EXPECT_EQ(Of(TranslateEvent(Key(SDL_KEYDOWN, c.key), Context())), (Messages{{WM_KEYDOWN, c.vk, kPressed}}));
    EXPECT_EQ(Of(TranslateEvent(Key(SDL_KEYDOWN, c.key, 1), Context())), (Messages{{WM_KEYDOWN, c.vk, kRepeated}}));
    EXPECT_EQ(Of(TranslateEvent(Key(SDL_KEYUP, c.key), Context())), (Messages{{WM_KEYUP, c.vk, kReleased}}));
  }
}

TEST(EventTranslationKeys, KeysWithoutACodeAndKeysOfOtherWindowsSendNothing) {
  const struct {
    const char* what;
    SDL_Event e;
  } cases[] = {
      {"F13", Key(SDL_KEYDOWN, SDLK_F13)},
      {"keypad plus", Key(SDL_KEYDOWN, SDLK_KP_PLUS)},
      {"unknown", Key(SDL_KEYDOWN, SDLK_UNKNOWN)},
      {"menu", Key(SDL_KEYDOWN, SDLK_MENU)},
      {"Escape down in another window", Key(SDL_KEYDOWN, SDLK_ESCAPE, 0, kOther)},
      {"A up in another window", Key(SDL_KEYUP, SDLK_a, 0, kOther)},
      {"text in another window", Text("a", kOther)},
      {"empty text", Text("")},
  };
  // Every case must produce no message at all, whether the key has no code, the event belongs to
  // another window, or the text is empty.
  for (const auto& c : cases) EXPECT_EQ(Of(TranslateEvent(c.e, Context())), Messages{}) << c.what;
}

// One WM_CHAR (lParam 1) per UTF-16 unit of the text.
Messages Chars(const std::u16string& units) {
  // Each message carries one UTF-16 code unit in wParam. A character outside the BMP therefore
  // gives two messages, one for each surrogate.
  Messages out;
  for (char16_t u : units) out.push_back({WM_CHAR, u, 1});
  return out;
}

// A code point above U+FFFF splits into a high and a low surrogate, for example U+1F600 into D83D
// DE00. String literals are split where a following hex digit would otherwise extend the escape.
TEST(EventTranslationText, CharactersBecomeUtf16UnitsWithSurrogatePairsOutsideTheBmp) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"a", u"a"},
      {"K\xC3\xBCgel", u"K\u00FCgel"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // U+1F600
      {"a\xF0\x90\x80\x80"
       "b",
       u"a\xD800\xDC00"
       "b"},                                  // U+10000, the first outside the BMP
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},  // U+10FFFF, the last code point
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Of(TranslateEvent(Text(c.bytes), Context())), Chars(c.units));
  }
}

// Each byte that cannot start or continue a valid sequence yields its own U+FFFD. A truncated
// three-byte sequence gives two replacements, and an overlong or out-of-range four-byte one gives
// four. Valid text around the bad bytes is kept.
TEST(EventTranslationText, EachMalformedByteIsOneReplacementCharacter) {
  const struct {
    const char* what;
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"truncated two-byte", "\xC3", u"\uFFFD"},
      {"truncated three-byte inside text",
       "a\xE2\x82"
       "b",
       u"a\uFFFD\uFFFD"
       "b"},
      {"truncated four-byte at the end", "a\xF0\x9F\x98", u"a\uFFFD\uFFFD\uFFFD"},
      {"overlong zero", std::string("\xC0\x80", 2), u"\uFFFD\uFFFD"},
      {"overlong slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lone continuation",
       "\x80"
       "a\xBF",
       u"\uFFFD"
       "a\uFFFD"},
      {"high surrogate encoded", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"low surrogate encoded", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid byte",
       "\xFF"
       "a",
       u"\uFFFD"
       "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Of(TranslateEvent(Text(c.bytes), Context())), Chars(c.units));
  }
}

TEST(EventTranslationText, AFullTextFieldWithoutTerminatorEndsAtTheField) {
  SDL_Event e = Text(std::string(sizeof(SDL_TextInputEvent::text), 'x'));
  // The bytes after the field (the rest of the event union) are not text.
  const size_t end = offsetof(SDL_TextInputEvent, text) + sizeof e.text.text;
  // Fills everything after the text field with 'y'. If the text were read past its field, extra
  // 'y' characters would show up.
  std::memset(reinterpret_cast<unsigned char*>(&e) + end, 'y', sizeof e - end);
  // One WM_CHAR per byte of the field, and nothing from the bytes that follow it.
  EXPECT_EQ(Of(TranslateEvent(e, Context())), Chars(std::u16string(sizeof e.text.text, u'x')));
  // A full field of lone continuation bytes gives one replacement per byte, again stopping at the
  // field's end.
  EXPECT_EQ(Of(TranslateEvent(Text(std::string(sizeof e.text.text, '\x80')), Context())),
            Chars(std::u16string(sizeof e.text.text, u'\uFFFD')));
}

// Masks for the two extra buttons in a mouse message's wParam.
constexpr WPARAM kMkX1 = 0x0020;
constexpr WPARAM kMkX2 = 0x0040;

TEST(EventTranslationMouse, ButtonsCarryTheButtonStateAfterTheEventAndTheModifiers) {
  // Mask bits in the state before the event, as held in EventContext and reported back in
  // nMouseButtons.
  const uint32_t L = SDL_BUTTON_LMASK, R = SDL_BUTTON_RMASK, M = SDL_BUTTON_MMASK, X1 = SDL_BUTTON_X1MASK,
                 X2 = SDL_BUTTON_X2MASK;
  const struct {
    const char* what;
    Uint32 type;
    Uint8 button;
    uint32_t before;
    uint16_t modifiers;
    UINT msg;
    WPARAM wParam;
    uint32_t after;
  } cases[] = {
      {"left down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0, 0x0201, MK_LBUTTON, L},
      {"left up", SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, L, 0, 0x0202, 0, 0},
      {"right down, left held", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, L, 0, 0x0204, MK_LBUTTON | MK_RBUTTON, L | R},
      {"right up, left held", SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, L | R, 0, 0x0205, MK_LBUTTON, L},
      {"middle down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 0, 0x0207, MK_MBUTTON, M},
      {"middle up", SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, M, 0, 0x0208, 0, 0},
      {"X1 down", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 0, 0, 0x020B, 0x00010000 | kMkX1, X1},
      {"X1 up", SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, X1, 0, 0x020C, 0x00010000, 0},
      {"X2 down, X1 held", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, X1, 0, 0x020B, 0x00020000 | kMkX1 | kMkX2, X1 | X2},
      {"X2 up", SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, X2, 0, 0x020C, 0x00020000, 0},
      {"left down with left Shift", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, KMOD_LSHIFT, 0x0201, MK_LBUTTON | MK_SHIFT,
       L},
      {"left down with right Ctrl", SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, KMOD_RCTRL, 0x0201,
       MK_LBUTTON | MK_CONTROL, L},
      {"left up with Shift, Ctrl, Alt", SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, L, KMOD_RSHIFT | KMOD_LCTRL | KMOD_ALT,
       0x0202, MK_SHIFT | MK_CONTROL, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case presses or releases at (300, 200), so all of them expect the same lParam.
    const EventTranslation t = TranslateEvent(Button(c.type, c.button, 300, 200), Context(c.before, c.modifiers));
    // 0x00C8012C has y 200 (0xC8) in the high word and x 300 (0x12C) in the low word. For an X
    // button, the high word of wParam tells which X button it is, beside the MK_ bits held after
    // the event. Alt has no MK_ bit, so the last case shows only Shift and Ctrl.
    EXPECT_EQ(Of(t), (Messages{{c.msg, c.wParam, 0x00C8012C}}));
    // The mask after the event: bits are added on a press and removed on a release.
    EXPECT_EQ(t.nMouseButtons, c.after);
    EXPECT_TRUE(t.bMouseReport);
    EXPECT_EQ(t.nWheel, 0);
    EXPECT_EQ(t.x, 300);
    EXPECT_EQ(t.y, 200);
  }
}

TEST(EventTranslationMouse, PointerCoordinatesAreSignedWords) {
  const struct {
    int32_t x, y;
    LPARAM lParam;
  } cases[] = {{0, 0, 0}, {1199, 899, 0x038304AF}, {-5, -7, 0xFFF9FFFB}, {-32768, 32767, 0x7FFF8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = kOurs;
    move.motion.x = c.x;
    move.motion.y = c.y;
    const EventTranslation t = TranslateEvent(move, Context(SDL_BUTTON_LMASK));
    EXPECT_EQ(Of(t), (Messages{{WM_MOUSEMOVE, MK_LBUTTON, c.lParam}}));
    // GET_X_LPARAM and GET_Y_LPARAM sign-extend the words, so the original negative values come
    // back.
    EXPECT_EQ(GET_X_LPARAM(t.messages[0].lParam), c.x);
    EXPECT_EQ(GET_Y_LPARAM(t.messages[0].lParam), c.y);
    EXPECT_EQ(t.nMouseButtons, SDL_BUTTON_LMASK);
    EXPECT_TRUE(t.bMouseReport);
    EXPECT_EQ(t.x, c.x);
    EXPECT_EQ(t.y, c.y);
  }
}

TEST(EventTranslationMouse, UnknownButtonsAndOtherWindowsLeaveTheButtonState) {
  for (const Uint8 button : {Uint8{0}, Uint8{33}, Uint8{255}}) {
    const EventTranslation t = TranslateEvent(Button(SDL_MOUSEBUTTONDOWN, button, 1, 2), Context(SDL_BUTTON_RMASK));
    EXPECT_EQ(Of(t), Messages{}) << int{button};
    EXPECT_EQ(t.nMouseButtons, SDL_BUTTON_RMASK) << int{button};
    // Buttons SDL has no mask for produce no message and leave the mask as it was, but still count
    // as a mouse report for our window.
    EXPECT_TRUE(t.bMouseReport) << int{button};
  }
  const EventTranslation other =
      TranslateEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2, kOther), Context(SDL_BUTTON_RMASK));
  EXPECT_EQ(Of(other), Messages{});
  EXPECT_EQ(other.nMouseButtons, SDL_BUTTON_RMASK);
  // A click in another window is not reported, and the mask stays as it was.
  EXPECT_FALSE(other.bMouseReport);
}

// One notch is 120. The result is clamped to int16: 273 notches give 32760, while 274 give 32880,
// which is clamped to 32767. A flipped direction negates the value, so INT32_MIN flipped ends at
// 32767. Zero is still translated and reported.
TEST(EventTranslationMouse, WheelTurnsInWheelDeltaUnitsAtTheScreenPosition) {
  const struct {
    int32_t y;
    bool flipped;
    int32_t delta;
  } cases[] = {{1, false, 120},
               {-1, false, -120},
               {1, true, -120},
               {3, false, 360},
               {273, false, 32760},
               {274, false, 32767},
               {-274, false, -32768},
               {INT32_MAX, false, 32767},
               {INT32_MIN, false, -32768},
               {INT32_MIN, true, 32767},
               {0, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + (c.flipped ? " flipped" : ""));
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = kOurs;
    e.wheel.y = c.y;
    e.wheel.direction = c.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    EventContext context = Context(SDL_BUTTON_MMASK, KMOD_LCTRL);
    // The window position is reported in x and y, while lParam carries the screen position.
    context.windowPointer = {40, 30};
    context.screenPointer = {-10, 1500};
    const EventTranslation t = TranslateEvent(e, context);
    // The delta is placed in the high word of wParam as a 16-bit two's-complement value, above the
    // MK_ bits.
    const WPARAM high = static_cast<WPARAM>(static_cast<uint16_t>(static_cast<int16_t>(c.delta))) << 16;
    // 0x05DCFFF6 is the screen position: y 1500 (0x05DC) and x -10 (0xFFF6).
    EXPECT_EQ(Of(t), (Messages{{WM_MOUSEWHEEL, high | MK_MBUTTON | MK_CONTROL, 0x05DCFFF6}}));
    EXPECT_TRUE(t.bMouseReport);
    EXPECT_EQ(t.nWheel, c.delta);
    EXPECT_EQ(t.x, 40);
    EXPECT_EQ(t.y, 30);
    EXPECT_EQ(t.nMouseButtons, SDL_BUTTON_MMASK);
  }
}

// Only SIZE_CHANGED produces WM_SIZE, with lParam 0x03000400 holding height 768 in the high word
// and width 1024 in the low word. RESIZED and EXPOSED produce nothing. A render device reset sends
// no message and only sets its flag.
TEST(EventTranslationWindow, CloseFocusAndSizeMessages) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event reset{};
  reset.type = SDL_RENDER_DEVICE_RESET;
  const struct {
    const char* what;
    SDL_Event e;
    Messages messages;
    bool resized;
    bool deviceReset;
  } cases[] = {
      {"quit", quit, {{WM_CLOSE, 0, 0}}, false, false},
      {"close", WindowEvent(SDL_WINDOWEVENT_CLOSE), {{WM_CLOSE, 0, 0}}, false, false},
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), {{WM_SETFOCUS, 0, 0}}, false, false},
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), {{WM_KILLFOCUS, 0, 0}}, false, false},
      {"size changed", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768), {{WM_SIZE, 0, 0x03000400}}, true, false},
      {"resized alone", WindowEvent(SDL_WINDOWEVENT_RESIZED, 1024, 768), {}, false, false},
      {"exposed", WindowEvent(SDL_WINDOWEVENT_EXPOSED), {}, false, false},
      {"render device reset", reset, {}, false, true},
      {"close of another window", WindowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, kOther), {}, false, false},
      {"size of another window", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 5, 5, kOther), {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // None of these events is a mouse report, and all of them keep the held-button mask from the
    // context.
    const EventTranslation t = TranslateEvent(c.e, Context(SDL_BUTTON_LMASK));
    EXPECT_EQ(Of(t), c.messages);
    EXPECT_EQ(t.bResized, c.resized);
    EXPECT_EQ(t.bRenderDeviceReset, c.deviceReset);
    EXPECT_FALSE(t.bMouseReport);
    EXPECT_EQ(t.nMouseButtons, SDL_BUTTON_LMASK);
  }
}

}  // namespace
