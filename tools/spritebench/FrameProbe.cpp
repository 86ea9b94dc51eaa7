// orv_frameprobe.so: measures a running SDL program from the outside. Preload it
// (LD_PRELOAD=<build>/tools/orv_frameprobe.so) and it writes to stderr, per line:
//   frameprobe: first frame <ms> ms after start, renderer <name>
//   frameprobe: <fps> fps, resident <MB> MB          (every two seconds)
// It wraps SDL_RenderPresent and changes nothing else.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Seconds since the process started, from /proc (the probe itself loads a little later).
double SinceProcessStart() {
  FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return -1.0;
  char buffer[2048];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  const char* p = std::strrchr(buffer, ')');
  if (!p) return -1.0;
  // Field 22 is the start time in clock ticks since boot; p points at the end of field 2.
  unsigned long long start = 0;
  int field = 2;
  for (const char* c = p + 1; *c && field < 22; ++c)
    if (*c == ' ' && ++field == 22) std::sscanf(c + 1, "%llu", &start);
  timespec boot;
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const double now = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) * 1e-9;
  return now - static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ResidentMegabytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1.0;
  char line[256];
  double kb = -1.0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) break;
  std::fclose(f);
  return kb / 1024.0;
}

bool g_bFirst = true;
double g_fWindowStart = 0.0;
long g_nFrames = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Present = void (*)(SDL_Renderer*);
  static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  if (g_bFirst) {
    g_bFirst = false;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    std::fprintf(stderr, "frameprobe: first frame %.0f ms after start, renderer %s\n", SinceProcessStart() * 1000.0,
                 info.name ? info.name : "?");
    g_fWindowStart = Now();
  }
  if (real) real(renderer);
  ++g_nFrames;
  const double now = Now();
  if (now - g_fWindowStart >= 2.0) {
    std::fprintf(stderr, "frameprobe: %.1f fps, resident %.1f MB\n", g_nFrames / (now - g_fWindowStart),
                 ResidentMegabytes());
    g_nFrames = 0;
    g_fWindowStart = now;
  }
}
