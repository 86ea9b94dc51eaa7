/*
 * Checks the sizes of a call and builds the packed table of pairable circles that the methods
 * scan. Pack first tries Bound, one pass that proves the whole call pairable and records its
 * bounds, so the common case is plain copies. Otherwise it filters the circles one by one, keeping
 * each one's caller index in id, and recomputes the bounds over those kept. Resize keeps kPadding
 * entries with NaN coordinates after the last circle, so vector loads past a run fail every pair
 * test.
 */
#include "broadphase/Circles.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace orv::detail {

void CheckSizes(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                std::vector<IndexPair>& pairs) {
  // Emptied before any throw, so a failing call leaves no stale pairs behind.
  pairs.clear();
  if (y.size() != x.size() || (!r.empty() && r.size() != x.size()))
    throw std::invalid_argument("FindPairs: sizes disagree (x " + std::to_string(x.size()) + ", y " +
                                std::to_string(y.size()) + ", r " + std::to_string(r.size()) + ")");
  // The caller's indices 0 .. n-1 must fit in the uint32_t ids, and the bound stops one short of
  // the largest uint32_t.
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
  // Radius 0 and id 0 in the padding matter little: the NaN coordinates make every distance NaN,
  // and a NaN compare is false.
  std::fill(r.begin() + count, r.end(), 0.0f);
  std::fill(id.begin() + count, id.end(), 0u);
}

bool CPackedCircles::Bound(std::span<const float> xs, std::span<const float> ys, std::span<const float> rs) {
  const size_t count = xs.size();
  // An empty call counts as all pairable, with zero bounds and radii.
  if (count == 0) {
    n = 0, uniformRadius = true, radius = kDefaultRadius, minRadius = maxRadius = 0.0f;
    minX = maxX = minY = maxY = 0.0f;
    return true;
  }
  // One pass, written for the vectoriser: the bounds of NaN are of no use, but then the table
  // is not all pairable and they are dropped.
  bool all = true;
  float lx = xs[0], hx = xs[0], ly = ys[0], hy = ys[0];
  float minR = rs.empty() ? kDefaultRadius : rs[0], maxR = minR;
  for (size_t i = 0; i < count; ++i) {
    const float cx = xs[i], cy = ys[i], cr = rs.empty() ? kDefaultRadius : rs[i];
    // Bitwise & instead of && keeps the loop free of branches; a NaN fails every comparison, so
    // one NaN anywhere clears all.
    all &= (std::fabs(cx) <= kMaxMagnitude) & (std::fabs(cy) <= kMaxMagnitude) & (cr >= 0.0f) & (cr <= kMaxMagnitude);
    lx = std::min(lx, cx), hx = std::max(hx, cx), ly = std::min(ly, cy), hy = std::max(hy, cy);
    minR = std::min(minR, cr), maxR = std::max(maxR, cr);
  }
  if (!all) return false;
  n = count;
  uniformRadius = minR == maxR;
  // The first radius, which equals every other one whenever uniformRadius holds.
  radius = rs.empty() ? kDefaultRadius : rs[0];
  minRadius = minR, maxRadius = maxR;
  minX = lx, maxX = hx, minY = ly, maxY = hy;
  return true;
}

void CPackedCircles::Pack(std::span<const float> xs, std::span<const float> ys, std::span<const float> rs) {
  const size_t count = xs.size();
  // Most tables hold pairable circles only: then the arrays are plain copies.
  if (Bound(xs, ys, rs)) {
    Resize(count);
    std::copy(xs.begin(), xs.end(), x.begin());
    std::copy(ys.begin(), ys.end(), y.begin());
    if (rs.empty())
      std::fill_n(r.begin(), count, kDefaultRadius);
    else
      std::copy(rs.begin(), rs.end(), r.begin());
    for (size_t i = 0; i < count; ++i) id[i] = static_cast<uint32_t>(i);
    return;
  }
  // Sized for the full count first so every kept circle fits; the later Resize(k) shrinks the
  // table and rewrites the padding after the last kept one.
  Resize(count);
  size_t k = 0;
  for (size_t i = 0; i < count; ++i) {
    const float cx = xs[i], cy = ys[i], cr = rs.empty() ? kDefaultRadius : rs[i];
    if (!IsPairable(cx, cy, cr)) continue;
    x[k] = cx, y[k] = cy, r[k] = cr, id[k] = static_cast<uint32_t>(i);
    ++k;
  }
  Resize(k);
  // The bounds are recomputed over the kept circles only; with none kept they stay 0.
  float lx = 0, hx = 0, ly = 0, hy = 0, minR = 0, maxR = 0;
  if (k > 0) lx = hx = x[0], ly = hy = y[0], minR = maxR = r[0];
  for (size_t i = 0; i < k; ++i) {
    lx = std::min(lx, x[i]), hx = std::max(hx, x[i]), ly = std::min(ly, y[i]), hy = std::max(hy, y[i]);
    minR = std::min(minR, r[i]), maxR = std::max(maxR, r[i]);
  }
  uniformRadius = minR == maxR;
  radius = k > 0 ? r[0] : kDefaultRadius;
  minRadius = minR, maxRadius = maxR;
  minX = lx, maxX = hx, minY = ly, maxY = hy;
}

bool HasAvx2() {
  // The static local runs the CPU probe once; later calls read the cached answer.
  static const bool s_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return s_avx2;
}

}  // namespace orv::detail
