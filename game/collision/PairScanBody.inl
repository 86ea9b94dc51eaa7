// Kernel bodies, compiled once per instruction set: the including namespace defines VF (the
// float vector), kW (its lanes), Load, Set1, CloseMask (lanes closer than 6.0 as bits) and
// the same with the lanes at distance 0 as well, and EmitLanes (writes j + lane for each set bit of a one-vector mask, ascending, to pOut[nOut]
// on; may write up to kW entries past the last).

// Writes the index of each set bit of nMask (lanes of the vectors at j) to pOut[nOut...].
__attribute__((always_inline)) inline int32_t Emit(uint32_t nMask, int32_t j, int32_t* pOut, int32_t nOut) {
  nOut = EmitLanes(nMask & ((1u << kW) - 1u), j, pOut, nOut);
  if (nMask >> kW) nOut = EmitLanes(nMask >> kW, j + kW, pOut, nOut);
  return nOut;
}

// Indices j in [nBegin, nEnd) whose position is closer than 6.0 to (fX, fY), ascending, to
// pOut; returns their number. Reads up to kW - 1 floats past nEnd.
__attribute__((always_inline)) inline int32_t ScanRange(float fX, float fY, const float* pX, const float* pY,
                                                        int32_t nBegin, int32_t nEnd, int32_t* pOut) {
  const VF vX = Set1(fX), vY = Set1(fY);
  int32_t nOut = 0;
  int32_t j = nBegin;
  for (; j + 2 * kW <= nEnd; j += 2 * kW) {
    const uint32_t m0 = CloseMask(Load(pX + j), Load(pY + j), vX, vY);
    const uint32_t m1 = CloseMask(Load(pX + j + kW), Load(pY + j + kW), vX, vY);
    if (m0 | m1) nOut = Emit(m0 | (m1 << kW), j, pOut, nOut);
  }
  for (; j < nEnd; j += kW) {
    uint32_t m = CloseMask(Load(pX + j), Load(pY + j), vX, vY);
    const int32_t nLeft = nEnd - j;
    if (nLeft < kW) m &= (1u << nLeft) - 1u;
    if (m) nOut = Emit(m, j, pOut, nOut);
  }
  return nOut;
}

int64_t CountPairs(const float* pX, const float* pY, int32_t n) {
  int64_t llFound = 0;
  for (int32_t i = 0; i < n; ++i) {
    const VF vX = Set1(pX[i]), vY = Set1(pY[i]);
    int32_t j = i + 1;
    for (; j + 2 * kW <= n; j += 2 * kW) {
      const uint32_t m0 = CloseMask(Load(pX + j), Load(pY + j), vX, vY);
      const uint32_t m1 = CloseMask(Load(pX + j + kW), Load(pY + j + kW), vX, vY);
      if (m0 | m1) llFound += __builtin_popcount(m0 | (m1 << kW));
    }
    for (; j < n; j += kW) {
      uint32_t m = CloseMask(Load(pX + j), Load(pY + j), vX, vY);
      const int32_t nLeft = n - j;
      if (nLeft < kW) m &= (1u << nLeft) - 1u;
      if (m) llFound += __builtin_popcount(m);
    }
  }
  return llFound;
}

int64_t FindPairs(const float* pX, const float* pY, int32_t n, int32_t* pRow, int32_t* pPairs, int64_t nCapacity) {
  int64_t llFound = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t nHits = ScanRange(pX[i], pY[i], pX, pY, i + 1, n, pRow);
    for (int32_t k = 0; k < nHits; ++k, ++llFound) {
      if (llFound >= nCapacity) continue;
      pPairs[2 * llFound] = i;
      pPairs[2 * llFound + 1] = pRow[k];
    }
  }
  return llFound;
}

void ScanGrid(SGridScan& s) {
  const int32_t nx = s.nCellsX, ny = s.nCellsY;
  int64_t llCandidates = 0, llPairs = 0;
  bool bListedTwice = false;
  for (int32_t cy = 0; cy < ny; ++cy) {
    const int32_t* pRow = s.pCellStart + static_cast<int64_t>(cy) * nx;
    const int32_t* pBelow = cy + 1 < ny ? pRow + nx : nullptr;
    for (int32_t cx = 0; cx < nx; ++cx) {
      const int32_t nBegin = pRow[cx], nEnd = pRow[cx + 1];
      if (nBegin == nEnd) continue;
      // Own cell and its right neighbour are one run in the sorted order, as are the three
      // cells below.
      const int32_t nRight = cx + 1 < nx ? cx + 2 : cx + 1;
      const int32_t nEnd1 = pRow[nRight];
      const int32_t nBegin2 = pBelow ? pBelow[cx > 0 ? cx - 1 : 0] : 0;
      const int32_t nEnd2 = pBelow ? pBelow[nRight] : 0;
      for (int32_t k = nBegin; k < nEnd; ++k) {
        llCandidates += (nEnd1 - k - 1) + (nEnd2 - nBegin2);
        const int32_t n1 = ScanRange(s.pX[k], s.pY[k], s.pX, s.pY, k + 1, nEnd1, s.pHits);
        const int32_t n2 = ScanRange(s.pX[k], s.pY[k], s.pX, s.pY, nBegin2, nEnd2, s.pHits + n1);
        for (int32_t h = 0; h < n1 + n2; ++h) {
          const int32_t m = s.pHits[h];
          // A ball listed twice is no pair with itself (its two entries coincide).
          if (s.pX[k] == s.pX[m] && s.pY[k] == s.pY[m] && s.ppBalls[s.pBall[k]] == s.ppBalls[s.pBall[m]]) {
            bListedTwice = true;
            continue;
          }
          ++llPairs;
          if (s.pPairs && llPairs <= s.nPairCapacity) {
            s.pPairs[2 * llPairs - 2] = s.pBall[k];
            s.pPairs[2 * llPairs - 1] = s.pBall[m];
          }
          // Without branches: an uncovered k takes m, else an uncovered m takes k, else the
          // write goes to the spare entry; both are covered afterwards in every case.
          const bool bTakeK = !s.pCovered[k], bTakeM = !s.pCovered[m];
          s.pPartner[bTakeK ? k : (bTakeM ? m : s.nSpare)] = bTakeK ? m : k;
          s.pCovered[k] = s.pCovered[m] = 1;
        }
      }
    }
  }
  s.llCandidates = llCandidates;
  s.llPairs = llPairs;
  s.bListedTwice = bListedTwice;
}

// Bits of the lanes of a run of nLeft entries (none for nLeft <= 0, all 32 from 32 on).
__attribute__((always_inline)) inline uint32_t RunMask(int32_t nLeft) {
  const int32_t n = nLeft < 0 ? 0 : (nLeft > 32 ? 32 : nLeft);
  return static_cast<uint32_t>((uint64_t{1} << n) - 1u);
}

// Entries of [nBegin, nEnd) closer than 6.0 to entry k at (vX, vY), another entry of k's own
// ball excepted: their number, and the first of them (INT32_MAX if none). The first kWindow
// floats are tested without a branch on the run's length (the usual run at any density
// fits: the branches that a varying length takes cost more than the tests); longer runs go
// on in a loop. Reads up to kWindow + kW - 1 floats past nBegin and past nEnd.
// With kLower, k (the smallest so far, as k only grows) also becomes the lower of each.
template <int32_t kWindow, bool kLower = false>
__attribute__((always_inline)) inline int32_t CloseInRun(const SGridScan& s, int32_t k, VF vX, VF vY, int32_t nBegin,
                                                         int32_t nEnd, int32_t& nFirst, bool& bListedTwice) {
  uint32_t nClose = 0, nZero = 0;
  for (int32_t c = 0; c < kWindow / kW; ++c) {
    uint32_t z;
    const uint32_t m = CloseMask(Load(s.pX + nBegin + c * kW), Load(s.pY + nBegin + c * kW), vX, vY, z);
    nClose |= m << (c * kW);
    nZero |= z << (c * kW);
  }
  nClose &= RunMask(nEnd - nBegin);
  if (nZero & nClose) nClose &= ~SameBall(s, k, nBegin, nZero & nClose, bListedTwice);
  int32_t nFound = __builtin_popcount(nClose);
  nFirst = nClose ? nBegin + __builtin_ctz(nClose) : INT32_MAX;
  if (kLower)
    for (uint32_t m = nClose; m; m &= m - 1) {
      int32_t& nLower = s.pLower[nBegin + __builtin_ctz(m)];
      nLower = nLower < k ? nLower : k;
    }
  for (int32_t j = nBegin + kWindow; j < nEnd; j += kW) {
    uint32_t z;
    uint32_t m = CloseMask(Load(s.pX + j), Load(s.pY + j), vX, vY, z) & RunMask(nEnd - j);
    if (z & m) m &= ~SameBall(s, k, j, z & m, bListedTwice);
    if (m && nFirst == INT32_MAX) nFirst = j + __builtin_ctz(m);
    nFound += __builtin_popcount(m);
    if (kLower)
      for (; m; m &= m - 1) {
        int32_t& nLower = s.pLower[j + __builtin_ctz(m)];
        nLower = nLower < k ? nLower : k;
      }
  }
  return nFound;
}

// Each ball looks forward (the rest of its cell and the right one, the three cells below:
// the pairs and the upper). Dense (DenseEntry): it also looks backward (the three cells
// above, the left cell and its own cell up to itself: the lower), so that no entry but its
// own two is written. Sparse: each entry found forward takes the ball as its lower unless it
// has one already (the first to find it is the smallest), which costs less than the backward
// look when few balls are close. Ball by ball, not cell by cell: the frame of empty cells
// gives every ball all its neighbours, so nothing depends on where the cells end.
void ScanSparse(SGridScan& s) {
  const int32_t nW = s.nCellsX;
  const int32_t* const pStart = s.pCellStart;
  const int32_t m = pStart[static_cast<int64_t>(nW) * s.nCellsY];
  int64_t llCandidates = 0, llPairs = 0;
  bool bListedTwice = false;
  std::fill(s.pLower, s.pLower + m, INT32_MAX);
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = s.pCellOf[k];
    const int32_t nEnd1 = pStart[c + 2];
    const int32_t nBegin2 = pStart[c + nW - 1], nEnd2 = pStart[c + nW + 2];
    // What the pairwise scan counts for this ball.
    llCandidates += (nEnd1 - k - 1) + (nEnd2 - nBegin2);
    const VF vX = Set1(s.pX[k]), vY = Set1(s.pY[k]);
    int32_t nFirst1, nFirst2;
    llPairs += CloseInRun<8, true>(s, k, vX, vY, k + 1, nEnd1, nFirst1, bListedTwice);
    llPairs += CloseInRun<8, true>(s, k, vX, vY, nBegin2, nEnd2, nFirst2, bListedTwice);
    s.pUpper[k] = nFirst1 != INT32_MAX ? nFirst1 : nFirst2;
    TakePartner(s, k, m);  // every earlier entry has looked forward: k's lower is final
  }
  s.llCandidates = llCandidates;
  s.llPairs = llPairs;
  s.bListedTwice = bListedTwice;
}

// Entry k's upper and lower from the rows around it; adds what it finds to the counters.
__attribute__((always_inline)) inline void DenseEntry(SGridScan& s, int32_t k, int64_t& llCandidates, int64_t& llPairs,
                                                      bool& bListedTwice) {
  const int32_t nW = s.nCellsX;
  const int32_t* const pStart = s.pCellStart;
  const int32_t c = s.pCellOf[k];
  const int32_t nEnd1 = pStart[c + 2];
  const int32_t nBegin2 = pStart[c + nW - 1], nEnd2 = pStart[c + nW + 2];
  llCandidates += (nEnd1 - k - 1) + (nEnd2 - nBegin2);
  const VF vX = Set1(s.pX[k]), vY = Set1(s.pY[k]);
  int32_t nFirst1, nFirst2;
  const int32_t nBegin3 = pStart[c - nW - 1], nEnd3 = pStart[c - nW + 2];
  const int32_t nBegin4 = pStart[c - 1];
  int32_t nFirst3, nFirst4 = INT32_MAX;
  llPairs += CloseInRun<8>(s, k, vX, vY, k + 1, nEnd1, nFirst1, bListedTwice);
  llPairs += CloseInRun<16>(s, k, vX, vY, nBegin2, nEnd2, nFirst2, bListedTwice);
  CloseInRun<16>(s, k, vX, vY, nBegin3, nEnd3, nFirst3, bListedTwice);
  // Dense: the row above nearly always holds the lower, and this branch is then foreseen.
  if (nFirst3 == INT32_MAX) CloseInRun<8>(s, k, vX, vY, nBegin4, k, nFirst4, bListedTwice);
  s.pUpper[k] = nFirst1 != INT32_MAX ? nFirst1 : nFirst2;
  s.pLower[k] = nFirst3 != INT32_MAX ? nFirst3 : nFirst4;
}

void ScanDense(SGridScan& s, int32_t kBegin, int32_t kEnd, int32_t kPartnersFrom) {
  const int32_t m = s.pCellStart[static_cast<int64_t>(s.nCellsX) * s.nCellsY];
  int64_t llCandidates = 0, llPairs = 0;
  bool bListedTwice = false;
  const int32_t kTakeFrom = std::min(std::max(kBegin, kPartnersFrom), kEnd);
  for (int32_t k = kBegin; k < kTakeFrom; ++k) DenseEntry(s, k, llCandidates, llPairs, bListedTwice);
  for (int32_t k = kTakeFrom; k < kEnd; ++k) {
    DenseEntry(s, k, llCandidates, llPairs, bListedTwice);
    TakePartner(s, k, m);
  }
  s.llCandidates = llCandidates;
  s.llPairs = llPairs;
  s.bListedTwice = bListedTwice;
}
