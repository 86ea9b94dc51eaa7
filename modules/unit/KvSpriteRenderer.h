// The unit device's sprite renderer. DrawSprite only collects: every sprite of a frame goes
// into a batch per (texture, depth), and Flush draws each batch with one draw call, so any
// number of sprites of one texture costs one draw call. On SDL's software renderer the
// batches are blitted straight into its target (CKvSpriteBlitter, the same pixels as SDL's
// own drawing); otherwise, and for what the blitter leaves to SDL, a batch is one
// SDL_RenderGeometry call of two triangles per sprite sharing the top-left/bottom-right
// diagonal (the layout SDL's software renderer recognises as a rectangle and blits).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "orv/IKvSpriteRenderer.h"
#include "orv/OrvEngineTypes.h"
#include "modules/unit/KvSpriteBlitter.h"
#include "modules/unit/KvTextureManager.h"

namespace modules::unit {

class CKvSpriteRenderer final : public IKvSpriteRenderer {
 public:
  // The blitter is used unless the environment variable KVDEV_BLITTER is "0" or the SDL in
  // use is not the one whose drawing it reproduces.
  explicit CKvSpriteRenderer(const CKvTextureManager& textures);

  // Queues texture nTexture with its top-left corner at *pPosition (world pixels), drawn
  // 1:1 at the current view's zoom. Sprites of greater z are drawn first (further away);
  // within one z, batches are drawn in the order of their texture's first use. A null
  // position, an unknown id or a non-finite position (also after the view's offset and
  // zoom) is ignored. nFrame and nFlags: unused.
  void DrawSprite(int32_t nTexture, const CVector3D* pPosition, uint32_t nFrame, uint32_t nFlags) override;

  // The view that maps world pixels to window pixels for sprites queued from now on.
  void SetView(const OrvViewState& view);
  // Draws and empties the queue -> the number of draw calls made. A null renderer draws
  // nothing (the queue is emptied all the same). Keeps its buffers for the next frame.
  int32_t Flush(SDL_Renderer* pRenderer);
  // Empties the queue without drawing; frees the buffers and what the blitter prepared when
  // bFreeMemory is set.
  void Discard(bool bFreeMemory);

  // The surface that pRenderer, made by SDL_CreateSoftwareRenderer, draws into (SDL does not
  // tell); null forgets it. A software renderer of a window draws into the window's surface.
  void SetSoftwareTarget(SDL_Renderer* pRenderer, SDL_Surface* pSurface);
  // Switches the blitter on or off (on software renderers; others never use it). It stays
  // off with an SDL whose drawing it does not reproduce.
  void EnableBlitter(bool bEnable) { m_bBlitter = bEnable && CKvSpriteBlitter::DrawsLikeThisSdl(); }

  // Sprites beyond this many in one frame are dropped, so that a caller that never flushes
  // cannot grow the queue without bound.
  static constexpr size_t kMaxPendingSprites = size_t{1} << 20;

  size_t PendingSprites() const { return m_nPending; }
  size_t LastFlushSprites() const { return m_nLastFlushSprites; }
  // Of those, the sprites the blitter drew (the rest went through SDL).
  size_t LastFlushBlittedSprites() const { return m_nLastFlushBlitted; }
  // Textures whose texels the blitter keeps prepared.
  size_t BlitterTextureCount() const { return m_Blitter.PreparedCount(); }

 private:
  struct Batch {
    int32_t nTexture;
    float fDepth;
    std::vector<CKvSpriteBlitter::Quad> quads;  // window pixels
  };
  Batch* BatchFor(int32_t nTexture, float fDepth);
  SDL_Surface* BlitTarget(SDL_Renderer* pRenderer) const;
  bool DrawWithSdl(SDL_Renderer* pRenderer, SDL_Texture* pTexture, const CKvSpriteBlitter::Quad* pQuads, size_t nQuads);

  const CKvTextureManager& m_Textures;
  std::vector<Batch> m_Batches;  // the first m_nBatchesInUse are this frame's
  size_t m_nBatchesInUse = 0;
  int32_t m_nLastBatch = -1;           // index of the batch DrawSprite used last (the common case)
  std::vector<SDL_Vertex> m_Vertices;  // four per sprite, made at Flush for SDL
  std::vector<int> m_Indices;          // 0 1 3 0 3 2 per quad, shared by all batches
  std::vector<size_t> m_Order;
  size_t m_nPending = 0;
  size_t m_nLastFlushSprites = 0;
  size_t m_nLastFlushBlitted = 0;
  CKvSpriteBlitter m_Blitter;
  bool m_bBlitter = true;
  SDL_Renderer* m_pSurfaceRenderer = nullptr;
  SDL_Surface* m_pSurface = nullptr;
  float m_fOffsetX = 0.0f, m_fOffsetY = 0.0f, m_fZoom = 1.0f;
};

}  // namespace modules::unit
