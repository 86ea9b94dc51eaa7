// Where the graphics device looks for a resource file named by the game.
#pragma once
#include <string>

namespace orvdx {

// The paths tried for a resource name, in order: a rooted name ("/media/UI/x.dds") as given,
// then relative to the current directory ("media/UI/x.dds"); any other name as given
// (relative to the current directory). Empty for an empty name.
std::string ResolveResourcePath(const std::string& name);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD); null gives "".
std::string Utf16ToUtf8(const char16_t* text);

}  // namespace orvdx
