/*
 * Resolves resource names to existing paths, loads images into textures of the current SDL
 * renderer, and looks textures up by id. Each loaded texture is appended to m_Textures, and its id
 * is m_nFirstId plus its index. Releasing all textures advances m_nFirstId past them, so old ids
 * stop resolving rather than being reused. SetRenderer must come before LoadTexture; changing it
 * releases everything loaded so far.
 */
#include "modules/unit/KvTextureManager.h"

#include <cstdio>
#include <limits>
#include <sys/stat.h>

#include "platform/ImageFile.h"
#include "platform/InstallDirs.h"

namespace modules::unit {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// pImage when SDL's software renderer made pTexture in pImage's own format without a colour
// key to turn into alpha (its pixels are then the texture's), else null.
SDL_Surface* PixelsOfSoftwareTexture(SDL_Renderer* pRenderer, SDL_Texture* pTexture, SDL_Surface* pImage) {
  SDL_RendererInfo info;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  // The surface is kept only when the renderer is a software one and the texture's format equals
  // the image's format, with no colour key in the image.
  if (!pTexture || SDL_GetRendererInfo(pRenderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE) ||
      SDL_QueryTexture(pTexture, &format, nullptr, nullptr, nullptr) != 0 || format != pImage->format->format ||
      SDL_HasColorKey(pImage))
    return nullptr;
  return pImage;
}

}  // namespace

std::string ResolveResourcePath(const char* pszName) {
  if (!pszName) return std::string();
  const std::string name(pszName);
  // An empty name is returned as is, and a name that already exists wins over any other candidate.
  if (name.empty() || Exists(name)) return name;
  if (name[0] == '/') {
    const size_t first = name.find_first_not_of('/');
    // A name made only of slashes leaves nothing relative, so it goes straight to the data
    // directory lookup.
    const std::string relative = first == std::string::npos ? std::string() : name.substr(first);
    if (!relative.empty() && Exists(relative)) return relative;
  }
  const std::string installed = platform::DataDirectoryPath(name);
  // When no candidate exists, the name as given is returned, so the loader's error message reports
  // what the caller wrote.
  return !installed.empty() && Exists(installed) ? installed : name;
}

CKvTextureManager::~CKvTextureManager() { ReleaseTextures(); }

int32_t CKvTextureManager::LoadTexture(const char* pszFileName, uint32_t, float, uint32_t, uint32_t, uint32_t, float,
                                       float, uint32_t) {
  if (!pszFileName || !*pszFileName) {
    std::fprintf(stderr, "KvDev: LoadTexture: no file name: pass the image's path\n");
    return -1;
  }
  if (!m_pRenderer) {
    std::fprintf(stderr, "KvDev: LoadTexture(%s): no graphics device set: call IKvDevice::SetGraphicsDevice first\n",
                 pszFileName);
    return -1;
  }
  // Computed in 64 bits so the sum cannot overflow int32. For example, first id 5 with 3 entries
  // gives id 8, which Find maps back to index 3.
  const int64_t nextId = static_cast<int64_t>(m_nFirstId) + static_cast<int64_t>(m_Textures.size());
  if (nextId >= std::numeric_limits<int32_t>::max()) {
    std::fprintf(stderr, "KvDev: LoadTexture(%s): texture ids used up\n", pszFileName);
    return -1;
  }
  const std::string path = ResolveResourcePath(pszFileName);
  std::string reason;
  SDL_Surface* surface = platform::LoadImageSurface(path, &reason);
  if (!surface) {
    std::fprintf(stderr, "KvDev: LoadTexture(%s): %s\n", pszFileName, reason.c_str());
    return -1;
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(m_pRenderer, surface);
  const Entry entry{texture, surface->w, surface->h, PixelsOfSoftwareTexture(m_pRenderer, texture, surface)};
  // A null texture also makes PixelsOfSoftwareTexture return null, so the surface is freed here
  // before the failure return below.
  if (!entry.pImage) SDL_FreeSurface(surface);
  if (!texture) {
    std::fprintf(stderr, "KvDev: LoadTexture(%s): %s\n", pszFileName, SDL_GetError());
    return -1;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  m_Textures.push_back(entry);
  return static_cast<int32_t>(nextId);
}

void CKvTextureManager::ReleaseTextures() {
  for (const Entry& e : m_Textures) {
    SDL_DestroyTexture(e.pTexture);
    SDL_FreeSurface(e.pImage);
  }
  // The next batch of ids starts after the released ones. For example, first id 0 with 4 textures
  // becomes 4, so Find(2) fails its lower-bound test.
  m_nFirstId += static_cast<int32_t>(m_Textures.size());
  m_Textures.clear();
}

void CKvTextureManager::SetRenderer(SDL_Renderer* pRenderer) {
  // The same renderer keeps its textures; any other, including null, drops them.
  if (pRenderer == m_pRenderer) return;
  ReleaseTextures();
  m_pRenderer = pRenderer;
}

SDL_Texture* CKvTextureManager::Find(int32_t nId, int32_t* pnWidth, int32_t* pnHeight) const {
  // Released ids and negative ids such as -1 fall below m_nFirstId, which starts at 0 and only
  // grows.
  if (nId < m_nFirstId) return nullptr;
  const size_t index = static_cast<size_t>(nId - m_nFirstId);
  if (index >= m_Textures.size()) return nullptr;
  const Entry& e = m_Textures[index];
  if (pnWidth) *pnWidth = e.nWidth;
  if (pnHeight) *pnHeight = e.nHeight;
  return e.pTexture;
}

const SDL_Surface* CKvTextureManager::FindImage(int32_t nId) const {
  if (nId < m_nFirstId) return nullptr;
  const size_t index = static_cast<size_t>(nId - m_nFirstId);
  return index < m_Textures.size() ? m_Textures[index].pImage : nullptr;
}

}  // namespace modules::unit
