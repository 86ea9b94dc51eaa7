// The header check in front of every image decoder: size limits, file too short for the
// pixels it declares, formats other than PNG.
#include <gtest/gtest.h>

#include <string>

#include "platform/ImageHeader.h"
#include "tests/support/OversizedHeaders.h"

namespace {

// Passes the string's bytes as the header buffer. A fileSize of 0 means those bytes are the whole
// file, so the size rule then sees bytes.size().
bool Check(const std::string& bytes, platform::ImageInfo* info, std::string* error, uint64_t fileSize = 0) {
  return platform::CheckImageHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    fileSize ? fileSize : bytes.size(), info, error);
}

TEST(ImageHeader, RefusesAbsurdSizesAndFilesTooShortForTheirPixels) {
  using oversized::Png;
  // Each case pairs a header with the file size it claims and a phrase the error must contain. The
  // two 64 Mpixel cases sit at the smallest accepted size and one byte below it, so any change to
  // the size rule breaks one of them.
  const struct {
    const char* name;
    std::string bytes;
    uint64_t fileSize;   // 0: the bytes are the whole file
    const char* reason;  // null: accepted
  } cases[] = {
      {"small RGBA", Png(4, 4), 0, nullptr},
      {"one row at the side limit, 1 bit grey", Png(16384, 1, 1, 0), 0, nullptr},
      {"64 Mpixel in a long enough file", Png(8192, 8192), 33 + 8192ull * 8192 * 4 / 1032, nullptr},
      {"65535 x 65535", Png(65535, 65535), 0, "is too large"},
      {"side above the limit", Png(16385, 1, 1, 0), 0, "is too large"},
      {"more than 64 Mpixel", Png(16384, 4097), 1ull << 32, "is too large"},
      {"4000 x 4000 in 66 bytes", Png(4000, 4000), 0, "cannot fit in a file of 66 bytes"},
      {"64 Mpixel one byte short", Png(8192, 8192), 33 + 8192ull * 8192 * 4 / 1032 - 1, "cannot fit"},
      {"zero width", Png(0, 5), 0, "zero size"},
      {"bit depth 3", Png(4, 4, 3, 0), 0, "bit depth 3"},
      {"colour type 7", Png(4, 4, 8, 7), 0, "colour type 7"},
      {"16-bit palette", Png(4, 4, 16, 3), 0, "colour type 3"},
      {"IHDR not first", Png(4, 4).replace(12, 4, "IDAT"), 0, "no IHDR"},
      {"cut in IHDR", Png(4, 4).substr(0, 20), 0, "truncated PNG header"},
      {"JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(40, '\0'), 0, "only image format"},
      {"BMP", "BM" + std::string(60, '\0'), 0, "only image format"},
      {"text", "this is text, not an image", 0, "only image format"},
      {"empty", "", 0, "too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ImageInfo info;
    // A sentinel width, so a refused header can be shown to leave info as it was.
    info.nWidth = 77;
    std::string error;
    const bool ok = Check(c.bytes, &info, &error, c.fileSize);
    if (!c.reason) {
      EXPECT_TRUE(ok) << error;
      // Only accepted headers are checked for their format, which must be the string "PNG".
      EXPECT_STREQ(info.pszFormat, "PNG");
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(info.nWidth, 77u);  // untouched
    // The reason is matched as a substring, so the message may change around it but must keep each
    // listed phrase.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
