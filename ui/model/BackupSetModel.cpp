#include "ui/model/BackupSetModel.h"

namespace kiv {

std::string RemoveTrailingSeparator(const std::string& path) { return path; }
std::string FreeSpaceText(int64_t) { return {}; }
TRememberedFolders& TRememberedFolders::Default() {
  static TRememberedFolders folders;
  return folders;
}
TBackupSetModel::TBackupSetModel(const TInDirectContext& context, TRememberedFolders& remembered)
    : FContext(context), FRemembered(remembered) {}
void TBackupSetModel::Load(const TBackupInfo& entry) { FEntry.Assign(entry); }
void TBackupSetModel::Swap() {}
std::string TBackupSetModel::BrowseStart(TFolderSide) const { return {}; }
void TBackupSetModel::BrowseChosen(TFolderSide, const std::string&) {}
bool TBackupSetModel::Drop(TFolderSide, const std::vector<std::string>&) { return false; }
std::string TBackupSetModel::ExpandedFolder(TFolderSide) const { return {}; }
bool TBackupSetModel::FreeSpaceMessage(std::string&) const { return false; }
TFieldMessages TBackupSetModel::Accept() { return {}; }

}  // namespace kiv
