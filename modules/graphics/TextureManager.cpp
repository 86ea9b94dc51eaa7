/*
 * Loads images into surfaces and makes renderer textures from them on demand. LoadTexture appends
 * an entry whose index is the id, and GetTexture creates that entry's texture for the current
 * renderer on first use. SetRenderer drops textures, and ReleaseTextures drops textures, surfaces
 * and ids.
 */
#include "modules/graphics/TextureManager.h"

#include <cstdio>
#include <string>

#include "modules/graphics/ResourcePath.h"
#include "platform/ImageFile.h"

namespace modules::graphics {

COrvTextureManager::~COrvTextureManager() { ReleaseTextures(); }

int32_t COrvTextureManager::LoadTexture(const char* pszFileName, uint32_t, float, uint32_t, uint32_t, uint32_t, float,
                                        float, uint32_t) {
  if (!pszFileName || !*pszFileName) {
    std::fprintf(stderr, "Orv_DX: texture not loaded: no file name: pass the image's path\n");
    return -1;
  }
  const std::string path = ResolveResourcePath(pszFileName);
  std::string reason;
  SDL_Surface* surface = platform::LoadImageSurface(path, &reason);
  if (!surface) {
    std::fprintf(stderr, "Orv_DX: texture '%s' not loaded: %s\n", pszFileName, reason.c_str());
    return -1;
  }
  m_entries.push_back(Entry{surface, nullptr});
  // Ids count up from 0 in load order and restart at 0 after ReleaseTextures; failed loads take no
  // id.
  return static_cast<int32_t>(m_entries.size() - 1);
}

void COrvTextureManager::DropTextures() {
  // Surfaces stay, so GetTexture can rebuild the texture of every id.
  for (auto& e : m_entries) {
    if (e.pTexture) SDL_DestroyTexture(e.pTexture);
    e.pTexture = nullptr;
  }
}

void COrvTextureManager::ReleaseTextures() {
  DropTextures();
  for (auto& e : m_entries) SDL_FreeSurface(e.pSurface);
  m_entries.clear();
}

void COrvTextureManager::SetRenderer(SDL_Renderer* pRenderer) {
  if (pRenderer != m_pRenderer) DropTextures();
  m_pRenderer = pRenderer;
}

SDL_Texture* COrvTextureManager::GetTexture(int32_t nTexture) {
  if (nTexture < 0 || static_cast<size_t>(nTexture) >= m_entries.size() || !m_pRenderer) return nullptr;
  Entry& e = m_entries[static_cast<size_t>(nTexture)];
  // A failed creation leaves the entry empty and returns null; it is tried again on the next call.
  if (!e.pTexture) e.pTexture = SDL_CreateTextureFromSurface(m_pRenderer, e.pSurface);
  return e.pTexture;
}

bool COrvTextureManager::GetSize(int32_t nTexture, int32_t* pnWidth, int32_t* pnHeight) const {
  if (nTexture < 0 || static_cast<size_t>(nTexture) >= m_entries.size()) return false;
  // Sizes come from the surface, so they are known even with no renderer.
  const SDL_Surface* s = m_entries[static_cast<size_t>(nTexture)].pSurface;
  if (pnWidth) *pnWidth = s->w;
  if (pnHeight) *pnHeight = s->h;
  return true;
}

size_t COrvTextureManager::Count() const { return m_entries.size(); }

}  // namespace modules::graphics
