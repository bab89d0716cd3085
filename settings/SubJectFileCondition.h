#pragma once
// Include and exclude pattern lists of an entry, one pattern a line.

#include <string>
#include <vector>

namespace kiv {

class TSubJectFileCondition {
 public:
  std::vector<std::string> ConditionList;    // "対象": a name must match one of these
  std::vector<std::string> NoConditionList;  // "除外": a name matching one of these is left out

  void Assign(const TSubJectFileCondition& source) {
    ConditionList = source.ConditionList;
    NoConditionList = source.NoConditionList;
  }
};

}  // namespace kiv
