/*
 * Sorts float keys and carries their uint32 values along. Short arrays use insertion sort. Longer
 * ones use a four-pass radix sort by byte, lowest byte first, over an order-preserving integer
 * image of the keys, with scratch from the caller so that repeated calls can reuse their buffers.
 * InsertionSortByKey can also give up once its element shifts exceed a budget.
 */
#include "broadphase/RadixSort.h"

#include <bit>
#include <cstring>
#include <utility>

namespace orv::detail {

namespace {

// Order-preserving map of a float's bits to an unsigned integer.
inline uint32_t SortableBits(float f) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  // Negative floats get all bits flipped and others only the sign bit, so unsigned order matches
  // float order: -1.0f (0xBF800000) maps to 0x407FFFFF, below 1.0f's image 0xBF800000.
  return bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) | 0x80000000u);
}

inline float FromSortableBits(uint32_t u) {
  // Inverts the map: a set top bit marks a key that was not negative, so only the sign bit flips
  // back; otherwise every bit flips.
  const uint32_t bits = u ^ (((u >> 31) - 1u) | 0x80000000u);
  return std::bit_cast<float>(bits);
}

constexpr size_t kInsertionLimit = 48;

}  // namespace

bool InsertionSortByKey(float* keys, uint32_t* values, size_t n, size_t budget) {
  size_t moves = 0;
  for (size_t i = 1; i < n; ++i) {
    const float key = keys[i];
    // Keys already in place cost one comparison, so nearly sorted input runs in about linear time;
    // the strict < keeps equal keys in their order.
    if (!(key < keys[i - 1])) continue;
    const uint32_t value = values[i];
    size_t j = i;
    do {
      keys[j] = keys[j - 1];
      values[j] = values[j - 1];
      --j;
    } while (j > 0 && key < keys[j - 1]);
    keys[j] = key;
    values[j] = value;
    moves += i - j;
    // Gives up with the arrays only partly sorted, though still holding the same key and value
    // pairs.
    if (moves > budget) return false;
  }
  return true;
}

void SortByKey(float* keys, uint32_t* values, size_t n, CSortScratch& scratch) {
  if (n <= kInsertionLimit) {
    InsertionSortByKey(keys, values, n, SIZE_MAX);
    return;
  }
  scratch.keys.resize(n);
  scratch.keys2.resize(n);
  scratch.values2.resize(n);
  uint32_t* k0 = scratch.keys.data();
  uint32_t* k1 = scratch.keys2.data();
  uint32_t* v0 = values;
  uint32_t* v1 = scratch.values2.data();
  uint32_t counts[4][256] = {};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t u = SortableBits(keys[i]);
    k0[i] = u;
    ++counts[0][u & 0xFF];
    ++counts[1][(u >> 8) & 0xFF];
    ++counts[2][(u >> 16) & 0xFF];
    ++counts[3][u >> 24];
  }
  for (int pass = 0; pass < 4; ++pass) {
    uint32_t* count = counts[pass];
    const unsigned shift = 8u * static_cast<unsigned>(pass);
    // A pass in which every key has the same byte is skipped without swapping the buffers, so the
    // number of passes actually run may be odd.
    if (count[(k0[0] >> shift) & 0xFF] == n) continue;  // every key has this byte
    uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const uint32_t c = count[b];
      count[b] = sum;
      sum += c;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint32_t u = k0[i];
      const uint32_t at = count[(u >> shift) & 0xFF]++;
      k1[at] = u;
      v1[at] = v0[i];
    }
    std::swap(k0, k1);
    std::swap(v0, v1);
  }
  for (size_t i = 0; i < n; ++i) keys[i] = FromSortableBits(k0[i]);
  // After an odd number of passes the values sit in scratch and are copied back; the keys are
  // always written back above.
  if (v0 != values) std::memcpy(values, v0, n * sizeof(uint32_t));
}

}  // namespace orv::detail
