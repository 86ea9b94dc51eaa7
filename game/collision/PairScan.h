// Vector kernels of the collision tests: find the pairs of packed positions whose centres are
// closer than 6.0, with exactly the pair test's single-precision arithmetic: for the ball a
// of a row and a candidate b, dx = b.x - a.x, dy = b.y - a.y, contact when
// dx * dx + dy * dy < 36.0f (no fused multiply-add; NaN is never a contact). The squared
// distance is symmetric bit for bit, so each unordered pair needs one test.
// Each kernel exists for SSE2 (the x86-64 baseline) and AVX2; the AVX-512 set has its own
// grid scan (16 lanes, mask registers) and AVX2's other kernels. PairKernels picks a set at
// run time, so the same program runs on every x86-64 processor.
#pragma once
#include <cstdint>

class CBall_Object;

// Floats readable after the last position of every packed array (set to NaN): the kernels
// load whole vectors and mask the lanes past a range's end.
constexpr int32_t kPairScanPad = 16;

// Sets the kPairScanPad floats after the n positions of pX and pY to NaN (never a contact).
void PadPositions(float* pX, float* pY, int32_t n);

// Counts per bucket become each bucket's first index, in place: p[k] = p[0] + ... + p[k - 1].
// Returns the sum of all n counts.
int32_t CountsToStarts(int32_t* p, int32_t n);

enum class EPairKernel : int32_t {
  Auto,  // AVX-512 (F, BW, VL) where the processor has it, else AVX2 where it has that, else SSE2
  Sse2,
  Avx2,
  Avx512,
};

// Cell-sorted positions of a uniform grid and what one pass writes. Cells are numbered row
// by row (cell (cx, cy) is cy * nCellsX + cx); the balls of cell c are pX/pY/pBall
// [pCellStart[c], pCellStart[c + 1]). The nearest scan needs the grid framed by empty cells:
// the first and the last row and the last column empty, and pCellStart[-1] readable.
struct SGridScan {
  const float* pX;
  const float* pY;
  const int32_t* pBall;           // index into ppBalls of each sorted entry (pairwise scan only)
  CBall_Object* const* ppSorted;  // the ball of each sorted entry
  const int32_t* pCellStart;      // nCellsX * nCellsY + 1 entries
  const int32_t* pCellOf;         // the cell of each sorted entry (nearest scan only)
  int32_t nCellsX, nCellsY;
  CBall_Object* const* ppBalls;  // the group (read only: a ball listed twice is no pair)
  uint8_t* pCovered;             // per sorted entry, all 0 on entry: in a response this pass
  int32_t* pPartner;             // per sorted entry, all -1 on entry: the partner's sorted entry;
  int32_t nSpare;                // an entry of pPartner past the sorted ones (written, never read)
  int32_t* pHits;                // scratch: the number of sorted balls + kPairScanPad entries
  int32_t* pPairs;               // optional: (p, q) group indices of each pair found, up to nPairCapacity
  int64_t nPairCapacity;
  // Written by pfnScanGridNearest instead of pCovered/pPartner/pPairs, per sorted entry (the
  // number of sorted balls entries each): the smallest entry before it and the smallest entry
  // after it closer than 6.0 (another entry of its own ball excepted), INT32_MAX if none.
  int32_t* pLower;
  int32_t* pUpper;
  // Written by pfnScanGridNearest, per sorted entry: the ball it takes as partner (see
  // pfnScanGrid), null if none. ppSorted must hold a null at the entry after the sorted ones.
  CBall_Object** ppPartnerOut;
  // Results: candidate pairs tested and pairs found (closer than 6.0).
  int64_t llCandidates;
  int64_t llPairs;
  bool bListedTwice;  // two entries of one ball were among the candidates found close
};

struct SPairKernels {
  const char* szName;
  // Pairs i < j < n of pX/pY closer than 6.0.
  int64_t (*pfnCountPairs)(const float* pX, const float* pY, int32_t n);
  // The same; also writes the first nCapacity pairs found to pPairs as (i, j), ascending by i
  // and then j. pRow is scratch of n + kPairScanPad entries. Returns the number of pairs found.
  int64_t (*pfnFindPairs)(const float* pX, const float* pY, int32_t n, int32_t* pRow, int32_t* pPairs,
                          int64_t nCapacity);
  // Tests each ball against the later balls of its cell and the right neighbour cell, and
  // against the three cells below (left, same, right): every unordered pair of balls in
  // the same or adjacent cells exactly once. For each pair (p, q) found, in scan order:
  // an uncovered p gets partner q and both are covered; else an uncovered q gets partner p
  // and is covered; else nothing is written. The balls themselves are not written.
  void (*pfnScanGrid)(SGridScan& scan);
  // The same cells, counters and partners without visiting the pairs one by one: fills
  // pLower and pUpper, vector lane by vector lane, and takes each entry's partner from them
  // once its own and its lower's are final: with no lower, its upper; with lower l, l unless
  // that pair was l's first as well (l has no lower and its upper is this entry: l took it).
  void (*pfnScanGridNearest)(SGridScan& scan);
  // pfnScanGridNearest's dense form (IsDenseGrid) over the entries [kBegin, kEnd) only: their
  // lowers, uppers and counters, and the partners of those from kPartnersFrom on (every
  // entry's partner needs the final lower and upper of its lower, which lies at most one row
  // of cells and one cell before it). The counters and bListedTwice are this range's. Ranges
  // split at cell boundaries can run at once on different threads, each with its own scan
  // record; the partners left out are taken with TakePartners once the earlier range is done.
  void (*pfnScanGridNearestDense)(SGridScan& scan, int32_t kBegin, int32_t kEnd, int32_t kPartnersFrom);
};

// Whether pfnScanGridNearest takes its dense form: at least two sorted entries per cell on
// average.
inline bool IsDenseGrid(const SGridScan& scan) {
  const int64_t nCells = static_cast<int64_t>(scan.nCellsX) * scan.nCellsY;
  return scan.pCellStart[nCells] >= 2 * nCells;
}

// The partners of the entries [kBegin, kEnd) as pfnScanGridNearest takes them, once the
// lowers and uppers of these entries and of all their lowers are final.
void TakePartners(const SGridScan& scan, int32_t kBegin, int32_t kEnd);

// The kernels for eKernel; null when the processor cannot run them (AVX2 without AVX2).
const SPairKernels* PairKernels(EPairKernel eKernel);
// pKernels becomes the kernels for eKernel; false, with pKernels unchanged, when the processor
// cannot run them.
bool SelectPairKernels(EPairKernel eKernel, const SPairKernels*& pKernels);
