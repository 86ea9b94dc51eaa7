/*
 * Checks the platform text conversions in both directions. With length -1 each returned count
 * includes the terminator. A null buffer of size 0 only asks for the needed count. Malformed or
 * cut UTF-8 and unpaired surrogates become U+FFFD. Output that does not fit yields 0, and an
 * explicit length converts only that many bytes with no terminator.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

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
      {"a\xFF" "b", std::u16string(u"a\uFFFDb", 4)},              // malformed byte
      {"\xC3", std::u16string(u"\uFFFD", 2)},                    // cut sequence
  };
  for (const auto& c : cases) {
    char16_t buf[16] = {};
    // Length -1 reads through the NUL, so seven letters give a count of 8.
    const int n = platform::MultiByteToWideChar(c.in, -1, buf, 16);
    ASSERT_EQ(n, static_cast<int>(c.out.size())) << c.in;
    EXPECT_EQ(std::u16string(buf, n), c.out) << c.in;
    EXPECT_EQ(platform::MultiByteToWideChar(c.in, -1, nullptr, 0), n) << "size query " << c.in;
  }
}

TEST(WideText, RefusesWhatDoesNotFit) {
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  // Seven letters plus the terminator need 8 units and only 4 are offered, so nothing is converted
  // and the result is 0.
  EXPECT_EQ(platform::MultiByteToWideChar("Brunsel", -1, buf, 4), 0);
  EXPECT_EQ(platform::MultiByteToWideChar(nullptr, -1, buf, 4), 0);
  EXPECT_EQ(platform::MultiByteToWideChar("abc", 2, buf, 4), 2);  // explicit length: no terminator
  EXPECT_EQ(buf[0], u'a');
  EXPECT_EQ(buf[1], u'b');
  // The third slot keeps its 'x', so nothing is written past the two converted units.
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
