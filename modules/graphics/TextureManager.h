// The graphics device's texture manager: PNG files whose header passed the image header
// check (platform/ImageHeader.h: size limits, file long enough), decoded with SDL2_image and
// kept as surfaces and turned into textures of the renderer on first use.
#pragma once
#include <SDL.h>

#include <vector>

#include "orv/IOrvTextureManager.h"

namespace modules::graphics {

class COrvTextureManager final : public IOrvTextureManager {
 public:
  COrvTextureManager() = default;
  ~COrvTextureManager() override;

  // Resolves the name as a resource name (ResourcePath.h) and loads the image. The further
  // values are accepted and not used: the image is drawn as it is. A missing file, one that
  // is not a PNG image or one that the header check refuses gives -1 and the reason on stderr.
  int32_t LoadTexture(const char* pszFileName, uint32_t nColourKey, float fScale, uint32_t nMipLevels, uint32_t nFilter,
                      uint32_t nFlags, float fPivotX, float fPivotY, uint32_t nPool) override;
  void ReleaseTextures() override;

  // The renderer that textures are made for; changing it drops the textures of the old one.
  void SetRenderer(SDL_Renderer* pRenderer);
  // The texture of a loaded id for the current renderer, null for an unknown id or without
  // a renderer. Owned by the manager.
  SDL_Texture* GetTexture(int32_t nTexture);
  // Size in pixels of a loaded id; false for an unknown id.
  bool GetSize(int32_t nTexture, int32_t* pnWidth, int32_t* pnHeight) const;
  size_t Count() const;

 private:
  struct Entry {
    SDL_Surface* pSurface = nullptr;
    SDL_Texture* pTexture = nullptr;
  };
  void DropTextures();

  std::vector<Entry> m_entries;  // index = id; emptied by ReleaseTextures
  SDL_Renderer* m_pRenderer = nullptr;
};

}  // namespace modules::graphics
