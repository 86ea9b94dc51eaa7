// The unit device drawing into SDL's software renderer (no display needed): sprite batching,
// prototypes and units, messages, actions, device loss and release.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Vector3D.h"
#include "orv/IKvDevice.h"
#include "modules/unit/KvDevice.h"
#include "tests/support/OversizedHeaders.h"

namespace fs = std::filesystem;

namespace {

// Surface size in pixels; every Pixel and Count box in the tests lies inside it. kClear is the
// background that Clear paints and IsClear compares against exactly.
constexpr int kWidth = 1280, kHeight = 960;
const SDL_Color kClear{40, 70, 110, 255};

// Media files are found under ORV_SOURCE_DIR, which the test main sets; without it, the current
// directory is used.
std::string MediaPath(const std::string& relative) {
  const char* root = std::getenv("ORV_SOURCE_DIR");
  return std::string(root ? root : ".") + "/media/" + relative;
}

struct Rgb {
  int r, g, b;
};

// The handler's record of what it received; it answers state messages as the game does.
struct HandlerLog {
  // One entry per handler call, in call order: unit, the ignored argument, the message and both
  // parameters.
  std::vector<std::vector<int32_t>> calls;
  // When null, the handler only records. SetUp points it at the fixture's device so the handler
  // can answer messages.
  modules::unit::CKvDevice* device = nullptr;
  bool releaseUnitsInside = false;
};
// The handler has no context argument, so it reaches the log through this global. SetUp sets it
// and TearDown clears it.
HandlerLog* g_pLog = nullptr;

// Message 9001 plays SHOW when param1 is 10003 and DROP otherwise; message 10000 places the unit
// at (param1, param2). Both act through the device during the call, which lets the tests see that
// dispatch is synchronous.
int32_t RecordingHandler(int32_t nUnit, int32_t nIgnored, int32_t nMessage, int32_t nParam1, int32_t nParam2) {
  g_pLog->calls.push_back({nUnit, nIgnored, nMessage, nParam1, nParam2});
  if (g_pLog->device && nMessage == 9001) {
    int32_t flags = 0;
    const int32_t unit = nUnit;
    g_pLog->device->PlayAction(&unit, &flags, nParam1 == 10003 ? "SHOW" : "DROP");
  }
  if (g_pLog->device && nMessage == 10000) {
    const CVector3D at(static_cast<float>(nParam1), static_cast<float>(nParam2), 0.0f);
    g_pLog->device->PlaceUnit(nUnit, &at);
  }
  // Releasing every unit from inside the handler checks that the device copes with its units
  // vanishing while it dispatches.
  if (g_pLog->device && g_pLog->releaseUnitsInside) g_pLog->device->ReleaseUnits();
  return 1;
}

class KvDeviceTest : public ::testing::Test {
 protected:
  // Renders off-screen through SDL's software renderer, with the graphics device set before Init.
  // The temp folder name carries the process id, so concurrent test processes get separate
  // folders.
  void SetUp() override {
    m_pSurface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(m_pSurface, nullptr) << SDL_GetError();
    m_pRenderer = SDL_CreateSoftwareRenderer(m_pSurface);
    ASSERT_NE(m_pRenderer, nullptr) << SDL_GetError();
    ASSERT_EQ(m_Device.SetGraphicsDevice(m_pRenderer), 0);
    ASSERT_EQ(m_Device.Init(), 0);
    m_Log.device = &m_Device;
    g_pLog = &m_Log;
    m_TempDir = fs::temp_directory_path() / ("kvdev_test_" + std::to_string(::getpid()));
    fs::create_directories(m_TempDir);
    Clear();
  }
  // The device is released while the renderer it was given still exists, and only then is the
  // renderer destroyed.
  void TearDown() override {
    m_Device.Release();
    g_pLog = nullptr;
    SDL_DestroyRenderer(m_pRenderer);
    SDL_FreeSurface(m_pSurface);
    std::error_code ec;
    fs::remove_all(m_TempDir, ec);
  }

  void Clear() {
    SDL_SetRenderDrawColor(m_pRenderer, kClear.r, kClear.g, kClear.b, 255);
    SDL_RenderClear(m_pRenderer);
  }
  // One frame of the unit device as the game runs it.
  void Frame(float elapsed) {
    const int32_t all = -1;
    const double time = 0.0;
    // The view stays the same in every frame, and time is fixed at 0, so elapsed is the only input
    // that changes between frames.
    const OrvViewState view{0.0f, 0.0f, 1.0f, 0.0f};
    m_Device.UpdateUnits(&all, &time, &elapsed, 0, &view);
  }
  // Reads one pixel back as ARGB8888 and drops alpha. A 1 x 1 read with pitch 4 fills exactly one
  // uint32_t.
  Rgb Pixel(int x, int y) {
    uint32_t value = 0;
    const SDL_Rect r{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(m_pRenderer, &r, SDL_PIXELFORMAT_ARGB8888, &value, 4), 0);
    return Rgb{static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
               static_cast<int>(value & 0xFF)};
  }
  bool IsClear(Rgb p) { return p.r == kClear.r && p.g == kClear.g && p.b == kClear.b; }
  // Pixels in the box whose colour passes the test.
  template <typename Pred>
  int Count(int x0, int y0, int x1, int y1, Pred pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(Pixel(x, y)) ? 1 : 0;
    return n;
  }
  // Returns the texture id, which is negative on failure; callers check this with ASSERT_GE(...,
  // 0).
  int32_t LoadBall() {
    return m_Device.GetTextureManager()->LoadTexture(MediaPath("BallMini.png").c_str(), 0, 1.0f, 0, 1, 0, 0.0f, 0.0f,
                                                     1);
  }
  // A w x h image of one opaque colour, written as PNG into the temp folder.
  std::string SolidPng(const char* name, int w, int h, Rgb c) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(
        s, nullptr,
        SDL_MapRGBA(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255));
    const std::string path = (m_TempDir / name).string();
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    return path;
  }
  std::string WriteText(const char* name, const std::string& text) {
    const std::string path = (m_TempDir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // RecordingHandler becomes the prototype's handler, so messages to units made from it land in
  // m_Log.
  int32_t LoadTree(KvPrototype* proto) {
    return m_Device.LoadPrototype(proto, MediaPath("resources/Baum.kvo").c_str(), RecordingHandler);
  }
  int32_t MakeTree(float x, float y) {
    KvPrototype proto{};
    EXPECT_NE(LoadTree(&proto), 0);
    int32_t unit = 0;
    EXPECT_NE(m_Device.CreateUnit(&unit, &proto), 0);
    const CVector3D at(x, y, 0.0f);
    m_Device.SetUnitPosition(&unit, &at);
    return unit;
  }
  // Returns '<no unit>' or -1 for an unknown handle, so a missing unit never equals a real action
  // or frame.
  std::string Action(int32_t unit) {
    modules::unit::CKvDevice::UnitView v{};
    return m_Device.GetUnitView(unit, &v) ? v.action : "<no unit>";
  }
  int32_t ShownFrame(int32_t unit) {
    modules::unit::CKvDevice::UnitView v{};
    return m_Device.GetUnitView(unit, &v) ? v.frame : -1;
  }

  SDL_Surface* m_pSurface = nullptr;
  SDL_Renderer* m_pRenderer = nullptr;
  modules::unit::CKvDevice m_Device;
  HandlerLog m_Log;
  fs::path m_TempDir;
};

// The margins of 40 and 60 keep antialiased edges and the blue-grey background from counting as a
// colour.
bool IsGreen(Rgb p) { return p.g > p.r + 40 && p.g > p.b + 40; }
bool IsRed(Rgb p) { return p.r > p.g + 60 && p.r > p.b + 60; }

TEST_F(KvDeviceTest, AHundredThousandSpritesOfOneTextureCostOneDrawCall) {
  const int32_t ball = LoadBall();
  ASSERT_GE(ball, 0);
  IKvSpriteRenderer* sprites = m_Device.GetSpriteRenderer();
  // Positions wrap inside 1200 x 900, so every sprite lands on the surface. All of them use one
  // texture and so collapse into a single draw call.
  for (int i = 0; i < 100000; ++i) {
    const CVector3D at(static_cast<float>((i * 7) % 1200), static_cast<float>((i * 13) % 900), 10.0f);
    sprites->DrawSprite(ball, &at, 0, 0);
  }
  Frame(0.0f);
  EXPECT_EQ(m_Device.LastSpriteDrawCalls(), 1);
  EXPECT_EQ(m_Device.LastSpritesDrawn(), 100000u);

  // The queue was emptied: the next frame draws nothing of the old one.
  Frame(0.0f);
  EXPECT_EQ(m_Device.LastSpriteDrawCalls(), 0);
  EXPECT_EQ(m_Device.LastSpritesDrawn(), 0u);
}

TEST_F(KvDeviceTest, SpritesLandWithTheirTopLeftCornerAtThePosition) {
  const int32_t ball = LoadBall();
  ASSERT_GE(ball, 0);
  const CVector3D a(100.0f, 200.0f, 10.0f), b(1000.0f, 50.0f, 10.0f);
  m_Device.GetSpriteRenderer()->DrawSprite(ball, &a, 0, 0);
  m_Device.GetSpriteRenderer()->DrawSprite(ball, &b, 0, 0);
  // Nothing is drawn before the frame's UpdateUnits.
  EXPECT_TRUE(IsClear(Pixel(102, 202)));
  Frame(0.0f);
  // (102, 202) is the middle of the 5 x 5 ball whose corner is at (100, 200).
  EXPECT_TRUE(IsRed(Pixel(102, 202)));
  EXPECT_TRUE(IsRed(Pixel(1002, 52)));
  // The 5 x 5 ball covers 100..104 and 200..204, nothing around it; its corners are
  // nearly transparent (round ball), so they stay close to the background.
  EXPECT_TRUE(IsClear(Pixel(105, 202)));
  EXPECT_TRUE(IsClear(Pixel(102, 205)));
  EXPECT_TRUE(IsClear(Pixel(99, 202)));
  EXPECT_TRUE(IsClear(Pixel(102, 199)));
  EXPECT_LT(std::abs(Pixel(100, 200).r - kClear.r), 60);
  // Every red pixel in the wider 25 x 25 box must also lie inside the ball's own 5 x 5 box.
  EXPECT_EQ(Count(90, 190, 115, 215, IsRed), Count(100, 200, 105, 205, IsRed));
}

TEST_F(KvDeviceTest, BatchesPerTextureAndFartherDepthDrawnFirst) {
  const int32_t red = m_Device.GetTextureManager()->LoadTexture(SolidPng("red.png", 8, 8, {250, 0, 0}).c_str(), 0, 1.0f,
                                                                0, 1, 0, 0, 0, 1);
  const int32_t blue = m_Device.GetTextureManager()->LoadTexture(SolidPng("blue.png", 8, 8, {0, 0, 250}).c_str(), 0,
                                                                 1.0f, 0, 1, 0, 0, 0, 1);
  ASSERT_GE(red, 0);
  ASSERT_GE(blue, 0);
  ASSERT_NE(red, blue);
  IKvSpriteRenderer* s = m_Device.GetSpriteRenderer();
  // Queued red (near) first, blue (far) second, overlapping: blue must end up below.
  const CVector3D nearA(50, 50, 1.0f), farA(54, 54, 5.0f), farB(300, 300, 5.0f), nearB(304, 304, 1.0f);
  s->DrawSprite(red, &nearA, 0, 0);
  s->DrawSprite(blue, &farA, 0, 0);
  s->DrawSprite(blue, &farB, 0, 0);
  s->DrawSprite(red, &nearB, 0, 0);
  Frame(0.0f);
  EXPECT_EQ(m_Device.LastSpriteDrawCalls(), 2);
  EXPECT_EQ(m_Device.LastSpritesDrawn(), 4u);
  // Two textures give two draw calls whatever the queue order. Blue (z 5) is drawn first, so red
  // (z 1) covers it at (56, 56) and (306, 306), while (60, 60) shows only blue.
  const Rgb overlapA = Pixel(56, 56), overlapB = Pixel(306, 306), blueOnly = Pixel(60, 60);
  EXPECT_GT(overlapA.r, 200);
  EXPECT_GT(overlapB.r, 200);
  EXPECT_GT(blueOnly.b, 200);
}

TEST_F(KvDeviceTest, BadSpriteCallsDrawNothing) {
  const int32_t ball = LoadBall();
  ASSERT_GE(ball, 0);
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const CVector3D ok(10, 10, 0), badX(nan, 10, 0), badY(10, inf, 0), badZ(10, 10, nan);
  struct Case {
    int32_t texture;
    const CVector3D* at;
  } cases[] = {{ball, nullptr}, {-1, &ok}, {ball + 1000, &ok}, {ball, &badX}, {ball, &badY}, {ball, &badZ}};
  // Each case must be dropped when queued: a null position, a negative or unknown texture id, and
  // a NaN or infinite coordinate.
  for (const Case& c : cases) m_Device.GetSpriteRenderer()->DrawSprite(c.texture, c.at, 0, 0);
  Frame(0.0f);
  EXPECT_EQ(m_Device.LastSpritesDrawn(), 0u);
  EXPECT_EQ(Count(0, 0, 40, 40, [this](Rgb p) { return !IsClear(p); }), 0);
}

TEST_F(KvDeviceTest, RootedResourceNamesFallBackToTheCurrentDirectory) {
  fs::create_directories(m_TempDir / "media");
  fs::copy_file(MediaPath("BallMini.png"), m_TempDir / "media" / "BallMini.png");
  const fs::path old = fs::current_path();
  // Changes the current directory of the whole process; it is restored right after the three
  // loads.
  fs::current_path(m_TempDir);
  const int32_t rooted = m_Device.GetTextureManager()->LoadTexture("/media/BallMini.png", 0, 1, 0, 1, 0, 0, 0, 1);
  const int32_t relative = m_Device.GetTextureManager()->LoadTexture("media/BallMini.png", 0, 1, 0, 1, 0, 0, 0, 1);
  testing::internal::CaptureStderr();
  const int32_t missing = m_Device.GetTextureManager()->LoadTexture("/media/NoSuch.png", 0, 1, 0, 1, 0, 0, 0, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  fs::current_path(old);
  // Both names find the copy, because the leading slash is retried relative to the current
  // directory. The missing file fails and names itself on stderr. The two successful loads count
  // as two textures.
  EXPECT_GE(rooted, 0);
  EXPECT_GE(relative, 0);
  EXPECT_LT(missing, 0);
  EXPECT_NE(err.find("/media/NoSuch.png"), std::string::npos) << err;
  EXPECT_EQ(m_Device.TextureCount(), 2u);
}

TEST_F(KvDeviceTest, MessagesReachThePrototypesHandlerAtOnce) {
  const int32_t tree = MakeTree(500, 500);
  ASSERT_GT(tree, 0);
  m_Device.SendUnitMessage(tree, 0, 9001, 10003, 0);
  ASSERT_EQ(m_Log.calls.size(), 1u);
  EXPECT_EQ(m_Log.calls[0], (std::vector<int32_t>{tree, 0, 9001, 10003, 0}));
  EXPECT_EQ(Action(tree), "SHOW");  // the handler ran before SendUnitMessage returned

  // The handler turns message 10000 into PlaceUnit with both parameters, so the view reads x 321
  // and y 123. The second argument, 7, only reaches the log.
  m_Device.SendUnitMessage(tree, 7, 10000, 321, 123);
  modules::unit::CKvDevice::UnitView v{};
  ASSERT_TRUE(m_Device.GetUnitView(tree, &v));
  EXPECT_EQ(v.x, 321.0f);
  EXPECT_EQ(v.y, 123.0f);
  EXPECT_EQ(m_Log.calls.back(), (std::vector<int32_t>{tree, 7, 10000, 321, 123}));

  // Handles the device never gave out reach nobody.
  for (int32_t stranger : {0, -1, tree + 1, 99999}) m_Device.SendUnitMessage(stranger, 0, 9001, 10006, 0);
  // Still two entries: none of the four foreign handles reached the handler.
  EXPECT_EQ(m_Log.calls.size(), 2u);
  EXPECT_EQ(Action(tree), "SHOW");
}

TEST_F(KvDeviceTest, AHandlerMayReleaseTheUnitsWhileHandlingAMessage) {
  const int32_t tree = MakeTree(500, 500);
  m_Log.releaseUnitsInside = true;
  m_Device.SendUnitMessage(tree, 0, 9001, 10003, 0);
  EXPECT_EQ(m_Log.calls.size(), 1u);
  EXPECT_EQ(m_Device.UnitCount(), 0u);
  Frame(0.1f);  // nothing left to draw, nothing touched
  EXPECT_EQ(m_Device.LastUnitsDrawn(), 0);
}

TEST_F(KvDeviceTest, ActionsAdvanceWithTimeAndHoldOrLoop) {
  const int32_t tree = MakeTree(500, 500);
  EXPECT_EQ(Action(tree), "");
  EXPECT_EQ(ShownFrame(tree), 0);  // before any action: the first frame of the first action

  int32_t flags = 0;
  m_Device.PlayAction(&tree, &flags, "SHOW");
  Frame(0.3f);  // 8 frames per second: 2.4 frames
  EXPECT_EQ(ShownFrame(tree), 2);
  m_Device.TickUnit(&tree, 1);
  m_Device.TickUnit(&tree, 1);
  Frame(10.0f);  // "hold": stays on the last frame
  EXPECT_EQ(ShownFrame(tree), 7);
  modules::unit::CKvDevice::UnitView v{};
  ASSERT_TRUE(m_Device.GetUnitView(tree, &v));
  EXPECT_EQ(v.ticks, 2);

  m_Device.PlayAction(&tree, &flags, "DROP");
  // DROP starts at frame 8, right after SHOW's frames 0 to 7, and shows it at once without a
  // Frame.
  EXPECT_EQ(ShownFrame(tree), 8);
  Frame(0.5f);
  // 0.5 s at 8 frames per second is 4 frames, and 8 + 4 gives 12.
  EXPECT_EQ(ShownFrame(tree), 12);
  ASSERT_TRUE(m_Device.GetUnitView(tree, &v));
  EXPECT_EQ(v.ticks, 0);  // counted anew for each action

  // Unknown names, null arguments and elapsed times that are not time change nothing.
  m_Device.PlayAction(&tree, &flags, "JUMP");
  m_Device.PlayAction(&tree, &flags, "show");
  m_Device.PlayAction(&tree, &flags, nullptr);
  m_Device.PlayAction(nullptr, &flags, "SHOW");
  // Negative, NaN and negative-infinite elapsed times must not move the animation.
  for (float bad : {-1.0f, std::nanf(""), -INFINITY}) Frame(bad);
  EXPECT_EQ(Action(tree), "DROP");
  EXPECT_EQ(ShownFrame(tree), 12);

  // The loop option repeats a held action.
  flags = modules::unit::CKvDevice::kActionLoop;
  m_Device.PlayAction(&tree, &flags, "SHOW");
  Frame(1.0f + 0.125f * 3 + 0.01f);  // one full round of 8 frames, then 3 more
  // 1.385 s is 11.08 frames; after one full round of 8, the unit lands on frame 3.
  EXPECT_EQ(ShownFrame(tree), 3);
}

TEST_F(KvDeviceTest, TheTreeGrowsOnShowAndLosesItsLeavesOnDrop) {
  const int32_t tree = MakeTree(500, 500);
  m_Device.SendUnitMessage(tree, 0, 9001, 10003, 0);
  Clear();
  Frame(5.0f);
  EXPECT_EQ(m_Device.LastUnitsDrawn(), 1);
  // The unit's position is the foot of the trunk; the crown sits well above it.
  const auto crown = [this] { return Count(460, 400, 540, 460, IsGreen); };
  const auto ground = [this] {
    // Orange-brown pixels in a 14-row strip around the foot at y 500.
    return Count(440, 490, 560, 504, [](Rgb p) { return p.r > 150 && p.g > 70 && p.b < 60; });
  };
  const int grownCrown = crown();
  // The 80 x 60 crown box holds 4800 pixels, and more than 1500 green ones means the crown has
  // grown after 5 s.
  EXPECT_GT(grownCrown, 1500);
  EXPECT_EQ(ground(), 0);
  EXPECT_EQ(Count(0, 0, 400, 960, IsGreen), 0);  // nothing drawn away from the unit

  m_Device.SendUnitMessage(tree, 0, 9001, 10006, 0);
  Clear();
  Frame(5.0f);
  // After DROP, the crown must keep less than a twentieth of its former green pixels.
  EXPECT_LT(crown(), grownCrown / 20);
  EXPECT_GT(ground(), 100);  // the leaves lie at its foot
}

// One broken prototype: the .kvo text (empty means no file is written) and whether a 16 x 16 sheet
// is copied beside it as s.png.
struct PrototypeCase {
  const char* what;
  std::string kvo;    // file text; empty: do not write the file
  std::string sheet;  // "small": a sheet of 16 x 16, "" none
};

TEST_F(KvDeviceTest, BrokenPrototypesFailWithOneLineAndCreateNothing) {
  KvPrototype good{};
  ASSERT_NE(LoadTree(&good), 0);
  const PrototypeCase cases[] = {
      {"missing file", "", ""},
      {"malformed", "kvo 1\nsheet s.png\nframe 8 8\naction A 0 1 x hold\n", "small"},
      {"missing sheet", "kvo 1\nsheet none.png\nframe 8 8\naction A 0 1 4 hold\n", ""},
      {"sheet not an image", "kvo 1\nsheet p.kvo\nframe 8 8\naction A 0 1 4 hold\n", ""},
      {"frames beyond the sheet", "kvo 1\nsheet s.png\nframe 8 8\naction A 0 4 4 hold\n", "small"},
  };
  int n = 0;
  for (const PrototypeCase& c : cases) {
    const std::string dir = (m_TempDir / ("case" + std::to_string(n++))).string();
    fs::create_directories(dir);
    if (c.sheet == "small") fs::copy_file(SolidPng("small.png", 16, 16, {1, 2, 3}), dir + "/s.png");
    const std::string file = dir + "/p.kvo";
    if (!c.kvo.empty()) std::ofstream(file) << c.kvo;

    KvPrototype proto;
    // The record starts as 0xAB bytes, so CreateUnit must reject whatever a failed load leaves in
    // it.
    std::memset(&proto, 0xAB, sizeof proto);
    testing::internal::CaptureStderr();
    const int32_t loaded = m_Device.LoadPrototype(&proto, file.c_str(), RecordingHandler);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, 0) << c.what;
    // The error text must begin with the 'KvDev: LoadPrototype(' prefix and be exactly one line.
    EXPECT_EQ(err.rfind("KvDev: LoadPrototype(", 0), 0u) << c.what << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    // A refused CreateUnit must leave the caller's handle untouched.
    int32_t unit = 12345;
    EXPECT_EQ(m_Device.CreateUnit(&unit, &proto), 0) << c.what;
    EXPECT_EQ(unit, 12345) << c.what;
  }
  EXPECT_EQ(m_Device.PrototypeCount(), 1u);
  EXPECT_EQ(m_Device.UnitCount(), 0u);
  // The good prototype is unharmed.
  int32_t unit = 0;
  EXPECT_NE(m_Device.CreateUnit(&unit, &good), 0);

  // A record that this device never wrote makes no unit either.
  KvPrototype zero{};
  EXPECT_EQ(m_Device.CreateUnit(&unit, &zero), 0);
  // A record written by a second device, though well-formed, must not make a unit on this one.
  modules::unit::CKvDevice other;
  KvPrototype foreign{};
  ASSERT_NE(other.LoadPrototype(&foreign, MediaPath("resources/Baum.kvo").c_str(), nullptr), 0);
  EXPECT_EQ(m_Device.CreateUnit(&unit, &foreign), 0);
  // The only unit is the one made from the good prototype.
  EXPECT_EQ(m_Device.UnitCount(), 1u);
}

// Textures and sprite sheets whose header declares an absurd size are refused before the
// decoder allocates it (platform/ImageHeader.h), with the reason.
TEST_F(KvDeviceTest, ImagesDeclaringAbsurdSizesAreRefusedWithTheReason) {
  // A PNG header declaring 65535 x 65535 must be reported as too large, and one declaring 4000 x
  // 4000 as one that cannot fit. Each is tried as a texture and as a sprite sheet.
  const std::string huge = WriteText("huge.png", oversized::Png(65535, 65535));
  const std::string thin = WriteText("thin.png", oversized::Png(4000, 4000));
  for (const std::string& image : {huge, thin}) {
    SCOPED_TRACE(image);
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_Device.GetTextureManager()->LoadTexture(image.c_str(), 0, 1.0f, 0, 1, 0, 0.0f, 0.0f, 1), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(image == huge ? "is too large" : "cannot fit"), std::string::npos) << err;

    // sheet.png is rewritten on each pass with the same header as the texture, and p.kvo names it
    // relative to itself.
    WriteText("sheet.png", image == huge ? oversized::Png(65535, 65535) : oversized::Png(4000, 4000));
    const std::string kvo = WriteText("p.kvo", "kvo 1\nsheet sheet.png\nframe 8 8\naction A 0 1 4 hold\n");
    KvPrototype proto{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_Device.LoadPrototype(&proto, kvo.c_str(), RecordingHandler), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sprite sheet '"), std::string::npos) << err;
    EXPECT_NE(err.find(image == huge ? "is too large" : "cannot fit"), std::string::npos) << err;
  }
  // No prototype was kept, and an ordinary texture still loads after the refusals.
  EXPECT_EQ(m_Device.PrototypeCount(), 0u);
  EXPECT_GE(LoadBall(), 0);
}

TEST_F(KvDeviceTest, DeviceLossTwiceThenResetRebuildsLikeTheGameDoes) {
  const int32_t ball = LoadBall();
  const int32_t tree = MakeTree(500, 500);
  ASSERT_GE(ball, 0);
  ASSERT_GT(tree, 0);

  // Two losses in a row must both succeed and leave no units or textures. The stale ball id queued
  // next must draw nothing after the reset.
  m_Device.OnDeviceLost();
  m_Device.OnDeviceLost();
  EXPECT_EQ(m_Device.UnitCount(), 0u);
  EXPECT_EQ(m_Device.TextureCount(), 0u);
  // The old texture id no longer draws.
  const CVector3D at(10, 10, 0);
  m_Device.GetSpriteRenderer()->DrawSprite(ball, &at, 0, 0);
  const OrvViewState view{0, 0, 1, 0};
  EXPECT_EQ(m_Device.OnDeviceReset(0, &view), 0);
  Frame(0.0f);
  EXPECT_EQ(m_Device.LastSpritesDrawn(), 0u);

  // The game's next initialisation: texture and prototype again, a new tree.
  const int32_t ball2 = LoadBall();
  EXPECT_GE(ball2, 0);
  // New ids differ from the old ones, so a handle kept across the loss cannot reach a new object.
  EXPECT_NE(ball2, ball);
  const int32_t tree2 = MakeTree(500, 500);
  EXPECT_NE(tree2, tree);
  EXPECT_EQ(m_Device.PrototypeCount(), 1u);  // the same file renews its prototype
  EXPECT_EQ(m_Device.UnitCount(), 1u);
  m_Device.SendUnitMessage(tree, 0, 9001, 10006, 0);  // the old handle is gone
  EXPECT_TRUE(m_Log.calls.empty());
  m_Device.GetSpriteRenderer()->DrawSprite(ball2, &at, 0, 0);
  Frame(1.0f);
  EXPECT_EQ(m_Device.LastSpritesDrawn(), 1u);
  EXPECT_EQ(m_Device.LastUnitsDrawn(), 1);
}

// Release can be called any number of times, and the unit calls after it do nothing. The stale
// record is refused, and with no graphics device LoadBall fails with its error captured. Init
// followed by SetGraphicsDevice, the reverse of SetUp's order, brings everything back.
TEST_F(KvDeviceTest, ReleaseAnyNumberOfTimesAndInitAgain) {
  KvPrototype proto{};
  ASSERT_NE(LoadTree(&proto), 0);
  int32_t unit = 0;
  ASSERT_NE(m_Device.CreateUnit(&unit, &proto), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_Device.Release(), 0);
  m_Device.ReleaseUnits();
  m_Device.OnDeviceLost();
  EXPECT_EQ(m_Device.UnitCount(), 0u);
  EXPECT_EQ(m_Device.PrototypeCount(), 0u);
  // The record from before the release is stale.
  EXPECT_EQ(m_Device.CreateUnit(&unit, &proto), 0);
  // Without a graphics device nothing can be drawn or loaded, but nothing breaks either.
  testing::internal::CaptureStderr();
  EXPECT_LT(LoadBall(), 0);
  testing::internal::GetCapturedStderr();
  Frame(0.1f);

  ASSERT_EQ(m_Device.Init(), 0);
  ASSERT_EQ(m_Device.SetGraphicsDevice(m_pRenderer), 0);
  ASSERT_NE(LoadTree(&proto), 0);
  EXPECT_NE(m_Device.CreateUnit(&unit, &proto), 0);
  EXPECT_GE(LoadBall(), 0);
}

TEST_F(KvDeviceTest, RenderUnitsRecordsTheFrameInTheCallersState) {
  const int32_t ball = LoadBall();
  MakeTree(500, 500);
  KvRenderState state{};
  const double time = 1.0;
  const float elapsed = 0.016f;
  // Each frame queues two sprites of the ball with the tree present. After three frames the state
  // counts 3 frames and holds the last frame's figures: 2 sprites in 1 draw call and 1 unit.
  for (int i = 0; i < 3; ++i) {
    const CVector3D at(20.0f * i, 20, 10);
    m_Device.GetSpriteRenderer()->DrawSprite(ball, &at, 0, 0);
    m_Device.GetSpriteRenderer()->DrawSprite(ball, &at, 0, 0);
    Frame(elapsed);
    m_Device.RenderUnits(&time, &elapsed, &state, 1);
  }
  modules::unit::KvRenderStateData data;
  // The caller's state is an opaque byte buffer; copying it into KvRenderStateData reads the
  // device's layout, which kRenderStateMagic marks.
  std::memcpy(&data, state.m_abData, sizeof data);
  EXPECT_EQ(data.m_nMagic, modules::unit::kRenderStateMagic);
  EXPECT_EQ(data.m_nFrames, 3u);
  EXPECT_EQ(data.m_nSpritesDrawn, 2u);
  EXPECT_EQ(data.m_nSpriteDrawCalls, 1u);
  EXPECT_EQ(data.m_nUnitsDrawn, 1u);
  m_Device.RenderUnits(nullptr, nullptr, nullptr, 1);  // no record: nothing written, no crash
}

TEST_F(KvDeviceTest, NullArgumentsAreIgnored) {
  // Every call with a null or NaN argument, or a negative tick count, must leave the tree at (100,
  // 100) with 0 ticks and still the only unit.
  const int32_t tree = MakeTree(100, 100);
  EXPECT_EQ(m_Device.CreateUnit(nullptr, nullptr), 0);
  KvPrototype proto{};
  EXPECT_EQ(m_Device.CreateUnit(nullptr, &proto), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(m_Device.LoadPrototype(nullptr, MediaPath("resources/Baum.kvo").c_str(), RecordingHandler), 0);
  EXPECT_EQ(m_Device.LoadPrototype(&proto, nullptr, RecordingHandler), 0);
  EXPECT_EQ(m_Device.LoadPrototype(&proto, "", RecordingHandler), 0);
  testing::internal::GetCapturedStderr();
  m_Device.SetUnitPosition(nullptr, nullptr);
  m_Device.SetUnitPosition(&tree, nullptr);
  m_Device.PlaceUnit(tree, nullptr);
  const CVector3D nan(std::nanf(""), 1, 1);
  m_Device.PlaceUnit(tree, &nan);
  m_Device.TickUnit(nullptr, 1);
  m_Device.TickUnit(&tree, -5);
  m_Device.UpdateUnits(nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(m_Device.OnDeviceReset(0, nullptr), 0);
  modules::unit::CKvDevice::UnitView v{};
  ASSERT_TRUE(m_Device.GetUnitView(tree, &v));
  EXPECT_EQ(v.x, 100.0f);
  EXPECT_EQ(v.y, 100.0f);
  EXPECT_EQ(v.ticks, 0);
  EXPECT_EQ(m_Device.UnitCount(), 1u);
}

}  // namespace
