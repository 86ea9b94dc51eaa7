// Fonts of the graphics device: a face name resolved through fontconfig, rendered with
// SDL2_ttf. Glyphs are rendered once per font (white, blended) into an atlas texture of the
// renderer and tinted when drawn, so printing a changing text costs one copy per glyph from
// a single texture and no rasterising after a glyph's first use (switching textures between
// copies is what makes text slow on software OpenGL).
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FontMatch.h"

namespace modules::graphics {

using platform::FontMatch;
using platform::MatchFont;

class CFont {
 public:
  // Opens face at nHeight pixels (the em size; a negative height counts as its magnitude)
  // and weight nWeight (0 = regular, 700 = bold; a bold request on a regular file is
  // emboldened). Null with the reason in *pError on failure.
  static std::unique_ptr<CFont> Open(const std::string& face, int32_t nHeight, int32_t nWeight, std::string* pError);
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  const FontMatch& Match() const { return m_match; }
  int32_t LineSkip() const;

  // Draws UTF-8 text with its top-left corner at (x, y) in renderer pixels; '\n' starts a
  // new line. Returns the width of the widest line.
  int32_t Draw(SDL_Renderer* pRenderer, const char* pszText, int32_t x, int32_t y, SDL_Color colour);
  // Width and height the text would take, without drawing.
  void Measure(const char* pszText, int32_t* pnWidth, int32_t* pnHeight);
  // Frees the cached glyphs and their atlas textures (they are rebuilt on the next draw).
  void ReleaseGlyphs();
  size_t CachedGlyphCount() const { return m_glyphs.size(); }

 private:
  struct Glyph {
    SDL_Texture* pTexture = nullptr;  // atlas page; null for glyphs without pixels (blank)
    SDL_Rect source{};                // the glyph's cell in the page
    int32_t nOffsetX = 0;             // where the cell starts relative to the pen
    int32_t nAdvance = 0;
  };
  struct Page {
    SDL_Texture* pTexture = nullptr;
    int32_t nShelfX = 0, nShelfY = 0, nShelfHeight = 0;  // shelf packing state
  };
  CFont() = default;
  const Glyph* GetGlyph(SDL_Renderer* pRenderer, uint32_t codepoint);
  // Copies a rendered glyph into an atlas page; false if no page can take it.
  bool Place(SDL_Renderer* pRenderer, SDL_Surface* pGlyph, Glyph* pOut);

  TTF_Font* m_pFont = nullptr;
  FontMatch m_match;
  SDL_Renderer* m_pGlyphRenderer = nullptr;  // the renderer that owns the atlas pages
  std::unordered_map<uint32_t, Glyph> m_glyphs;
  std::vector<Page> m_pages;
  int32_t m_nPageSize = 0;
  Glyph m_scratch;  // metrics of the last glyph measured without a renderer
};

}  // namespace modules::graphics
