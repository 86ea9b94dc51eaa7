// Oversized headers are refused cheaply: each file below is under 130 bytes and declares
// gigabytes (a 65535 x 65535 PNG, an 8192 x 8192 DDS, a FLAC of 2^30 frames, a WAV of
// 2 GB, a 65536 x 65536 map). Fed to the loader that meets it in the program, each is
// refused, and the process's peak resident memory grows by less than kMemoryBudget.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "modules/audio/OrvDA.h"
#include "modules/graphics/DdsReader.h"
#include "modules/graphics/TextureManager.h"
#include "modules/unit/KvDevice.h"
#include "tests/audio/AudioTestUtil.h"
#include "tests/support/OversizedHeaders.h"
#include "tools/orv-pathbench/GridMaps.h"

namespace {

constexpr long kMemoryBudgetKiB = 16 * 1024;

// A field of /proc/self/status in KiB.
long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// Peak resident memory added while body runs, in KiB: the peak is reset first (writing 5
// to clear_refs sets VmHWM to the current VmRSS).
long PeakGrowthKiB(const std::function<void()>& body) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
  }
  const long before = StatusKiB("VmRSS");
  body();
  return StatusKiB("VmHWM") - before;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(OversizedHeaders, AreRefusedCheaply) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  CScratchDir dir;  // the current directory while the test runs
  std::filesystem::create_directory("media");
  const char* source = std::getenv("ORV_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string media = std::string(source) + "/media/";

  // The loaders, each warmed up with a good file so that their libraries are loaded.
  modules::graphics::COrvTextureManager textures;
  ASSERT_EQ(textures.LoadTexture((media + "BallMini.png").c_str(), 0, 1, 0, 1, 0, 0, 0, 1), 0);
  modules::unit::CKvDevice units;
  KvPrototype proto{};
  ASSERT_NE(units.LoadPrototype(&proto, (media + "resources/Baum.kvo").c_str(), nullptr), 0);
  modules::graphics::DdsImage skin;
  std::string error;
  ASSERT_TRUE(modules::graphics::LoadDdsFile(media + "UI/Orv-CONTROL.dds", &skin, &error)) << error;
  OrvDA audio(nullptr);
  ASSERT_EQ(audio.Init(nullptr, "media", true, false), 0);
  uint32_t number = 0;
  EXPECT_EQ(audio.LoadSound("missing.wav", &number), 13);

  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    std::function<bool()> refused;
  } cases[] = {
      {"PNG 65535 x 65535 as a texture", "media/huge.png", oversized::Png(65535, 65535),
       [&] { return textures.LoadTexture("media/huge.png", 0, 1, 0, 1, 0, 0, 0, 1) == -1; }},
      {"PNG 65535 x 65535 as a sprite sheet", "media/sheet.png", oversized::Png(65535, 65535),
       [&] {
         WriteFile("media/p.kvo", "kvo 1\nsheet sheet.png\nframe 8 8\naction A 0 1 4 hold\n");
         KvPrototype p{};
         return units.LoadPrototype(&p, "media/p.kvo", nullptr) == 0;
       }},
      {"PNG 16384 x 4096 in 66 bytes", "media/thin.png", oversized::Png(16384, 4096),
       [&] { return textures.LoadTexture("media/thin.png", 0, 1, 0, 1, 0, 0, 0, 1) == -1; }},
      {"DDS 8192 x 8192, header only", "media/skin.dds", oversized::Dds(8192, 8192),
       [&] {
         modules::graphics::DdsImage image;
         return !modules::graphics::LoadDdsFile("media/skin.dds", &image, &error);
       }},
      // Sounds whose headers claim more samples than the limit: 12, out of memory.
      {"FLAC of 2^30 frames, header only", "media/huge.flac", oversized::Flac(uint64_t{1} << 30),
       [&] { return audio.LoadSound("huge.flac", &number) == 12; }},
      {"WAV of 2 GB, header only", "media/huge.wav", oversized::Wav(0x7FFFFFF0u),
       [&] { return audio.LoadSound("huge.wav", &number) == 12; }},
      {"map of 65536 x 65536", "media/huge.map", oversized::Map(65536, 65536),
       [&] {
         gridmaps::Map map;
         return !gridmaps::LoadMap("media/huge.map", map, error);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 130u);
    WriteFile(c.file, c.bytes);
    bool refused = false;
    const auto start = std::chrono::steady_clock::now();
    const long growth = PeakGrowthKiB([&] { refused = c.refused(); });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-36s %3zu bytes: peak memory +%ld KiB, %.2f ms\n", c.name, c.bytes.size(), growth, ms);
    EXPECT_TRUE(refused);
    EXPECT_LT(growth, kMemoryBudgetKiB);
  }
  EXPECT_EQ(textures.Count(), 1u);
  EXPECT_EQ(audio.SoundCount(), 0u);
}

}  // namespace
