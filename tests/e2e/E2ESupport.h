// Driving the real game under an X display: its names, its quit prompt and its message boxes,
// on top of the shared X session helpers (which e2e:: names too).
#pragma once
#include <optional>

#include "tests/support/XSession.h"

namespace e2e {

using namespace xtest;

// The game's names: its main window's title, the quit prompt's caption, its event log.
inline constexpr const char* kMainTitle = "Brunsel";
inline constexpr const char* kPromptCaption = "Kugelsturm";
inline constexpr const char* kLogName = "RDC Test.html";

// Holds Escape on the focused game window until the quit prompt shows (up to 15 s), then
// lets go; the prompt, or nothing.
std::optional<XWindow> OpenQuitPrompt(const XWindow& main);
// Answers a box by a key sent to the box itself, so that the keyboard focus stays where it
// is: Return picks Yes (or OK), Escape picks No. The key goes again while the box stays
// open, as a press can be lost while the box is still being set up.
void Answer(const XWindow& box, const char* key);

}  // namespace e2e
