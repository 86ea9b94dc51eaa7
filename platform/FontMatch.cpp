/*
 * Asks fontconfig for the scalable font closest to a family name and OpenType weight. It then
 * copies the file, family, face index and weight out of the returned pattern before freeing it.
 * Nothing is kept between calls.
 */
#include "platform/FontMatch.h"

#include <fontconfig/fontconfig.h>

#include <utility>

namespace platform {

bool MatchFont(const std::string& face, int32_t nWeight, FontMatch* pMatch, std::string* pError) {
  if (!FcInit()) {
    if (pError) *pError = "fontconfig cannot be initialised";
    return false;
  }
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) {
    if (pError) *pError = "out of memory";
    return false;
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  // A weight of 0 or less means regular (400). Fontconfig has its own weight scale, so the
  // OpenType value is converted in here and the result's weight is converted back below.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(nWeight > 0 ? nWeight : 400));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Config substitution and then default substitution fill the pattern's unset fields, which
  // fontconfig expects before matching.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  bool ok = false;
  if (match) {
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      FontMatch m;
      // These strings point into match, so they are copied into m before match is destroyed. A
      // missing index or weight leaves m's default of 0.
      m.file = reinterpret_cast<const char*>(file);
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
        m.family = reinterpret_cast<const char*>(family);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) m.nIndex = index;
      if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) m.nWeight = FcWeightToOpenType(weight);
      *pMatch = std::move(m);
      ok = true;
    }
    FcPatternDestroy(match);
  }
  // This also covers a match that came back without a file name.
  if (!ok && pError) *pError = "fontconfig found no font file for '" + face + "'";
  return ok;
}

}  // namespace platform
