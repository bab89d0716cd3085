/*
 * Collects the distinct file extensions found under FolderName, upper-cased and sorted.
 * TFolderWalk calls the visitor for each entry and stops when FStop is set. The visitor adds only
 * files, so folders and other entry types are skipped. GetInfo copies the set into FFileExtList,
 * keeping whatever was found before a stop, and returns false only when the walk was stopped.
 */
#include "ui/model/FileExtInfo.h"

#include <algorithm>
#include <set>

#include "engine/scan/FolderWalk.h"
#include "platform/AsciiCase.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

class TExtensionVisitor : public TFolderVisitor {
 public:
  explicit TExtensionVisitor(const std::atomic<bool>& stop) : FStop(stop) {}

  // A relaxed load is enough because the flag only asks the walk to stop and carries no other
  // data.
  bool IsStopRequested() override { return FStop.load(std::memory_order_relaxed); }
  void EntryFound(const std::string&, const TWalkEntry& entry) override {
    if (entry.Type != TFileType::ftFile) return;
    std::string extension = UpperFileExt(entry.Name);
    if (!extension.empty()) Extensions.insert(std::move(extension));
  }

  std::set<std::string> Extensions;

 private:
  const std::atomic<bool>& FStop;
};

}  // namespace

std::string UpperFileExt(std::string_view name) {
  const size_t dot = name.find_last_of('.');
  // The dot is part of the result. Example: "a.b.txt" gives ".TXT", while ".profile", "name." and
  // "readme" give empty, which adds nothing.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return AsciiUpperCase(name.substr(dot));
}

bool TFileExtInfo::GetInfo() {
  // An empty FolderName throws before any walk starts.
  if (FolderName.empty()) throw TKivError(kMsgNoFolderName);
  TExtensionVisitor visitor(FStop);
  TFolderWalk walk;
  walk.Walker = Walker;
  walk.IsSubFolder = IsSubFolder;
  walk.IsEachFolderOnce = true;  // a folder reached twice through links adds nothing new
  walk.Walk(FolderName, visitor);
  // A std::set has already removed duplicates and sorted the extensions.
  FFileExtList.assign(visitor.Extensions.begin(), visitor.Extensions.end());
  return !walk.IsStopped();
}

}  // namespace kiv
