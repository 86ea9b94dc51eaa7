/*
 * Converts between UTF-8 and UTF-16 through one strict decoder: MultiByteToWideChar and WideToUtf8
 * put U+FFFD for bad input, while BytesToWide keeps each bad byte b as the lone unit U+DC00 + b,
 * which WideToBytes turns back into b.
 */
#include "platform/Text.h"

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Above 0x10FFFF, so no decoded code point can equal it.
constexpr char32_t kMalformed = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at s (n bytes left); returns the code point and advances.
// Malformed input yields kMalformed and consumes one byte.
char32_t Decode(const unsigned char*& s, size_t n) {
  // Needs n >= 1; each caller decodes only while bytes remain.
  const unsigned char c = s[0];
  auto cont = [&](size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
  if (c < 0x80) {
    s += 1;
    return c;
  }
  // Leads C0 and C1 are refused: they could only encode values below 0x80.
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    char32_t cp = ((c & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    s += 2;
    return cp;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    char32_t cp = ((c & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    // Refuses overlong forms and surrogates: ED A0 80 gives 0xD800, so only ED is consumed as
    // malformed.
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      s += 3;
      return cp;
    }
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t cp = ((c & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
    // Refuses overlong forms and values past 0x10FFFF, such as those starting F4 90.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      s += 4;
      return cp;
    }
  }
  s += 1;
  return kMalformed;
}

void AppendUtf16(char32_t cp, std::u16string* pOut) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    // For U+1F600: 0xF600 gives high unit D83D and low unit DE00.
    pOut->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    pOut->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    pOut->push_back(static_cast<char16_t>(cp));
  }
}

void AppendUtf8(char32_t c, std::string* pOut) {
  std::string& out = *pOut;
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

// UTF-16 to UTF-8; an unpaired surrogate goes through lone(unit, &out).
template <class Lone>
std::string FromUtf16(const char16_t* text, Lone lone) {
  std::string out;
  if (!text) return out;
  for (const char16_t* p = text; *p; ++p) {
    char32_t c = *p;
    // p[1] is readable because *p is not the terminator.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      lone(*p, &out);
      continue;
    }
    AppendUtf8(c, &out);
  }
  return out;
}

constexpr char16_t kEscapeBase = 0xDC00;  // an escaped byte b (0x80..0xFF) is U+DC00 + b

}  // namespace

int MultiByteToWideChar(const char* src, int srcLength, char16_t* dst, int dstCapacity) {
  // srcLength -1 means NUL-terminated, and the terminator is converted and counted too.
  if (!src || srcLength == 0 || srcLength < -1 || dstCapacity < 0) return 0;
  const size_t n = srcLength == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLength);
  std::u16string out;
  out.reserve(n);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  const unsigned char* end = p + n;
  while (p < end) {
    const char32_t cp = Decode(p, static_cast<size_t>(end - p));
    AppendUtf16(cp == kMalformed ? 0xFFFD : cp, &out);
  }
  if (out.size() > 0x7FFFFFFF) return 0;
  const int needed = static_cast<int>(out.size());
  // A capacity of 0 asks only for the needed length.
  if (dstCapacity == 0) return needed;
  // Writes all units or none; a short buffer gets nothing.
  if (!dst || needed > dstCapacity) return 0;
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return needed;
}

std::string WideToUtf8(const char16_t* text) {
  return FromUtf16(text, [](char16_t, std::string* pOut) { AppendUtf8(0xFFFD, pOut); });
}

std::u16string BytesToWide(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    const unsigned char first = *p;
    const char32_t cp = Decode(p, static_cast<size_t>(end - p));
    // first is taken before Decode advances p; a malformed lead is at least 0x80, so its unit
    // falls in DC80..DCFF.
    AppendUtf16(cp == kMalformed ? kEscapeBase + first : cp, &out);
  }
  return out;
}

std::string WideToBytes(const char16_t* text) {
  return FromUtf16(text, [](char16_t unit, std::string* pOut) {
    if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF)
      *pOut += static_cast<char>(unit - kEscapeBase);
    else
      AppendUtf8(0xFFFD, pOut);
  });
}

}  // namespace platform
