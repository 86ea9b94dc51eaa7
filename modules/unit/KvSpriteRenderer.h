// The unit device's sprite renderer. DrawSprite only collects: every sprite of a frame goes
// into a vertex batch per (texture, depth), and Flush draws each batch with one
// SDL_RenderGeometry call, so any number of sprites of one texture costs one draw call.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "game/engine/IKvSpriteRenderer.h"
#include "game/engine/OrvEngineTypes.h"
#include "modules/unit/KvTextureManager.h"

namespace kv {

class CKvSpriteRenderer final : public IKvSpriteRenderer {
 public:
  explicit CKvSpriteRenderer(const CKvTextureManager& textures) : m_Textures(textures) {}

  // Queues texture nTexture with its top-left corner at *pPosition (world pixels), drawn
  // 1:1 at the current view's zoom. Sprites of greater z are drawn first (further away);
  // within one z, batches are drawn in the order of their texture's first use. A null
  // position, an unknown id or a non-finite position is ignored. nFrame and nFlags: unused.
  void DrawSprite(int32_t nTexture, const CVector3D* pPosition, uint32_t nFrame, uint32_t nFlags) override;

  // The view that maps world pixels to window pixels for sprites queued from now on.
  void SetView(const OrvViewState& view);
  // Draws and empties the queue -> the number of draw calls made. A null renderer draws
  // nothing (the queue is emptied all the same). Keeps its buffers for the next frame.
  int32_t Flush(SDL_Renderer* pRenderer);
  // Empties the queue without drawing; frees the buffers when bFreeMemory is set.
  void Discard(bool bFreeMemory);

  // Sprites beyond this many in one frame are dropped, so that a caller that never flushes
  // cannot grow the queue without bound.
  static constexpr size_t kMaxPendingSprites = size_t{1} << 20;

  size_t PendingSprites() const { return m_nPending; }
  size_t LastFlushSprites() const { return m_nLastFlushSprites; }

 private:
  struct Batch {
    int32_t nTexture;
    float fDepth;
    std::vector<SDL_Vertex> vertices;  // four per sprite
  };
  Batch* BatchFor(int32_t nTexture, float fDepth);

  const CKvTextureManager& m_Textures;
  std::vector<Batch> m_Batches;  // the first m_nBatchesInUse are this frame's
  size_t m_nBatchesInUse = 0;
  int32_t m_nLastBatch = -1;     // index of the batch DrawSprite used last (the common case)
  std::vector<int> m_Indices;    // 0 1 2 2 1 3 per quad, shared by all batches
  std::vector<size_t> m_Order;
  size_t m_nPending = 0;
  size_t m_nLastFlushSprites = 0;
  float m_fOffsetX = 0.0f, m_fOffsetY = 0.0f, m_fZoom = 1.0f;
};

}  // namespace kv
