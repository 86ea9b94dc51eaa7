#include "modules/unit/KvSpriteRenderer.h"

#include <algorithm>
#include <cmath>

#include "foundation/Vector3D.h"

namespace kv {

CKvSpriteRenderer::Batch* CKvSpriteRenderer::BatchFor(int32_t nTexture, float fDepth) {
  if (m_nLastBatch >= 0) {
    Batch& last = m_Batches[static_cast<size_t>(m_nLastBatch)];
    if (last.nTexture == nTexture && last.fDepth == fDepth) return &last;
  }
  for (size_t i = 0; i < m_nBatchesInUse; ++i)
    if (m_Batches[i].nTexture == nTexture && m_Batches[i].fDepth == fDepth) {
      m_nLastBatch = static_cast<int32_t>(i);
      return &m_Batches[i];
    }
  if (m_nBatchesInUse == m_Batches.size()) m_Batches.push_back(Batch{});
  Batch& b = m_Batches[m_nBatchesInUse];
  b.nTexture = nTexture;
  b.fDepth = fDepth;
  b.vertices.clear();
  m_nLastBatch = static_cast<int32_t>(m_nBatchesInUse++);
  return &b;
}

void CKvSpriteRenderer::DrawSprite(int32_t nTexture, const CVector3D* pPosition, uint32_t, uint32_t) {
  if (!pPosition || m_nPending >= kMaxPendingSprites) return;
  int32_t w = 0, h = 0;
  if (!m_Textures.Find(nTexture, &w, &h)) return;
  const float x = pPosition->x, y = pPosition->y, z = pPosition->z;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;

  const float sx = (x - m_fOffsetX) * m_fZoom, sy = (y - m_fOffsetY) * m_fZoom;
  const float ex = sx + static_cast<float>(w) * m_fZoom, ey = sy + static_cast<float>(h) * m_fZoom;
  const SDL_Color white{255, 255, 255, 255};
  Batch* b = BatchFor(nTexture, z);
  b->vertices.push_back(SDL_Vertex{SDL_FPoint{sx, sy}, white, SDL_FPoint{0.0f, 0.0f}});
  b->vertices.push_back(SDL_Vertex{SDL_FPoint{ex, sy}, white, SDL_FPoint{1.0f, 0.0f}});
  b->vertices.push_back(SDL_Vertex{SDL_FPoint{sx, ey}, white, SDL_FPoint{0.0f, 1.0f}});
  b->vertices.push_back(SDL_Vertex{SDL_FPoint{ex, ey}, white, SDL_FPoint{1.0f, 1.0f}});
  ++m_nPending;
}

void CKvSpriteRenderer::SetView(const OrvViewState& view) {
  m_fOffsetX = std::isfinite(view.fOffsetX) ? view.fOffsetX : 0.0f;
  m_fOffsetY = std::isfinite(view.fOffsetY) ? view.fOffsetY : 0.0f;
  m_fZoom = std::isfinite(view.fZoom) && view.fZoom > 0.0f ? view.fZoom : 1.0f;
}

int32_t CKvSpriteRenderer::Flush(SDL_Renderer* pRenderer) {
  int32_t calls = 0;
  m_nLastFlushSprites = 0;
  if (pRenderer && m_nPending > 0) {
    m_Order.clear();
    for (size_t i = 0; i < m_nBatchesInUse; ++i) m_Order.push_back(i);
    std::stable_sort(m_Order.begin(), m_Order.end(),
                     [this](size_t a, size_t b) { return m_Batches[a].fDepth > m_Batches[b].fDepth; });
    for (size_t i : m_Order) {
      const Batch& b = m_Batches[i];
      const size_t quads = b.vertices.size() / 4;
      SDL_Texture* texture = m_Textures.Find(b.nTexture, nullptr, nullptr);
      if (!texture || quads == 0) continue;
      // SDL takes int counts; a frame never holds that many sprites, but stay in range.
      if (b.vertices.size() > static_cast<size_t>(INT32_MAX / 2)) continue;
      while (m_Indices.size() < quads * 6) {
        const int base = static_cast<int>(m_Indices.size() / 6 * 4);
        m_Indices.insert(m_Indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
      }
      if (SDL_RenderGeometry(pRenderer, texture, b.vertices.data(), static_cast<int>(b.vertices.size()),
                             m_Indices.data(), static_cast<int>(quads * 6)) == 0) {
        ++calls;
        m_nLastFlushSprites += quads;
      }
    }
  }
  Discard(false);
  return calls;
}

void CKvSpriteRenderer::Discard(bool bFreeMemory) {
  for (size_t i = 0; i < m_nBatchesInUse; ++i) m_Batches[i].vertices.clear();
  m_nBatchesInUse = 0;
  m_nLastBatch = -1;
  m_nPending = 0;
  if (bFreeMemory) {
    std::vector<Batch>().swap(m_Batches);
    std::vector<int>().swap(m_Indices);
    std::vector<size_t>().swap(m_Order);
  }
}

}  // namespace kv
