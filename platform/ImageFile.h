// Image files decoded with SDL2_image after their header passed CheckImageHeader
// (platform/ImageHeader.h): what the header check refuses never reaches the decoder.
#pragma once
#include <SDL.h>

#include <string>

namespace platform {

// Decodes the image file at path into a new surface (the caller frees it). On failure
// returns null and writes the reason, naming the file, to *pError (if not null).
SDL_Surface* LoadImageSurface(const std::string& path, std::string* pError);

}  // namespace platform
