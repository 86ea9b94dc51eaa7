#include "tools/orv-pathbench/PathPicture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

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
constexpr int32_t kGapPixels = 8;

}  // namespace

bool Save(const std::string& file, const gridmaps::Map& map, const std::vector<Panel>& panels, int32_t sx,
          int32_t sy, int32_t gx, int32_t gy, std::string& error) {
  const int32_t longer = std::max(map.width, map.height);
  const int32_t scale = std::clamp(600 / std::max(longer, 1), 1, 8);
  const int64_t panelW = int64_t{map.width} * scale, panelH = int64_t{map.height} * scale;
  const int64_t count = static_cast<int64_t>(panels.size());
  const int64_t width = count * panelW + (count - 1) * kGapPixels, height = panelH;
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
  const auto put = [&](int64_t px, int64_t py, Rgb c) {
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    uint8_t* p = pixels + py * surface->pitch + px * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  };
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) put(x, y, kGap);
  for (int64_t k = 0; k < count; ++k) {
    const Panel& panel = panels[static_cast<size_t>(k)];
    const int64_t left = k * (panelW + kGapPixels);
    // A tile as a square of scale pixels, grown by `grow` pixels on every side.
    const auto tile = [&](int32_t x, int32_t y, Rgb c, int32_t grow) {
      for (int64_t py = int64_t{y} * scale - grow; py < int64_t{y + 1} * scale + grow; ++py)
        for (int64_t px = int64_t{x} * scale - grow; px < int64_t{x + 1} * scale + grow; ++px)
          if (px >= 0 && px < panelW) put(left + px, py, c);
    };
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x) {
        const size_t i = static_cast<size_t>(y) * map.width + x;
        tile(x, y, !map.Free(x, y) ? kBlocked : (i < panel.expanded.size() && panel.expanded[i]) ? kExpanded : kFree,
             0);
      }
    for (size_t i = 0; i + 1 < panel.path.size(); i += 2) tile(panel.path[i], panel.path[i + 1], kPath, 0);
    for (size_t i = 0; i + 1 < panel.points.size(); i += 2) tile(panel.points[i], panel.points[i + 1], kPoint, 1);
    tile(sx, sy, kStart, 2);
    tile(gx, gy, kGoal, 2);
  }
  const bool ok = IMG_SavePNG(surface, file.c_str()) == 0;
  if (!ok) error = "cannot write " + file + ": " + IMG_GetError();
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace pathpicture
