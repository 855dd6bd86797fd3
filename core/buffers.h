// Byte buffers compared and shown as hex text, byte order swaps, and the
// in-place quicksort that the lists of the program share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// True when the lengths are equal and every byte matches.
bool CompareBuffers(const void* p, const void* q, size_t lengthP, size_t lengthQ);
// True when the first length bytes are equal.
bool SameBytes(const void* p, const void* q, size_t length);
// The number of positions among the first n at which the buffers differ.
size_t CountDiffBytes(const void* p, const void* q, size_t n);

// The four bytes reversed.
uint32_t SwapEndian32(uint32_t v);
// The two low bytes exchanged; the high word unchanged.
uint32_t SwapEndian16(uint32_t v);

// A blank and two upper-case hex digits per byte (" 0A FF").
std::string BytesToHexStr(const void* buffer, size_t count);
// Two upper-case hex digits per byte, nothing between them ("0AFF").
std::string BytesToHex(const void* buffer, size_t count);
// Decodes pairs of hex digits (high digit first, either case) into buffer,
// at most bufferSize bytes; a pair that is not hex gives 0, and the last
// digit of a text of odd length is ignored. Returns the bytes written.
size_t HexToBytes(std::string_view hex, void* buffer, size_t bufferSize);

// In-place quicksort around the middle element of each range, not stable.
// compare(item, pivot) < 0 when item sorts before the pivot. The smaller
// side is sorted by recursion and the larger one in the loop, so the depth
// stays logarithmic whatever the order; the scans stay inside the range even
// when compare is not a consistent order.
template <class T, class Compare>
void QuickSortRange(std::vector<T>& list, ptrdiff_t lo, ptrdiff_t hi, Compare& compare) {
  using std::swap;
  auto at = [&list](ptrdiff_t k) -> T& { return list[static_cast<size_t>(k)]; };
  while (lo < hi) {
    ptrdiff_t i = lo, j = hi, p = lo + (hi - lo) / 2;
    do {
      while (i < hi && compare(at(i), at(p)) < 0) ++i;
      while (j > lo && compare(at(j), at(p)) > 0) --j;
      if (i <= j) {
        if (i != j) swap(at(i), at(j));
        // Keep following the pivot element as it moves.
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    // Left to sort: [lo, j] and [i, hi].
    if (j - lo < hi - i) {
      if (lo < j) QuickSortRange(list, lo, j, compare);
      lo = i;
    } else {
      if (i < hi) QuickSortRange(list, i, hi, compare);
      hi = j;
    }
  }
}

// Sorts the list with compare(item, pivot) -> int; lists of fewer than two
// items are left alone. Extra data for the comparison is captured by the
// compare function.
template <class T, class Compare>
void SortList(std::vector<T>& list, Compare compare) {
  if (list.size() < 2) return;
  QuickSortRange(list, 0, static_cast<ptrdiff_t>(list.size()) - 1, compare);
}

// Sorts by the locale's case-sensitive text order (strcoll); whatever the
// items carry besides their text moves with it. key(item) gives the text.
template <class T, class Key>
void SortStringList(std::vector<T>& list, Key key) {
  SortList(list, [&key](const T& a, const T& b) { return std::strcoll(key(a).c_str(), key(b).c_str()); });
}
void SortStringList(std::vector<std::string>& list);
