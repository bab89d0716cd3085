#pragma once
// Helpers of the engine tests: the names a record list holds, the lines of a folder list,
// and a fixture with an empty source and destination folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/records/FileInfoList.h"
#include "engine/records/FolderList.h"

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

// The lines of a folder list, in its (sorted) order.
inline std::vector<std::string> Lines(TFolderList& list) {
  std::vector<std::string> lines;
  for (const TFolderLine& line : list.Lines()) lines.push_back(line.Line);
  return lines;
}

// A fixture whose test starts with empty folders FSource and FDest in a temporary folder.
class TSourceDestTest : public ::testing::Test {
 protected:
  TSourceDestTest() {
    std::filesystem::create_directories(FSource);
    std::filesystem::create_directories(FDest);
  }

  TTempDir FTemp;
  std::string FSource = FTemp / "src";
  std::string FDest = FTemp / "dst";
};

}  // namespace kiv::test
