// orv_frameprobe.so: measures a running SDL program from the outside. Preload it
// (LD_PRELOAD=<build>/tools/orv_frameprobe.so) and it writes to stderr, per line:
//   frameprobe: first frame <ms> ms after start, renderer <name>
//   frameprobe: <fps> fps, resident <MB> MB, median frame <ms> ms, <ms> ms cpu   (every two seconds)
// The medians are over the frames of those two seconds: time between presents, and processor
// time of the presenting thread between them (unlike the first, not lengthened while other
// programs have the processor). It wraps SDL_RenderPresent and changes nothing else.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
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

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The median of the first n values (reordered), in milliseconds.
double MedianMs(double* values, long n) {
  if (n <= 0) return 0.0;
  std::nth_element(values, values + n / 2, values + n);
  return values[n / 2] * 1000.0;
}

bool g_bFirst = true;
double g_fWindowStart = 0.0;
long g_nFrames = 0;
// Per frame of the current window (the first kMaxFrames of them).
constexpr long kMaxFrames = 1 << 16;
double g_afWall[kMaxFrames];
double g_afCpu[kMaxFrames];
long g_nTimed = 0;
double g_fLastWall = 0.0;
double g_fLastCpu = 0.0;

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
    g_fLastWall = g_fWindowStart;
    g_fLastCpu = ThreadSeconds();
  }
  if (real) real(renderer);
  ++g_nFrames;
  const double now = Now();
  const double cpu = ThreadSeconds();
  if (g_nTimed < kMaxFrames) {
    g_afWall[g_nTimed] = now - g_fLastWall;
    g_afCpu[g_nTimed] = cpu - g_fLastCpu;
    ++g_nTimed;
  }
  g_fLastWall = now;
  g_fLastCpu = cpu;
  if (now - g_fWindowStart >= 2.0) {
    std::fprintf(stderr, "frameprobe: %.1f fps, resident %.1f MB, median frame %.2f ms, %.2f ms cpu\n",
                 g_nFrames / (now - g_fWindowStart), ResidentMegabytes(), MedianMs(g_afWall, g_nTimed),
                 MedianMs(g_afCpu, g_nTimed));
    g_nFrames = 0;
    g_nTimed = 0;
    g_fWindowStart = now;
  }
}
