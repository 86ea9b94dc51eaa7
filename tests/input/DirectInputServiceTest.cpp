// The input service's own rules: its entry, the key map of the SDL back end, and how its
// SDL devices answer misuse and a window that is not in front (no display needed).
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstring>
#include <set>

#include "platform/dinput/DirectInput.h"
#include "platform/Window.h"

namespace {

// Refusals by version and interface: below 0x0800 counts as old, above it as beta. Any interface
// other than IID_IDirectInput8A, or any outer object, gets no interface.
TEST(DirectInputService, CreateChecksVersionInterfaceAndOuter) {
  struct Case {
    DWORD version;
    GUID riid;
    bool outer;
    HRESULT expected;
  };
  const GUID other = GUID_SysMouse;
  int dummy = 0;
  for (const Case& c :
       {Case{0x0700, IID_IDirectInput8A, false, DIERR_OLDDIRECTINPUTVERSION},
        Case{0x0900, IID_IDirectInput8A, false, DIERR_BETADIRECTINPUTVERSION},
        Case{0x0800, other, false, DIERR_NOINTERFACE}, Case{0x0800, IID_IDirectInput8A, true, DIERR_NOINTERFACE}}) {
    // The output starts non-null, so the check below proves that each refused call clears it.
    void* out = &dummy;
    EXPECT_EQ(platform::DirectInput8Create(nullptr, c.version, c.riid, &out, c.outer ? &dummy : nullptr), c.expected);
    EXPECT_EQ(out, nullptr);
  }
  // Even with a valid version and interface, a null output pointer is an invalid parameter.
  EXPECT_EQ(platform::DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr), DIERR_INVALIDPARAM);
}

TEST(DirectInputService, EveryKeyOfAStandardKeyboardHasItsOwnCode) {
  using platform::dinput::KeyCodeFromSdlScancode;
  EXPECT_EQ(KeyCodeFromSdlScancode(SDL_SCANCODE_ESCAPE), 1);
  // Keys that share a position with a main-block key carry 0x80 on top of its code, as keypad
  // Enter 0x9C does beside Return 0x1C.
  const std::pair<SDL_Scancode, uint8_t> known[] = {
      {SDL_SCANCODE_A, 0x1E},        {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_UP, 0xC8},       {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_F12, 0x58},      {SDL_SCANCODE_PAUSE, 0xC5},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_GRAVE, 0x29},    {SDL_SCANCODE_LGUI, 0xDB},   {SDL_SCANCODE_APPLICATION, 0xDD}};
  for (const auto& [sdl, dik] : known) EXPECT_EQ(KeyCodeFromSdlScancode(sdl), dik) << sdl;

  // The 105 keys of a standard PC keyboard: letters, digits, F1-F12, the main block,
  // the navigation block, the arrows and the keypad.
  std::vector<SDL_Scancode> keys;
  // These ranges rely on SDL's scancode order: A to Z, then 1 to 0.
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_0; ++sc) keys.push_back(SDL_Scancode(sc));  // 36
  for (int sc = SDL_SCANCODE_RETURN; sc <= SDL_SCANCODE_SLASH; ++sc)
    if (sc != SDL_SCANCODE_NONUSHASH) keys.push_back(SDL_Scancode(sc));  // 12
  // From caps lock to the keypad's period: F1-F12, the navigation block, the arrows and the
  // keypad, as SDL orders them.
  for (int sc = SDL_SCANCODE_CAPSLOCK; sc <= SDL_SCANCODE_KP_PERIOD; ++sc) keys.push_back(SDL_Scancode(sc));
  for (SDL_Scancode sc : {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_LCTRL,
                          SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RCTRL,
                          SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RALT, SDL_SCANCODE_RGUI})
    keys.push_back(sc);
  // The uniqueness check below only means "every key" if the lists really add up to 105.
  EXPECT_EQ(keys.size(), 105u);
  // A set drops duplicates, so a size equal to keys.size() shows that no two keys share a code.
  std::set<uint8_t> codes;
  for (SDL_Scancode sc : keys) {
    const uint8_t code = KeyCodeFromSdlScancode(sc);
    EXPECT_NE(code, 0) << SDL_GetScancodeName(sc);
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), keys.size());
  // Scancodes outside SDL's range, below zero or at SDL_NUM_SCANCODES, give 0, the same "no code"
  // value the loop rejects.
  EXPECT_EQ(KeyCodeFromSdlScancode(-1), 0);
  EXPECT_EQ(KeyCodeFromSdlScancode(SDL_NUM_SCANCODES), 0);
}

// Each test gets a fresh service; TearDown releases the devices before the service that made them.
class SdlServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(platform::dinput::CreateSdlService(&input), DI_OK); }
  void TearDown() override {
    if (keyboard) keyboard->Release();
    if (mouse) mouse->Release();
    input->Release();
  }
  IDirectInput8A* input = nullptr;
  IDirectInputDevice8A* keyboard = nullptr;
  IDirectInputDevice8A* mouse = nullptr;
  // The id 4242 matches no SDL window, so the devices see a window that never has the focus.
  PlatformWindow window{nullptr, nullptr, nullptr, 4242};  // no such SDL window
};

TEST_F(SdlServiceTest, DevicesRefuseMisuseAndAWindowInTheBackground) {
  IDirectInputDevice8A* none = nullptr;
  // A GUID that names no device is refused, and the output is left null.
  EXPECT_EQ(input->CreateDevice(IID_IDirectInput8A, &none, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);

  uint8_t keys[256];
  // Acquire needs both a data format and a cooperative level first.
  EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM);  // no format, no level
  // A keyboard refuses the mouse's data format.
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  // DISCL_FOREGROUND without DISCL_NONEXCLUSIVE is refused, and so is a null window even with
  // valid flags.
  EXPECT_EQ(keyboard->SetCooperativeLevel(&window, DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->SetCooperativeLevel(&window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  EXPECT_EQ(keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  // Format and level are now set, so the only refusal left is the missing focus, and the device
  // stays unacquired.
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);  // the window does not have the focus
  EXPECT_EQ(keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);

  // Header size, header-size field, object 0, DIPH_DEVICE, then a buffer of 16 records.
  DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 16};
  DIPROPDWORD badHow = size;
  badHow.diph.dwHow = DIPH_BYOFFSET;
  // The buffer size belongs to the whole device, so addressing it by offset is refused.
  EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &badHow.diph), DIERR_INVALIDPARAM);
  EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
  DIDEVICEOBJECTDATA records[4];
  DWORD count = 4;
  EXPECT_EQ(mouse->GetDeviceData(24, records, &count, 0), DIERR_INVALIDPARAM);
  // Even on failure, count is set to 0, so a caller reading it after the error sees no records.
  EXPECT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DIERR_NOTACQUIRED);
  EXPECT_EQ(count, 0u);

  DIDEVCAPS caps{};
  EXPECT_EQ(mouse->GetCapabilities(&caps), DIERR_INVALIDPARAM);  // size not set
  caps.dwSize = sizeof(caps);
  EXPECT_EQ(mouse->GetCapabilities(&caps), DI_OK);
  // The SDL mouse reports three buttons.
  EXPECT_EQ(caps.dwButtons, 3u);
}

// The callback stops after the first device, so it runs at most once (zero times with no game
// controller attached). It also checks that the product name ends inside its buffer.
TEST_F(SdlServiceTest, EnumerationHandsTheContextThroughAndStopsWhenAsked) {
  struct Seen {
    int count = 0;
  } seen;
  const auto callback = [](const DIDEVICEINSTANCEA* instance, void* context) -> BOOL {
    auto* s = static_cast<Seen*>(context);
    ++s->count;
    EXPECT_LT(std::strlen(instance->tszProductName), sizeof(instance->tszProductName));
    return DIENUM_STOP;
  };
  EXPECT_EQ(input->EnumDevices(DI8DEVCLASS_GAMECTRL, callback, &seen, DIEDFL_ATTACHEDONLY), DI_OK);
  EXPECT_LE(seen.count, 1);
  EXPECT_EQ(input->EnumDevices(DI8DEVCLASS_GAMECTRL, nullptr, &seen, DIEDFL_ATTACHEDONLY), DIERR_INVALIDPARAM);
}

// Both reset flags are FALSE, giving an auto-reset event: one wait takes the signal and the next
// one times out. Named events are refused, and null handles fail both close and wait.
TEST(DirectInputEvents, AutoResetEventIsTakenByOneWait) {
  HANDLE event = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(platform::WaitForSingleObject(event, 0), platform::WAIT_TIMEOUT);
  EXPECT_TRUE(platform::SetEvent(event));
  EXPECT_EQ(platform::WaitForSingleObject(event, 0), platform::WAIT_OBJECT_0);
  EXPECT_EQ(platform::WaitForSingleObject(event, 0), platform::WAIT_TIMEOUT);
  EXPECT_TRUE(platform::CloseHandle(event));
  EXPECT_EQ(platform::CreateEvent(nullptr, FALSE, FALSE, "named"), nullptr);
  EXPECT_FALSE(platform::CloseHandle(nullptr));
  EXPECT_EQ(platform::WaitForSingleObject(nullptr, 0), platform::WAIT_FAILED);
}

}  // namespace
