/*
 * Writes debug text to stderr, flushing so it appears at once.
 */
#include "platform/DebugOut.h"

#include <cstdio>

namespace platform {

void OutputDebugString(const char* text) {
  if (!text) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace platform
