// Sorting and searching of arrays, the two algorithms the core takes from
// <algorithm>, whose header costs every unit more than these few lines.
#pragma once

#include <cstddef>

#include "vec.hpp"

namespace qm {

// Sorts `items` by `less`, keeping the order of equal ones: a bottom-up
// merge sort, so that n items take n log n steps whatever their order.
template <typename T, typename Less>
void stable_sort(Vec<T>& items, Less less) {
  const std::size_t n = items.size();
  Vec<T> merged;
  merged.resize(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = lo + width < n ? lo + width : n;
      const std::size_t hi = mid + width < n ? mid + width : n;
      std::size_t a = lo;
      std::size_t b = mid;
      for (std::size_t out = lo; out < hi; ++out) {
        const bool take_b = b < hi && (a >= mid || less(items[b], items[a]));
        merged[out] = take_b ? items[b++] : items[a++];
      }
    }
    items.swap(merged);
  }
}

// The first position in sorted `items` that does not come before `key`, as
// `less(item, key)` says; items.size() when every item does.
template <typename T, typename Key, typename Less>
std::size_t lower_bound(const Vec<T>& items, const Key& key, Less less) {
  std::size_t lo = 0;
  std::size_t hi = items.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (less(items[mid], key)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace qm
