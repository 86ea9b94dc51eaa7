// The unit device's texture manager: PNG images checked by platform/ImageHeader.h, loaded
// with SDL2_image into textures of the SDL renderer that the graphics device handed over.
// Ids are never reused: after ReleaseTextures (or a change of renderer) the old ids simply
// stop resolving.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orv/IOrvTextureManager.h"

namespace modules::unit {

// A resource name as the engine resolves it: the name as given; for a rooted name
// ("/media/x.png") the name relative to the current directory; last, inside the installed
// game's data directory (platform::DataDirectoryPath; names with a ".." segment are not looked
// up there). Returns the first name that exists, or the name as given when none does.
std::string ResolveResourcePath(const char* pszName);

class CKvTextureManager final : public IOrvTextureManager {
 public:
  CKvTextureManager() = default;
  ~CKvTextureManager() override;
  CKvTextureManager(const CKvTextureManager&) = delete;
  CKvTextureManager& operator=(const CKvTextureManager&) = delete;

  // Loads pszFileName into a texture of the current renderer -> id >= 0, or -1 when the name
  // is null, the file cannot be read as an image or its header check fails (size limits of
  // platform/ImageHeader.h), or no renderer is set (reason on stderr).
  // The further values are accepted and ignored: textures are drawn 1:1 with alpha blending.
  int32_t LoadTexture(const char* pszFileName, uint32_t nColourKey, float fScale, uint32_t nMipLevels, uint32_t nFilter,
                      uint32_t nFlags, float fPivotX, float fPivotY, uint32_t nPool) override;
  void ReleaseTextures() override;

  // The renderer new textures are made for. A different renderer releases every texture of
  // the old one first (they cannot be drawn with another renderer).
  void SetRenderer(SDL_Renderer* pRenderer);

  // The texture of an id and its size in pixels, or null for an unknown or released id.
  SDL_Texture* Find(int32_t nId, int32_t* pnWidth, int32_t* pnHeight) const;
  // The pixels of an id's texture as SDL holds them, kept for textures of a software
  // renderer that SDL made in the loaded image's own format; null otherwise. Unchanged
  // while the texture lives.
  const SDL_Surface* FindImage(int32_t nId) const;
  size_t Count() const { return m_Textures.size(); }

 private:
  struct Entry {
    SDL_Texture* pTexture;
    int32_t nWidth;
    int32_t nHeight;
    SDL_Surface* pImage;  // owned, or null
  };
  SDL_Renderer* m_pRenderer = nullptr;
  std::vector<Entry> m_Textures;
  int32_t m_nFirstId = 0;  // id of m_Textures[0]
};

}  // namespace modules::unit
