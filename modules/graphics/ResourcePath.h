// Where the graphics device looks for a resource file named by the game.
#pragma once
#include <string>

namespace orvdx {

// The paths tried for a resource name, in order: the name as given; for a rooted name
// ("/media/UI/x.dds") the name relative to the current directory ("media/UI/x.dds"); last,
// inside the installed game's data directory (platform::DataDirectoryPath; names with a ".."
// segment are not looked up there). The first regular file wins; the name as given when none
// is one. Empty for an empty name.
std::string ResolveResourcePath(const std::string& name);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD); null gives "".
std::string Utf16ToUtf8(const char16_t* text);

}  // namespace orvdx
