// The skin reader: one good file and a table of files it must refuse without touching the
// caller's image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/graphics/DdsReader.h"
#include "tests/support/OversizedHeaders.h"
#include "modules/graphics/DialogSkin.h"

using modules::graphics::DdsImage;

namespace {

// Defaults describe a valid 2 by 2 uncompressed 32-bit file with rows of 8 bytes, two pixels of 4
// bytes each. Each bad case changes only the fields it needs.
struct DdsSpec {
  uint32_t width = 2, height = 2;
  uint32_t flags = 0x100F;  // caps, height, width, pitch, pixel format
  uint32_t pitch = 8;
  uint32_t pfFlags = 0x41;  // RGB with alpha
  uint32_t fourCC = 0;
  uint32_t bits = 32;
  uint32_t r = 0x00FF0000, g = 0x0000FF00, b = 0x000000FF, a = 0xFF000000;
  uint32_t caps2 = 0;
  size_t pixelBytes = 2 * 2 * 4;  // bytes written after the header
};

// Writes x little-endian: 0x11223344 at `at` becomes the bytes 44 33 22 11.
void Put(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A DDS file; pixel i of the file holds bytes (i, i+1, i+2, i+3) in file order.
std::vector<uint8_t> MakeDds(const DdsSpec& s) {
  // 128 header bytes, which are the 4-byte magic plus the 124-byte header, followed by the pixel
  // bytes. Fields left unset stay zero.
  std::vector<uint8_t> v(128 + s.pixelBytes, 0);
  std::memcpy(v.data(), "DDS ", 4);
  Put(v, 4, 124);
  Put(v, 8, s.flags);
  Put(v, 12, s.height);
  Put(v, 16, s.width);
  Put(v, 20, s.pitch);
  Put(v, 76, 32);
  Put(v, 80, s.pfFlags);
  Put(v, 84, s.fourCC);
  Put(v, 88, s.bits);
  Put(v, 92, s.r);
  Put(v, 96, s.g);
  Put(v, 100, s.b);
  Put(v, 104, s.a);
  Put(v, 108, 0x1000);
  Put(v, 112, s.caps2);
  // Pixel bytes count up from 0 and wrap at 256, so every byte's position shows where it lands
  // after conversion.
  for (size_t i = 0; i < s.pixelBytes; ++i) v[128 + i] = static_cast<uint8_t>(i);
  return v;
}

TEST(DdsReader, ReadsA8R8G8B8AsRgba) {
  const std::vector<uint8_t> file = MakeDds(DdsSpec{});
  DdsImage image;
  std::string error;
  ASSERT_TRUE(modules::graphics::ReadDds(file.data(), file.size(), &image, &error)) << error;
  EXPECT_EQ(image.nWidth, 2);
  EXPECT_EQ(image.nHeight, 2);
  // File bytes of pixel 0 are B=0, G=1, R=2, A=3 (A8R8G8B8 little-endian).
  const std::vector<uint8_t> expected{2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15};
  EXPECT_EQ(image.pixels, expected);
}

TEST(DdsReader, OtherByteOrdersAndOpaqueFiles) {
  DdsSpec abgr;  // R in the low byte
  abgr.r = 0x000000FF;
  abgr.b = 0x00FF0000;
  DdsSpec opaque;  // X8R8G8B8: alpha byte ignored, pixels opaque
  opaque.pfFlags = 0x40;
  opaque.a = 0;
  DdsImage image;
  std::string error;
  std::vector<uint8_t> file = MakeDds(abgr);
  ASSERT_TRUE(modules::graphics::ReadDds(file.data(), file.size(), &image, &error)) << error;
  // With R in the low byte, the file's byte order is already R, G, B, A, so the first pixel is
  // unchanged.
  EXPECT_EQ((std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 4)), (std::vector<uint8_t>{0, 1, 2, 3}));
  file = MakeDds(opaque);
  ASSERT_TRUE(modules::graphics::ReadDds(file.data(), file.size(), &image, &error)) << error;
  // Without the alpha flag, the file's alpha byte 3 is replaced by 255.
  EXPECT_EQ((std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 4)),
            (std::vector<uint8_t>{2, 1, 0, 255}));
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> file;
  const char* reasonPart;
};

std::vector<BadCase> BadFiles() {
  std::vector<BadCase> cases;
  // Builds a default spec, applies one change to it, and writes the file, so each case differs
  // from the good file in just that change.
  auto with = [](auto change) {
    DdsSpec s;
    change(s);
    return MakeDds(s);
  };
  std::vector<uint8_t> wrongMagic = MakeDds(DdsSpec{});
  std::memcpy(wrongMagic.data(), "\x89PNG", 4);
  cases.push_back({"wrong magic", wrongMagic, "magic"});
  // A zero-length file must be refused as truncated before any field is read.
  cases.push_back({"empty file", {}, "truncated"});
  std::vector<uint8_t> shortHeader = MakeDds(DdsSpec{});
  // 100 bytes is less than the 128-byte header.
  shortHeader.resize(100);
  cases.push_back({"truncated header", shortHeader, "truncated DDS header"});
  std::vector<uint8_t> shortPixels = MakeDds(DdsSpec{});
  // One byte short of the 16 pixel bytes a 2 by 2 image needs.
  shortPixels.resize(shortPixels.size() - 1);
  cases.push_back({"truncated pixels", shortPixels, "truncated DDS pixel data"});
  std::vector<uint8_t> badSize = MakeDds(DdsSpec{});
  // The header size field says 100 instead of 124.
  Put(badSize, 4, 100);
  cases.push_back({"header size field", badSize, "corrupt"});
  // The FourCC flag with the compressed format named in the case must be refused as compressed.
  cases.push_back({"DXT1 compressed", with([](DdsSpec& s) {
                     s.pfFlags = 0x4;
                     s.fourCC = 0x31545844;
                   }),
                   "compressed"});
  cases.push_back({"DX10 header", with([](DdsSpec& s) {
                     s.pfFlags = 0x4;
                     s.fourCC = 0x30315844;
                   }),
                   "FourCC"});
  cases.push_back({"24-bit RGB", with([](DdsSpec& s) {
                     s.bits = 24;
                     s.pitch = 6;
                   }),
                   "24 bits"});
  cases.push_back({"16-bit RGB", with([](DdsSpec& s) {
                     s.bits = 16;
                     s.pitch = 4;
                   }),
                   "16 bits"});
  cases.push_back({"luminance", with([](DdsSpec& s) { s.pfFlags = 0x20000; }), "not RGB"});
  cases.push_back({"10-bit channels", with([](DdsSpec& s) {
                     s.r = 0x3FF00000;
                     s.g = 0x000FFC00;
                     s.b = 0x3FF;
                     s.a = 0xC0000000;
                   }),
                   "masks"});
  // Red and green share one mask, so the channels cannot be told apart.
  cases.push_back({"two channels share a byte", with([](DdsSpec& s) { s.g = s.r; }), "masks"});
  cases.push_back({"cube map", with([](DdsSpec& s) { s.caps2 = 0x200 | 0xFC00; }), "cube map"});
  cases.push_back({"volume", with([](DdsSpec& s) { s.caps2 = 0x200000; }), "volume"});
  // The pitch is set to zero together with the width, so only the zero size can cause the refusal.
  cases.push_back({"zero width", with([](DdsSpec& s) {
                     s.width = 0;
                     s.pitch = 0;
                   }),
                   "zero size"});
  cases.push_back({"zero height", with([](DdsSpec& s) { s.height = 0; }), "zero size"});
  cases.push_back({"huge width", with([](DdsSpec& s) {
                     s.width = 0x40000000;
                     s.pitch = 0;
                   }),
                   "too large"});
  cases.push_back({"huge height", with([](DdsSpec& s) { s.height = 0xFFFFFFFF; }), "too large"});
  // Width 8193 with height 1 is only 8193 pixels in all, yet it is refused, so the limit applies
  // to one side rather than to the area.
  cases.push_back({"one above the limit", with([](DdsSpec& s) {
                     s.width = 8193;
                     s.height = 1;
                     s.pitch = 0;
                   }),
                   "too large"});
  // A pitch of 12 where 2 pixels of 4 bytes need 8.
  cases.push_back({"padded rows", with([](DdsSpec& s) { s.pitch = 12; }), "pitch"});
  return cases;
}

// The image is preset to width 7 and pixels {42}, so any write by a failing read would show.
TEST(DdsReader, RefusesBadFilesAndKeepsTheImage) {
  for (const BadCase& c : BadFiles()) {
    DdsImage image;
    image.nWidth = 7;
    image.pixels = {42};
    std::string error;
    EXPECT_FALSE(modules::graphics::ReadDds(c.file.data(), c.file.size(), &image, &error)) << c.name;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(image.nWidth, 7) << c.name;
    EXPECT_EQ(image.pixels, std::vector<uint8_t>{42}) << c.name;
  }
}

class DdsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test's name keep each test's directory apart.
    dir_ = std::filesystem::temp_directory_path() / ("orvdx_dds_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    // An empty vector writes nothing, which leaves a zero-length file for the empty case.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(DdsFileTest, SameVerdictsFromFilesAndNamesTheFile) {
  DdsImage image;
  std::string error;
  ASSERT_TRUE(modules::graphics::LoadDdsFile(Write("good.dds", MakeDds(DdsSpec{})), &image, &error)) << error;
  EXPECT_EQ(image.nWidth, 2);
  for (const BadCase& c : BadFiles()) {
    DdsImage untouched;
    // The same path is rewritten for each case; mode "wb" truncates the previous contents.
    const std::string path = Write("bad.dds", c.file);
    EXPECT_FALSE(modules::graphics::LoadDdsFile(path, &untouched, &error)) << c.name;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.name << ": " << error;
    // Errors from files must also name the path they came from.
    EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(untouched.pixels.empty()) << c.name;
  }
  EXPECT_FALSE(modules::graphics::LoadDdsFile((dir_ / "missing.dds").string(), &image, &error));
  EXPECT_NE(error.find("missing.dds"), std::string::npos) << error;
}

// The file's size is checked against the header before pixels are allocated, and what is not
// a file is named for what it is.
TEST_F(DdsFileTest, AHeaderAloneOrAFolderIsRefusedForWhatItIs) {
  const std::string header = oversized::Dds(8192, 8192);
  DdsImage image;
  std::string error;
  EXPECT_FALSE(modules::graphics::LoadDdsFile(Write("header.dds", std::vector<uint8_t>(header.begin(), header.end())),
                                              &image, &error));
  // Worked example: 8192 × 8192 × 4 = 268435456 pixel bytes plus the 128-byte header is 268435584.
  // The file holds only its 128 header bytes, so it is refused before any pixels are allocated.
  EXPECT_NE(error.find("truncated DDS pixel data (8192 x 8192 pixels need 268435584 bytes, the file has 128)"),
            std::string::npos)
      << error;
  // A directory given the file's name must be refused as a directory.
  std::filesystem::create_directories(dir_ / "folder.dds");
  EXPECT_FALSE(modules::graphics::LoadDdsFile((dir_ / "folder.dds").string(), &image, &error));
  EXPECT_NE(error.find("folder.dds': is a directory"), std::string::npos) << error;
  EXPECT_TRUE(image.pixels.empty());
}

TEST_F(DdsFileTest, ExtraMipLevelsAreNotNeeded) {
  DdsSpec s;
  s.width = 4;
  s.height = 4;
  s.pitch = 16;
  // 64 + 16 + 4 = 84 bytes follow the header; only level 0's 64 bytes are read.
  s.pixelBytes = 4 * 4 * 4 + 2 * 2 * 4 + 4;  // level 0, then two smaller levels
  DdsImage image;
  std::string error;
  ASSERT_TRUE(modules::graphics::LoadDdsFile(Write("mips.dds", MakeDds(s)), &image, &error)) << error;
  EXPECT_EQ(image.pixels.size(), 64u);
}

// The skin that the media generator writes must satisfy this reader and the skin layout.
TEST(DdsReader, ShippedDialogSkinLoads) {
  const char* source = std::getenv("ORV_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  DdsImage image;
  std::string error;
  ASSERT_TRUE(modules::graphics::LoadDdsFile(std::string(source) + "/media/UI/Orv-CONTROL.dds", &image, &error))
      << error;
  EXPECT_GE(image.nWidth, modules::graphics::skin::kSkinWidth);
  EXPECT_GE(image.nHeight, modules::graphics::skin::kSkinHeight);
  // Each glyph cell holds something to draw.
  for (const auto& cell : {modules::graphics::skin::kRadioOff, modules::graphics::skin::kRadioOn,
                           modules::graphics::skin::kCheckOff, modules::graphics::skin::kCheckOn,
                           modules::graphics::skin::kSliderTrack, modules::graphics::skin::kSliderThumb}) {
    int opaque = 0;
    for (int y = cell.y; y < cell.y + cell.h; ++y)
      for (int x = cell.x; x < cell.x + cell.w; ++x) opaque += image.pixels[(y * image.nWidth + x) * 4 + 3] != 0;
    EXPECT_GT(opaque, 0) << "cell at " << cell.x << "," << cell.y;
  }
}

}  // namespace
