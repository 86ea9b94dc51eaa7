// The sprite renderer's blitter against SDL's own software renderer: the same sprites, queued
// the same way, drawn once through SDL_RenderGeometry and once by the blitter into targets
// with the same random pixels, must leave every pixel (all four bytes) the same.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "foundation/Vector3D.h"
#include "modules/unit/KvSpriteRenderer.h"
#include "modules/unit/KvTextureManager.h"

namespace fs = std::filesystem;

namespace {

// Joins the path under the media folder of the directory named by ORV_SOURCE_DIR, or of the
// current directory when that variable is unset.
std::string MediaPath(const std::string& relative) {
  const char* root = std::getenv("ORV_SOURCE_DIR");
  return std::string(root ? root : ".") + "/media/" + relative;
}

// One software renderer over its own surface, with the unit device's texture manager and
// sprite renderer on top.
struct Side {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  // The sprite renderer keeps a reference to this texture manager, so the manager must be declared
  // first and so built first.
  std::unique_ptr<modules::unit::CKvTextureManager> textures = std::make_unique<modules::unit::CKvTextureManager>();
  std::unique_ptr<modules::unit::CKvSpriteRenderer> sprites =
      std::make_unique<modules::unit::CKvSpriteRenderer>(*textures);

  // If the surface can't be created, the renderer stays null; the test checks for that with an
  // assertion before drawing.
  Side(Uint32 format, int w, int h, bool bBlitter) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    textures->SetRenderer(renderer);
    sprites->EnableBlitter(bBlitter);
    // Only the blitter side is given a surface to write into; the other side draws every sprite
    // through SDL.
    if (bBlitter) sprites->SetSoftwareTarget(renderer, surface);
  }
  ~Side() {
    // Resets the sprite renderer before the texture manager it refers to, and destroys the
    // renderer before the surface it draws on.
    sprites.reset();
    textures.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;
  uint32_t* Row(int y) {
    // The pitch is in bytes, so the offset is taken on a byte pointer before the cast. For
    // example, with a pitch of 4800, row 2 starts 9600 bytes in.
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
  }
};

enum class Placement {
  kInteger,     // whole pixels, some partly outside
  kFractional,  // anywhere, some partly outside
  kEdges,       // straddling the four edges by fractions of a pixel
  kPowerOfTwo,  // just left of / above a power of two, where float rounding narrows the quad
  kOverlap,     // piled into a 40 x 40 box
};

struct Case {
  const char* name;
  Uint32 format;
  int width, height;
  std::vector<std::string> textures;  // a sprite takes one at random; one batch per texture and depth
  Placement placement;
  int sprites;
  float zoom, offsetX, offsetY;
  bool depths;      // sprites at z 1, 5 or 10 instead of all at 10
  bool handsToSdl;  // some sprites are too big for the blitter and go to SDL in place
};

class SpriteBlitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test runs going at the same time out of each other's
    // folders.
    m_Dir = fs::temp_directory_path() / ("kvblit_test_" + std::to_string(::getpid()));
    fs::create_directories(m_Dir);
    m_Files["ball"] = MediaPath("BallMini.png");
    m_Files["tree"] = MediaPath("resources/Baum.png");
    // Each noise texture gets its own seed, so their texels differ, and the same seed gives the
    // same file on every run.
    m_Files["noise7x3"] = NoisePng("noise7x3.png", 7, 3, 1);
    m_Files["noise1x1"] = NoisePng("noise1x1.png", 1, 1, 2);
    m_Files["noise33x17"] = NoisePng("noise33x17.png", 33, 17, 3);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_Dir, ec);
  }

  // Random colours with every alpha, 0 and 255 included, as an RGBA PNG.
  std::string NoisePng(const char* name, int w, int h, unsigned seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t v = rng();
        // The pick cycles along diagonals. For example, pixel (1,2) gets pick 3 and keeps its
        // random alpha in the top byte; pick 0 clears the alpha and pick 1 sets it to 255.
        const int pick = (x + y) % 4;
        if (pick == 0) v &= 0x00FFFFFFu;  // transparent
        if (pick == 1) v |= 0xFF000000u;  // opaque
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = v;
      }
    const std::string path = (m_Dir / name).string();
    // EXPECT rather than ASSERT, since this helper returns a value; a failed save is recorded and
    // the path is still returned.
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    return path;
  }

  fs::path m_Dir;
  std::map<std::string, std::string> m_Files;
};

float Fraction(std::mt19937& rng) {
  // Includes values within a hair of a pixel boundary, 1e-4 and 0.999, as well as quarters and
  // tenths.
  static const float kFractions[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.999f, 1e-4f, 0.1f, 0.9f};
  return kFractions[rng() % (sizeof kFractions / sizeof kFractions[0])];
}

// A window position for a sprite of w x h (window pixels) by the case's placement.
void Place(const Case& c, std::mt19937& rng, float w, float h, float* px, float* py) {
  // A sprite can start a whole sprite width plus 2 left of the window, or 2 past its right edge,
  // so some sprites miss the window entirely. For example, with width 333 and w 16 the range is
  // [-18, 335].
  std::uniform_real_distribution<float> any(-w - 2.0f, static_cast<float>(c.width) + 2.0f);
  std::uniform_real_distribution<float> anyY(-h - 2.0f, static_cast<float>(c.height) + 2.0f);
  switch (c.placement) {
    case Placement::kInteger:
      *px = std::floor(any(rng));
      *py = std::floor(anyY(rng));
      return;
    case Placement::kFractional:
      *px = any(rng);
      *py = anyY(rng);
      return;
    case Placement::kEdges: {
      const auto edge = [&rng](float side, float size) {
        // The base puts the sprite's far side exactly on the window's near edge (-size) or on its
        // far edge (side - size). A whole shift of -2..2 and a signed fraction are then added. For
        // example, 317 + 1 - 0.25 gives 317.75 for width 333 and size 16.
        const float base = (rng() % 2) ? -size : side - size;
        return base + static_cast<float>(static_cast<int>(rng() % 5) - 2) +
               Fraction(rng) * ((rng() % 2) ? 1.0f : -1.0f);
      };
      *px = (rng() % 3) ? edge(static_cast<float>(c.width), w) : any(rng);
      *py = (rng() % 3) ? edge(static_cast<float>(c.height), h) : anyY(rng);
      return;
    }
    case Placement::kPowerOfTwo: {
      const auto below = [&rng](int side, float size) {
        int p = 2;
        while (p * 2 < side && rng() % 3) p *= 2;
        // The start lies up to one sprite size before p, so the sprite covers the power of two.
        return static_cast<float>(p) - size * std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
      };
      *px = below(c.width, w);
      *py = below(c.height, h);
      return;
    }
    case Placement::kOverlap: {
      // With the 200 x 150 case, every sprite lands in the 40 x 40 box at (100, 60), so thousands
      // of them overlap.
      std::uniform_real_distribution<float> box(0.0f, 40.0f);
      *px = 100.0f + box(rng);
      *py = 60.0f + box(rng);
      return;
    }
  }
}

void RandomPixels(Side& a, Side& b, std::mt19937& rng) {
  for (int y = 0; y < a.surface->h; ++y) {
    uint32_t* ra = a.Row(y);
    uint32_t* rb = b.Row(y);
    // Both targets get the same random value per pixel, alpha byte included, so any difference
    // afterwards comes from drawing. Both surfaces are assumed to be the same size.
    for (int x = 0; x < a.surface->w; ++x) ra[x] = rb[x] = rng();
  }
}

// Pixels that differ, with the first few described in *pReport.
int Compare(Side& sdl, Side& blit, std::string* pReport) {
  int differ = 0;
  for (int y = 0; y < sdl.surface->h; ++y)
    for (int x = 0; x < sdl.surface->w; ++x) {
      const uint32_t a = sdl.Row(y)[x], b = blit.Row(y)[x];
      if (a == b) continue;
      // Counts every difference but describes only the first five, so a broken case can't flood
      // the output.
      if (++differ <= 5) {
        char line[96];
        std::snprintf(line, sizeof line, "  (%d, %d): SDL %08x, blitter %08x\n", x, y, a, b);
        *pReport += line;
      }
    }
  return differ;
}

// Each case builds two fresh Sides, one drawing through SDL and one through the blitter. Every
// random choice is drawn once and given to both, so the two targets differ only by how the sprites
// were drawn.
TEST_F(SpriteBlitterTest, EveryPixelAsSdlsSoftwareRendererDrawsIt) {
  // The test is skipped when the blitter reports that it doesn't match this SDL build.
  if (!modules::unit::CKvSpriteBlitter::DrawsLikeThisSdl()) GTEST_SKIP() << "the blitter is off with this SDL version";
  const Uint32 kRgb = SDL_PIXELFORMAT_RGB888, kArgb = SDL_PIXELFORMAT_ARGB8888;
  const std::vector<std::string> noise{"noise7x3", "noise1x1", "noise33x17"};
  const Case cases[] = {
      {"ball, whole pixels", kRgb, 1200, 900, {"ball"}, Placement::kInteger, 4000, 1.0f, 0, 0, false, false},
      {"ball, fractional positions", kRgb, 1200, 900, {"ball"}, Placement::kFractional, 6000, 1.0f, 0, 0, false, false},
      {"ball, across the edges", kRgb, 333, 211, {"ball"}, Placement::kEdges, 3000, 1.0f, 0, 0, false, false},
      {"ball, below powers of two", kRgb, 1200, 900, {"ball"}, Placement::kPowerOfTwo, 3000, 1.0f, 0, 0, false, false},
      {"ball, piled up", kRgb, 200, 150, {"ball"}, Placement::kOverlap, 2000, 1.0f, 0, 0, false, false},
      {"ball, alpha target", kArgb, 640, 480, {"ball"}, Placement::kFractional, 3000, 1.0f, 0, 0, false, false},
      {"tree sheet, fractional positions",
       kRgb,
       1200,
       900,
       {"tree"},
       Placement::kFractional,
       12,
       1.0f,
       0,
       0,
       false,
       false},
      {"tree sheet, across the edges", kArgb, 1000, 700, {"tree"}, Placement::kEdges, 12, 1.0f, 0, 0, false, false},
      {"tree sheet, below powers of two",
       kRgb,
       1200,
       900,
       {"tree"},
       Placement::kPowerOfTwo,
       12,
       1.0f,
       0,
       0,
       false,
       false},
      {"odd sizes, depths and textures mixed", kArgb, 300, 200, noise, Placement::kEdges, 3000, 1.0f, 0, 0, true,
       false},
      {"ball and tree, depths",
       kRgb,
       1200,
       900,
       {"tree", "ball"},
       Placement::kFractional,
       800,
       1.0f,
       0,
       0,
       true,
       false},
      {"camera offset",
       kRgb,
       640,
       480,
       {"ball", "noise7x3"},
       Placement::kFractional,
       3000,
       1.0f,
       13.37f,
       -7.25f,
       false,
       false},
      {"zoom 0.5", kRgb, 640, 480, {"ball", "noise33x17"}, Placement::kEdges, 3000, 0.5f, 3.3f, 1.1f, false, false},
      {"zoom 2.25", kArgb, 640, 480, {"ball", "noise7x3"}, Placement::kEdges, 2000, 2.25f, 0, 0, false, false},
      {"zoom 1.0001",
       kRgb,
       640,
       480,
       {"ball", "noise33x17"},
       Placement::kFractional,
       3000,
       1.0001f,
       0,
       0,
       false,
       false},
      {"zoom 300: sprites too big for the blitter",
       kRgb,
       320,
       240,
       {"ball"},
       Placement::kFractional,
       4,
       300.0f,
       0,
       0,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Side sdl(c.format, c.width, c.height, false), blit(c.format, c.width, c.height, true);
    ASSERT_NE(sdl.renderer, nullptr) << SDL_GetError();
    ASSERT_NE(blit.renderer, nullptr) << SDL_GetError();
    std::vector<int32_t> idsSdl, idsBlit;
    std::vector<SDL_Point> sizes;
    for (const std::string& t : c.textures) {
      idsSdl.push_back(sdl.textures->LoadTexture(m_Files[t].c_str(), 0, 1.0f, 0, 1, 0, 0, 0, 1));
      idsBlit.push_back(blit.textures->LoadTexture(m_Files[t].c_str(), 0, 1.0f, 0, 1, 0, 0, 0, 1));
      ASSERT_GE(idsSdl.back(), 0);
      ASSERT_GE(idsBlit.back(), 0);
      int32_t w = 0, h = 0;
      // The size is read from the SDL side's manager only; both sides load the same file.
      sdl.textures->Find(idsSdl.back(), &w, &h);
      sizes.push_back(SDL_Point{w, h});
    }
    // The view is x offset, y offset, zoom, then 0.
    const OrvViewState view{c.offsetX, c.offsetY, c.zoom, 0.0f};
    sdl.sprites->SetView(view);
    blit.sprites->SetView(view);

    // A fixed seed makes each run draw the same sprites and pixels.
    std::mt19937 rng(12345);
    // Two frames: the second draws with what the first prepared.
    for (int frame = 0; frame < 2; ++frame) {
      RandomPixels(sdl, blit, rng);
      // Something SDL draws before the sprites (the units do): it must lie under them.
      for (Side* side : {&sdl, &blit}) {
        SDL_SetRenderDrawBlendMode(side->renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(side->renderer, 20, 200, 90, 160);
        const SDL_Rect under{c.width / 4, c.height / 4, c.width / 2, c.height / 2};
        SDL_RenderFillRect(side->renderer, &under);
      }
      for (int i = 0; i < c.sprites; ++i) {
        const size_t t = rng() % c.textures.size();
        float x = 0, y = 0;
        // Sizes are turned into window pixels: texture size times zoom.
        Place(c, rng, static_cast<float>(sizes[t].x) * c.zoom, static_cast<float>(sizes[t].y) * c.zoom, &x, &y);
        // Depth 1 in one of three draws; otherwise 5 or 10 with even odds. With depths off, every
        // sprite is at 10.
        const float z = c.depths ? (rng() % 3 == 0 ? 1.0f : rng() % 2 ? 5.0f : 10.0f) : 10.0f;
        // World position of that window position.
        const CVector3D at(x / c.zoom + c.offsetX, y / c.zoom + c.offsetY, z);
        sdl.sprites->DrawSprite(idsSdl[t], &at, 0, 0);
        blit.sprites->DrawSprite(idsBlit[t], &at, 0, 0);
      }
      // Each flush returns its number of calls, and both sides must report the same number.
      const int32_t callsSdl = sdl.sprites->Flush(sdl.renderer);
      const int32_t callsBlit = blit.sprites->Flush(blit.renderer);
      // SDL may still hold queued commands; flushing puts them into the surfaces before they are
      // compared.
      SDL_RenderFlush(sdl.renderer);
      SDL_RenderFlush(blit.renderer);
      EXPECT_EQ(callsSdl, callsBlit);
      EXPECT_EQ(sdl.sprites->LastFlushSprites(), static_cast<size_t>(c.sprites));
      EXPECT_EQ(blit.sprites->LastFlushSprites(), static_cast<size_t>(c.sprites));
      EXPECT_EQ(sdl.sprites->LastFlushBlittedSprites(), 0u);
      // At zoom 300 some sprites are too big for the blitter and go to SDL instead, yet the pixels
      // must still match.
      if (c.handsToSdl) {
        EXPECT_LT(blit.sprites->LastFlushBlittedSprites(), static_cast<size_t>(c.sprites));
      } else {
        EXPECT_EQ(blit.sprites->LastFlushBlittedSprites(), static_cast<size_t>(c.sprites));
      }
      std::string report;
      EXPECT_EQ(Compare(sdl, blit, &report), 0) << "frame " << frame << ":\n" << report;
    }
  }
}

}  // namespace
