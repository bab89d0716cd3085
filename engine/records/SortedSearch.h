#pragma once
// The binary search of the suite's sorted lists: Index ends on a match or on the position
// where the key would be inserted. With equal keys any one of them may be found.

namespace kiv {

// CompareAt(i) compares item i with the key wanted: < 0, 0 or > 0.
template <typename TCompareAt>
bool SortedSearch(int count, TCompareAt compareAt, int& index) {
  int low = 0;
  int high = count - 1;
  bool found = false;
  while (high >= low) {
    const int mid = low + (high - low) / 2;
    const int result = compareAt(mid);
    if (result < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (result == 0) {
        low = mid;
        found = true;
      }
    }
  }
  index = low;
  return found;
}

}  // namespace kiv
