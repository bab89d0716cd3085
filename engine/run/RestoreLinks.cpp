#include "engine/run/RestoreLinks.h"

#include <map>
#include <string>

#include "engine/run/CopyFiles.h"
#include "engine/run/FolderCompare.h"
#include "platform/ErrorCode.h"
#include "settings/BackupInfo.h"

namespace kiv {

namespace {

bool IsLink(const TBackupFileInfo& record) { return (record.Attr & faSymLink) != 0; }

// True when Path lies below Folder ("a/b" below "a"), both relative, "/" between parts.
bool IsBelow(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

void LeaveOutBackupLinks(TFileInfoList& sourceFiles, TFileInfoList& errors) {
  bool hasLink = false;
  for (const auto& record : sourceFiles) hasLink = hasLink || IsLink(*record);
  if (!hasLink) return;
  sourceFiles.RemoveIf([&](const TBackupFileInfo& record) {
    if (!IsLink(record)) return false;
    errors.Add(MakeErrorRecord(record, kErrorCantResolveFilename));
    return true;
  });
}

void KeepDestinationLinks(TBackupInfoAndFile& entry, TBackupPlan& plan,
                          const TFileInfoList& destFiles, TFileSystem& fs) {
  // Relative name of each link in the user's folder -> its record. Exact names: the link
  // on the disk is the one the copy would meet.
  std::map<std::string, const TBackupFileInfo*> links;
  for (const auto& record : destFiles) {
    if (IsLink(*record)) links.emplace(record->RelativeName(), record.get());
  }
  if (links.empty()) return;

  const TBackupInfo& info = *entry.BackupInfo;
  const bool isAlways = info.BackupCondition.BackupType == btAlways;
  // The link a relative name meets on its way: itself, or the nearest folder above it.
  const auto linkOn = [&](const std::string& relative) -> const TBackupFileInfo* {
    for (std::string path = relative;;) {
      const auto found = links.find(path);
      if (found != links.end()) return found->second;
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return nullptr;
      path.resize(slash);
    }
  };
  std::map<const TBackupFileInfo*, bool> reported;
  const auto report = [&](const TBackupFileInfo* link) {
    if (reported.emplace(link, true).second) {
      plan.ErrorFileList().Add(MakeErrorRecord(*link, kErrorFileExists));
    }
  };

  entry.CopyFileList.RemoveIf([&](const TBackupFileInfo& record) {
    const std::string relative = record.RelativeName();
    const TBackupFileInfo* link = linkOn(relative);
    if (link == nullptr) return false;
    if (link->RelativeName() != relative) {
      report(link);  // a folder of the backup where the user has a link
      return true;
    }
    if (isAlways) return false;  // the link itself is replaced, never written through
    TFileStat target;
    if (fs.StatTarget(link->FileName(), target) == 0 && !target.IsDirectory) {
      TBackupFileInfo pointed;
      pointed.Size = target.Size;
      pointed.MTime = FileTimeFromUnix(target.MTimeSeconds, target.MTimeNanoseconds);
      // What the link points at is the backup's file, or newer: nothing to do.
      if (!IsCopyNeeded(info, record, &pointed)) return true;
    }
    report(link);
    return true;
  });

  const std::string base = JoinFolderLine(info.DestFolder, "");
  plan.CopyFolderList().RemoveIf([&](const TFolderLine& line) {
    if (line.BackupInfo != &info || line.Line.compare(0, base.size(), base) != 0) return false;
    const std::string relative = line.Line.substr(base.size());
    for (const auto& [name, link] : links) {
      if (relative == name || IsBelow(relative, name)) return true;
    }
    return false;
  });
}

}  // namespace kiv
