// orv_spritebench: the yardstick for the game's sprite drawing. A bare SDL program that
// opens a window like the game's, loads media/BallMini.png and draws N sprites that move
// across a 1200 x 900 field, all in one SDL_RenderGeometry call per frame.
//
//   orv_spritebench [sprites (100000)] [seconds (10)] [media folder (media)] [diagonal (tr-bl)]
//
// Prints the renderer and the frames per second of the run. Each sprite is two triangles
// sharing the top-right/bottom-left diagonal (0 1 2, 2 1 3); "tl-br" shares the other one
// (0 1 3, 0 3 2), which SDL's software renderer recognises as a rectangle and blits instead
// of rasterising the triangles.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const std::string media = argc > 3 ? argv[3] : "media";
  const std::string diagonal = argc > 4 ? argv[4] : "tr-bl";
  if (count <= 0 || seconds <= 0 || (diagonal != "tr-bl" && diagonal != "tl-br")) {
    std::fprintf(stderr, "usage: %s [sprites] [seconds] [media folder] [tr-bl|tl-br]\n", argv[0]);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "spritebench: %s\n", SDL_GetError());
    return 1;
  }
  // The same window and renderer request as the graphics stand-in.
  SDL_Window* window =
      SDL_CreateWindow("spritebench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  SDL_Texture* ball = renderer ? IMG_LoadTexture(renderer, (media + "/BallMini.png").c_str()) : nullptr;
  if (!ball) {
    std::fprintf(stderr, "spritebench: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetTextureBlendMode(ball, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);

  struct Ball {
    float x, y, vx, vy;
  };
  std::vector<Ball> balls(static_cast<size_t>(count));
  unsigned state = 1;
  auto next = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
  };
  for (Ball& b : balls) b = Ball{next() * 1195.0f, next() * 895.0f, next() * 200.0f - 100.0f, next() * 200.0f - 100.0f};
  std::vector<SDL_Vertex> vertices(balls.size() * 4);
  std::vector<int> indices(balls.size() * 6);
  for (size_t i = 0; i < balls.size(); ++i) {
    const int base = static_cast<int>(i * 4);
    const int trbl[6] = {base, base + 1, base + 2, base + 2, base + 1, base + 3};
    const int tlbr[6] = {base, base + 1, base + 3, base, base + 3, base + 2};
    const int* quad = diagonal == "tl-br" ? tlbr : trbl;
    std::copy(quad, quad + 6, indices.begin() + static_cast<long>(i * 6));
  }

  const Uint64 frequency = SDL_GetPerformanceFrequency(), start = SDL_GetPerformanceCounter();
  Uint64 last = start;
  long frames = 0;
  bool quit = false;
  while (!quit) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) quit = quit || e.type == SDL_QUIT;
    const Uint64 now = SDL_GetPerformanceCounter();
    const float dt = static_cast<float>(now - last) / static_cast<float>(frequency);
    last = now;
    if (static_cast<double>(now - start) / static_cast<double>(frequency) >= seconds) break;

    const SDL_Color white{255, 255, 255, 255};
    for (size_t i = 0; i < balls.size(); ++i) {
      Ball& b = balls[i];
      b.x += b.vx * dt;
      b.y += b.vy * dt;
      if (b.x < 0 || b.x > 1195) b.vx = -b.vx;
      if (b.y < 0 || b.y > 895) b.vy = -b.vy;
      SDL_Vertex* v = &vertices[i * 4];
      v[0] = {{b.x, b.y}, white, {0, 0}};
      v[1] = {{b.x + 5, b.y}, white, {1, 0}};
      v[2] = {{b.x, b.y + 5}, white, {0, 1}};
      v[3] = {{b.x + 5, b.y + 5}, white, {1, 1}};
    }
    SDL_SetRenderDrawColor(renderer, 216, 216, 216, 255);
    SDL_RenderClear(renderer);
    SDL_RenderGeometry(renderer, ball, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
    SDL_RenderPresent(renderer);
    ++frames;
  }
  const double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(frequency);
  std::printf("spritebench: renderer %s, %d sprites, diagonal %s, %.1f fps over %.1f s\n", info.name, count,
              diagonal.c_str(), frames / elapsed, elapsed);
  SDL_DestroyTexture(ball);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
