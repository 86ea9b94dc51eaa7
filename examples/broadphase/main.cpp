// broadphase: finds the touching pairs of a field of moving circles with every method of the
// broad-phase library (<orv/BroadPhase.h>, library orv_broadphase), one instance per method
// kept across the frames, and checks that all methods agree.
//
//   broadphase [COUNT [FRAMES]]
//
// COUNT circles of radius 3 (default 2000, at most 1000000) are laid out at random in a field
// of 1200 x 900 and move FRAMES times (default 60, at most 100000) by 1/60 s, at speeds below 50
// per second along each axis, bouncing off the edges.
//
// Output on stdout: one line per method, then the verdict:
//   <method>: <p0> pairs in the first frame, <p1> in the last, <t> us per frame
//   all methods agree          (or: methods disagree in frame <f>)
// Exit status: 0 the methods agree, 1 bad command line, 2 they disagree.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <orv/BroadPhase.h>

namespace {

struct Field {
  std::vector<float> x, y, vx, vy;
};

// Uniform in [0, 1) from a small linear congruential generator, so every run is the same.
float Uniform(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<float>(state >> 8) / 16777216.0f;
}

Field LayOut(size_t count) {
  Field f;
  uint32_t state = 31;
  for (size_t i = 0; i < count; ++i) {
    f.x.push_back(3 + Uniform(state) * 1194), f.y.push_back(3 + Uniform(state) * 894);
    f.vx.push_back(Uniform(state) * 100 - 50), f.vy.push_back(Uniform(state) * 100 - 50);
  }
  return f;
}

void Move(Field& f) {
  for (size_t i = 0; i < f.x.size(); ++i) {
    f.x[i] += f.vx[i] / 60, f.y[i] += f.vy[i] / 60;
    if (f.x[i] < 3 || f.x[i] > 1197) f.vx[i] = -f.vx[i];
    if (f.y[i] < 3 || f.y[i] > 897) f.vy[i] = -f.vy[i];
  }
}

bool ParseCount(const char* text, long limit, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == 0 && value >= 0 && value <= limit;
}

}  // namespace

int main(int argc, char** argv) {
  long count = 2000, frames = 60;
  if (argc > 3 || (argc > 1 && !ParseCount(argv[1], 1000000, count)) ||
      (argc > 2 && (!ParseCount(argv[2], 100000, frames) || frames < 1))) {
    std::fprintf(stderr, "usage: broadphase [COUNT [FRAMES]]\n");
    return 1;
  }
  const struct {
    orv::BroadPhaseMethod method;
    const char* name;
  } methods[] = {{orv::BroadPhaseMethod::BruteForce, "brute force"},
                 {orv::BroadPhaseMethod::Clustering, "clustering"},
                 {orv::BroadPhaseMethod::UniformGrid, "uniform grid"},
                 {orv::BroadPhaseMethod::SortAndSweep, "sort and sweep"},
                 {orv::BroadPhaseMethod::AabbTree, "dynamic AABB tree"}};

  // [doc:broadphase-use]
  std::vector<std::unique_ptr<orv::IBroadPhase>> instances;
  for (const auto& m : methods) instances.push_back(orv::CreateBroadPhase(m.method));
  Field field = LayOut(static_cast<size_t>(count));
  std::vector<orv::IndexPair> pairs;
  // [/doc:broadphase-use]

  std::vector<size_t> first(instances.size()), last(instances.size());
  std::vector<double> seconds(instances.size());
  std::vector<std::vector<uint64_t>> found(instances.size());
  long disagreement = -1;
  for (long frame = 0; frame < frames; ++frame) {
    for (size_t k = 0; k < instances.size(); ++k) {
      const auto start = std::chrono::steady_clock::now();
      // [doc:broadphase-find]
      instances[k]->FindPairs(field.x, field.y, {}, pairs);  // no radii: every radius is 3
      // [/doc:broadphase-find]
      seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (frame == 0) first[k] = pairs.size();
      last[k] = pairs.size();
      found[k].clear();
      for (const orv::IndexPair& p : pairs) found[k].push_back(uint64_t(p.a) << 32 | p.b);
      std::sort(found[k].begin(), found[k].end());
      if (disagreement < 0 && found[k] != found[0]) disagreement = frame;
    }
    Move(field);
  }
  for (size_t k = 0; k < instances.size(); ++k)
    std::printf("%s: %zu pairs in the first frame, %zu in the last, %.1f us per frame\n", methods[k].name, first[k],
                last[k], seconds[k] * 1e6 / static_cast<double>(frames));
  if (disagreement >= 0) {
    std::printf("methods disagree in frame %ld\n", disagreement);
    return 2;
  }
  std::printf("all methods agree\n");
  return 0;
}
