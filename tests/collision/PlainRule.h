// The plain reference of the passes that take marks and partners by pairs: every pair of group
// entries p < q whose balls differ and lie closer than 6.0 (the ball's own distance), found by a
// search over all pairs, and the rule applied to them literally in ascending (p, q), one state
// per ball.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game/collision/GameObjects.h"

namespace plain {

inline bool Touch(CBall_Object* a, CBall_Object* b) { return (b->GetPosition() - a->GetPosition()).GetLength() < 6.0f; }

// Every contact of the group's entries, ascending. Up to 20000 entries over all pairs; above,
// the entries at finite positions sorted by x, each against those up to 6.0 to its right: two
// entries further apart along x are 6.0 or more apart (the rounded difference is monotone), and
// a non-finite coordinate is never closer than 6.0 to anything.
inline std::vector<std::pair<int32_t, int32_t>> Contacts(CBallArray& g) {
  const int32_t n = g.GetSize();
  std::vector<std::pair<int32_t, int32_t>> pairs;
  if (n <= 20000) {
    for (int32_t p = 0; p < n; ++p)
      for (int32_t q = p + 1; q < n; ++q) {
        CBall_Object *a = g.GetAt(p), *b = g.GetAt(q);
        if (a && b && a != b && Touch(a, b)) pairs.emplace_back(p, q);
      }
    return pairs;
  }
  std::vector<int32_t> order;
  for (int32_t p = 0; p < n; ++p)
    if (CBall_Object* a = g.GetAt(p); a && std::isfinite(a->GetPosition().x) && std::isfinite(a->GetPosition().y))
      order.push_back(p);
  std::sort(order.begin(), order.end(),
            [&](int32_t u, int32_t v) { return g.GetAt(u)->GetPosition().x < g.GetAt(v)->GetPosition().x; });
  for (size_t i = 0; i < order.size(); ++i) {
    CBall_Object* const a = g.GetAt(order[i]);
    for (size_t j = i + 1; j < order.size(); ++j) {
      CBall_Object* const b = g.GetAt(order[j]);
      if (b->GetPosition().x - a->GetPosition().x >= 6.0f) break;
      if (a != b && Touch(a, b)) pairs.emplace_back(std::min(order[i], order[j]), std::max(order[i], order[j]));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Every ball of the group unmarked without partner; then, pair by pair, a ball not yet in a
// response marked with the other as partner (both now in it), else the other, if not in one
// yet. Returns the number of pairs.
inline int64_t ApplyRule(CBallArray& g, const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  for (int32_t i = 0; i < g.GetSize(); ++i)
    if (CBall_Object* b = g.GetAt(i)) b->SetColliding(false), b->SetPartner(nullptr);
  std::unordered_set<CBall_Object*> inResponse;
  for (const auto& [p, q] : pairs) {
    CBall_Object *a = g.GetAt(p), *b = g.GetAt(q);
    if (!inResponse.count(a)) {
      a->SetColliding(true);
      a->SetPartner(b);
      inResponse.insert(a);
      inResponse.insert(b);
    } else if (!inResponse.count(b)) {
      b->SetColliding(true);
      b->SetPartner(a);
      inResponse.insert(b);
    }
  }
  return static_cast<int64_t>(pairs.size());
}

}  // namespace plain
