/*
 * Counts each failed check and prints its expression, file and line to stderr, printing null
 * strings as empty and flushing at once.
 */
#include "foundation/Check.h"

#include <cstdio>

namespace {
int g_failures = 0;
}

void OrvCheckFailed(const char* expression, const char* file, int line) {
  ++g_failures;
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression ? expression : "", file ? file : "",
               line);
  std::fflush(stderr);
}

int OrvCheckFailureCount() { return g_failures; }
