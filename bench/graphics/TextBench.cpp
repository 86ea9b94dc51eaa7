// Cost of the game's per-frame text through the graphics device: the nine lines that the
// game prints every frame (statistics with numbers that change each frame, the frame rate),
// drawn into a cleared frame and flushed to the renderer; the difference between the two
// benchmarks is the cost of the text. Presenting is left out (it is the
// same with or without text). Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <memory>

#include "modules/graphics/DXDevice.h"

namespace {

std::unique_ptr<modules::graphics::COrvDXDevice> MakeDevice(benchmark::State& state, int32_t* pSmall, int32_t* pLarge) {
  auto device = std::make_unique<modules::graphics::COrvDXDevice>();
  if (device->CreateMainWindow(u"TextBench", nullptr, nullptr, nullptr, CW_USEDEFAULT, CW_USEDEFAULT) != 0 ||
      device->CreateRenderDevice(true, 1024, 768, 0) != 0 || device->AddFont(12, 0, 700, 0, u"ARIAL", pSmall) != 0 ||
      device->AddFont(20, 0, 700, 0, u"ARIAL", pLarge) != 0) {
    state.SkipWithError("no window, renderer or font (is there an X display?)");
    return nullptr;
  }
  return device;
}

void Frame(modules::graphics::COrvDXDevice& d, int32_t small, int32_t large, int n, bool text) {
  d.BeginFrame(true, true, false);
  // One small rectangle in every frame, so that the clear is really carried out in both cases.
  SDL_Renderer* renderer = static_cast<SDL_Renderer*>(d.GetNativeDevice());
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  const SDL_Rect dot{0, 0, 2, 2};
  SDL_RenderFillRect(renderer, &dot);
  if (text) {
    const OrvColour black{0, 0, 0, 1};
    const OrvColour red{0.8f, 0, 0, 1};
    d.PrintText(small, 10, 700, 0, black, "Calls: %i", 1000 + n % 977);
    d.PrintText(small, 10, 715, 0, black, "Collisions: %i", 37 + n % 91);
    d.PrintText(small, 10, 730, 0, black, "RDC Subdivision: %i", 250 + n % 13);
    d.PrintText(small, 10, 745, 0, red, "ave: %.0f,  cur:%.0f", 48211.0 + n % 7, 45000.0 + n % 5003);
    d.PrintText(small, 10, 760, 0, black, "Balls: %i", 1000);
    d.PrintText(small, 300, 700, 0, black, "Mode: %s", "RDC");
    d.PrintText(small, 300, 715, 0, black, "Work: %i", 123456 + n);
    d.PrintText(small, 300, 730, 0, black, "Time: %.3f ms", 0.123 * (n % 17));
    d.PrintText(large, 200, 5, 0, black, "fps: %0.0f", 59.6 + n % 3);
  }
  d.FinishFrame();
}

void BM_FrameWithGameText(benchmark::State& state) {
  int32_t small = -1, large = -1;
  auto device = MakeDevice(state, &small, &large);
  if (!device) return;
  int n = 0;
  for (auto _ : state) Frame(*device, small, large, n++, true);
}
BENCHMARK(BM_FrameWithGameText)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutText(benchmark::State& state) {
  int32_t small = -1, large = -1;
  auto device = MakeDevice(state, &small, &large);
  if (!device) return;
  int n = 0;
  for (auto _ : state) Frame(*device, small, large, n++, false);
}
BENCHMARK(BM_FrameWithoutText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
