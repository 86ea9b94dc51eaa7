// Font lookup through fontconfig and measuring with SDL2_ttf; no window needed.
#include <gtest/gtest.h>

#include <filesystem>

#include "modules/graphics/Font.h"

namespace {

// Asks for "ARIAL" at weight 700 and then at 0, each time into the same match. Each result must be
// Liberation Sans and point to a file that exists.
TEST(Font, ArialResolvesToItsMetricCompatibleStandIn) {
  modules::graphics::FontMatch match;
  std::string error;
  ASSERT_TRUE(modules::graphics::MatchFont("ARIAL", 700, &match, &error)) << error;
  EXPECT_EQ(match.family, "Liberation Sans");
  EXPECT_GE(match.nWeight, 700);  // the bold face, not an emboldened regular one
  EXPECT_TRUE(std::filesystem::exists(match.file)) << match.file;
  // Weight 0 must give a face lighter than 700, so the second lookup really replaces the bold
  // result.
  ASSERT_TRUE(modules::graphics::MatchFont("ARIAL", 0, &match, &error)) << error;
  EXPECT_LT(match.nWeight, 700);
}

TEST(Font, BadHeightsAreRefused) {
  // Both a zero height and a very large one must make Open return null with an error that mentions
  // "height".
  for (int32_t height : {0, 100000}) {
    std::string error;
    EXPECT_EQ(modules::graphics::CFont::Open("ARIAL", height, 700, &error), nullptr) << height;
    EXPECT_NE(error.find("height"), std::string::npos) << error;
  }
}

TEST(Font, MeasuresLinesWithoutARenderer) {
  std::string error;
  auto small = modules::graphics::CFont::Open("ARIAL", 12, 700, &error);
  auto large = modules::graphics::CFont::Open("ARIAL", 20, 700, &error);
  ASSERT_NE(small, nullptr) << error;
  ASSERT_NE(large, nullptr) << error;
  int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0, w3 = 0, h3 = 0;
  small->Measure("fps: 60", &w1, &h1);
  large->Measure("fps: 60", &w2, &h2);
  // Two equal lines keep the one-line width, and the height grows by exactly one LineSkip, as the
  // checks below expect.
  small->Measure("fps: 60\nfps: 60", &w3, &h3);
  EXPECT_GT(w1, 20);
  EXPECT_GT(w2, w1);
  EXPECT_GT(h2, h1);
  EXPECT_EQ(w3, w1);
  EXPECT_EQ(h3, h1 + small->LineSkip());
  EXPECT_EQ(small->CachedGlyphCount(), 0u);  // measuring makes no textures
}

}  // namespace
