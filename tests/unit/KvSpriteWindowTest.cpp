// The unit device on SDL's software renderer of a real window (needs an X display; under
// xvfb-run): sprites are blitted into the window's surface with the pixels SDL would draw,
// under what SDL draws after them, and a resize (device lost, then reset) leaves the blitter
// drawing into the new surface with the texture loaded anew.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/Vector3D.h"
#include "modules/unit/KvDevice.h"

namespace {

std::string MediaPath(const std::string& relative) {
  const char* root = std::getenv("ORV_SOURCE_DIR");
  return std::string(root ? root : ".") + "/media/" + relative;
}

class KvSpriteWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (!modules::unit::CKvSpriteBlitter::DrawsLikeThisSdl())
      GTEST_SKIP() << "the blitter is off with this SDL version";
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL then holds draw commands back until it must draw (as when it picks the software
    // renderer by itself): the clear must still reach the pixels before the sprites.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    m_pWindow = SDL_CreateWindow("kvsprite window test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 200,
                                 SDL_WINDOW_RESIZABLE);
    ASSERT_NE(m_pWindow, nullptr) << SDL_GetError();
    m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, 0);
    ASSERT_NE(m_pRenderer, nullptr) << SDL_GetError();
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(m_pRenderer, &info), 0);
    ASSERT_STREQ(info.name, "software");
    ASSERT_EQ(m_Device.SetGraphicsDevice(m_pRenderer), 0);
    ASSERT_EQ(m_Device.Init(), 0);
    m_pSprites = static_cast<modules::unit::CKvSpriteRenderer*>(m_Device.GetSpriteRenderer());
  }
  void TearDown() override {
    m_Device.Release();
    if (m_pRenderer) SDL_DestroyRenderer(m_pRenderer);
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  int32_t LoadBall() {
    return m_Device.GetTextureManager()->LoadTexture(MediaPath("BallMini.png").c_str(), 0, 1.0f, 0, 1, 0, 0, 0, 1);
  }

  // One frame as the game draws it: clear, 3000 balls over the whole w x h output and a bit
  // beyond, drawn by UpdateUnits, then a bar drawn by SDL over them. -> the output's pixels.
  std::vector<uint32_t> Frame(int32_t ball, int w, int h, bool bBlitter) {
    m_pSprites->EnableBlitter(bBlitter);
    SDL_SetRenderDrawColor(m_pRenderer, 30, 60, 90, 255);
    SDL_RenderClear(m_pRenderer);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-6.0f, static_cast<float>(w) + 1.0f),
        y(-6.0f, static_cast<float>(h) + 1.0f);
    for (int i = 0; i < 3000; ++i) {
      const CVector3D at(x(rng), y(rng), 10.0f);
      m_pSprites->DrawSprite(ball, &at, 0, 0);
    }
    const int32_t all = -1;
    const double time = 0.0;
    const float elapsed = 0.0f;
    const OrvViewState view{0.0f, 0.0f, 1.0f, 0.0f};
    m_Device.UpdateUnits(&all, &time, &elapsed, 0, &view);
    m_nBlitted = m_pSprites->LastFlushBlittedSprites();
    SDL_SetRenderDrawColor(m_pRenderer, 250, 250, 0, 255);
    const SDL_Rect bar{10, 10, 60, 8};
    SDL_RenderFillRect(m_pRenderer, &bar);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    EXPECT_EQ(SDL_RenderReadPixels(m_pRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4), 0)
        << SDL_GetError();
    SDL_RenderPresent(m_pRenderer);
    return pixels;
  }

  static int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  }
  // Pixels in x >= x0 that are neither background nor bar.
  static int DrawnRightOf(const std::vector<uint32_t>& p, int w, int x0) {
    int n = 0;
    for (size_t i = 0; i < p.size(); ++i)
      if (static_cast<int>(i % static_cast<size_t>(w)) >= x0 && (p[i] & 0xFFFFFFu) != 0x1E3C5Au) ++n;
    return n;
  }

  SDL_Window* m_pWindow = nullptr;
  SDL_Renderer* m_pRenderer = nullptr;
  modules::unit::CKvDevice m_Device;
  modules::unit::CKvSpriteRenderer* m_pSprites = nullptr;
  size_t m_nBlitted = 0;
};

TEST_F(KvSpriteWindowTest, BlitsIntoTheWindowSurfaceAndFollowsAResize) {
  int32_t ball = LoadBall();
  ASSERT_GE(ball, 0);
  const std::vector<uint32_t> blitted = Frame(ball, 320, 200, true);
  EXPECT_EQ(m_nBlitted, 3000u);
  const std::vector<uint32_t> bySdl = Frame(ball, 320, 200, false);
  EXPECT_EQ(m_nBlitted, 0u);
  EXPECT_EQ(Differing(blitted, bySdl), 0);
  EXPECT_EQ(blitted[15 * 320 + 40] & 0xFFFFFFu, 0xFAFA00u) << "the bar drawn after the sprites lies over them";
  EXPECT_EQ(m_pSprites->BlitterTextureCount(), 1u);

  // A resize as the graphics device reports it: the window grows, the device is lost (twice,
  // as the game may) and reset, and the game loads its texture again.
  SDL_SetWindowSize(m_pWindow, 480, 360);
  int w = 0, h = 0;
  for (int i = 0; i < 200 && (w != 480 || h != 360); ++i) {
    SDL_PumpEvents();
    SDL_Delay(10);
    SDL_GetRendererOutputSize(m_pRenderer, &w, &h);
  }
  ASSERT_EQ(w, 480);
  ASSERT_EQ(h, 360);
  m_Device.OnDeviceLost();
  m_Device.OnDeviceLost();
  EXPECT_EQ(m_Device.TextureCount(), 0u);
  const OrvViewState view{0.0f, 0.0f, 1.0f, 0.0f};
  ASSERT_EQ(m_Device.OnDeviceReset(0, &view), 0);
  const int32_t oldBall = ball;
  ball = LoadBall();
  ASSERT_GE(ball, 0);
  ASSERT_NE(ball, oldBall);

  const std::vector<uint32_t> blittedAfter = Frame(ball, 480, 360, true);
  EXPECT_EQ(m_nBlitted, 3000u);
  // Only the new texture's texels are kept: the old ones went with their texture.
  EXPECT_EQ(m_pSprites->BlitterTextureCount(), 1u);
  EXPECT_GT(DrawnRightOf(blittedAfter, 480, 330), 1000) << "nothing drawn where the window grew";
  const std::vector<uint32_t> bySdlAfter = Frame(ball, 480, 360, false);
  EXPECT_EQ(Differing(blittedAfter, bySdlAfter), 0);
}

}  // namespace
