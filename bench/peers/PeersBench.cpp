// bench_broadphase_peers: our broad-phase methods (through orv/BroadPhase.h), the floor grid
// and the broad phases of Chipmunk, Bullet and Box2D on the same scenes, one thread.
//
//   bench_broadphase_peers [--csv FILE] [--n 1000,10000,100000] [--scenes game,clumped]
//                          [--methods NAME,...] [--rounds R] [--large-rounds R] [--frames F]
//                          [--slow-frame-ms T] [--note TEXT]
//
// Per scene and N, every method runs in every round (the order rotates from round to round):
// a static pass (a new object's first pass, its creation included), then the moving frames on
// the same object, each after the balls moved by 1/60 s. Every pass's pairs are checked against
// the plain reference grid (count and checksum); a difference ends the program with status 2.
// static_us: median of the static passes; moving_us: median over the rounds of each round's
// median frame. A method whose median frame takes longer than T ms (2000) stops after 5 moving
// frames. --note adds a line "# note: TEXT" to the header (what the commit does not tell).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "bench/peers/PeerBench.h"

namespace peers {
namespace {

// The broad phase is created on the first Pass, so its creation is counted in the static pass's
// time. It is reused on every later frame and always given an empty radius span.
class COrvPass final : public IPass {
 public:
  explicit COrvPass(orv::BroadPhaseMethod method) : m_method(method) {}
  void Pass(const CScene& s, std::vector<orv::IndexPair>& pairs) override {
    if (!m_pBroadPhase) m_pBroadPhase = orv::CreateBroadPhase(m_method);
    m_pBroadPhase->FindPairs(s.x, s.y, {}, pairs);
  }

 private:
  orv::BroadPhaseMethod m_method;
  std::unique_ptr<orv::IBroadPhase> m_pBroadPhase;
};

// make builds a fresh pass for each extra static pass and for each round's static-plus-moving run.
// name is what --methods matches and what the output rows show.
struct SMethod {
  std::string name;
  std::function<std::unique_ptr<IPass>()> make;
};

// The order here is the output order and the base of the per-round rotation in Main.
std::vector<SMethod> AllMethods() {
  std::vector<SMethod> m;
  auto orv = [&](const char* name, orv::BroadPhaseMethod method) {
    m.push_back({name, [method] { return std::make_unique<COrvPass>(method); }});
  };
#ifdef ORV_PEERS_LOCAL_STUB
  orv("orv:stub-grid", orv::BroadPhaseMethod::UniformGrid);
#else
  orv("orv:UniformGrid", orv::BroadPhaseMethod::UniformGrid);
  orv("orv:SortAndSweep", orv::BroadPhaseMethod::SortAndSweep);
  orv("orv:AabbTree", orv::BroadPhaseMethod::AabbTree);
  orv("orv:Clustering", orv::BroadPhaseMethod::Clustering);
  orv("orv:BruteForce", orv::BroadPhaseMethod::BruteForce);
#endif
  // Where the processor lacks AVX2, floor-grid runs the same scalar kernel as floor-grid-scalar.
  m.push_back({"floor-grid", [] { return MakeFloorGrid(true); }});
  m.push_back({"floor-grid-scalar", [] { return MakeFloorGrid(false); }});
  m.push_back({"cpSpaceHash", [] { return MakeChipmunkPass(EPeer::SpaceHash); }});
  m.push_back({"cpBBTree", [] { return MakeChipmunkPass(EPeer::BBTree); }});
  m.push_back({"cpSweep1D", [] { return MakeChipmunkPass(EPeer::Sweep1D); }});
  m.push_back({"btDbvtBroadphase", [] { return MakeBulletPass(EPeer::DbvtBroadphase); }});
  m.push_back({"bt32BitAxisSweep3", [] { return MakeBulletPass(EPeer::AxisSweep3); }});
  m.push_back({"b2BroadPhase", [] { return MakeBox2dPass(); }});
  return m;
}

struct SOptions {
  std::string csv;
  std::vector<size_t> counts{1000, 10000, 100000};
  std::vector<std::string> scenes{"game", "clumped"};
  std::vector<std::string> methods;  // empty: all
  int nRounds = 3, nLargeRounds = 1, nFrames = 60;
  double fSlowFrameMs = 2000.0;
  std::string note;
};

// Empty items are dropped, so "1000,,2000" gives {1000, 2000}. A value of only commas yields an
// empty list, which for --n or --scenes means nothing runs.
std::vector<std::string> SplitList(const char* text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

// Usage exits with status 1, which distinguishes bad arguments from a pair mismatch (status 2).
[[noreturn]] void Usage(const char* message) {
  std::fprintf(stderr,
               "bench_broadphase_peers: %s\n"
               "usage: bench_broadphase_peers [--csv FILE] [--n N,...] [--scenes game,clumped]\n"
               "       [--methods NAME,...] [--rounds R] [--large-rounds R] [--frames F] [--slow-frame-ms T]\n"
               "       [--note TEXT]\n",
               message);
  std::exit(1);
}

// Trailing text ("12x") is rejected, and so is an empty string, since strtol then reads 0. Only 1
// to 1e9 is accepted, so the cast to int is exact.
int PositiveInt(const char* text, const char* option) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < 1 || v > 1000000000) Usage((std::string(option) + " wants a positive whole number").c_str());
  return static_cast<int>(v);
}

SOptions ParseOptions(int argc, char** argv, const std::vector<SMethod>& all) {
  SOptions o;
  // Every option except --help takes the next argument as its value.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") Usage("compares broad phases; writes the figures as CSV");
    // This catches an option given last with no value.
    if (i + 1 >= argc) Usage(("missing value after " + a).c_str());
    const char* v = argv[++i];
    if (a == "--csv") {
      o.csv = v;
    } else if (a == "--n") {
      o.counts.clear();
      for (const std::string& s : SplitList(v)) o.counts.push_back(static_cast<size_t>(PositiveInt(s.c_str(), "--n")));
    } else if (a == "--scenes") {
      o.scenes = SplitList(v);
      for (const std::string& s : o.scenes)
        if (s != "game" && s != "clumped") Usage(("unknown scene " + s).c_str());
    } else if (a == "--methods") {
      o.methods = SplitList(v);
      for (const std::string& s : o.methods)
        if (std::none_of(all.begin(), all.end(), [&](const SMethod& m) { return m.name == s; }))
          Usage(("unknown method " + s).c_str());
    } else if (a == "--rounds") {
      o.nRounds = PositiveInt(v, "--rounds");
    } else if (a == "--large-rounds") {
      o.nLargeRounds = PositiveInt(v, "--large-rounds");
    } else if (a == "--frames") {
      o.nFrames = PositiveInt(v, "--frames");
    } else if (a == "--note") {
      o.note = v;
    } else if (a == "--slow-frame-ms") {
      // Only whole milliseconds are accepted, even though the field is a double.
      o.fSlowFrameMs = PositiveInt(v, "--slow-frame-ms");
    } else {
      Usage(("unknown option " + a).c_str());
    }
  }
  return o;
}

// Only differences of these readings are used, so the steady clock's epoch does not matter.
double NowUs() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The vector is taken by copy so the caller's order is kept. Odd sizes give the middle value, even
// sizes the mean of the two middles: {3, 1, 2, 5} gives 2.5. An empty vector gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// A failed popen or an empty output both give "", and trailing newlines are stripped.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The value of the first "model name" line, with the whitespace after the colon skipped.
std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown";
}

// The machine, the date and the commit, as "# key: value" lines.
std::string Header(int nRounds, int nLargeRounds, int nFrames, const std::string& note) {
  // The source directory comes from the build definition and is quoted for the shell.
  const std::string git = std::string("git -C '") + ORV_PEERS_SOURCE_DIR + "' ";
  std::string commit = CommandOutput(git + "rev-parse --short HEAD 2>/dev/null");
  // An empty result means git failed, so the commit is "unknown". Untracked files do not count as
  // uncommitted changes.
  if (commit.empty())
    commit = "unknown";
  else if (!CommandOutput(git + "status --porcelain --untracked-files=no 2>/dev/null").empty())
    commit += " with uncommitted changes";
  char date[32];
  const std::time_t t = std::time(nullptr);
  // The time is formatted from gmtime, which matches the "UTC" in the format.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&t));
  std::ostringstream h;
  h << "# cpu: " << CpuModel() << "\n"
    << "# cores: " << std::thread::hardware_concurrency() << "\n"
    << "# date: " << date << "\n"
    << "# commit: " << commit << "\n"
#ifdef ORV_PEERS_LOCAL_STUB
    << "# ours: a local stand-in grid (orv_broadphase was not built)\n"
#else
    << "# ours: orv_broadphase through orv/BroadPhase.h\n"
#endif
    << "# floor-grid kernel: " << (FloorGridHasAvx2() ? "AVX2" : "scalar (no AVX2)") << "\n"
    << "# one thread; rounds " << nRounds << " (N >= 100000: " << nLargeRounds << "); " << nFrames
    << " frames of 1/60 s; static_us = median static pass (creation included), moving_us = median "
       "frame after the first; frames = moving frames timed\n";
  if (!note.empty()) h << "# note: " << note << "\n";
  return h.str();
}

// A method's result spans all of its rounds. staticUs gets every static pass, extras included, and
// movingUs gets one median per round. nPairs and nCandidates are overwritten by each round's
// static pass.
struct SResult {
  std::vector<double> staticUs, movingUs;
  int nFramesTimed = 0;
  uint64_t nPairs = 0;
  int64_t nCandidates = -1;
};

// Only the count and checksum from Summarise are compared. Any mismatch prints both and exits with
// status 2.
void Check(const std::vector<orv::IndexPair>& pairs, const SPairSum& ref, const std::string& method,
           const std::string& scene, size_t n, int frame) {
  const SPairSum got = Summarise(pairs);
  if (got == ref) return;
  std::fprintf(stderr,
               "bench_broadphase_peers: %s, scene %s, N = %zu, frame %d: %llu pairs (checksum %016llx); "
               "the reference grid finds %llu (%016llx)\n",
               method.c_str(), scene.c_str(), n, frame, static_cast<unsigned long long>(got.nCount),
               static_cast<unsigned long long>(got.nChecksum), static_cast<unsigned long long>(ref.nCount),
               static_cast<unsigned long long>(ref.nChecksum));
  std::exit(2);
}

// One round of a method: extra from-scratch passes, then a new object's static pass and its
// moving frames.
void RunRound(const SMethod& m, const std::string& sceneName, const CScene& start, const std::vector<SPairSum>& ref,
              int nExtraStatic, const SOptions& o, SResult& r) {
  std::vector<orv::IndexPair> pairs;
  const size_t n = start.Size();
  // Each extra pass uses a fresh object on the starting scene, timed with its creation, and is
  // checked against frame 0.
  for (int k = 0; k < nExtraStatic; ++k) {
    const double t0 = NowUs();
    std::unique_ptr<IPass> p = m.make();
    p->Pass(start, pairs);
    r.staticUs.push_back(NowUs() - t0);
    Check(pairs, ref[0], m.name, sceneName, n, 0);
  }
  // The scene is copied so each round starts from the same layout, keeping frame f in step with
  // ref[f].
  CScene s = start;
  double t0 = NowUs();
  std::unique_ptr<IPass> p = m.make();
  p->Pass(s, pairs);
  r.staticUs.push_back(NowUs() - t0);
  Check(pairs, ref[0], m.name, sceneName, n, 0);
  r.nPairs = pairs.size();
  r.nCandidates = p->m_nCandidates;
  std::vector<double> frames;
  // Frames run 1 to nFrames - 1, so the default 60 gives up to 59 timed moving frames. Each Step
  // must match the reference's stepping in Main, or the checks fail.
  for (int f = 1; f < o.nFrames; ++f) {
    s.Step(1.0f / 60.0f);
    t0 = NowUs();
    p->Pass(s, pairs);
    frames.push_back(NowUs() - t0);
    Check(pairs, ref[f], m.name, sceneName, n, f);
    // After at least 5 frames, a running median above the limit stops the round: the default 2000
    // ms is 2,000,000 µs.
    if (frames.size() >= 5 && Median(frames) > o.fSlowFrameMs * 1000.0) break;
  }
  r.nFramesTimed += static_cast<int>(frames.size());
  // With --frames 1 no moving frame is timed, movingUs stays empty, and moving_us is reported as
  // 0.
  if (!frames.empty()) r.movingUs.push_back(Median(frames));
}

int Main(int argc, char** argv) {
  std::vector<SMethod> methods = AllMethods();
  const SOptions o = ParseOptions(argc, argv, methods);
  if (!o.methods.empty()) {
    // Kept methods stay in AllMethods order, not the order given to --methods.
    std::erase_if(methods, [&](const SMethod& m) {
      return std::find(o.methods.begin(), o.methods.end(), m.name) == o.methods.end();
    });
  }
  const std::string header = Header(o.nRounds, o.nLargeRounds, o.nFrames, o.note);
  std::fputs(header.c_str(), stdout);
  // Rows are written as they are measured, so that a run ended early keeps what it measured.
  std::ofstream csv;
  // The header and column names are written before any measuring. A file that could not be opened
  // shows up as a failed stream here.
  if (!o.csv.empty()) {
    csv.open(o.csv);
    csv << header << "method,scene,N,static_us,moving_us,pairs,frames,candidates\n" << std::flush;
    if (!csv) {
      std::fprintf(stderr, "bench_broadphase_peers: cannot write %s\n", o.csv.c_str());
      return 1;
    }
  }
  std::printf("%-18s %-8s %7s %12s %12s %9s %6s %11s\n", "method", "scene", "N", "static_us", "moving_us", "pairs",
              "frames", "candidates");
  for (const std::string& sceneName : o.scenes) {
    for (size_t n : o.counts) {
      const CScene start = sceneName == "game" ? GameLayout(n) : ClumpedLayout(n);
      std::vector<SPairSum> ref;
      CScene s = start;
      // The reference is computed once per scene and N: ref[0] is the start, and ref[f] follows f
      // steps of 1/60 s.
      for (int f = 0; f < o.nFrames; ++f) {
        if (f > 0) s.Step(1.0f / 60.0f);
        ref.push_back(ReferencePairs(s));
      }
      // N ≥ 100000 uses --large-rounds, which is 1 by default.
      const int nRounds = n >= 100000 ? o.nLargeRounds : o.nRounds;
      // Small scenes get extra static samples: N ≤ 1000 gets 10 per round and N ≤ 10000 gets 2.
      // For example, N = 1000 over 3 rounds gives 3 × (10 + 1) = 33 static passes.
      const int nExtra = n <= 1000 ? 10 : n <= 10000 ? 2 : 0;
      std::vector<SResult> results(methods.size());
      for (int round = 0; round < nRounds; ++round) {
        for (size_t k = 0; k < methods.size(); ++k) {
          // The starting method rotates with the round: with 3 methods, round 0 runs 0,1,2 and
          // round 1 runs 1,2,0.
          const size_t i = (k + static_cast<size_t>(round)) % methods.size();
          std::fprintf(stderr, "\r%s N=%zu round %d/%d: %-20s", sceneName.c_str(), n, round + 1, nRounds,
                       methods[i].name.c_str());
          RunRound(methods[i], sceneName, start, ref, nExtra, o, results[i]);
        }
      }
      // This blanks the progress line that the \r updates left on stderr.
      std::fprintf(stderr, "\r%60s\r", "");
      for (size_t i = 0; i < methods.size(); ++i) {
        const SResult& r = results[i];
        char line[256];
        // A row longer than the 255 characters of the buffer is truncated.
        std::snprintf(line, sizeof line, "%s,%s,%zu,%.1f,%.1f,%llu,%d,%lld", methods[i].name.c_str(), sceneName.c_str(),
                      n, Median(r.staticUs), Median(r.movingUs), static_cast<unsigned long long>(r.nPairs),
                      r.nFramesTimed, static_cast<long long>(r.nCandidates));
        if (csv.is_open()) csv << line << "\n" << std::flush;
        std::printf("%-18s %-8s %7zu %12.1f %12.1f %9llu %6d %11lld\n", methods[i].name.c_str(), sceneName.c_str(), n,
                    Median(r.staticUs), Median(r.movingUs), static_cast<unsigned long long>(r.nPairs), r.nFramesTimed,
                    static_cast<long long>(r.nCandidates));
      }
      std::fflush(stdout);
    }
  }
  // Checking the stream after all rows catches write failures that the flushes did not stop.
  if (csv.is_open() && !csv) {
    std::fprintf(stderr, "bench_broadphase_peers: cannot write %s\n", o.csv.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace peers

// Main's return value is the exit status: 0, or 1 for a CSV that cannot be written. Usage and
// Check exit directly with 1 and 2.
int main(int argc, char** argv) { return peers::Main(argc, argv); }
