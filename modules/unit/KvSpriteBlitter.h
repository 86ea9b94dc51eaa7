// CKvSpriteBlitter: draws sprite batches straight into the pixels that SDL's software
// renderer draws into, with the result SDL 2.26's software renderer gives for the same quads
// handed to SDL_RenderGeometry as two triangles sharing the top-left/bottom-right diagonal.
// SDL turns such a quad into SDL_RenderCopyF(texture, whole texture, quad), and that into:
//  - nothing when the float quad does not overlap the output (SDL_HasIntersectionF);
//  - the integer rectangle x = (int)left, y = (int)top, w = (int)(right - left),
//    h = (int)(bottom - top), each truncated toward zero;
//  - when w, h equal the texture's size, a blended blit clipped at the output's edges:
//    per colour byte d + (((s - d) * a) >> 8), the fourth byte a + ((d4 * (255 - a)) >> 8),
//    a = 0 keeps the pixel, a = 255 writes the texel with 255 in the fourth byte;
//  - otherwise a nearest-texel stretch (texel = (i * inc + inc / 2) >> 16 with
//    inc = (texture side << 16) / side), blended as s * a / 255 + (255 - a) * d / 255 when
//    the rectangle lies inside the output, and stretched unblended into a scratch image
//    then blitted as above when it crosses an edge.
// Textures must be SDL_PIXELFORMAT_ABGR8888 (what SDL2_image gives for RGBA PNG files and
// what SDL's software renderer keeps them as); targets SDL_PIXELFORMAT_RGB888 or ARGB8888.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace modules::unit {

class CKvSpriteBlitter {
 public:
  // A sprite's corners in output pixels; the texture spans the whole quad.
  struct Quad {
    float fLeft, fTop, fRight, fBottom;
  };

  // Largest texture side drawn here.
  static constexpr int kMaxTextureSide = 16384;
  // A stretched sprite crossing an edge larger than this (pixels) is left to SDL, which
  // makes a scratch image of that size first.
  static constexpr int64_t kMaxScratchPixels = int64_t{1} << 20;

  // Whether the SDL library in use draws as described above (SDL 2.26).
  static bool DrawsLikeThisSdl();
  static bool CanDrawTexture(const SDL_Surface* pImage);
  static bool CanDrawInto(const SDL_Surface* pTarget);

  // Draws pQuads[nFirst..nQuads) of the image of texture nTexture into pTarget, in order,
  // until one that this blitter leaves to SDL (quads whose size does not fit an int, or
  // stretched past kMaxScratchPixels across an edge) -> its index, or nQuads when all are
  // drawn. pImage and pTarget must pass CanDrawTexture / CanDrawInto; pImage must stay
  // unchanged while texture nTexture lives (its prepared texels are kept under that id).
  size_t Draw(SDL_Surface* pTarget, int32_t nTexture, const SDL_Surface* pImage, const Quad* pQuads, size_t nQuads,
              size_t nFirst);

  // Drops the prepared texels of textures for which bLive(id, image) says false.
  template <typename Live>
  void Prune(Live bLive) {
    size_t kept = 0;
    for (size_t i = 0; i < m_Prepared.size(); ++i)
      if (bLive(m_Prepared[i].nTexture, m_Prepared[i].pImage)) {
        if (kept != i) m_Prepared[kept] = std::move(m_Prepared[i]);
        ++kept;
      }
    m_Prepared.resize(kept);
  }
  void Clear() { std::vector<Prepared>().swap(m_Prepared); }
  size_t PreparedCount() const { return m_Prepared.size(); }

 private:
  // A texture's texels in the target's byte order (B, G, R, A). Each output byte is
  // (d * mul + add) >> 8 in 16-bit lanes, which covers a = 0 and a = 255 without branches.
  struct Prepared {
    int32_t nTexture = -1;
    const SDL_Surface* pImage = nullptr;
    int nWidth = 0, nHeight = 0;
    std::vector<uint16_t> mul, add;  // four lanes per texel
    std::vector<uint32_t> texels;    // A R G B as one value, for the stretched cases
  };
  const Prepared& PreparedFor(int32_t nTexture, const SDL_Surface* pImage);
  void BlitClipped(SDL_Surface* pTarget, const Prepared& tex, int x, int y) const;
  void BlitStretched(SDL_Surface* pTarget, const Prepared& tex, int x, int y, int w, int h) const;

  std::vector<Prepared> m_Prepared;
  size_t m_nLast = 0;  // index of the texture used last
};

}  // namespace modules::unit
