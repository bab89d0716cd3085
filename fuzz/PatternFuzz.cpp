// The include and exclude patterns on arbitrary text: name patterns and pattern lists,
// bracketed special conditions (sizes, time ranges, attributes, regular expressions) and
// absolute folders, applied to arbitrary names. Input lines: the pattern, an exclude
// pattern, a folder exclusion, then names (folders before the last "/").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "engine/filter/FileCondition.h"
#include "engine/filter/FolderFilter.h"
#include "engine/filter/WildcardMatch.h"
#include "engine/records/FileInfoList.h"
#include "platform/KivError.h"
#include "settings/DateTime.h"
#include "settings/SubJectFileCondition.h"

namespace {

std::vector<std::string> SplitLines(std::string_view text, size_t most) {
  std::vector<std::string> lines;
  while (lines.size() < most) {
    const size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::unique_ptr<kiv::TBackupFileInfo> Record(const std::string& relativeName, int64_t size) {
  auto record = std::make_unique<kiv::TBackupFileInfo>();
  const size_t slash = relativeName.rfind('/');
  record->SetFileName("/src/", slash == std::string::npos ? "" : relativeName.substr(0, slash),
                      slash == std::string::npos ? relativeName : relativeName.substr(slash + 1));
  record->Size = size;
  record->MTime = kiv::FileTimeFromLocal(kiv::EncodeDateTime(2022, 1, 15, 12, 0, 0) + static_cast<double>(size % 1000));
  record->Attr = static_cast<int32_t>(size & 0x7FF);
  return record;
}

void CheckCondition(const std::string& line, kiv::TPatternUse use,
                    const std::vector<std::string>& names) {
  try {
    const kiv::TFileCondition condition(line, use);
    uint64_t size = 0;
    for (const std::string& name : names) {
      size = (size * 7919 + name.size() * 104729) % (uint64_t{1} << 40);
      condition.MatchesName(name);
      condition.RegexSearch(name);
      condition.Matches(*Record(name, static_cast<int64_t>(size)));
    }
  } catch (const kiv::TKivError& error) {
    kiv::fuzz::Note("condition", error);  // an invalid regular expression is refused
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = SplitLines(kiv::fuzz::AsText(data, size), 12);
  const std::string& pattern = lines[0];
  const std::vector<std::string> names(lines.begin() + std::min<size_t>(lines.size(), 3),
                                       lines.end());

  kiv::IsSpecialLine(pattern);
  kiv::IsAbsoluteFolderLine(pattern);
  CheckCondition(pattern, kiv::TPatternUse::puFile, names);
  CheckCondition(pattern, kiv::TPatternUse::puFolder, names);

  // Every character of a name matches itself ("*" and "?" included), so a name read as a
  // single pattern always takes itself; and the list split once or on every call agrees.
  const kiv::TWildcardPattern list(pattern);
  for (const std::string& name : names) {
    if (!kiv::WildcardMatchOne(name, name)) __builtin_trap();
    if (!kiv::WildcardMatchOne(name, "*")) __builtin_trap();
    if (list.Matches(name) != kiv::WildcardMatch(name, pattern)) __builtin_trap();
    kiv::WildcardMatchOne(name, pattern);
  }

  // The whole filter over records made from the names.
  kiv::TSubJectFileCondition files;
  files.ConditionList = {pattern};
  if (lines.size() > 1) files.NoConditionList = {lines[1]};
  kiv::TSubJectFileCondition folders;
  if (lines.size() > 2) folders.NoConditionList = {lines[2]};
  kiv::TFileInfoList scanned;
  kiv::TFileInfoList filtered;
  int64_t recordSize = 1;
  for (const std::string& name : names) {
    recordSize = recordSize * 1031 % (int64_t{1} << 40);
    scanned.Add(Record(name, recordSize));
  }
  const int total = scanned.Count();
  kiv::TFolderFilter filter;
  filter.SetFileList(scanned);
  filter.SetFilterFileList(filtered);
  filter.SetSubJectFileCondition(&files);
  filter.SetSubJectFolderCondition(&folders);
  try {
    filter.Filter();
  } catch (const kiv::TKivError&) {
    if (scanned.Count() != total || filtered.Count() != 0) __builtin_trap();  // untouched
    return 0;
  }
  if (scanned.Count() + filtered.Count() > total) __builtin_trap();
  return 0;
}
