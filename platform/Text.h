// Narrow (UTF-8, the system code page here) to wide (UTF-16) text conversion.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Converts src like MultiByteToWideChar(CP_ACP, 0, src, srcLength, dst, dstCapacity):
// srcLength -1 means up to and including the terminating zero. Returns the number of
// UTF-16 units written (the terminator included when it was part of the input), or, with
// dstCapacity 0, the number needed. Returns 0 when dst is too small or src is null; then
// dst holds nothing useful. Malformed UTF-8 bytes become U+FFFD.
int MultiByteToWideChar(const char* src, int srcLength, char16_t* dst, int dstCapacity);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD; null gives "".
std::string WideToUtf8(const char16_t* text);

// Lossless conversions for file names, which are bytes here, not always UTF-8. Valid UTF-8
// converts as MultiByteToWideChar does; each byte that is not part of valid UTF-8 (always
// 0x80..0xFF) becomes the lone low surrogate U+DC00 + byte, U+DC80..U+DCFF, as Python's
// "surrogateescape" does. Never fails.
std::u16string BytesToWide(std::string_view bytes);

// The inverse of BytesToWide: WideToBytes(BytesToWide(b).c_str()) == b for every b without
// a zero byte. Valid UTF-16 converts as WideToUtf8 does; a lone U+DC80..U+DCFF becomes its
// byte again, any other unpaired surrogate U+FFFD. Null gives "".
std::string WideToBytes(const char16_t* text);

}  // namespace platform
