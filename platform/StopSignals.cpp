#include "platform/StopSignals.h"

#include <SDL.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

std::atomic<int> g_nStopSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The action of each stop signal before ours; chained when it is another deliverable's
// handler. Ours carry SA_SIGINFO, SDL's and the default do not.
struct sigaction g_previous[kStopSignalCount];
bool g_bWatching = false;

int IndexOf(int nSignal) {
  for (int i = 0; i < kStopSignalCount; ++i)
    if (kStopSignals[i] == nSignal) return i;
  return -1;
}

void WriteToStderr(const char* text) {
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
  errno = saved;
}

void OnStopSignal(int nSignal, siginfo_t* pInfo, void* pContext) {
  const int nSeen = g_nStopSignals.fetch_add(1) + 1;
  const int i = IndexOf(nSignal);
  if (i >= 0 && (g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_sigaction) {
    g_previous[i].sa_sigaction(nSignal, pInfo, pContext);  // the deliverable that watched first
    return;
  }
  if (nSeen == 1) return;
  WriteToStderr(program_invocation_short_name);
  WriteToStderr(": a second stop signal: the program ends at once\n");
  ::signal(nSignal, SIG_DFL);
  ::raise(nSignal);  // delivered with the default action once this handler returns
}

}  // namespace

void WatchStopSignals() {
  if (g_bWatching) return;
  g_bWatching = true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_sigaction = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int nSignal : kStopSignals) sigaddset(&action.sa_mask, nSignal);  // one at a time
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int i = 0; i < kStopSignalCount; ++i) {
    if (sigaction(kStopSignals[i], nullptr, &g_previous[i]) != 0) continue;
    if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kStopSignals[i], &action, nullptr);
  }
}

int StopSignalCount() { return g_nStopSignals.load(); }

}  // namespace platform
