// Sorting of float keys that carry a 32-bit value each, used by the methods that sweep.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::detail {

// Buffers of one sorter, kept between sorts so that a frame allocates nothing once warm.
struct CSortScratch {
  std::vector<uint32_t> keys, keys2, values2;
};

// Sorts keys[0..n) ascending, moving values[k] along with keys[k]; stable. Keys are not NaN
// (infinities sort last or first as their sign says; -0 before +0). LSD radix sort by bytes,
// passes whose byte is the same for every key skipped; small counts by insertion.
void SortByKey(float* keys, uint32_t* values, size_t n, CSortScratch& scratch);

// Insertion sort of keys[0..n) with values moved alongside, for lists that are nearly sorted
// already; gives up after `budget` moves and returns false, the arrays then holding the same
// entries in some order.
bool InsertionSortByKey(float* keys, uint32_t* values, size_t n, size_t budget);

}  // namespace orv::detail
