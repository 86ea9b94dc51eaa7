// Narrow (UTF-8, the system code page here) to wide (UTF-16) text conversion.
#pragma once
#include <string>

namespace platform {

// Converts src like MultiByteToWideChar(CP_ACP, 0, src, srcLength, dst, dstCapacity):
// srcLength -1 means up to and including the terminating zero. Returns the number of
// UTF-16 units written (the terminator included when it was part of the input), or, with
// dstCapacity 0, the number needed. Returns 0 when dst is too small or src is null; then
// dst holds nothing useful. Malformed UTF-8 bytes become U+FFFD.
int MultiByteToWideChar(const char* src, int srcLength, char16_t* dst, int dstCapacity);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD; null gives "".
std::string WideToUtf8(const char16_t* text);

}  // namespace platform
