// Built by the install test against the installed package with pkg-config alone
// (kugelsturm-broadphase): every method on a small table, and the error for disagreeing sizes.
// Prints "<method> <a>-<b> ..." with the pairs in ascending order, then "error <what>".
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include <orv/BroadPhase.h>

int main() {
  // 0 and 1 are 5 apart (radius 3 each: touching); 2 is 15 from 1; 3 coincides with 2 but is
  // NaN in y; with the radii 4 is large enough to reach 1 and 2.
  const std::vector<float> x = {0, 5, 20, 20, 12}, y = {0, 0, 0, 0, 40};
  const std::vector<float> r = {3, 3, 3, 3, 40};
  std::vector<float> yNaN = y;
  yNaN[3] = 0.0f / 0.0f;
  for (int m = 0; m < 5; ++m) {
    const auto method = orv::CreateBroadPhase(static_cast<orv::BroadPhaseMethod>(m));
    if (!method) return 3;
    for (const std::vector<float>* radii : {static_cast<const std::vector<float>*>(nullptr), &r}) {
      std::vector<orv::IndexPair> pairs;
      method->FindPairs(x, yNaN, radii ? std::span<const float>(*radii) : std::span<const float>(), pairs);
      std::vector<std::pair<unsigned, unsigned>> sorted;
      for (const orv::IndexPair& p : pairs) sorted.emplace_back(p.a, p.b);
      std::sort(sorted.begin(), sorted.end());
      std::printf("%d", m);
      for (const auto& [a, b] : sorted) std::printf(" %u-%u", a, b);
      std::printf("\n");
    }
  }
  std::vector<orv::IndexPair> pairs(3);
  try {
    orv::CreateBroadPhase(orv::BroadPhaseMethod::UniformGrid)->FindPairs(x, {y.data(), 4}, {}, pairs);
  } catch (const std::invalid_argument& e) {
    std::printf("error %zu %s\n", pairs.size(), e.what());
  }
  return 0;
}
