// The committed media: the generator rebuilds them byte for byte, and each file is what its
// reader expects (the ball fills its 5 x 5 box, the skin has the dialog skin's layout).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "modules/graphics/DialogSkin.h"

namespace fs = std::filesystem;

namespace {

// Both ORV_SOURCE_DIR and ORV_BIN_DIR fall back to the current directory when unset.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : ".";
}
std::string Media(const std::string& relative) { return Env("ORV_SOURCE_DIR") + "/media/" + relative; }

// A missing file yields an empty vector, not an error, so comparisons simply fail.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(Media, GeneratorRebuildsTheCommittedFilesExactly) {
  // The generator is looked for next to the bin directory's parent, under tools.
  const fs::path generator = fs::path(Env("ORV_BIN_DIR")) / ".." / "tools" / "orv_mediagen";
  ASSERT_TRUE(fs::exists(generator)) << generator;
  // The process id in the folder name keeps concurrent test runs apart. Any leftover folder is
  // removed first.
  const fs::path out = fs::temp_directory_path() / ("mediagen_test_" + std::to_string(::getpid()));
  fs::remove_all(out);
  // The second run writes over the first run's output. This checks that regenerating onto existing
  // files still reproduces the committed bytes.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(std::system((generator.string() + " " + out.string()).c_str()), 0);
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      const fs::path relative = fs::relative(entry.path(), out);
      const fs::path committed = fs::path(Env("ORV_SOURCE_DIR")) / "media" / relative;
      ASSERT_TRUE(fs::exists(committed)) << relative << " is generated but not committed";
      EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(committed)) << relative << " differs from the committed file";
    }
    // Exactly four files are expected per run. An extra or missing output fails here even if every
    // generated file matched.
    EXPECT_EQ(files, 4u);
  }
  fs::remove_all(out);
}

TEST(Media, BallFillsItsFiveByFiveBoxAsARoundRedBall) {
  SDL_Surface* loaded = IMG_Load(Media("BallMini.png").c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  // Converting to RGBA32 makes byte 0 red and byte 3 alpha at x * 4 whatever format the PNG
  // decoded to.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  ASSERT_EQ(s->w, 5);
  ASSERT_EQ(s->h, 5);
  auto at = [s](int x, int y) { return static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4; };
  EXPECT_EQ(at(2, 2)[3], 255);               // solid middle
  // The centre's red byte must exceed its green by more than 60.
  EXPECT_GT(at(2, 2)[0], at(2, 2)[1] + 60);  // red
  EXPECT_LT(at(0, 0)[3], 128);               // round: corners mostly clear
  EXPECT_LT(at(4, 4)[3], 128);
  // Lit from the upper left: that side is brighter than the lower right.
  EXPECT_GT(at(1, 1)[0] + at(1, 1)[1], at(3, 3)[0] + at(3, 3)[1]);
  SDL_FreeSurface(s);
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  // The top byte is widened to uint32_t before shifting by 24, so it is not shifted as a signed
  // int.
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

TEST(Media, SkinIsAnUncompressedDdsWithEveryGlyphOfTheLayout) {
  namespace skin = modules::graphics::skin;
  const std::vector<uint8_t> d = ReadAll(Media("UI/Orv-CONTROL.dds"));
  // Four magic bytes plus the 124-byte header structure.
  const size_t header = 4 + 124;
  // The exact size rules out mipmaps or trailing data: one level of 4 bytes per pixel.
  ASSERT_EQ(d.size(), header + 4u * skin::kSkinWidth * skin::kSkinHeight);
  EXPECT_EQ(std::memcmp(d.data(), "DDS ", 4), 0);
  // Offsets follow the writer: size at 4, flags at 8, height at 12, width at 16, pitch at 20. The
  // pixel format block starts at 76, so its flags are at 80, bit count at 88, R mask at 92 and A
  // mask at 104.
  EXPECT_EQ(Le32(d, 4), 124u);
  EXPECT_EQ(Le32(d, 12), static_cast<uint32_t>(skin::kSkinHeight));
  EXPECT_EQ(Le32(d, 16), static_cast<uint32_t>(skin::kSkinWidth));
  EXPECT_EQ(Le32(d, 20), 4u * skin::kSkinWidth);  // pitch
  EXPECT_EQ(Le32(d, 80), 0x41u);                  // RGB | ALPHAPIXELS
  EXPECT_EQ(Le32(d, 88), 32u);
  EXPECT_EQ(Le32(d, 92), 0x00FF0000u);
  EXPECT_EQ(Le32(d, 104), 0xFF000000u);

  // Pixels are stored B, G, R, A, so byte 3 of each is alpha.
  auto alpha = [&](int x, int y) { return d[header + 4 * (static_cast<size_t>(y) * skin::kSkinWidth + x) + 3]; };
  // Counts only fully opaque pixels; partly covered edge pixels do not count.
  auto opaque = [&](skin::SkinRect r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) n += alpha(x, y) == 255;
    return n;
  };
  const skin::SkinRect glyphs[] = {skin::kRadioOff,      skin::kRadioOn,           skin::kRadioOffHover,
                                   skin::kRadioOnHover,  skin::kCheckOff,          skin::kCheckOn,
                                   skin::kCheckOffHover, skin::kCheckOnHover,      skin::kSliderTrack,
                                   skin::kSliderThumb,   skin::kSliderThumbDragged};
  // More than a quarter of each glyph's box must be opaque, for example over 64 pixels in a 16 x
  // 16 box.
  for (const skin::SkinRect& r : glyphs) EXPECT_GT(opaque(r), r.w * r.h / 4) << r.x << "," << r.y;
  // "On" differs from "off", and hover from plain.
  auto same = [&](skin::SkinRect a, skin::SkinRect b) {
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x)
        for (int c = 0; c < 4; ++c)
          if (d[header + 4 * (static_cast<size_t>(a.y + y) * skin::kSkinWidth + a.x + x) + c] !=
              d[header + 4 * (static_cast<size_t>(b.y + y) * skin::kSkinWidth + b.x + x) + c])
            return false;
    return true;
  };
  EXPECT_FALSE(same(skin::kRadioOff, skin::kRadioOn));
  EXPECT_FALSE(same(skin::kRadioOff, skin::kRadioOffHover));
  EXPECT_FALSE(same(skin::kCheckOff, skin::kCheckOn));
  EXPECT_FALSE(same(skin::kCheckOn, skin::kCheckOnHover));
  EXPECT_FALSE(same(skin::kSliderThumb, skin::kSliderThumbDragged));
}

}  // namespace
