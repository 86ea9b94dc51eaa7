/*
 * Renders and measures UTF-8 text with SDL_ttf. Draw decodes the text one code point at a time,
 * asks GetGlyph for each glyph and copies the glyph's cell from an atlas page, tinted with the
 * colour. GetGlyph caches glyphs per renderer: it renders each one once, in white, and hands the
 * surface to Place, which packs it into shelves of square ARGB pages. With a null renderer, the
 * same Draw path only adds up advances and kerning, and that is how Measure gets its width.
 * Switching renderers, or calling ReleaseGlyphs, discards every page and cached glyph, and they
 * are rebuilt as they are used.
 */
#include "modules/graphics/Font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace modules::graphics {
namespace {

// Next code point of UTF-8 text; malformed bytes give U+FFFD and advance by one.
uint32_t NextCodepoint(const char*& p) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  uint32_t c = s[0];
  // The lead byte decides how many continuation bytes follow. For example, C3 A9 keeps 0x03, then
  // computes (0x03 << 6) | 0x29 = 0xE9.
  int extra = 0;
  if (c < 0x80) {
    extra = 0;
  } else if ((c & 0xE0) == 0xC0) {
    c &= 0x1F, extra = 1;
  } else if ((c & 0xF0) == 0xE0) {
    c &= 0x0F, extra = 2;
  } else if ((c & 0xF8) == 0xF0) {
    c &= 0x07, extra = 3;
  } else {
    ++p;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    // A sequence cut short by the terminating zero stops here, because 0 is not a continuation
    // byte, so reading never passes the end of the string.
    if ((s[i] & 0xC0) != 0x80) {
      ++p;
      return 0xFFFD;
    }
    c = (c << 6) | (s[i] & 0x3F);
  }
  p += extra + 1;
  return c;
}

struct TtfLibrary {
  bool ok;
  // SDL_ttf is initialised unless something else already did it; the outcome is worked out once,
  // so a failed TTF_Init is not retried.
  TtfLibrary() : ok(TTF_WasInit() > 0 || TTF_Init() == 0) {}
};

bool TtfReady() {
  static TtfLibrary lib;  // SDL_ttf stays initialised for the life of the process
  return lib.ok;
}

}  // namespace

std::unique_ptr<CFont> CFont::Open(const std::string& face, int32_t nHeight, int32_t nWeight, std::string* pError) {
  // Heights count by magnitude, so -12 opens at 12 pixels; 0 and anything above 1000 are refused.
  const int32_t size = nHeight < 0 ? -nHeight : nHeight;
  if (size <= 0 || size > 1000) {
    if (pError) *pError = "font height " + std::to_string(nHeight) + " is out of range";
    return nullptr;
  }
  if (!TtfReady()) {
    if (pError) *pError = std::string("SDL_ttf cannot be initialised: ") + TTF_GetError();
    return nullptr;
  }
  // The font object exists before the match, so each later failure just returns; the unique_ptr
  // then destroys it, and the destructor skips TTF_CloseFont while m_pFont is null.
  std::unique_ptr<CFont> font(new CFont);
  if (!MatchFont(face, nWeight, &font->m_match, pError)) return nullptr;
  font->m_pFont = TTF_OpenFontIndex(font->m_match.file.c_str(), size, font->m_match.nIndex);
  if (!font->m_pFont) {
    if (pError) *pError = "cannot open font file '" + font->m_match.file + "': " + TTF_GetError();
    return nullptr;
  }
  // Bold asked for, regular face delivered: let SDL_ttf embolden it.
  if (nWeight >= 600 && font->m_match.nWeight < 600) TTF_SetFontStyle(font->m_pFont, TTF_STYLE_BOLD);
  return font;
}

CFont::~CFont() {
  // Atlas pages go first; m_pFont is null when Open failed after constructing the font.
  ReleaseGlyphs();
  if (m_pFont) TTF_CloseFont(m_pFont);
}

int32_t CFont::LineSkip() const { return TTF_FontLineSkip(m_pFont); }

void CFont::ReleaseGlyphs() {
  for (Page& page : m_pages) SDL_DestroyTexture(page.pTexture);
  m_pages.clear();
  m_glyphs.clear();
  // With no owning renderer, the next GetGlyph adopts whatever renderer it gets. m_nPageSize is
  // kept, so rebuilt pages have the same size.
  m_pGlyphRenderer = nullptr;
}

bool CFont::Place(SDL_Renderer* pRenderer, SDL_Surface* pGlyph, Glyph* pOut) {
  if (m_nPageSize == 0) {  // room for a few lines of the largest glyphs
    // The page size doubles from 512 until it reaches four font heights or 4096. A font 200 pixels
    // high gives 1024, since 512 < 800 ≤ 1024.
    m_nPageSize = 512;
    while (m_nPageSize < 4096 && m_nPageSize < 4 * TTF_FontHeight(m_pFont)) m_nPageSize *= 2;
  }
  const int32_t w = pGlyph->w, h = pGlyph->h;
  // A glyph bigger than a whole page is not placed; GetGlyph ignores the result and caches the
  // glyph without a texture, so it only advances the pen.
  if (w > m_nPageSize || h > m_nPageSize) return false;
  Page* page = m_pages.empty() ? nullptr : &m_pages.back();
  if (page && page->nShelfX + w > m_nPageSize) {  // next shelf
    page->nShelfY += page->nShelfHeight;
    page->nShelfX = page->nShelfHeight = 0;
  }
  // A new page starts when there is none yet or the next shelf would run past the bottom. Glyphs
  // in the full page keep their texture.
  if (!page || page->nShelfY + h > m_nPageSize) {
    Page fresh;
    fresh.pTexture =
        SDL_CreateTexture(pRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, m_nPageSize, m_nPageSize);
    if (!fresh.pTexture) return false;
    // Zero pixels are transparent, so the one-pixel gaps between cells read as empty. The pitch is
    // four bytes per ARGB8888 pixel.
    const std::vector<uint32_t> clear(static_cast<size_t>(m_nPageSize) * m_nPageSize, 0);
    SDL_UpdateTexture(fresh.pTexture, nullptr, clear.data(), m_nPageSize * 4);
    SDL_SetTextureBlendMode(fresh.pTexture, SDL_BLENDMODE_BLEND);
    m_pages.push_back(fresh);
    // push_back may move the pages, so the pointer is taken again; glyphs hold the texture, not
    // the Page, and are unaffected.
    page = &m_pages.back();
  }
  SDL_Surface* argb = pGlyph->format->format == SDL_PIXELFORMAT_ARGB8888
                          ? pGlyph
                          : SDL_ConvertSurfaceFormat(pGlyph, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return false;
  const SDL_Rect cell{page->nShelfX, page->nShelfY, w, h};
  SDL_UpdateTexture(page->pTexture, &cell, argb->pixels, argb->pitch);
  if (argb != pGlyph) SDL_FreeSurface(argb);
  page->nShelfX += w + 1;  // one pixel apart, so filtering never bleeds between glyphs
  // A 10×14 glyph placed at (0, 0) leaves the shelf at x 11 with a height of at least 15.
  page->nShelfHeight = std::max(page->nShelfHeight, h + 1);
  pOut->pTexture = page->pTexture;
  pOut->source = cell;
  return true;
}

const CFont::Glyph* CFont::GetGlyph(SDL_Renderer* pRenderer, uint32_t codepoint) {
  if (!pRenderer) {  // measuring only: metrics, no texture, cache untouched
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(m_pFont, codepoint, &minx, &maxx, &miny, &maxy, &advance) != 0) return nullptr;
    // m_scratch is overwritten by every measured glyph, so the pointer is good only until the next
    // call.
    m_scratch = Glyph{};
    m_scratch.nAdvance = advance;
    return &m_scratch;
  }
  // Cached cells are textures of the previous renderer, so a different renderer empties the cache
  // first.
  if (pRenderer != m_pGlyphRenderer) {
    ReleaseGlyphs();
    m_pGlyphRenderer = pRenderer;
  }
  auto it = m_glyphs.find(codepoint);
  // unordered_map keeps its elements in place on insertion, so returned pointers stay valid until
  // ReleaseGlyphs.
  if (it != m_glyphs.end()) return &it->second;
  Glyph g;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(m_pFont, codepoint, &minx, &maxx, &miny, &maxy, &advance) != 0) return nullptr;
  g.nAdvance = advance;
  g.nOffsetX = minx < 0 ? minx : 0;
  // Spaces are cached with metrics only. A glyph whose rendering fails is cached the same way and
  // is not rendered again.
  if (codepoint != ' ') {
    SDL_Surface* surface = TTF_RenderGlyph32_Blended(m_pFont, codepoint, SDL_Color{255, 255, 255, 255});
    if (surface) {
      Place(pRenderer, surface, &g);
      SDL_FreeSurface(surface);
    }
  }
  return &m_glyphs.emplace(codepoint, g).first->second;
}

int32_t CFont::Draw(SDL_Renderer* pRenderer, const char* pszText, int32_t x, int32_t y, SDL_Color colour) {
  if (!pszText) return 0;
  int32_t penX = x, penY = y, widest = 0;
  uint32_t previous = 0;
  for (const char* p = pszText; *p;) {
    const uint32_t c = NextCodepoint(p);
    // A newline closes the line's width and clears the previous glyph, so no kerning crosses
    // lines.
    if (c == '\n') {
      widest = std::max(widest, penX - x);
      penX = x;
      penY += LineSkip();
      previous = 0;
      continue;
    }
    const Glyph* g = GetGlyph(pRenderer, c);
    // A glyph without metrics is skipped and leaves previous as it was, so the next kerning pairs
    // the glyphs on either side of it.
    if (!g) continue;
    if (previous) penX += TTF_GetFontKerningSizeGlyphs32(m_pFont, previous, c);
    if (pRenderer && g->pTexture) {
      // Every page is shared by all colours, so the tint is set before each copy.
      SDL_SetTextureColorMod(g->pTexture, colour.r, colour.g, colour.b);
      SDL_SetTextureAlphaMod(g->pTexture, colour.a);
      const SDL_Rect dst{penX + g->nOffsetX, penY, g->source.w, g->source.h};
      SDL_RenderCopy(pRenderer, g->pTexture, &g->source, &dst);
    }
    penX += g->nAdvance;
    previous = c;
  }
  // The last line has no newline to close it, so it is compared here. For "ab\nc" with advances 7,
  // 8 and 9 and no kerning, the result is max(15, 9) = 15.
  return std::max(widest, penX - x);
}

void CFont::Measure(const char* pszText, int32_t* pnWidth, int32_t* pnHeight) {
  int32_t lines = 1;
  // Counting '\n' bytes matches Draw's count, because no byte of a multibyte UTF-8 sequence equals
  // 0x0A.
  for (const char* p = pszText ? pszText : ""; *p; ++p)
    if (*p == '\n') ++lines;
  const int32_t width = Draw(nullptr, pszText, 0, 0, SDL_Color{});
  if (pnWidth) *pnWidth = width;
  // Three lines with skip 20 and height 18 give 2 × 20 + 18 = 58. Null text measures as one empty
  // line.
  if (pnHeight) *pnHeight = (lines - 1) * LineSkip() + TTF_FontHeight(m_pFont);
}

}  // namespace modules::graphics
