// The graphics device's texture manager without a renderer: loading, refusals with their
// reason, and release on device loss.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <SDL_image.h>

#include "modules/graphics/TextureManager.h"
#include "tests/support/OversizedHeaders.h"

namespace {

// Each test runs in a fresh temporary directory named with the process id. It holds a copy of
// BallMini.png from ORV_SOURCE_DIR and a text file named notes.png. The working directory is
// switched there, so relative and rooted names in the tests resolve against it.
class Textures : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("ORV_SOURCE_DIR");
    // Without ORV_SOURCE_DIR the setup fails and the test body is not run.
    ASSERT_NE(source, nullptr);
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("orvdx_tex_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "media");
    std::filesystem::copy_file(std::string(source) + "/media/BallMini.png", dir_ / "media" / "BallMini.png");
    std::filesystem::current_path(dir_);
    FILE* f = std::fopen("media/notes.png", "wb");
    std::fputs("this is text, not an image", f);
    std::fclose(f);
  }
  // Returns to the old directory first, so the removed directory is not left as the current one.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Only the name varies between calls. The result is the new id, or a negative value when the
  // file is refused.
  int32_t Load(modules::graphics::COrvTextureManager& m, const char* name) {
    return m.LoadTexture(name, 0, 1.0f, 0, 1, 0, 0.0f, 0.0f, 1);
  }
  std::filesystem::path old_, dir_;
};

TEST_F(Textures, LoadsImagesByResourceName) {
  modules::graphics::COrvTextureManager m;
  // Ids are given in load order from 0, and loading the same file again gives a new id.
  EXPECT_EQ(Load(m, "/media/BallMini.png"), 0);  // rooted name found under the current directory
  EXPECT_EQ(Load(m, "media/BallMini.png"), 1);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(m.GetSize(0, &w, &h));
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_EQ(m.GetTexture(0), nullptr);  // no renderer yet: nothing to draw with
}

TEST_F(Textures, MissingOrNonImageFilesGiveANegativeIdAndTheReason) {
  modules::graphics::COrvTextureManager m;
  ASSERT_EQ(Load(m, "media/BallMini.png"), 0);
  // Covers a missing file, a parent-relative path, a non-image, a directory, an empty name and
  // null. Every refusal must write the "Orv_DX: texture" prefix to stderr, and the name too when
  // there is one.
  const char* refused[] = {"/media/missing.png", "../media/missing.png", "media/notes.png", "media", "", nullptr};
  for (const char* name : refused) {
    ::testing::internal::CaptureStderr();
    EXPECT_LT(Load(m, name), 0) << (name ? name : "(null)");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orv_DX: texture"), std::string::npos) << err;
    if (name && *name) {
      EXPECT_NE(err.find(name), std::string::npos) << err;
    }
  }
  EXPECT_EQ(m.Count(), 1u);  // the good texture is still there
  // Refusals take no id, so the next success gets 1.
  EXPECT_EQ(Load(m, "media/BallMini.png"), 1);
}

// Images are refused before decoding when their header declares more than the limits of
// platform/ImageHeader.h or more than the file can hold; only PNG is accepted.
TEST_F(Textures, ImagesBeyondTheLimitsAreRefusedBeforeDecodingWithTheReason) {
  // A 16384-pixel-wide PNG sits exactly at the side limit and must load. The BMP is a real image
  // made from the ball, so its refusal can come only from the format rule.
  SDL_Surface* wide = SDL_CreateRGBSurfaceWithFormat(0, 16384, 2, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(IMG_SavePNG(wide, "media/wide.png"), 0);
  SDL_FreeSurface(wide);
  SDL_Surface* ball = IMG_Load("media/BallMini.png");
  ASSERT_NE(ball, nullptr);
  ASSERT_EQ(SDL_SaveBMP(ball, "media/ball.bmp"), 0);
  SDL_FreeSurface(ball);
  const struct {
    const char* file;
    std::string bytes;  // empty: the file is there already
    const char* reason;
  } cases[] = {
      {"media/huge.png", oversized::Png(65535, 65535), "PNG image size 65535 x 65535 is too large"},
      {"media/long.png", oversized::Png(16385, 1), "is too large"},
      {"media/short.png", oversized::Png(4000, 4000), "cannot fit in a file of 66 bytes"},
      {"media/ball.bmp", "", "not a PNG image"},
      {"media", "", "is a directory"},
  };
  modules::graphics::COrvTextureManager m;
  EXPECT_EQ(Load(m, "media/wide.png"), 0);  // at the side limit: accepted
  for (const auto& c : cases) {
    // Cases with empty bytes use what is already there: the BMP and the media directory itself.
    if (!c.bytes.empty()) {
      FILE* f = std::fopen(c.file, "wb");
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
      std::fclose(f);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_LT(Load(m, c.file), 0) << c.file;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find(c.file), std::string::npos) << err;
  }
  // Only wide.png was kept; no refusal adds to the count.
  EXPECT_EQ(m.Count(), 1u);
}

TEST_F(Textures, ReleaseTexturesForgetsEveryId) {
  modules::graphics::COrvTextureManager m;
  ASSERT_EQ(Load(m, "media/BallMini.png"), 0);
  ASSERT_EQ(Load(m, "media/BallMini.png"), 1);
  m.ReleaseTextures();
  EXPECT_EQ(m.Count(), 0u);
  // After the release id 0 reports no size, even with null outputs.
  EXPECT_FALSE(m.GetSize(0, nullptr, nullptr));
  m.ReleaseTextures();  // twice is harmless
  // Ids start again from 0 after a release.
  EXPECT_EQ(Load(m, "media/BallMini.png"), 0);
}

}  // namespace
