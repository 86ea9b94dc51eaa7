#include "broadphase/AabbTree.h"
#include "broadphase/Methods.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::detail {
namespace {

constexpr float kDefaultRadius = 3.0f;
// Beyond this magnitude a coordinate or radius takes part in no pair.
constexpr float kFar = 1e15f;
// The nodes are put back in depth-first order once this share of the circles were reinserted.
constexpr size_t kRelayoutShare = 2;
// A call builds the tree anew when more than this share of the circles left their boxes.
constexpr size_t kRebuildShare = 4;

struct SBox {
  float minx, miny, maxx, maxy;
};

inline SBox Union(const SBox& a, const SBox& b) {
  return {std::min(a.minx, b.minx), std::min(a.miny, b.miny), std::max(a.maxx, b.maxx), std::max(a.maxy, b.maxy)};
}
// Half the perimeter: the 2D counterpart of a box's surface area in the insertion cost.
inline float Perimeter(const SBox& b) { return (b.maxx - b.minx) + (b.maxy - b.miny); }
// Closed boxes: touching edges overlap, which keeps the fat-box filter conservative.
inline bool Overlap(const SBox& a, const SBox& b) {
  return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}
inline bool Contains(const SBox& outer, const SBox& inner) {
  return outer.minx <= inner.minx && outer.miny <= inner.miny && inner.maxx <= outer.maxx && inner.maxy <= outer.maxy;
}
inline bool Same(const SBox& a, const SBox& b) {
  return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy;
}

inline bool Usable(float x, float y, float r) {
  // NaN fails every comparison.
  return r >= 0.0f && r <= kFar && std::fabs(x) <= kFar && std::fabs(y) <= kFar;
}

// Spreads the low 16 bits of v to the even bits.
inline uint32_t Spread(uint32_t v) {
  v &= 0xFFFF;
  v = (v | (v << 8)) & 0x00FF00FF;
  v = (v | (v << 4)) & 0x0F0F0F0F;
  v = (v | (v << 2)) & 0x33333333;
  v = (v | (v << 1)) & 0x55555555;
  return v;
}

struct SNode {
  SBox box;
  int32_t parent;
  int32_t child1;  // -1 for a leaf
  int32_t child2;  // a leaf's circle
  int32_t next;    // free list
};

// Nodes on storage whose entries start unset (each is written before it is read), so that a
// new table costs no pass that zeroes it.
class CNodes {
 public:
  // Discards the content unless the size stays.
  void Resize(size_t n) {
    if (n == m_nSize) return;
    m_p.reset(new SNode[n]);
    m_nSize = n;
  }
  size_t size() const { return m_nSize; }
  SNode& operator[](size_t i) { return m_p[i]; }
  const SNode& operator[](size_t i) const { return m_p[i]; }
  void swap(CNodes& other) {
    m_p.swap(other.m_p);
    std::swap(m_nSize, other.m_nSize);
  }

 private:
  std::unique_ptr<SNode[]> m_p;
  size_t m_nSize = 0;
};

// A stack on storage kept between calls: grows when full (rarely: it holds about a path of
// the tree), never shrinks.
template <class T>
class CStack {
 public:
  void Reset() { m_nSize = 0; }
  bool Empty() const { return m_nSize == 0; }
  T Pop() { return m_Store[--m_nSize]; }
  void Push(const T& v) {
    if (m_nSize == m_Store.size()) m_Store.resize(std::max<size_t>(64, 2 * m_Store.size()));
    m_Store[m_nSize++] = v;
  }

 private:
  std::vector<T> m_Store;
  size_t m_nSize = 0;
};

struct SBranch {
  int32_t node;
  float inherited;  // growth of the ancestors' perimeters if the new leaf went below them
};

class CAabbTree final : public IBroadPhase, public IDescribedMethod {
 public:
  explicit CAabbTree(const SAabbTreeDef& def)
      : m_fMargin(def.fMargin >= 0.0f && std::isfinite(def.fMargin) ? def.fMargin : 0.0f),
        m_fLookAhead(def.fLookAhead >= 0.0f && std::isfinite(def.fLookAhead) ? def.fLookAhead : 0.0f) {}

  void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                 std::vector<IndexPair>& pairs) override;

  // The nodes from the root down to kStructureDepth levels, depth first.
  void DescribeStructure(IStructureBoxes& out) const override {
    if (m_nRoot < 0) return;
    int32_t aStack[2 * kStructureDepth + 2][2];  // node, depth
    int nTop = 0;
    aStack[nTop][0] = m_nRoot, aStack[nTop][1] = 0, ++nTop;
    while (nTop > 0) {
      --nTop;
      const int32_t n = aStack[nTop][0], nDepth = aStack[nTop][1];
      const SBox& b = m_Nodes[static_cast<size_t>(n)].box;
      out.Box(b.minx, b.miny, b.maxx, b.maxy);
      if (IsLeaf(n) || nDepth >= kStructureDepth) continue;
      aStack[nTop][0] = m_Nodes[static_cast<size_t>(n)].child1, aStack[nTop][1] = nDepth + 1, ++nTop;
      aStack[nTop][0] = m_Nodes[static_cast<size_t>(n)].child2, aStack[nTop][1] = nDepth + 1, ++nTop;
    }
  }

  SAabbTreeStats m_Stats;

 private:
  bool IsLeaf(int32_t n) const { return m_Nodes[n].child1 < 0; }
  float Radius(size_t i) const { return m_pR ? m_pR[i] : kDefaultRadius; }
  SBox FatBox(float x, float y, float r, float dx, float dy) const;
  bool Touch(uint32_t i, uint32_t j) const {
    const float dx = m_pX[j] - m_pX[i];
    const float dy = m_pY[j] - m_pY[i];
    const float s = Radius(i) + Radius(j);
    return dx * dx + dy * dy < s * s;
  }
  void AddCandidate(uint32_t i, uint32_t j, std::vector<IndexPair>& pairs) {
    const IndexPair p{std::min(i, j), std::max(i, j)};
    m_Candidates.push_back(p);
    if (Touch(p.a, p.b)) pairs.push_back(p);
  }

  void Rebuild(size_t n, bool bKeepBoxes, std::vector<IndexPair>& pairs);
  bool Keeps(size_t i, float x, float y, float r) const {
    const SBox& fat = m_Fat[i];
    return m_Leaf[i] >= 0 && x - r > fat.minx && y - r > fat.miny && x + r < fat.maxx && y + r < fat.maxy;
  }
  SBox NewBox(size_t i, float x, float y, float r);
  int32_t BuildRange(uint32_t first, uint32_t last, int32_t parent);
  void CollectAll(std::vector<IndexPair>& pairs);
  [[gnu::always_inline]] void Between(int32_t a, int32_t b, std::vector<IndexPair>& pairs) {
    if (IsLeaf(a) && IsLeaf(b)) {
      AddCandidate(static_cast<uint32_t>(m_Nodes[a].child2), static_cast<uint32_t>(m_Nodes[b].child2), pairs);
    } else {
      m_PairStack.Push({a, b});
    }
  }
  void Update(std::vector<IndexPair>& pairs);

  int32_t AllocNode();
  void FreeNode(int32_t n);
  void InsertLeaf(int32_t leaf, int32_t top);
  void RemoveLeaf(int32_t leaf);
  void MoveLeaf(int32_t leaf, const SBox& box);
  void Refit(int32_t from);
  void Replace(int32_t parent, int32_t old, int32_t now);
  void Relayout();
  int32_t BestSibling(const SBox& box, int32_t top);
  bool Rotate(int32_t a);
  void Query(int32_t leaf, uint32_t self, std::vector<IndexPair>& pairs);

  float m_fMargin, m_fLookAhead;
  const float* m_pX = nullptr;
  const float* m_pY = nullptr;
  const float* m_pR = nullptr;  // null: every radius is kDefaultRadius

  bool m_bBuilt = false;
  size_t m_nCircles = 0;
  int32_t m_nRoot = -1;
  int32_t m_nFree = -1;
  int32_t m_nNext = 0;          // next node of a bulk build
  uint32_t m_nCall = 0;         // calls so far (modulo 2^32)
  CNodes m_Nodes, m_NodesTmp;   // the tree; room to copy it in depth-first order
  size_t m_nReinserted = 0;     // leaves placed anew since the nodes were last in depth-first order
  std::vector<int32_t> m_Leaf;  // per circle: its leaf, -1 while it pairs with nothing
  std::vector<SBox> m_Fat;      // per circle with a leaf: the leaf's box
  // Per circle with a leaf: its centre and the call when its box was made (the look-ahead
  // divides the motion since then by the calls between).
  std::vector<float> m_PrevX, m_PrevY;
  std::vector<uint32_t> m_PrevCall;
  std::vector<uint8_t> m_Moved;  // per circle: left or changed its leaf this call
  std::vector<uint32_t> m_MovedList;
  std::vector<IndexPair> m_Candidates;  // every pair of leaves whose boxes overlap, a < b
  std::vector<IndexPair> m_Found;       // room for the pairs among the kept candidates
  CStack<int32_t> m_Stack;
  CStack<SBranch> m_Branches;
  CStack<std::pair<int32_t, int32_t>> m_PairStack;
  std::vector<uint32_t> m_Codes, m_Order, m_CodesTmp, m_OrderTmp;
};

// A box for circle i (usable) at its new place: ahead along its motion per call since its
// last box, if it had one. Records the place and the call.
SBox CAabbTree::NewBox(size_t i, float x, float y, float r) {
  float dx = 0.0f, dy = 0.0f;
  if (m_Leaf[i] >= 0) {
    const float calls = static_cast<float>(m_nCall - m_PrevCall[i]);
    dx = (x - m_PrevX[i]) / calls;
    dy = (y - m_PrevY[i]) / calls;
  }
  m_PrevX[i] = x;
  m_PrevY[i] = y;
  m_PrevCall[i] = m_nCall;
  m_Fat[i] = FatBox(x, y, r, dx, dy);
  return m_Fat[i];
}

SBox CAabbTree::FatBox(float x, float y, float r, float dx, float dy) const {
  const float e = r + m_fMargin;
  float ax = dx * m_fLookAhead, ay = dy * m_fLookAhead;
  if (!(std::fabs(dx) <= e && std::fabs(dy) <= e)) ax = ay = 0.0f;
  // fl(x - e) .. fl(x + e) keeps the boxes of every touching pair overlapping for any margin
  // (see Rebuild); the look-ahead only widens them. A motion of more than the half width per
  // call is taken as a jump, with no look-ahead.
  return {(x - e) + std::min(ax, 0.0f), (y - e) + std::min(ay, 0.0f), (x + e) + std::max(ax, 0.0f),
          (y + e) + std::max(ay, 0.0f)};
}

void CAabbTree::FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                          std::vector<IndexPair>& pairs) {
  pairs.clear();
  m_Stats = {};
  if (y.size() != x.size() || (!r.empty() && r.size() != x.size()) || x.size() > size_t{UINT32_MAX}) {
    throw std::invalid_argument("FindPairs: sizes x " + std::to_string(x.size()) + ", y " + std::to_string(y.size()) +
                                ", r " + std::to_string(r.size()) +
                                " (y and a non-empty r must match x, at most 2^32 - 1 circles)");
  }
  m_pX = x.data();
  m_pY = y.data();
  m_pR = r.empty() ? nullptr : r.data();
  try {
    if (!m_bBuilt || x.size() != m_nCircles) {
      Rebuild(x.size(), false, pairs);
    } else {
      Update(pairs);
    }
  } catch (...) {
    // Out of memory part way: the tree may be half changed, so the next call starts afresh.
    m_bBuilt = false;
    pairs.clear();
    throw;
  }
}

// Every circle that can pair gets a leaf with a box fl(x - (r + m)) .. fl(x + (r + m)). Two
// circles pass the exact test only if their real intervals x -/+ r overlap (each rounding step
// of the test is monotonic), and rounding is monotonic too, so their boxes then overlap as
// closed intervals whatever the rounding of the box: the box filter never loses a pair.
// bKeepBoxes (same circles as the last call, the tree in place): a circle still inside its box
// keeps it, one that left it gets a box ahead along its motion.
void CAabbTree::Rebuild(size_t n, bool bKeepBoxes, std::vector<IndexPair>& pairs) {
  m_bBuilt = false;
  if (!bKeepBoxes) {
    m_nCircles = n;
    m_Nodes.Resize(std::max<size_t>(2 * n, 1));
    m_Leaf.assign(n, -1);
    m_Fat.resize(n);
    m_PrevX.resize(n);
    m_PrevY.resize(n);
    m_PrevCall.assign(n, m_nCall);
    m_Moved.assign(n, 0);
    m_MovedList.reserve(n);
  }
  m_nReinserted = 0;
  m_MovedList.clear();
  m_Candidates.clear();
  m_Codes.clear();
  m_Order.clear();
  m_Codes.reserve(n);
  m_Order.reserve(n);
  m_nRoot = -1;
  m_nFree = -1;

  float cminx = INFINITY, cminy = INFINITY, cmaxx = -INFINITY, cmaxy = -INFINITY;
  for (size_t i = 0; i < n; ++i) {
    const float xi = m_pX[i], yi = m_pY[i], ri = Radius(i);
    const bool usable = Usable(xi, yi, ri);
    if (usable && !Keeps(i, xi, yi, ri)) NewBox(i, xi, yi, ri);
    m_Leaf[i] = -1;
    if (!usable) continue;
    m_Order.push_back(static_cast<uint32_t>(i));
    cminx = std::min(cminx, xi);
    cminy = std::min(cminy, yi);
    cmaxx = std::max(cmaxx, xi);
    cmaxy = std::max(cmaxy, yi);
  }
  const size_t used = m_Order.size();
  if (used > 0) {
    // Morton codes of the centres on a 65536 x 65536 lattice over their extent.
    const double sx = cmaxx > cminx ? 65535.0 / (double(cmaxx) - cminx) : 0.0;
    const double sy = cmaxy > cminy ? 65535.0 / (double(cmaxy) - cminy) : 0.0;
    for (uint32_t i : m_Order) {
      const auto qx = static_cast<uint32_t>((double(m_pX[i]) - cminx) * sx);
      const auto qy = static_cast<uint32_t>((double(m_pY[i]) - cminy) * sy);
      m_Codes.push_back(Spread(qx) | (Spread(qy) << 1));
    }
    // Least significant digit radix sort, 11 bits a pass; stable, so equal codes keep the
    // circles' order.
    m_CodesTmp.resize(used);
    m_OrderTmp.resize(used);
    for (int shift = 0; shift < 32; shift += 11) {
      uint32_t count[2049] = {};
      for (uint32_t c : m_Codes) ++count[((c >> shift) & 2047) + 1];
      for (int b = 0; b < 2048; ++b) count[b + 1] += count[b];
      for (size_t k = 0; k < used; ++k) {
        const uint32_t to = count[(m_Codes[k] >> shift) & 2047]++;
        m_CodesTmp[to] = m_Codes[k];
        m_OrderTmp[to] = m_Order[k];
      }
      m_Codes.swap(m_CodesTmp);
      m_Order.swap(m_OrderTmp);
    }
    m_nNext = 0;
    m_nRoot = BuildRange(0, static_cast<uint32_t>(used - 1), -1);
  }
  // The rest of the nodes form the free list, for circles that can pair later.
  const auto built = static_cast<int32_t>(used > 0 ? 2 * used - 1 : 0);
  m_nFree = -1;
  for (auto k = static_cast<int32_t>(m_Nodes.size()) - 1; k >= built; --k) {
    m_Nodes[k].next = m_nFree;
    m_Nodes[k].child1 = -1;
    m_nFree = k;
  }
  m_bBuilt = true;
  CollectAll(pairs);
  m_Stats.nTested = static_cast<int64_t>(m_Candidates.size());
}

// Builds the circles m_Order[first..last] (sorted by Morton code) as one subtree, splitting
// where the highest bit of the codes changes (equal codes: in the middle). Nodes are taken
// in depth-first order, so that a subtree lies in one stretch of the array. Returns its root.
int32_t CAabbTree::BuildRange(uint32_t first, uint32_t last, int32_t parent) {
  const int32_t n = m_nNext++;
  SNode& node = m_Nodes[n];
  node.parent = parent;
  if (first == last) {
    const uint32_t circle = m_Order[first];
    node.child1 = -1;
    node.child2 = static_cast<int32_t>(circle);
    node.box = m_Fat[circle];
    m_Leaf[circle] = n;
    return n;
  }
  uint32_t split;
  const uint32_t a = m_Codes[first], b = m_Codes[last];
  if (a == b) {
    split = first + (last - first) / 2;
  } else {
    const int prefix = std::countl_zero(a ^ b);
    split = first;
    uint32_t step = last - first;
    do {
      step = (step + 1) >> 1;
      const uint32_t probe = split + step;
      if (probe < last && std::countl_zero(a ^ m_Codes[probe]) > prefix) split = probe;
    } while (step > 1);
  }
  const int32_t c1 = BuildRange(first, split, n);
  const int32_t c2 = BuildRange(split + 1, last, n);
  SNode& self = m_Nodes[n];
  self.child1 = c1;
  self.child2 = c2;
  self.box = Union(m_Nodes[c1].box, m_Nodes[c2].box);
  return n;
}

// Every pair of leaves with overlapping boxes, by a traversal of the tree against itself;
// each becomes a candidate and gets the exact test.
void CAabbTree::CollectAll(std::vector<IndexPair>& pairs) {
  if (m_nRoot < 0 || IsLeaf(m_nRoot)) return;
  // Entries (n, n): the pairs within internal node n; (a, b), a != b: the pairs between two
  // subtrees whose boxes overlap, not both leaves (those are taken at once).
  m_PairStack.Reset();
  m_PairStack.Push({m_nRoot, m_nRoot});
  while (!m_PairStack.Empty()) {
    auto [a, b] = m_PairStack.Pop();
    const SNode& na = m_Nodes[a];
    if (a == b) {
      const int32_t c1 = na.child1, c2 = na.child2;
      if (!IsLeaf(c1)) m_PairStack.Push({c1, c1});
      if (!IsLeaf(c2)) m_PairStack.Push({c2, c2});
      if (Overlap(m_Nodes[c1].box, m_Nodes[c2].box)) Between(c1, c2, pairs);
      continue;
    }
    const SNode& nb = m_Nodes[b];
    // Descend into the larger box (or the only internal node).
    if (na.child1 < 0 || (nb.child1 >= 0 && Perimeter(nb.box) > Perimeter(na.box))) {
      if (Overlap(na.box, m_Nodes[nb.child1].box)) Between(a, nb.child1, pairs);
      if (Overlap(na.box, m_Nodes[nb.child2].box)) Between(a, nb.child2, pairs);
    } else {
      if (Overlap(nb.box, m_Nodes[na.child1].box)) Between(na.child1, b, pairs);
      if (Overlap(nb.box, m_Nodes[na.child2].box)) Between(na.child2, b, pairs);
    }
  }
}

// A circle keeps its leaf while its real interval x -/+ r lies inside the box: fl(x - r) > lo
// proves x - r >= lo (rounding is monotonic, lo a float), likewise for the upper bounds. A
// leaf that keeps its box keeps its candidates; a moved leaf drops them and finds its new
// ones by a query once every leaf has moved.
void CAabbTree::Update(std::vector<IndexPair>& pairs) {
  ++m_nCall;
  m_MovedList.clear();
  for (size_t i = 0; i < m_nCircles; ++i) {
    const float xi = m_pX[i], yi = m_pY[i], ri = Radius(i);
    if (!Keeps(i, xi, yi, ri) && (m_Leaf[i] >= 0 || Usable(xi, yi, ri)))
      m_MovedList.push_back(static_cast<uint32_t>(i));
  }
  // Many leaves to move (a jump of the whole scene, the first motion after a bulk build, when
  // no circle has a look-ahead yet): a bulk build is cheaper than moving them one by one.
  if (m_MovedList.size() * kRebuildShare > m_nCircles) {
    const size_t moved = m_MovedList.size();
    Rebuild(m_nCircles, true, pairs);
    m_Stats.nMoved = static_cast<int64_t>(moved);
    return;
  }
  // In the order of their leaves, which after a copy into depth-first order is roughly their
  // order in space: one leaf's updates and queries then find in the cache the nodes that the
  // previous leaf's brought there.
  std::sort(m_MovedList.begin(), m_MovedList.end(), [this](uint32_t a, uint32_t b) { return m_Leaf[a] < m_Leaf[b]; });
  for (uint32_t i : m_MovedList) {
    const float xi = m_pX[i], yi = m_pY[i], ri = Radius(i);
    int32_t leaf = m_Leaf[i];
    m_Moved[i] = 1;
    if (!Usable(xi, yi, ri)) {
      RemoveLeaf(leaf);
      FreeNode(leaf);
      m_Leaf[i] = -1;
      continue;
    }
    const SBox box = NewBox(i, xi, yi, ri);
    if (leaf >= 0) {
      MoveLeaf(leaf, box);
    } else {
      leaf = AllocNode();
      SNode& node = m_Nodes[leaf];
      node.child1 = -1;
      node.child2 = static_cast<int32_t>(i);
      node.box = box;
      InsertLeaf(leaf, m_nRoot);
      m_Leaf[i] = leaf;
    }
  }
  m_Stats.nMoved = static_cast<int64_t>(m_MovedList.size());
  if (m_nReinserted * kRelayoutShare > m_nCircles) Relayout();

  // Without branches on the outcomes, which are hard to predict: every candidate and every
  // pair is written, and the count moves on only past the ones to keep.
  const size_t listed = m_Candidates.size();
  if (m_Found.size() < listed) m_Found.resize(listed);
  IndexPair* out = m_Found.data();
  IndexPair* cand = m_Candidates.data();
  size_t kept = 0, found = 0;
  for (size_t k = 0; k < listed; ++k) {
    const IndexPair p = cand[k];
    const bool keep = !(m_Moved[p.a] | m_Moved[p.b]);
    cand[kept] = p;
    kept += keep;
    out[found] = p;
    found += keep & Touch(p.a, p.b);
  }
  m_Candidates.resize(kept);
  pairs.assign(m_Found.begin(), m_Found.begin() + static_cast<std::ptrdiff_t>(found));
  for (uint32_t i : m_MovedList) {
    if (m_Leaf[i] >= 0) Query(m_Leaf[i], i, pairs);
  }
  for (uint32_t i : m_MovedList) m_Moved[i] = 0;
  m_Stats.nTested = static_cast<int64_t>(m_Candidates.size());
}

// Adds the candidates of moved circle `self` (its leaf `leaf`): every other leaf whose box
// overlaps, except a moved circle of lower index, whose own query finds the pair. The search
// climbs from the leaf and descends into the other child of each ancestor, so the ancestors
// themselves, whose boxes hold the leaf's, are never tested.
void CAabbTree::Query(int32_t leaf, uint32_t self, std::vector<IndexPair>& pairs) {
  const SBox box = m_Nodes[leaf].box;
  m_Stack.Reset();
  for (int32_t child = leaf, a = m_Nodes[leaf].parent; a >= 0; child = a, a = m_Nodes[a].parent) {
    const SNode& an = m_Nodes[a];
    m_Stack.Push(an.child1 == child ? an.child2 : an.child1);
  }
  while (!m_Stack.Empty()) {
    const int32_t n = m_Stack.Pop();
    const SNode& node = m_Nodes[n];
    if (!Overlap(node.box, box)) continue;
    if (node.child1 >= 0) {
      m_Stack.Push(node.child1);
      m_Stack.Push(node.child2);
      continue;
    }
    const auto other = static_cast<uint32_t>(node.child2);
    if (m_Moved[other] && other < self) continue;
    AddCandidate(self, other, pairs);
  }
}

int32_t CAabbTree::AllocNode() {
  const int32_t n = m_nFree;
  m_nFree = m_Nodes[n].next;
  return n;
}

void CAabbTree::FreeNode(int32_t n) {
  m_Nodes[n].next = m_nFree;
  m_Nodes[n].child1 = -1;
  m_nFree = n;
}

// The node of the subtree under `top` below which a new leaf of `box` adds the least
// perimeter to the tree: the new parent's plus the growth of every ancestor (those above
// `top` grow alike for every choice). Branch and bound: a subtree is skipped when even a
// leaf's own perimeter plus the growth already inherited cannot beat the best.
int32_t CAabbTree::BestSibling(const SBox& box, int32_t top) {
  const float own = Perimeter(box);
  int32_t best = top;
  float bestCost = Perimeter(Union(m_Nodes[top].box, box));
  m_Branches.Reset();
  m_Branches.Push({top, 0.0f});
  while (!m_Branches.Empty()) {
    const SBranch br = m_Branches.Pop();
    const SNode& node = m_Nodes[br.node];
    const float direct = Perimeter(Union(node.box, box));
    const float cost = direct + br.inherited;
    if (cost < bestCost) {
      bestCost = cost;
      best = br.node;
    }
    if (node.child1 < 0) continue;
    const float inherited = br.inherited + direct - Perimeter(node.box);
    if (own + inherited >= bestCost) continue;
    // The child nearer the box is searched first (pushed last) so that the bound tightens soon.
    const float c1 = Perimeter(Union(m_Nodes[node.child1].box, box)) - Perimeter(m_Nodes[node.child1].box);
    const float c2 = Perimeter(Union(m_Nodes[node.child2].box, box)) - Perimeter(m_Nodes[node.child2].box);
    if (c1 < c2) {
      m_Branches.Push({node.child2, inherited});
      m_Branches.Push({node.child1, inherited});
    } else {
      m_Branches.Push({node.child1, inherited});
      m_Branches.Push({node.child2, inherited});
    }
  }
  return best;
}

// Inserts `leaf` (its box set) below the best sibling within the subtree under `top` (any
// node of the tree; the root for a search of the whole tree), then refits and rotates the
// ancestors.
void CAabbTree::InsertLeaf(int32_t leaf, int32_t top) {
  if (m_nRoot < 0) {
    m_nRoot = leaf;
    m_Nodes[leaf].parent = -1;
    return;
  }
  const SBox box = m_Nodes[leaf].box;
  const int32_t sibling = BestSibling(box, top);
  const int32_t oldParent = m_Nodes[sibling].parent;
  const int32_t parent = AllocNode();
  SNode& p = m_Nodes[parent];
  p.child1 = sibling;
  p.child2 = leaf;
  p.box = Union(m_Nodes[sibling].box, box);
  Replace(oldParent, sibling, parent);
  m_Nodes[sibling].parent = parent;
  m_Nodes[leaf].parent = parent;
  for (int32_t a = oldParent; a >= 0; a = m_Nodes[a].parent) {
    const bool rotated = Rotate(a);
    SNode& na = m_Nodes[a];
    const SBox grown = Union(m_Nodes[na.child1].box, m_Nodes[na.child2].box);
    if (!rotated && Same(grown, na.box)) break;
    na.box = grown;
  }
}

void CAabbTree::RemoveLeaf(int32_t leaf) {
  const int32_t parent = m_Nodes[leaf].parent;
  if (parent < 0) {
    m_nRoot = -1;
    return;
  }
  const SNode& p = m_Nodes[parent];
  const int32_t sibling = p.child1 == leaf ? p.child2 : p.child1;
  const int32_t grand = p.parent;
  FreeNode(parent);
  Replace(grand, parent, sibling);
  Refit(grand);
}

// Puts node `now` in the place of `old` below `parent` (-1: as the root).
void CAabbTree::Replace(int32_t parent, int32_t old, int32_t now) {
  m_Nodes[now].parent = parent;
  if (parent < 0) {
    m_nRoot = now;
    return;
  }
  SNode& p = m_Nodes[parent];
  (p.child1 == old ? p.child1 : p.child2) = now;
}

// Recomputes the boxes from `from` up, as far as one changes.
void CAabbTree::Refit(int32_t from) {
  for (int32_t a = from; a >= 0; a = m_Nodes[a].parent) {
    SNode& na = m_Nodes[a];
    const SBox box = Union(m_Nodes[na.child1].box, m_Nodes[na.child2].box);
    if (Same(box, na.box)) break;
    na.box = box;
  }
}

// Gives `leaf` a new box. A circle moves little between calls, so the best place is near the
// old one: a leaf whose new box fits in its parent's stays (the boxes above are refitted),
// otherwise it is reinserted below the nearest ancestor whose box holds the new one (the
// root if none does).
void CAabbTree::MoveLeaf(int32_t leaf, const SBox& box) {
  const int32_t parent = m_Nodes[leaf].parent;
  m_Nodes[leaf].box = box;
  if (parent < 0) return;
  if (Contains(m_Nodes[parent].box, box)) {
    Refit(parent);
    return;
  }
  int32_t top = m_Nodes[parent].parent;
  while (top >= 0 && !Contains(m_Nodes[top].box, box)) top = m_Nodes[top].parent;
  RemoveLeaf(leaf);
  InsertLeaf(leaf, top >= 0 ? top : m_nRoot);
  ++m_nReinserted;
}

// Copies the tree into depth-first order, so that a subtree lies in one stretch of memory
// again: reinsertions scatter the nodes, and queries then miss the cache at most steps.
// The tree itself, and so the candidates, stay as they are.
void CAabbTree::Relayout() {
  m_nReinserted = 0;
  if (m_nRoot < 0) return;
  m_NodesTmp.Resize(m_Nodes.size());
  int32_t next = 0;
  m_Stack.Reset();
  m_Stack.Push(m_nRoot);
  // m_NodesTmp[new].parent holds the new parent; the children are the old indices until their
  // own turn renumbers them in the parent.
  m_NodesTmp[0] = m_Nodes[m_nRoot];
  m_NodesTmp[0].parent = -1;
  m_Nodes[m_nRoot].next = 0;  // the old node remembers its new index
  ++next;
  while (!m_Stack.Empty()) {
    const int32_t old = m_Stack.Pop();
    const int32_t fresh = m_Nodes[old].next;
    SNode& to = m_NodesTmp[fresh];
    if (to.child1 < 0) {
      m_Leaf[static_cast<uint32_t>(to.child2)] = fresh;
      continue;
    }
    const int32_t c1 = to.child1, c2 = to.child2;
    for (const int32_t c : {c1, c2}) {
      m_NodesTmp[next] = m_Nodes[c];
      m_NodesTmp[next].parent = fresh;
      m_Nodes[c].next = next++;
    }
    to.child1 = m_Nodes[c1].next;
    to.child2 = m_Nodes[c2].next;
    // The first child is taken next, so it follows its parent closely.
    m_Stack.Push(c2);
    m_Stack.Push(c1);
  }
  m_nRoot = 0;
  m_nFree = -1;
  for (auto k = static_cast<int32_t>(m_NodesTmp.size()) - 1; k >= next; --k) {
    m_NodesTmp[k].next = m_nFree;
    m_NodesTmp[k].child1 = -1;
    m_nFree = k;
  }
  m_Nodes.swap(m_NodesTmp);
}

// Swaps a child of `a` with a grandchild on the other side where that lowers the perimeter
// of the node that changes (a's own box stays). True if it swapped.
bool CAabbTree::Rotate(int32_t a) {
  const int32_t b = m_Nodes[a].child1, c = m_Nodes[a].child2;
  float bestGain = 0.0f;
  int32_t move = -1, into = -1, keep = -1;  // move `move` up into a, put `keep` under `into`
  // Swaps of `other` with a child of a's other child `inner`.
  auto consider = [&](int32_t other, int32_t inner) {
    const SNode& ni = m_Nodes[inner];
    if (ni.child1 < 0) return;
    const float p = Perimeter(ni.box);
    const SBox& ob = m_Nodes[other].box;
    const float g1 = p - Perimeter(Union(ob, m_Nodes[ni.child2].box));  // other <-> inner.child1
    const float g2 = p - Perimeter(Union(ob, m_Nodes[ni.child1].box));  // other <-> inner.child2
    if (g1 > bestGain) bestGain = g1, move = ni.child1, into = inner, keep = other;
    if (g2 > bestGain) bestGain = g2, move = ni.child2, into = inner, keep = other;
  };
  consider(b, c);
  consider(c, b);
  if (move < 0) return false;
  // `keep` (a's child on the other side of `into`) goes down into `into` in place of `move`,
  // and `move` takes keep's place under a.
  Replace(a, keep, move);
  Replace(into, move, keep);
  SNode& ni = m_Nodes[into];
  ni.box = Union(m_Nodes[ni.child1].box, m_Nodes[ni.child2].box);
  return true;
}

}  // namespace

std::unique_ptr<IBroadPhase> CreateAabbTree() { return CreateAabbTree(SAabbTreeDef{}); }

std::unique_ptr<IBroadPhase> CreateAabbTree(const SAabbTreeDef& def) { return std::make_unique<CAabbTree>(def); }

SAabbTreeStats GetAabbTreeStats(const IBroadPhase& broadPhase) {
  const auto* tree = dynamic_cast<const CAabbTree*>(&broadPhase);
  return tree ? tree->m_Stats : SAabbTreeStats{};
}

}  // namespace orv::detail
