#include "broadphase/Circles.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace orv::detail {

void CheckSizes(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                std::vector<IndexPair>& pairs) {
  pairs.clear();
  if (y.size() != x.size() || (!r.empty() && r.size() != x.size()))
    throw std::invalid_argument("FindPairs: sizes disagree (x " + std::to_string(x.size()) + ", y " +
                                std::to_string(y.size()) + ", r " + std::to_string(r.size()) + ")");
  if (x.size() >= std::numeric_limits<uint32_t>::max())
    throw std::invalid_argument("FindPairs: " + std::to_string(x.size()) + " circles, at most 4294967294");
}

void CPackedCircles::Resize(size_t count) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  n = count;
  x.resize(count + kPadding);
  y.resize(count + kPadding);
  r.resize(count + kPadding);
  id.resize(count + kPadding);
  std::fill(x.begin() + count, x.end(), nan);
  std::fill(y.begin() + count, y.end(), nan);
  std::fill(r.begin() + count, r.end(), 0.0f);
  std::fill(id.begin() + count, id.end(), 0u);
}

void CPackedCircles::Pack(std::span<const float> xs, std::span<const float> ys, std::span<const float> rs) {
  Resize(xs.size());
  size_t k = 0;
  float lx = 0, hx = 0, ly = 0, hy = 0, maxR = 0;
  bool uniform = true;
  const float first = rs.empty() ? kDefaultRadius : 0.0f;
  float common = first;
  for (size_t i = 0; i < xs.size(); ++i) {
    const float cx = xs[i], cy = ys[i], cr = rs.empty() ? kDefaultRadius : rs[i];
    if (!IsPairable(cx, cy, cr)) continue;
    if (k == 0) {
      lx = hx = cx, ly = hy = cy, common = cr;
    } else {
      lx = std::min(lx, cx), hx = std::max(hx, cx), ly = std::min(ly, cy), hy = std::max(hy, cy);
      uniform = uniform && cr == common;
    }
    maxR = std::max(maxR, cr);
    x[k] = cx, y[k] = cy, r[k] = cr, id[k] = static_cast<uint32_t>(i);
    ++k;
  }
  Resize(k);
  uniformRadius = uniform;
  radius = common;
  maxRadius = maxR;
  minX = lx, maxX = hx, minY = ly, maxY = hy;
}

bool HasAvx2() {
  static const bool s_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return s_avx2;
}

}  // namespace orv::detail
