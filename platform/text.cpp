/*
 * Converts text between UTF-8 bytes and UTF-16 units. MultiByteToWideChar decodes each sequence
 * with Decode into a temporary vector, splitting code points above U+FFFF into surrogate pairs,
 * then either reports the size or copies the result out. WideToUtf8 joins surrogate pairs and
 * encodes each code point back into one to four bytes. No state is kept between calls.
 */
#include "platform/text.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Decodes one UTF-8 sequence at s (n bytes left); returns the code point and advances.
// Malformed input yields U+FFFD and consumes one byte.
char32_t Decode(const unsigned char*& s, size_t n) {
  const unsigned char c = s[0];
  // The bound check makes a sequence cut off by the end of input count as malformed, so no byte
  // past n is read.
  auto cont = [&](size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
  if (c < 0x80) { s += 1; return c; }
  // Lead bytes C0 and C1 are left out because they could only give overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    char32_t cp = ((c & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    s += 2;
    return cp;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    char32_t cp = ((c & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    // Overlong forms below U+0800 and encoded surrogates fail this test and fall through to
    // U+FFFD, consuming one byte.
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) { s += 3; return cp; }
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t cp = ((c & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
    if (cp >= 0x10000 && cp <= 0x10FFFF) { s += 4; return cp; }
  }
  s += 1;
  return 0xFFFD;
}

}  // namespace

int MultiByteToWideChar(const char* src, int srcLength, char16_t* dst, int dstCapacity) {
  if (!src || srcLength == 0 || srcLength < -1 || dstCapacity < 0) return 0;
  // With -1 the terminating zero is part of the input, so it decodes to a zero unit and is
  // counted.
  const size_t n = srcLength == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLength);
  std::vector<char16_t> out;
  out.reserve(n);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  const unsigned char* end = p + n;
  while (p < end) {
    char32_t cp = Decode(p, static_cast<size_t>(end - p));
    // Example: U+1F600 minus 0x10000 is 0xF600, which gives the units D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  if (out.size() > 0x7FFFFFFF) return 0;
  const int needed = static_cast<int>(out.size());
  // With capacity 0, only the size is reported; dst is never touched, even when null.
  if (dstCapacity == 0) return needed;
  if (!dst || needed > dstCapacity) return 0;
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return needed;
}

std::string WideToUtf8(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (const char16_t* p = text; *p; ++p) {
    char32_t c = *p;
    // Reading p[1] stays inside the string, because a terminator there fails the range test.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace platform
