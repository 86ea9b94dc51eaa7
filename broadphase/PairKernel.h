// The pair test of one circle (the probe) against a contiguous run of packed circles, in two
// forms with the same float expression: plain C++ and AVX2 (eight circles per step). Methods
// write their loops once as templates over the kernel and hand them to RunBest, which compiles
// the AVX2 instance inside a function with target("avx2") and flatten, so the same loop runs on
// any x86-64. The arrays may be read up to 7 entries past a run's end, which the packed tables'
// padding allows.
#pragma once
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "broadphase/Circles.h"

namespace orv::detail {

struct CProbe {
  float x, y, r;
  uint32_t id;   // the caller's index
  float reach2;  // with equal radii: (r + r)^2, the same for every pair
};

// kUniform: every circle has the probe's radius, and the radius arrays are not read.
struct CScalarKernel {
  template <bool kUniform>
  static bool Touch(const CProbe& p, float x, float y, float r) {
    const float dx = x - p.x, dy = y - p.y;
    if constexpr (kUniform) {
      return dx * dx + dy * dy < p.reach2;
    } else {
      const float s = r + p.r;
      return dx * dx + dy * dy < s * s;
    }
  }

  // Appends every pair of the probe with the count circles at x, y, r, id.
  template <bool kUniform>
  static void TestRun(const CProbe& p, const float* x, const float* y, const float* r, const uint32_t* id, size_t count,
                      std::vector<IndexPair>& pairs) {
    for (size_t k = 0; k < count; ++k)
      if (Touch<kUniform>(p, x[k], y[k], r[k])) pairs.push_back(MakePair(p.id, id[k]));
  }

  // Appends every pair of the probe with the circles from the first on, up to the first whose
  // low bound lo exceeds `hi` (lo ascending, ended by +infinity entries); returns how many it
  // passed.
  template <bool kUniform>
  static size_t SweepRun(const CProbe& p, float hi, const float* lo, const float* x, const float* y, const float* r,
                         const uint32_t* id, std::vector<IndexPair>& pairs) {
    size_t k = 0;
    for (; lo[k] <= hi; ++k)
      if (Touch<kUniform>(p, x[k], y[k], r[k])) pairs.push_back(MakePair(p.id, id[k]));
    return k;
  }
};

struct CAvx2Kernel {
  template <bool kUniform>
  __attribute__((target("avx2"))) static unsigned Touch8(__m256 px, __m256 py, __m256 pr, __m256 reach2, const float* x,
                                                         const float* y, const float* r) {
    const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(x), px);
    const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(y), py);
    const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
    __m256 s2 = reach2;
    if constexpr (!kUniform) {
      const __m256 s = _mm256_add_ps(_mm256_loadu_ps(r), pr);
      s2 = _mm256_mul_ps(s, s);
    }
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d2, s2, _CMP_LT_OQ)));
  }

  static void Emit(unsigned bits, uint32_t probe, const uint32_t* id, std::vector<IndexPair>& pairs) {
    while (bits) {
      pairs.push_back(MakePair(probe, id[__builtin_ctz(bits)]));
      bits &= bits - 1;
    }
  }

  template <bool kUniform>
  __attribute__((target("avx2"))) static void TestRun(const CProbe& p, const float* x, const float* y, const float* r,
                                                      const uint32_t* id, size_t count, std::vector<IndexPair>& pairs) {
    const __m256 px = _mm256_set1_ps(p.x), py = _mm256_set1_ps(p.y), pr = _mm256_set1_ps(p.r);
    const __m256 reach2 = _mm256_set1_ps(p.reach2);
    for (size_t k = 0; k < count; k += 8) {
      unsigned bits = Touch8<kUniform>(px, py, pr, reach2, x + k, y + k, r + k);
      if (count - k < 8) bits &= (1u << (count - k)) - 1u;
      Emit(bits, p.id, id + k, pairs);
    }
  }

  template <bool kUniform>
  __attribute__((target("avx2"))) static size_t SweepRun(const CProbe& p, float hi, const float* lo, const float* x,
                                                         const float* y, const float* r, const uint32_t* id,
                                                         std::vector<IndexPair>& pairs) {
    const __m256 px = _mm256_set1_ps(p.x), py = _mm256_set1_ps(p.y), pr = _mm256_set1_ps(p.r);
    const __m256 reach2 = _mm256_set1_ps(p.reach2), vhi = _mm256_set1_ps(hi);
    for (size_t k = 0;; k += 8) {
      // lo ascends, so the lanes past `hi` are a suffix of the eight.
      const unsigned past =
          static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(lo + k), vhi, _CMP_GT_OQ)));
      const unsigned bits = Touch8<kUniform>(px, py, pr, reach2, x + k, y + k, r + k) & ~past;
      Emit(bits, p.id, id + k, pairs);
      if (past) return k + static_cast<size_t>(__builtin_ctz(past));
    }
  }
};

// Runs loop.template operator()<Kernel, kUniform>() with the AVX2 kernel when avx2 is set, else
// the plain one; kUniform as `uniform` says.
template <class Kernel, class Loop>
void RunWith(bool uniform, Loop& loop) {
  if (uniform)
    loop.template operator()<Kernel, true>();
  else
    loop.template operator()<Kernel, false>();
}

template <class Loop>
__attribute__((target("avx2"), flatten)) void RunAvx2(bool uniform, Loop& loop) {
  RunWith<CAvx2Kernel>(uniform, loop);
}

template <class Loop>
void RunBest(bool avx2, bool uniform, Loop&& loop) {
  if (avx2)
    RunAvx2(uniform, loop);
  else
    RunWith<CScalarKernel>(uniform, loop);
}

}  // namespace orv::detail
