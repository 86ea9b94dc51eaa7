#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace {

TEST(WideText, ConvertsUtf8ToUtf16) {
  const struct {
    const char* in;
    std::u16string out;  // including the terminator
  } cases[] = {
      {"Brunsel", std::u16string(u"Brunsel", 8)},
      {"", std::u16string(1, u'\0')},
      {"K\xC3\xBCgel", std::u16string(u"K\u00FCgel", 6)},
      {"\xE2\x82\xAC", std::u16string(u"\u20AC", 2)},
      {"\xF0\x9F\x8E\xB1", std::u16string(u"\U0001F3B1", 3)},  // surrogate pair
      {"a\xFF"
       "b",
       std::u16string(u"a\uFFFDb", 4)},        // malformed byte
      {"\xC3", std::u16string(u"\uFFFD", 2)},  // cut sequence
  };
  for (const auto& c : cases) {
    char16_t buf[16] = {};
    const int n = platform::MultiByteToWideChar(c.in, -1, buf, 16);
    ASSERT_EQ(n, static_cast<int>(c.out.size())) << c.in;
    EXPECT_EQ(std::u16string(buf, n), c.out) << c.in;
    EXPECT_EQ(platform::MultiByteToWideChar(c.in, -1, nullptr, 0), n) << "size query " << c.in;
  }
}

TEST(WideText, RefusesWhatDoesNotFit) {
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(platform::MultiByteToWideChar("Brunsel", -1, buf, 4), 0);
  EXPECT_EQ(platform::MultiByteToWideChar(nullptr, -1, buf, 4), 0);
  EXPECT_EQ(platform::MultiByteToWideChar("abc", 2, buf, 4), 2);  // explicit length: no terminator
  EXPECT_EQ(buf[0], u'a');
  EXPECT_EQ(buf[1], u'b');
  EXPECT_EQ(buf[2], u'x');
}

}  // namespace

namespace {

TEST(WideText, ConvertsUtf16BackToUtf8) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"Brunsel", "Brunsel"},
      {u"K\u00FCgel \u20AC", "K\xC3\xBCgel \xE2\x82\xAC"},
      {u"\U0001F3B1", "\xF0\x9F\x8E\xB1"},
      {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},  // unpaired surrogate
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::WideToUtf8(c.in.c_str()), c.out);
  EXPECT_EQ(platform::WideToUtf8(nullptr), "");
}

}  // namespace

namespace {

// File names are bytes: every byte string goes to UTF-16 and back unchanged, and valid
// UTF-8 converts exactly as MultiByteToWideChar converts it.
TEST(WideText, FileNamesGoThroughUtf16ByteForByte) {
  const struct {
    std::string in;
    std::u16string wide;
  } cases[] = {
      {"latin1-\xE4\xF6.wav", u"latin1-\xDCE4\xDCF6.wav"},  // Latin-1, not UTF-8
      {"K\xC3\xBCgel \xE2\x82\xAC \xF0\x9F\x8E\xB1", u"K\u00FCgel \u20AC \U0001F3B1"},
      {"\xEF\xBF\xBD", u"\uFFFD"},                        // a real U+FFFD stays one
      {"\xC3", u"\xDCC3"},                                // cut sequence
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},            // UTF-8 of a surrogate is not UTF-8
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                      // overlong '/'
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
      {"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::BytesToWide(c.in), c.wide) << c.in;
    EXPECT_EQ(platform::WideToBytes(c.wide.c_str()), c.in) << c.in;
  }
  // Every byte value, alone and after a lead byte that expects more.
  for (int b = 1; b < 256; ++b) {
    for (const std::string& s : {std::string(1, char(b)), "\xE2" + std::string(1, char(b)) + "x"}) {
      EXPECT_EQ(platform::WideToBytes(platform::BytesToWide(s).c_str()), s) << b;
    }
  }
  // Valid text: as the Windows-like conversion.
  const std::string valid =
      "Stra\xC3\x9F"
      "e \xE2\x82\xAC";
  char16_t buf[32] = {};
  const int n = platform::MultiByteToWideChar(valid.c_str(), -1, buf, 32);
  EXPECT_EQ(platform::BytesToWide(valid), std::u16string(buf, static_cast<size_t>(n - 1)));
  // Lone surrogates that no byte stands for become U+FFFD, as in WideToUtf8.
  EXPECT_EQ(platform::WideToBytes(u"a\xDC7F"
                                  "b\xD800"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(platform::WideToBytes(nullptr), "");
}

}  // namespace
