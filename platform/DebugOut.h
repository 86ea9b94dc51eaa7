// The debugger-output channel: stderr, unbuffered, text written as given.
#pragma once

namespace platform {

// Writes text (null is ignored) unchanged; callers add their own line feed.
void OutputDebugString(const char* text);

}  // namespace platform
