/*
 * Draws sprite quads straight into a software renderer's target pixels, reproducing per quad the
 * integer rectangle, clipping and blend that SDL would apply. Draw walks a batch in order and
 * truncates each float quad to a rectangle. It sends that rectangle to BlitClipped when its size
 * equals the texture's, or to BlitStretched otherwise. A quad it will not take is returned by
 * index, so the caller can hand that one to SDL and resume after it. Each texture is first turned
 * by PreparedFor into per-texel multiply and add lanes plus an A R G B copy, cached in m_Prepared
 * under id and image pointer.
 */
#include "modules/unit/KvSpriteBlitter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace modules::unit {
namespace {

constexpr float kMaxSide = 32768.0f;   // quads at least this wide or high are left to SDL
// How many quads ahead of the current one Draw prefetches target rows for.
constexpr size_t kPrefetchAhead = 16;  // sprites

// Start of row y of a 32-bit surface; pitch is in bytes, so the offset is applied to a byte
// pointer before the cast.
uint32_t* Row(SDL_Surface* s, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch);
}

// (d * mul + add) >> 8 per byte of count pixels; mul and add hold four lanes per pixel.
inline __attribute__((always_inline)) void BlendRow(uint32_t* dst, const uint16_t* mul, const uint16_t* add,
                                                    int count) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Four pixels at a time: the 16 target bytes widen into two registers of eight 16-bit lanes,
  // matching mul and add at four lanes per pixel.
  for (; i + 4 <= count; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
    const uint16_t* m = mul + 4 * i;
    const uint16_t* a = add + 4 * i;
    // No lane passes 16 bits: a = 0 gives d*256 ≤ 65280 with add 0; a = 255 gives add ≤ 65280;
    // otherwise d*(256-a) + c*a ≤ 65280, and the fourth lane d*(255-a) + 256a ≤ 65279 at a = 254.
    lo = _mm_mullo_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
    hi = _mm_mullo_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 8)));
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a))), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8))), 8);
    // After the shift each lane is at most 255, so the saturating pack only narrows back to bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  // Two pixels: an 8-byte load widens into one register of eight lanes.
  for (; i + 2 <= count; i += 2) {
    __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)), zero);
    d = _mm_mullo_epi16(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mul + 4 * i)));
    d = _mm_srli_epi16(_mm_add_epi16(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + 4 * i))), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(d, d));
  }
  // At most one pixel remains; it is blended in the low four lanes, and the scalar loop is
  // skipped.
  if (i < count) {
    __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst[i])), zero);
    d = _mm_mullo_epi16(d, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mul + 4 * i)));
    d = _mm_srli_epi16(_mm_add_epi16(d, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(add + 4 * i))), 8);
    dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(d, d)));
    return;
  }
#endif
  // Without SSE2 every pixel comes here; the formula is the same per byte, so both paths give
  // identical bytes.
  for (; i < count; ++i) {
    uint32_t out = 0;
    for (int lane = 0; lane < 4; ++lane) {
      const uint32_t d = (dst[i] >> (8 * lane)) & 0xFFu;
      out |= ((d * mul[4 * i + lane] + add[4 * i + lane]) >> 8) << (8 * lane);
    }
    dst[i] = out;
  }
}

// The stretch's blend inside the output: s * a / 255 + (255 - a) * d / 255 per colour; the
// fourth byte likewise for a target with alpha, 0 for one without.
uint32_t BlendStretched(uint32_t s, uint32_t d, bool bTargetAlpha) {
  // s is an A R G B texel from Prepared::texels, so its colour bytes sit at the same shifts as the
  // target's packed R, G, B.
  const uint32_t a = s >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t c = (s >> shift) & 0xFFu;
    // Example: c = 200, a = 128, d = 100 gives 200*128/255 = 100 plus 127*100/255 = 49, so 149; at
    // a = 255 the colour passes unchanged and the d term is 0.
    if (a < 255) c = c * a / 255;
    out |= (c + (255 - a) * ((d >> shift) & 0xFFu) / 255) << shift;
  }
  if (bTargetAlpha) out |= (a + (255 - a) * (d >> 24) / 255) << 24;
  return out;
}

// SDL's nearest-texel step: the texel under output pixel i of a side of n pixels.
struct Stepper {
  uint32_t inc;
  // inc is texels per pixel in 16.16 fixed point; sides up to kMaxTextureSide keep nTexels << 16
  // within 32 bits.
  Stepper(int nTexels, int nPixels) : inc((static_cast<uint32_t>(nTexels) << 16) / static_cast<uint32_t>(nPixels)) {}
  // Samples at the pixel's centre: 4 texels over 8 pixels give inc = 32768, so pixels 0..3 map to
  // texels 0, 0, 1, 1.
  int operator()(int i) const { return static_cast<int>((static_cast<uint32_t>(i) * inc + inc / 2) >> 16); }
};

}  // namespace

bool CKvSpriteBlitter::DrawsLikeThisSdl() {
  SDL_version version;
  SDL_GetVersion(&version);
  // Only the major and minor numbers of the SDL loaded at run time are compared, so any patch
  // release of 2.26 passes.
  return version.major == 2 && version.minor == 26;
}

bool CKvSpriteBlitter::CanDrawTexture(const SDL_Surface* pImage) {
  // These match what PreparedFor assumes: packed ABGR8888 read as 32-bit values, pixels reachable
  // without locking, and sides small enough for the Stepper's fixed point.
  return pImage && pImage->format && pImage->format->format == SDL_PIXELFORMAT_ABGR8888 && pImage->pixels &&
         !SDL_MUSTLOCK(pImage) && pImage->w > 0 && pImage->h > 0 && pImage->w <= kMaxTextureSide &&
         pImage->h <= kMaxTextureSide;
}

bool CKvSpriteBlitter::CanDrawInto(const SDL_Surface* pTarget) {
  if (SDL_BYTEORDER != SDL_LIL_ENDIAN) return false;  // the lanes are laid out for B G R A in memory
  // Both formats keep B, G, R in the low three bytes of each 32-bit pixel; only ARGB8888 has an
  // alpha byte, which BlitStretched detects through Amask.
  return pTarget && pTarget->format &&
         (pTarget->format->format == SDL_PIXELFORMAT_RGB888 || pTarget->format->format == SDL_PIXELFORMAT_ARGB8888) &&
         pTarget->pixels && !SDL_MUSTLOCK(pTarget) && pTarget->w > 0 && pTarget->h > 0;
}

const CKvSpriteBlitter::Prepared& CKvSpriteBlitter::PreparedFor(int32_t nTexture, const SDL_Surface* pImage) {
  // Fast path: the same texture and image as the previous call.
  if (m_nLast < m_Prepared.size() && m_Prepared[m_nLast].nTexture == nTexture && m_Prepared[m_nLast].pImage == pImage)
    return m_Prepared[m_nLast];
  // A known id with another image (a different texture manager's id) is prepared anew.
  size_t slot = m_Prepared.size();
  for (size_t i = 0; i < m_Prepared.size(); ++i)
    if (m_Prepared[i].nTexture == nTexture) {
      m_nLast = i;
      if (m_Prepared[i].pImage == pImage) return m_Prepared[i];
      slot = i;
      break;
    }
  // An unseen id gets a new slot; a reused slot has all its vectors reassigned below, so no old
  // sizes survive.
  if (slot == m_Prepared.size()) m_Prepared.emplace_back();
  m_nLast = slot;
  Prepared& p = m_Prepared[m_nLast];
  p.nTexture = nTexture;
  p.pImage = pImage;
  p.nWidth = pImage->w;
  p.nHeight = pImage->h;
  const size_t count = static_cast<size_t>(p.nWidth) * static_cast<size_t>(p.nHeight);
  p.mul.assign(count * 4, 0);
  p.add.assign(count * 4, 0);
  p.texels.assign(count, 0);
  for (int y = 0; y < p.nHeight; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(pImage->pixels) + static_cast<ptrdiff_t>(y) * pImage->pitch;
    for (int x = 0; x < p.nWidth; ++x) {
      uint32_t abgr;
      // memcpy reads the texel without alignment assumptions; as a packed ABGR8888 value, R is the
      // low byte and A the high one.
      std::memcpy(&abgr, row + 4 * x, 4);
      const uint16_t r = abgr & 0xFFu, g = (abgr >> 8) & 0xFFu, b = (abgr >> 16) & 0xFFu, a = abgr >> 24;
      const size_t t = static_cast<size_t>(y) * static_cast<size_t>(p.nWidth) + static_cast<size_t>(x);
      // Kept as A R G B so BlendStretched works at the target's own byte positions.
      p.texels[t] = (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
      uint16_t* mul = &p.mul[4 * t];
      uint16_t* add = &p.add[4 * t];
      if (a == 0) {
        // Fully transparent: multiply by 256 and add 0, so the byte stays d.
        std::fill(mul, mul + 4, uint16_t{256});
      } else if (a == 255) {
        // Opaque: mul stays 0 and add holds each colour times 256, so the byte becomes the texel's
        // and the fourth byte 255.
        const uint16_t lanes[4] = {static_cast<uint16_t>(b << 8), static_cast<uint16_t>(g << 8),
                                   static_cast<uint16_t>(r << 8), 255 << 8};
        std::copy(lanes, lanes + 4, add);
      } else {
        // (d*(256 - a) + c*a) >> 8 equals d + (((c - d) * a) >> 8), and the fourth lane gives a +
        // ((d4 * (255 - a)) >> 8), the blit blend.
        const uint16_t colour = static_cast<uint16_t>(256 - a);
        const uint16_t muls[4] = {colour, colour, colour, static_cast<uint16_t>(255 - a)};
        const uint16_t adds[4] = {static_cast<uint16_t>(b * a), static_cast<uint16_t>(g * a),
                                  static_cast<uint16_t>(r * a), static_cast<uint16_t>(a << 8)};
        std::copy(muls, muls + 4, mul);
        std::copy(adds, adds + 4, add);
      }
    }
  }
  return p;
}

void CKvSpriteBlitter::BlitClipped(SDL_Surface* pTarget, const Prepared& tex, int x, int y) const {
  // Texel columns and rows that land inside the target. Example: x = -3 with a 10-wide texture on
  // a 100-wide target gives i0 = 3, i1 = 10.
  const int i0 = std::max(0, -x), i1 = std::min(tex.nWidth, pTarget->w - x);
  const int j0 = std::max(0, -y), j1 = std::min(tex.nHeight, pTarget->h - y);
  if (i0 >= i1 || j0 >= j1) return;
  const size_t texelOffset = static_cast<size_t>(j0) * static_cast<size_t>(tex.nWidth) + static_cast<size_t>(i0);
  const uint16_t* mul = tex.mul.data() + 4 * texelOffset;
  const uint16_t* add = tex.add.data() + 4 * texelOffset;
  const size_t texelStride = 4 * static_cast<size_t>(tex.nWidth);
  // dst, mul and add all start at the first visible texel and advance one row per iteration; pitch
  // is converted from bytes to pixels.
  uint32_t* dst = Row(pTarget, y + j0) + x + i0;
  const ptrdiff_t pitch = pTarget->pitch / 4;
  if (i1 - i0 == 5) {  // a whole ball row: with the count known, one 4-pixel and one 1-pixel step
    for (int j = j0; j < j1; ++j, mul += texelStride, add += texelStride, dst += pitch) BlendRow(dst, mul, add, 5);
    return;
  }
  for (int j = j0; j < j1; ++j, mul += texelStride, add += texelStride, dst += pitch) BlendRow(dst, mul, add, i1 - i0);
}

void CKvSpriteBlitter::BlitStretched(SDL_Surface* pTarget, const Prepared& tex, int x, int y, int w, int h) const {
  // Crossing an edge, SDL stretches unblended into scratch and then blits, which equals BlendRow
  // on the chosen texel; inside, the stretch's own blend applies.
  const bool outside = x < 0 || y < 0 || int64_t{x} + w > pTarget->w || int64_t{y} + h > pTarget->h;
  const bool targetAlpha = pTarget->format->Amask != 0;
  const Stepper stepX(tex.nWidth, w), stepY(tex.nHeight, h);
  // Clipped like BlitClipped, but over output pixels rather than texels, with the bounds computed
  // in 64 bits.
  const int i0 = std::max(0, -x), i1 = static_cast<int>(std::min<int64_t>(w, int64_t{pTarget->w} - x));
  const int j0 = std::max(0, -y), j1 = static_cast<int>(std::min<int64_t>(h, int64_t{pTarget->h} - y));
  for (int j = j0; j < j1; ++j) {
    uint32_t* row = Row(pTarget, y + j) + x;
    // Each output pixel samples one texel, chosen by the Steppers on both axes.
    const size_t texelRow = static_cast<size_t>(stepY(j)) * static_cast<size_t>(tex.nWidth);
    for (int i = i0; i < i1; ++i) {
      const size_t t = texelRow + static_cast<size_t>(stepX(i));
      if (outside)
        BlendRow(row + i, &tex.mul[4 * t], &tex.add[4 * t], 1);
      else
        row[i] = BlendStretched(tex.texels[t], row[i], targetAlpha);
    }
  }
}

size_t CKvSpriteBlitter::Draw(SDL_Surface* pTarget, int32_t nTexture, const SDL_Surface* pImage, const Quad* pQuads,
                              size_t nQuads, size_t nFirst) {
  // An empty range returns at once, without preparing the texture.
  if (nFirst >= nQuads) return nQuads;
  const Prepared& tex = PreparedFor(nTexture, pImage);
  const float outW = static_cast<float>(pTarget->w), outH = static_cast<float>(pTarget->h);
  for (size_t n = nFirst; n < nQuads; ++n) {
    // The rows of a sprite a few ahead are likely not cached: ask for them now.
    if (n + kPrefetchAhead < nQuads) {
      const Quad& ahead = pQuads[n + kPrefetchAhead];
      // Prefetched only when the quad's top-left lies inside and its rows end above the bottom, so
      // every address is in the surface; at most 8 rows, hinted for writing.
      if (ahead.fLeft >= 0.0f && ahead.fTop >= 0.0f && ahead.fLeft < outW &&
          ahead.fTop + static_cast<float>(tex.nHeight) < outH) {
        const uint32_t* p = Row(pTarget, static_cast<int>(ahead.fTop)) + static_cast<int>(ahead.fLeft);
        for (int j = 0; j < tex.nHeight && j < 8; ++j, p += pTarget->pitch / 4) __builtin_prefetch(p, 1);
      }
    }
    const Quad& q = pQuads[n];
    const float w = q.fRight - q.fLeft, h = q.fBottom - q.fTop;
    // Empty or inverted quads are skipped.
    if (w <= 0.0f || h <= 0.0f) continue;
    if (!(w < kMaxSide) || !(h < kMaxSide)) return n;  // also NaN
    // SDL_HasIntersectionF against the output, in the same float steps.
    float lo = q.fLeft, hi = lo + w;
    // Each axis is clipped against [0, side); a quad ending at or before 0, or starting at or past
    // the side, is skipped.
    if (0.0f > lo) lo = 0.0f;
    if (outW < hi) hi = outW;
    if (hi <= lo) continue;
    lo = q.fTop;
    hi = lo + h;
    if (0.0f > lo) lo = 0.0f;
    if (outH < hi) hi = outH;
    if (hi <= lo) continue;
    // Overlapping the output with a side below kMaxSide keeps every value in int range.
    const int x = static_cast<int>(q.fLeft), y = static_cast<int>(q.fTop);
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (iw == tex.nWidth && ih == tex.nHeight) {
      BlitClipped(pTarget, tex, x, y);
    } else if (iw > 0 && ih > 0) {
      const bool outside = x < 0 || y < 0 || int64_t{x} + iw > pTarget->w || int64_t{y} + ih > pTarget->h;
      // The caller draws this quad with SDL and resumes at n + 1.
      if (outside && int64_t{iw} * ih > kMaxScratchPixels) return n;
      BlitStretched(pTarget, tex, x, y, iw, ih);
    }
  }
  return nQuads;
}

}  // namespace modules::unit
