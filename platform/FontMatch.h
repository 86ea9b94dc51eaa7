// Font lookup: a face name resolved through fontconfig to a scalable font file, for every
// part that draws text with SDL2_ttf (the graphics device, the message box).
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Result of asking fontconfig for a face.
struct FontMatch {
  std::string family;  // family of the font that came back ("Liberation Sans" for "ARIAL" here)
  std::string file;
  int32_t nIndex = 0;   // face index within the file
  int32_t nWeight = 0;  // OpenType weight of the font that came back (400 regular, 700 bold)
};

// Resolves face (UTF-8) at OpenType weight nWeight (0 = regular). False when fontconfig has
// no scalable font file at all; the reason goes to *pError (may be null).
bool MatchFont(const std::string& face, int32_t nWeight, FontMatch* pMatch, std::string* pError);

}  // namespace platform
