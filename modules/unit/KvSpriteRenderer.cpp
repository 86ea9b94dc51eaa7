/*
 * Collects sprites into batches keyed by texture and depth and draws them at Flush. Drawing goes
 * through SDL_RenderGeometry, or through CKvSpriteBlitter writing pixels directly when the
 * renderer is SDL's software renderer drawing 1:1 into a reachable surface. DrawSprite maps a
 * world position through the view's offset and zoom to an output quad and appends it to its batch.
 * Flush orders the batches by depth, draws them, records the counts and resets the batches. Batch,
 * vertex, index and order vectors and the blitter's prepared texels persist between frames; only
 * Discard(true) frees them.
 */
#include "modules/unit/KvSpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Vector3D.h"

namespace modules::unit {

CKvSpriteRenderer::CKvSpriteRenderer(const CKvTextureManager& textures) : m_Textures(textures) {
  const char* blitter = SDL_getenv("KVDEV_BLITTER");
  // The blitter is on unless KVDEV_BLITTER is exactly "0", and then only when the loaded SDL draws
  // as the blitter reproduces.
  m_bBlitter = !(blitter && std::strcmp(blitter, "0") == 0) && CKvSpriteBlitter::DrawsLikeThisSdl();
}

CKvSpriteRenderer::Batch* CKvSpriteRenderer::BatchFor(int32_t nTexture, float fDepth) {
  // The batch used last is tried before the linear search.
  if (m_nLastBatch >= 0) {
    Batch& last = m_Batches[static_cast<size_t>(m_nLastBatch)];
    // Depth is matched exactly as a float, so z = 1.0 and 1.0001 make separate batches.
    if (last.nTexture == nTexture && last.fDepth == fDepth) return &last;
  }
  for (size_t i = 0; i < m_nBatchesInUse; ++i)
    if (m_Batches[i].nTexture == nTexture && m_Batches[i].fDepth == fDepth) {
      m_nLastBatch = static_cast<int32_t>(i);
      return &m_Batches[i];
    }
  // Slots past m_nBatchesInUse are reused with their quads' capacity; one is appended only when
  // all are in use.
  if (m_nBatchesInUse == m_Batches.size()) m_Batches.push_back(Batch{});
  Batch& b = m_Batches[m_nBatchesInUse];
  b.nTexture = nTexture;
  b.fDepth = fDepth;
  b.quads.clear();
  m_nLastBatch = static_cast<int32_t>(m_nBatchesInUse++);
  return &b;
}

void CKvSpriteRenderer::DrawSprite(int32_t nTexture, const CVector3D* pPosition, uint32_t, uint32_t) {
  // Sprites past kMaxPendingSprites in a frame are dropped, as are those without a position.
  if (!pPosition || m_nPending >= kMaxPendingSprites) return;
  int32_t w = 0, h = 0;
  // Unknown ids are dropped; the texture's size sets the quad's extent.
  if (!m_Textures.Find(nTexture, &w, &h)) return;
  const float x = pPosition->x, y = pPosition->y, z = pPosition->z;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;

  // Example: x = 110, offset 100, zoom 2 and a 16-wide texture give sx = 20, ex = 52.
  const float sx = (x - m_fOffsetX) * m_fZoom, sy = (y - m_fOffsetY) * m_fZoom;
  const float ex = sx + static_cast<float>(w) * m_fZoom, ey = sy + static_cast<float>(h) * m_fZoom;
  // Finite inputs can still overflow once scaled, so the results are checked again.
  if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(ex) || !std::isfinite(ey)) return;
  BatchFor(nTexture, z)->quads.push_back(CKvSpriteBlitter::Quad{sx, sy, ex, ey});
  ++m_nPending;
}

void CKvSpriteRenderer::SetView(const OrvViewState& view) {
  // Non-finite offsets fall back to 0, and a non-finite or non-positive zoom to 1.
  m_fOffsetX = std::isfinite(view.fOffsetX) ? view.fOffsetX : 0.0f;
  m_fOffsetY = std::isfinite(view.fOffsetY) ? view.fOffsetY : 0.0f;
  m_fZoom = std::isfinite(view.fZoom) && view.fZoom > 0.0f ? view.fZoom : 1.0f;
}

void CKvSpriteRenderer::SetSoftwareTarget(SDL_Renderer* pRenderer, SDL_Surface* pSurface) {
  // The pair is kept only when both are given; either null clears both.
  m_pSurfaceRenderer = pSurface ? pRenderer : nullptr;
  m_pSurface = pRenderer ? pSurface : nullptr;
}

// The pixels pRenderer draws into when it is SDL's software renderer drawing 1:1 into all of
// them, else null.
SDL_Surface* CKvSpriteRenderer::BlitTarget(SDL_Renderer* pRenderer) const {
  SDL_RendererInfo info;
  if (!m_bBlitter || SDL_GetRendererInfo(pRenderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE) ||
      SDL_GetRenderTarget(pRenderer))
    return nullptr;
  SDL_Surface* target = nullptr;
  // A surface registered with SetSoftwareTarget for this renderer is preferred over the window's
  // surface.
  if (pRenderer == m_pSurfaceRenderer)
    target = m_pSurface;
  else if (SDL_Window* window = SDL_RenderGetWindow(pRenderer))
    target = SDL_GetWindowSurface(window);
  if (!CKvSpriteBlitter::CanDrawInto(target)) return nullptr;
  float scaleX = 0.0f, scaleY = 0.0f;
  SDL_RenderGetScale(pRenderer, &scaleX, &scaleY);
  SDL_Rect viewport{};
  SDL_RenderGetViewport(pRenderer, &viewport);
  int w = 0, h = 0;
  // Any size mismatch, scale, clip or offset viewport would move or cut what SDL draws relative to
  // the quads, so SDL draws instead.
  if (SDL_GetRendererOutputSize(pRenderer, &w, &h) != 0 || w != target->w || h != target->h || scaleX != 1.0f ||
      scaleY != 1.0f || SDL_RenderIsClipEnabled(pRenderer) || viewport.x != 0 || viewport.y != 0 || viewport.w != w ||
      viewport.h != h)
    return nullptr;
  return target;
}

bool CKvSpriteRenderer::DrawWithSdl(SDL_Renderer* pRenderer, SDL_Texture* pTexture,
                                    const CKvSpriteBlitter::Quad* pQuads, size_t nQuads) {
  // SDL takes int counts; a frame never holds that many sprites, but stay in range.
  if (nQuads == 0 || nQuads > static_cast<size_t>(INT32_MAX / 6)) return false;
  const SDL_Color white{255, 255, 255, 255};
  // Four vertices per quad with texture corners (0,0) to (1,1); the white vertex colour leaves
  // texels unmodulated.
  m_Vertices.resize(nQuads * 4);
  for (size_t i = 0; i < nQuads; ++i) {
    const CKvSpriteBlitter::Quad& q = pQuads[i];
    SDL_Vertex* v = &m_Vertices[i * 4];
    v[0] = SDL_Vertex{SDL_FPoint{q.fLeft, q.fTop}, white, SDL_FPoint{0.0f, 0.0f}};
    v[1] = SDL_Vertex{SDL_FPoint{q.fRight, q.fTop}, white, SDL_FPoint{1.0f, 0.0f}};
    v[2] = SDL_Vertex{SDL_FPoint{q.fLeft, q.fBottom}, white, SDL_FPoint{0.0f, 1.0f}};
    v[3] = SDL_Vertex{SDL_FPoint{q.fRight, q.fBottom}, white, SDL_FPoint{1.0f, 1.0f}};
  }
  // Indices depend only on the quad count, so they are built up to the largest count seen and
  // reused; each quad is triangles (0,1,3) and (0,3,2).
  while (m_Indices.size() < nQuads * 6) {
    const int base = static_cast<int>(m_Indices.size() / 6 * 4);
    m_Indices.insert(m_Indices.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
  }
  return SDL_RenderGeometry(pRenderer, pTexture, m_Vertices.data(), static_cast<int>(nQuads * 4), m_Indices.data(),
                            static_cast<int>(nQuads * 6)) == 0;
}

int32_t CKvSpriteRenderer::Flush(SDL_Renderer* pRenderer) {
  int32_t calls = 0;
  m_nLastFlushSprites = 0;
  m_nLastFlushBlitted = 0;
  if (pRenderer && m_nPending > 0) {
    m_Order.clear();
    for (size_t i = 0; i < m_nBatchesInUse; ++i) m_Order.push_back(i);
    // Greater depth is drawn first; the stable sort keeps batches of equal depth in creation
    // order.
    std::stable_sort(m_Order.begin(), m_Order.end(),
                     [this](size_t a, size_t b) { return m_Batches[a].fDepth > m_Batches[b].fDepth; });
    SDL_Surface* target = BlitTarget(pRenderer);
    if (target) {
      // What SDL holds queued (the clear, the units) reaches the pixels before the sprites.
      SDL_RenderFlush(pRenderer);
      // Prepared texels whose id no longer maps to the same image are dropped before any draw uses
      // them.
      m_Blitter.Prune([this](int32_t id, const SDL_Surface* image) { return m_Textures.FindImage(id) == image; });
    }
    for (size_t i : m_Order) {
      const Batch& b = m_Batches[i];
      SDL_Texture* texture = m_Textures.Find(b.nTexture, nullptr, nullptr);
      if (!texture || b.quads.empty()) continue;
      const SDL_Surface* image = target ? m_Textures.FindImage(b.nTexture) : nullptr;
      if (image && CKvSpriteBlitter::CanDrawTexture(image)) {
        size_t toSdl = 0;
        // Each index returned is a quad left to SDL; it is drawn and flushed at once so later
        // blitted quads land over it, then the loop resumes after it.
        for (size_t next = 0;
             (next = m_Blitter.Draw(target, b.nTexture, image, b.quads.data(), b.quads.size(), next)) < b.quads.size();
             ++next) {
          // A sprite the blitter leaves to SDL, drawn in its place within the batch.
          if (DrawWithSdl(pRenderer, texture, &b.quads[next], 1)) ++toSdl;
          SDL_RenderFlush(pRenderer);
        }
        // One call counts per batch; quads the blitter skipped count among the blitted ones.
        ++calls;
        m_nLastFlushSprites += b.quads.size();
        m_nLastFlushBlitted += b.quads.size() - toSdl;
      } else if (DrawWithSdl(pRenderer, texture, b.quads.data(), b.quads.size())) {
        ++calls;
        m_nLastFlushSprites += b.quads.size();
        // Drawn into the pixels before the next batch is blitted over them.
        if (target) SDL_RenderFlush(pRenderer);
      }
    }
  }
  // Batches are reset while their memory is kept for the next frame.
  Discard(false);
  return calls;
}

void CKvSpriteRenderer::Discard(bool bFreeMemory) {
  // Only batches in use hold quads.
  for (size_t i = 0; i < m_nBatchesInUse; ++i) m_Batches[i].quads.clear();
  m_nBatchesInUse = 0;
  m_nLastBatch = -1;
  m_nPending = 0;
  if (bFreeMemory) {
    std::vector<Batch>().swap(m_Batches);
    std::vector<SDL_Vertex>().swap(m_Vertices);
    std::vector<int>().swap(m_Indices);
    std::vector<size_t>().swap(m_Order);
    m_Blitter.Clear();
  }
}

}  // namespace modules::unit
