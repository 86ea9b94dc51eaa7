// Recording fakes of every device interface the game drives. Each call is written as one
// line to the trace sink ("DX.BeginFrame 1 1 0"), so tests compare call sequences. Results
// are configurable through public fields. Used in-process by the game tests and compiled
// into the fake module files of the loader tests.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "foundation/Vector3D.h"
#include "orv/IKvDevice.h"
#include "orv/IOrvAIDevice.h"
#include "orv/IOrvDADevice.h"
#include "orv/IOrvDIDevice.h"
#include "orv/IOrvDXDevice.h"
#include "orv/IOrvGENDevice.h"
#include "orv/IOrvPHDevice.h"
#include "orv/IOrvWSNDevice.h"
#include "platform/Window.h"

namespace fake {

using TraceSink = void (*)(const std::string& line);
// Every Note goes through this one pointer. While it is null, Note returns at once and writes
// nothing, so the fakes work without tracing; the fake module's factory and release point it at a
// file appender.
inline TraceSink g_sink = nullptr;

// The printf format attribute lets GCC and Clang check each Note format string against its
// arguments at compile time.
inline void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 512-byte stack buffer. vsnprintf cuts a longer line to 511 characters plus the
// terminator, so very long traces end early. Without a sink, Note returns before doing any
// formatting.
inline void Note(const char* format, ...) {
  if (!g_sink) return;
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  g_sink(buffer);
}

// Two instances exist, tagged "DXTex" and "KvTex", so a trace shows whose textures were loaded or
// released.
class TextureManager : public IOrvTextureManager {
 public:
  explicit TextureManager(const char* tag) : m_tag(tag) {}
  int32_t LoadTexture(const char* file, uint32_t a, float b, uint32_t c, uint32_t d, uint32_t e, float f, float g,
                      uint32_t h) override {
    // All nine parameters are traced, floats to one decimal, so tests can check the exact load
    // arguments.
    Note("%s.LoadTexture %s %u %.1f %u %u %u %.1f %.1f %u", m_tag, file, a, b, c, d, e, f, g, h);
    auto it = available.find(file);
    // Only files put in available succeed. For example, with available["a.png"] = 4, loading
    // "a.png" returns 4 and "b.png" returns -1.
    return it == available.end() ? -1 : it->second;
  }
  void ReleaseTextures() override { Note("%s.ReleaseTextures", m_tag); }
  std::map<std::string, int32_t> available;  // file name -> id; others fail

 private:
  // Not owned: the pointer is kept as given, and both callers pass string literals.
  const char* m_tag;
};

class Camera : public IOrvCamera {
 public:
  void UpdateCamera(float elapsed) override { Note("Camera.UpdateCamera %.3f", elapsed); }
  // Returns the address of the public view member, so a test can change the view before the game
  // reads it. Tests only print whether the pointer is null.
  const OrvViewState* GetViewState() override {
    Note("Camera.GetViewState");
    return &view;
  }
  OrvViewState view{0, 0, 1, 0};
};

class DialogManager : public IOrvDialogManager {
 public:
  // Writes dialogId (3 unless changed) through id before tracing, so id must not be null.
  HRESULT AddDialog(int32_t* id) override {
    *id = dialogId;
    Note("Dialog.AddDialog");
    return 0;
  }
  // The result is whatever consume holds. It decides whether the game treats the message as
  // handled by the dialog, as MessagesGoToTheDialogFirst checks.
  bool MsgProc(int32_t dialog, HWND, UINT msg, WPARAM, LPARAM) override {
    Note("Dialog.MsgProc %d 0x%x", dialog, msg);
    return consume;
  }
  HRESULT RenderDialog(int32_t dialog, float elapsed) override {
    Note("Dialog.RenderDialog %d %.3f", dialog, elapsed);
    return 0;
  }
  HRESULT AddCheckBox(int32_t dialog, int32_t id, const char16_t* text, int32_t x, int32_t y, int32_t w, int32_t h,
                      bool checked, uint32_t hotkey, bool isDefault) override {
    // bool arguments print as 0 or 1 through %d. The text is narrowed first so it fits a char
    // trace.
    Note("Dialog.AddCheckBox %d %d '%s' %d %d %d %d %d %u %d", dialog, id, Narrow(text).c_str(), x, y, w, h, checked,
         hotkey, isDefault);
    // Remembers each box's initial state by id, so GetCheckBoxChecked later returns what was
    // added.
    checkBoxes[id] = checked;
    return 0;
  }
  HRESULT AddRadioButton(int32_t dialog, int32_t id, uint32_t group, const char16_t* text, int32_t x, int32_t y,
                         int32_t w, int32_t h, bool selected, uint32_t hotkey, bool isDefault) override {
    Note("Dialog.AddRadioButton %d %d %u '%s' %d %d %d %d %d %u %d", dialog, id, group, Narrow(text).c_str(), x, y, w,
         h, selected, hotkey, isDefault);
    // Only a selected button changes radioChecked. An unselected one leaves the earlier selection
    // in place.
    if (selected) radioChecked = id;
    return 0;
  }
  HRESULT AddSlider(int32_t dialog, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t lo, int32_t hi,
                    int32_t value, bool isDefault) override {
    Note("Dialog.AddSlider %d %d %d %d %d %d %d %d %d %d", dialog, id, x, y, w, h, lo, hi, value, isDefault);
    return 0;
  }
  HRESULT SetDialogLocation(int32_t dialog, int32_t x, int32_t y) override {
    Note("Dialog.SetDialogLocation %d %d %d", dialog, x, y);
    return 0;
  }
  HRESULT SetDialogSize(int32_t dialog, int32_t w, int32_t h) override {
    Note("Dialog.SetDialogSize %d %d %d", dialog, w, h);
    return 0;
  }
  bool SetDialogTexture(int32_t dialog, int32_t index, const char16_t* file) override {
    Note("Dialog.SetDialogTexture %d %d '%s'", dialog, index, Narrow(file).c_str());
    // textureOk lets a test make texture assignment fail.
    return textureOk;
  }
  HRESULT SetDialogCallback(int32_t dialog, LPORVCALLBACKGUIEVENT cb) override {
    Note("Dialog.SetDialogCallback %d", dialog);
    // Keeps the GUI callback so a test can invoke it directly.
    callback = cb;
    return 0;
  }
  bool GetCheckBoxChecked(int32_t dialog, int32_t id) override {
    Note("Dialog.GetCheckBoxChecked %d %d", dialog, id);
    // operator[] inserts false for an id never added, so an unknown box reads as unchecked.
    return checkBoxes[id];
  }
  bool GetRadioButtonChecked(int32_t dialog, int32_t id) override {
    Note("Dialog.GetRadioButtonChecked %d %d", dialog, id);
    // radioChecked starts at 0, so a button with id 0 reads as checked before any selection.
    return radioChecked == id;
  }
  HRESULT SetRadioButtonChecked(int32_t dialog, int32_t id, bool checked, bool fromInput) override {
    Note("Dialog.SetRadioButtonChecked %d %d %d %d", dialog, id, checked, fromInput);
    // Unchecking does not clear radioChecked; the last checked id stays.
    if (checked) radioChecked = id;
    return 0;
  }
  int32_t GetSliderValue(int32_t dialog, int32_t id) override {
    Note("Dialog.GetSliderValue %d %d", dialog, id);
    // The same sliderValue is returned for every dialog and slider id.
    return sliderValue;
  }

  // Keeps only the low byte of each UTF-16 unit, so only ASCII text comes through unchanged;
  // u"ARIAL" becomes "ARIAL". A null pointer gives an empty string.
  static std::string Narrow(const char16_t* text) {
    std::string s;
    for (; text && *text; ++text) s += static_cast<char>(*text);
    return s;
  }

  // 3 is the id the tests expect in lines such as "Dialog.SetDialogSize 3 800 600".
  int32_t dialogId = 3;
  bool consume = false;
  bool textureOk = true;
  int32_t radioChecked = 0;
  std::map<int32_t, bool> checkBoxes;
  int32_t sliderValue = 0;
  LPORVCALLBACKGUIEVENT callback = nullptr;
};

class DX : public IOrvDXDevice {
 public:
  // The window's proc and owner let a message sent through GetWindowHandle reach the static
  // WindowProc, which traces it as "Window.Message".
  DX() : textures("DXTex") {
    window.proc = &DX::WindowProc;
    window.owner = this;
  }
  void* GetNativeDevice() override {
    Note("DX.GetNativeDevice");
    // The native device is the address of an int member; only the fact that it is not null
    // matters, as in "Kv.SetGraphicsDevice device".
    return &nativeDevice;
  }
  HRESULT CreateMainWindow(const char16_t* title, HINSTANCE, HICON icon, HMENU menu, int32_t x, int32_t y) override {
    // Null icon and menu pointers print in the C library's %p spelling, which the tests expect as
    // "(nil)".
    Note("DX.CreateMainWindow '%s' %p %p %d %d", DialogManager::Narrow(title).c_str(), icon, menu, x, y);
    return createWindowResult;
  }
  void OnWindowDestroyed() override { Note("DX.OnWindowDestroyed"); }
  // With runLoop: one frame, a device loss and reset to 800 x 600, another frame, and the
  // device's destruction, through the registered callbacks.
  HRESULT RunMainLoop(void* accel) override {
    // The accelerator pointer is only traced. With runLoop false the loop returns 0 at once and
    // fires no callbacks.
    Note("DX.RunMainLoop %p", accel);
    if (!runLoop) return 0;
    // Each callback is checked before being called, so a partial registration does not crash. The
    // two frames use times 1.0 and 1.5 with elapsed 0.02 and 0.5.
    if (frameMove) frameMove(1.0, 0.02f);
    if (frameRender) frameRender(1.0, 0.02f);
    if (lost) lost();
    if (reset) reset(800, 600);
    if (frameMove) frameMove(1.5, 0.5f);
    if (destroyed) destroyed();
    Note("DX.RunMainLoop end");
    return 0;
  }
  void Cleanup() override { Note("DX.Cleanup"); }
  HWND GetWindowHandle() override {
    Note("DX.GetWindowHandle");
    return &window;
  }
  void Pause(bool a, bool b) override { Note("DX.Pause %d %d", a, b); }
  HRESULT CreateRenderDevice(bool windowed, int32_t w, int32_t h, uint32_t flags) override {
    Note("DX.CreateRenderDevice %d %d %d %u", windowed, w, h, flags);
    // A failing result returns before any callback, so no game is built;
    // InitGraphicsStopsAtTheFirstFailure relies on this.
    if (createDeviceResult != 0) return createDeviceResult;
    // As on a real device, the created callback runs first, then reset with the requested size.
    // The game therefore builds its fonts and world inside this call.
    if (created) created(&nativeDevice, nullptr);
    if (reset) reset(w, h);
    return 0;
  }
  HRESULT SetGeneralDevice(IOrvGENDevice* general) override {
    // Only records whether a device was passed, not which one.
    Note("DX.SetGeneralDevice %s", general ? "device" : "null");
    return setGeneralResult;
  }
  void FinishFrame() override { Note("DX.FinishFrame"); }
  HRESULT OnDeviceReset(int32_t w, int32_t h) override {
    Note("DX.OnDeviceReset %d %d", w, h);
    return 0;
  }
  void OnDeviceLost() override { Note("DX.OnDeviceLost"); }
  void OnDeviceDestroyed() override { Note("DX.OnDeviceDestroyed"); }
  void BeginFrame(bool a, bool b, bool c) override { Note("DX.BeginFrame %d %d %d", a, b, c); }
  void EndFrame() override { Note("DX.EndFrame"); }
  HRESULT AddFont(int32_t h, uint32_t w, uint32_t weight, uint32_t mips, const char16_t* face, int32_t* id) override {
    // The id is the count before the increment, so the first font gets 0 and the second 1. The
    // failure check uses the count after it: with addFontFailAt 2, the first call returns 0 and
    // the second returns E_FAIL after still writing id 1. With 0, no call fails.
    Note("DX.AddFont %d %u %u %u '%s'", h, w, weight, mips, DialogManager::Narrow(face).c_str());
    *id = fonts++;
    return fonts == addFontFailAt ? E_FAIL : 0;
  }
  void PrintText(int32_t font, int32_t x, int32_t y, uint32_t flags, OrvColour c, const char* format, ...) override {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The trace holds the raw format in brackets and the formatted text, so tests check both. The
    // text is cut to 255 characters, and the whole line to Note's limit.
    Note("DX.PrintText %d %d %d %u (%g,%g,%g,%g) [%s] %s", font, x, y, flags, c.r, c.g, c.b, c.a, format, text);
  }
  void SetDeviceCreatedCallback(LPORVCALLBACKDEVICECREATED cb) override {
    Note("DX.SetDeviceCreatedCallback");
    // Each setter only stores its pointer for later firing. Tests compare the stored pointers with
    // the game's functions, for example dx.created against &OnCreateDeviceCallback.
    created = cb;
  }
  void SetFrameMoveCallback(LPORVCALLBACKFRAMEMOVE cb) override {
    Note("DX.SetFrameMoveCallback");
    frameMove = cb;
  }
  void SetFrameRenderCallback(LPORVCALLBACKFRAMERENDER cb) override {
    Note("DX.SetFrameRenderCallback");
    frameRender = cb;
  }
  void SetMsgProcCallback(LPORVCALLBACKMSGPROC cb) override {
    Note("DX.SetMsgProcCallback");
    msgProc = cb;
  }
  void SetMouseCallback(LPORVCALLBACKMOUSE cb, int32_t mask) override {
    Note("DX.SetMouseCallback %d", mask);
    // The mask is traced but not stored.
    mouse = cb;
  }
  void SetDeviceResetCallback(LPORVCALLBACKDEVICERESET cb) override {
    Note("DX.SetDeviceResetCallback");
    reset = cb;
  }
  void SetDeviceLostCallback(LPORVCALLBACKDEVICELOST cb) override {
    Note("DX.SetDeviceLostCallback");
    lost = cb;
  }
  void SetDeviceDestroyedCallback(LPORVCALLBACKDEVICEDESTROYED cb) override {
    Note("DX.SetDeviceDestroyedCallback");
    destroyed = cb;
  }
  // Not traced, so frame-rate queries don't appear in frame sequences. A test's 59.6 shows as
  // "fps: 60" through the game's %0.0f.
  float GetFPS() override { return fps; }
  void SetPromptMode(bool on) override { Note("DX.SetPromptMode %d", on); }
  void SetClearColour(const OrvColour* c) override { Note("DX.SetClearColour (%g,%g,%g,%g)", c->r, c->g, c->b, c->a); }
  // With hasDialog false the game gets a null dialog manager and must go on without it.
  IOrvDialogManager* GetDialogManager() override { return hasDialog ? &dialogs : nullptr; }
  IOrvTextureManager* GetTextureManager() override { return &textures; }
  IOrvCamera* GetCamera() override { return &camera; }

  // Static because its address is stored in window.proc. The message prints in hex, so a close
  // request shows as "Window.Message 0x10 0 0".
  static LRESULT WindowProc(HWND, UINT msg, WPARAM w, LPARAM l) {
    Note("Window.Message 0x%x %lu %ld", msg, static_cast<unsigned long>(w), static_cast<long>(l));
    return 0;
  }

  // The address of this member serves as the HWND that GetWindowHandle returns.
  PlatformWindow window;
  int nativeDevice = 0;
  bool runLoop = false;
  HRESULT createWindowResult = 0;
  HRESULT createDeviceResult = 0;
  HRESULT setGeneralResult = 0;
  int32_t addFontFailAt = 0;  // 1: the first AddFont fails, 2: the second
  // Counts AddFont calls and supplies the next font id. Tests reset it to 0 between cases.
  int32_t fonts = 0;
  float fps = 60.0f;
  bool hasDialog = true;
  // The dialog manager, texture manager and camera are members returned by pointer, so they live
  // as long as the DX object.
  DialogManager dialogs;
  TextureManager textures;
  Camera camera;
  LPORVCALLBACKDEVICECREATED created = nullptr;
  LPORVCALLBACKDEVICERESET reset = nullptr;
  LPORVCALLBACKDEVICELOST lost = nullptr;
  LPORVCALLBACKDEVICEDESTROYED destroyed = nullptr;
  LPORVCALLBACKFRAMEMOVE frameMove = nullptr;
  LPORVCALLBACKFRAMERENDER frameRender = nullptr;
  LPORVCALLBACKMSGPROC msgProc = nullptr;
  LPORVCALLBACKMOUSE mouse = nullptr;
};

class SpriteRenderer : public IKvSpriteRenderer {
 public:
  void DrawSprite(int32_t texture, const CVector3D* p, uint32_t a, uint32_t b) override {
    // p is dereferenced, so callers must pass a position.
    Note("Sprites.DrawSprite %d (%g,%g,%g) %u %u", texture, p->x, p->y, p->z, a, b);
  }
};

class Kv : public IKvDevice {
 public:
  Kv() : textures("KvTex") {}
  HRESULT Init() override {
    Note("Kv.Init");
    return initResult;
  }
  HRESULT Release() override {
    Note("Kv.Release");
    return 0;
  }
  int32_t LoadPrototype(KvPrototype*, const char* file, LPKVUNITEVENTHANDLER h) override {
    Note("Kv.LoadPrototype %s", file);
    // Only file names in prototypes load (result 1). Any other returns 0 and keeps the previous
    // handler.
    if (!prototypes.count(file)) return 0;
    // Keeps the handler so SendUnitMessage can pass unit messages back to the game.
    handler = h;
    return 1;
  }
  HRESULT SetGraphicsDevice(void* native) override {
    Note("Kv.SetGraphicsDevice %s", native ? "device" : "null");
    return 0;
  }
  void RenderUnits(const double* t, const float* e, KvRenderState* s, int32_t n) override {
    // t and e are dereferenced and must not be null. The render state is traced only as null or
    // not.
    Note("Kv.RenderUnits %.2f %.3f %s %d", *t, *e, s ? "state" : "null", n);
  }
  void UpdateUnits(const int32_t* unit, const double* t, const float* e, int32_t flags,
                   const OrvViewState* view) override {
    Note("Kv.UpdateUnits %d %.2f %.3f %d %s", *unit, *t, *e, flags, view ? "view" : "null");
  }
  HRESULT OnDeviceReset(int32_t flags, const OrvViewState* view) override {
    Note("Kv.OnDeviceReset %d %s", flags, view ? "view" : "null");
    // resetResult lets a test fail the unit reset, as ResetEndsEarlyWhenInputOrUnitResetFails
    // does.
    return resetResult;
  }
  void OnDeviceLost() override { Note("Kv.OnDeviceLost"); }
  void ReleaseUnits() override { Note("Kv.ReleaseUnits"); }
  int32_t CreateUnit(int32_t* unit, const KvPrototype*) override {
    Note("Kv.CreateUnit");
    // When creation is switched off, returns 0 without writing unit. Otherwise it writes
    // unitHandle (7 by default) and returns 1.
    if (!createUnitOk) return 0;
    *unit = unitHandle;
    return 1;
  }
  void SetUnitPosition(const int32_t* unit, const CVector3D* p) override {
    Note("Kv.SetUnitPosition %d (%g,%g,%g)", *unit, p->x, p->y, p->z);
  }
  void PlayAction(const int32_t* unit, int32_t* flags, const char* action) override {
    Note("Kv.PlayAction %d %d %s", *unit, *flags, action);
  }
  void PlaceUnit(int32_t unit, const CVector3D* p) override {
    Note("Kv.PlaceUnit %d (%g,%g,%g)", unit, p->x, p->y, p->z);
  }
  void TickUnit(const int32_t* unit, int32_t n) override { Note("Kv.TickUnit %d %d", *unit, n); }
  void SendUnitMessage(int32_t unit, int32_t sender, int32_t msg, int32_t p1, int32_t p2) override {
    Note("Kv.SendUnitMessage %d %d %d %d %d", unit, sender, msg, p1, p2);
    // Forwards the message at once to the handler LoadPrototype stored, so the game's handler runs
    // inside this call and its own traces follow this line.
    if (handler) handler(unit, sender, msg, p1, p2);
  }
  IOrvTextureManager* GetTextureManager() override { return &textures; }
  IKvSpriteRenderer* GetSpriteRenderer() override { return &sprites; }

  HRESULT initResult = 0;
  HRESULT resetResult = 0;
  bool createUnitOk = true;
  int32_t unitHandle = 7;
  std::set<std::string> prototypes;  // files that load
  LPKVUNITEVENTHANDLER handler = nullptr;
  TextureManager textures;
  SpriteRenderer sprites;
};

class DI : public IOrvDIDevice {
 public:
  int Init(HWND window, const RECT* cage, bool flush) override {
    // cage is dereferenced and must not be null. A reset to 800 x 600 is expected to print
    // (0,0,795,595).
    Note("DI.Init %s (%d,%d,%d,%d) %d", window ? "window" : "null", cage->left, cage->top, cage->right, cage->bottom,
         flush);
    // A nonzero initResult makes the game's reset stop before it builds the game; the test uses 2.
    return initResult;
  }
  void Release() override { Note("DI.Release"); }
  // The untraced queries return fixed values, which keeps frame traces short.
  bool IsRunning() override { return true; }
  bool GetJoystick(char*) override { return false; }
  int Update() override {
    Note("DI.Update");
    return 0;
  }
  // Returns 7 for every query and leaves the point unwritten.
  int GetPosition(int, POINT*) override { return 7; }
  int GetJoystickAxes(float* x, float* y) override {
    *x = *y = 0.0f;
    return 0;
  }
  POINT GetMouseDelta() override { return POINT{0, 0}; }
  bool IsPressed(int kind, unsigned index) override {
    Note("DI.IsPressed %d %u", kind, index);
    // The same escapeDown answer is given for every kind and index. Tests toggle it to drive the
    // game's escape prompt.
    return escapeDown;
  }
  bool IsReleased(int, unsigned) override { return false; }

  int initResult = 0;
  bool escapeDown = false;
};

class DA : public IOrvDADevice {
 public:
  // Only Release is traced. LoadSound returns 13 without writing the sound id.
  int32_t Init(HWND, const char*, bool, bool) override { return 0; }
  void Release() override { Note("DA.Release"); }
  bool IsRunning() override { return false; }
  void StopAll() override {}
  int32_t LoadSound(const char*, uint32_t*) override { return 13; }
  void Play(uint32_t, bool) override {}
  void Stop(uint32_t) override {}
  void SetListener(OrvVector, OrvVector, OrvVector, OrvVector) override {}
  void SetSoundPosition(OrvVector, uint32_t) override {}
  void SetSoundDirection(OrvVector, OrvVector, uint32_t) override {}
  void SetSoundMaxDistance(float, uint32_t) override {}
};

class AI : public IOrvAIDevice {
 public:
  // Inert: every query returns a fixed empty answer, such as PATH_NONE, PATH_IDLE or -1 from
  // AddUnit, and only Release is traced.
  int32_t Init() override { return 0; }
  void Release() override { Note("AI.Release"); }
  int32_t Reserved(int32_t, int32_t, int32_t) override { return 0; }
  int32_t AddUnit(int32_t, const AIUnitDesc*) override { return -1; }
  bool RemoveUnit(int32_t) override { return false; }
  void CreateMap(int32_t, int32_t, int32_t, int32_t) override {}
  void FollowPath(int32_t, int32_t, int32_t, int32_t) override {}
  int32_t FindPath(int32_t, int32_t, int32_t, int32_t, int32_t) override { return PATH_NONE; }
  int32_t GetPathLength(int32_t) override { return 0; }
  int32_t GetPathPosition(int32_t) override { return 0; }
  int32_t GetPathStatus(int32_t) override { return PATH_IDLE; }
  int8_t GetTile(int32_t, int32_t) override { return 0; }
  void SetTile(int32_t, int32_t, int8_t) override {}
  int32_t GetNextX(int32_t) override { return 0; }
  int32_t GetNextY(int32_t) override { return 0; }
};

class GEN : public IOrvGENDevice {
 public:
  // The game only releases these devices, so the fakes trace Release to check release order.
  HRESULT Release() override {
    Note("GEN.Release");
    return 0;
  }
};

class PH : public IOrvPHDevice {
 public:
  HRESULT Release() override {
    Note("PH.Release");
    return 0;
  }
};

class WSN : public IOrvWSNDevice {
 public:
  HRESULT Release() override {
    Note("WSN.Release");
    return 0;
  }
};

}  // namespace fake
