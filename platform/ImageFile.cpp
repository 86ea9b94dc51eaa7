/*
 * Decodes an image only after OpenCheckedImage has passed its header. SDL_image is told the format
 * that check named, and a result whose size differs from the checked header is refused.
 */
#include "platform/ImageFile.h"

#include <SDL_image.h>

#include "platform/ImageHeader.h"

namespace platform {

SDL_Surface* LoadImageSurface(const std::string& path, std::string* pError) {
  ImageInfo info;
  std::FILE* file = OpenCheckedImage(path, &info, pError);
  if (!file) return nullptr;
  SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) {
    std::fclose(file);
    if (pError) *pError = "'" + path + "': " + SDL_GetError();
    return nullptr;
  }
  // With freesrc set to 1, this call closes the stream, and through it the file, whether decoding
  // succeeds or fails.
  SDL_Surface* surface = IMG_LoadTyped_RW(stream, 1, info.pszFormat);
  if (!surface) {
    if (pError) *pError = "'" + path + "': " + IMG_GetError();
    return nullptr;
  }
  if (static_cast<uint32_t>(surface->w) != info.nWidth || static_cast<uint32_t>(surface->h) != info.nHeight) {
    SDL_FreeSurface(surface);
    if (pError) *pError = "'" + path + "': decoded size differs from the header";
    return nullptr;
  }
  return surface;
}

}  // namespace platform
