/*
 * Draws one PNG per call of Save. The map is scaled to a whole number of pixels per tile and
 * painted once per panel, left to right with white gaps between panels. Each panel is layered as
 * tiles, then path, then jump points, then start and goal. A colour legend and the text follow
 * once every panel is drawn. Text depends on a system font found through platform::MatchFont and
 * is skipped when none opens. Both fonts and the surface are released before Save returns.
 */
#include "tools/orv-pathbench/PathPicture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "platform/FontMatch.h"

namespace pathpicture {

namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kBlocked{45, 45, 50};
constexpr Rgb kFree{238, 238, 232};
constexpr Rgb kExpanded{130, 175, 250};
constexpr Rgb kPoint{245, 140, 20};
constexpr Rgb kPath{210, 25, 35};
constexpr Rgb kStart{20, 160, 40};
constexpr Rgb kGoal{150, 20, 170};
constexpr Rgb kGap{255, 255, 255};
constexpr Rgb kText{20, 20, 24};
constexpr int32_t kGapPixels = 8;

// A sans-serif font of `size` pixels, or null (no font on the system, SDL_ttf failing).
TTF_Font* OpenFont(int32_t size) {
  platform::FontMatch match;
  if (!platform::MatchFont("DejaVu Sans", 0, &match, nullptr)) return nullptr;
  // SDL_ttf is initialised by the first call that finds a font; later calls see TTF_WasInit and
  // skip it.
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return nullptr;
  return TTF_OpenFontIndex(match.file.c_str(), size, match.nIndex);
}

// Draws text with its top left corner at (x, y), clipped to the surface.
void DrawText(SDL_Surface* target, TTF_Font* font, const std::string& text, int32_t x, int32_t y) {
  if (!font || text.empty()) return;
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{kText.r, kText.g, kText.b, 255});
  if (!rendered) return;
  SDL_Rect at{x, y, rendered->w, rendered->h};
  SDL_BlitSurface(rendered, nullptr, target, &at);
  SDL_FreeSurface(rendered);
}

}  // namespace

bool Save(const std::string& file, const gridmaps::Map& map, const std::vector<Panel>& panels, int32_t sx, int32_t sy,
          int32_t gx, int32_t gy, const std::string& title, std::string& error) {
  const int32_t longer = std::max(map.width, map.height);
  // Pixels per tile, from 600 divided by the longer side and kept within 1..8: a 64-wide map gives
  // 9, clamped to 8; 512 gives 1; 1000 gives 0, raised to 1.
  const int32_t scale = std::clamp(600 / std::max(longer, 1), 1, 8);
  const int64_t panelW = int64_t{map.width} * scale, panelH = int64_t{map.height} * scale;
  const int64_t count = static_cast<int64_t>(panels.size());
  // Two panels of a 512 x 512 map at scale 1 give 2 * 512 + 8 = 1032 by 44 + 512 + 24 = 580
  // pixels.
  const int64_t width = count * panelW + (count - 1) * kGapPixels;
  const int64_t height = kHeaderPixels + panelH + kLegendPixels;
  if (count == 0 || width > 16384 || height > 16384) {
    error = "picture too large or empty";
    return false;
  }
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 24, SDL_PIXELFORMAT_RGB24);
  if (!surface) {
    error = std::string("cannot create the picture: ") + SDL_GetError();
    return false;
  }
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  // Writes one RGB24 pixel (three bytes, rows pitch bytes apart) and ignores anything outside the
  // surface, so callers need not clip.
  const auto put = [&](int64_t px, int64_t py, Rgb c) {
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    uint8_t* p = pixels + py * surface->pitch + px * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  };
  // Paints the whole surface the gap colour first, so the gaps, header and legend band start
  // white.
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) put(x, y, kGap);
  for (int64_t k = 0; k < count; ++k) {
    const Panel& panel = panels[static_cast<size_t>(k)];
    const int64_t left = k * (panelW + kGapPixels);
    // A tile as a square of scale pixels, grown by `grow` pixels on every side.
    const auto tile = [&](int32_t x, int32_t y, Rgb c, int32_t grow) {
      for (int64_t py = int64_t{y} * scale - grow; py < int64_t{y + 1} * scale + grow; ++py)
        for (int64_t px = int64_t{x} * scale - grow; px < int64_t{x + 1} * scale + grow; ++px)
          if (px >= 0 && px < panelW && py >= 0 && py < panelH) put(left + px, kHeaderPixels + py, c);
    };
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x) {
        const size_t i = static_cast<size_t>(y) * map.width + x;
        // A tile counts as expanded only when expanded is long enough to hold it; an empty vector
        // draws every free tile as free.
        tile(x, y,
             !map.Free(x, y)                                    ? kBlocked
             : (i < panel.expanded.size() && panel.expanded[i]) ? kExpanded
                                                                : kFree,
             0);
      }
    // Later layers cover earlier ones. Jump points are grown by one pixel and start and goal by
    // two so they stay visible over the path. A trailing unpaired coordinate is skipped by the i +
    // 1 test.
    for (size_t i = 0; i + 1 < panel.path.size(); i += 2) tile(panel.path[i], panel.path[i + 1], kPath, 0);
    for (size_t i = 0; i + 1 < panel.points.size(); i += 2) tile(panel.points[i], panel.points[i + 1], kPoint, 1);
    tile(sx, sy, kStart, 2);
    tile(gx, gy, kGoal, 2);
  }
  // Legend: a swatch and a word per colour.
  struct Key {
    Rgb colour;
    const char* text;
  };
  const Key keys[] = {{kBlocked, "blocked"},  {kFree, "free"}, {kExpanded, "expanded tile"},
                      {kPoint, "jump point"}, {kPath, "path"}, {kStart, "start"},
                      {kGoal, "goal"}};
  // Either font may be null, and then DrawText returns at once.
  TTF_Font* const small = OpenFont(12);
  TTF_Font* const large = OpenFont(15);
  int64_t x = 4;
  const int64_t keyTop = kHeaderPixels + panelH + 6;
  for (const Key& key : keys) {
    for (int64_t py = keyTop; py < keyTop + 12; ++py)
      for (int64_t px = x; px < x + 12; ++px) put(px, py, key.colour);
    int textWidth = 0, textHeight = 0;
    // Without a font textWidth stays 0, so the swatches still advance by 30 pixels each.
    if (small) TTF_SizeUTF8(small, key.text, &textWidth, &textHeight);
    DrawText(surface, small, key.text, static_cast<int32_t>(x + 16), static_cast<int32_t>(keyTop - 1));
    x += 16 + textWidth + 14;
  }
  DrawText(surface, large, title, 4, 3);
  // Each caption sits 18 pixels above its panel, at the panel's left edge.
  for (int64_t k = 0; k < count; ++k)
    DrawText(surface, small, panels[static_cast<size_t>(k)].caption, static_cast<int32_t>(k * (panelW + kGapPixels)),
             kHeaderPixels - 18);
  if (small) TTF_CloseFont(small);
  if (large) TTF_CloseFont(large);
  const bool ok = IMG_SavePNG(surface, file.c_str()) == 0;
  if (!ok) error = "cannot write " + file + ": " + IMG_GetError();
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace pathpicture
