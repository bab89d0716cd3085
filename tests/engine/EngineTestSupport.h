#pragma once
// Helpers of the engine tests: the names a record list holds.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/FileInfoList.h"

namespace kiv::test {

// Relative names of the records, in list order.
inline std::vector<std::string> RelativeNames(const TFileInfoList& list) {
  std::vector<std::string> names;
  for (const auto& record : list) names.push_back(record->RelativeName());
  return names;
}

// The same, sorted: for scans, whose order is the directory's.
inline std::vector<std::string> SortedRelativeNames(const TFileInfoList& list) {
  std::vector<std::string> names = RelativeNames(list);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kiv::test
