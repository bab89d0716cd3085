/*
 * Carries out the shared parts of every folder scan: GetInfo checks the folder name, shows the
 * checking caption unless silent, resets the progress counter and hands over to the derived
 * CollectFiles, which calls CheckStop, DisplayProgress and the two record helpers as it goes.
 */
#include "engine/scan/BasisFolderInfo.h"

#include <memory>

#include "platform/KivError.h"

namespace kiv {

void TBasisFolderInfo::GetInfo() {
  if (Name.empty()) {
    throw TKivError("フォルダ名が設定されていません");
  }
  if (!IsSilent && Progress != nullptr) {
    Progress->SetCaption("チェック中...");
    Progress->SetText("バックアップ先のファイルをチェックしています");
  }
  // Reset per scan so that, with frequency 30, files 1 to 30 only count and the 31st is shown.
  ProgressTextCount = 0;
  CollectFiles();
}

bool TBasisFolderInfo::CheckStop() {
  if (kiv::CheckStop(Progress)) {
    // Terminate makes the stop stick: later calls return true even once the progress stops asking.
    Terminate();
  }
  return Terminated();
}

void TBasisFolderInfo::DisplayProgress(const std::string& fileName) {
  if (Progress != nullptr && ProgressTextCount == ProgressTextFrequency) {
    Progress->SetText(fileName);
    ProgressTextCount = 0;
  }
  // Counted after a reset too, so the next name shows ProgressTextFrequency files later.
  ++ProgressTextCount;
}

void TBasisFolderInfo::AddErrorRecord(const TFolderRef& folder, std::string name,
                                      int32_t errorCode) {
  if (ErrorList == nullptr) {
    return;
  }
  auto record = std::make_unique<TBackupFileInfo>();
  record->SetFolder(folder);
  record->SetName(std::move(name));
  record->Attr = errorCode;
  record->BackupInfo = BackupInfo;
  ErrorList->Add(std::move(record));
}

void TBasisFolderInfo::AddSkippedFolder(std::string relativePath) {
  if (SkippedFolders != nullptr) {
    SkippedFolders->Add(std::move(relativePath), BackupInfo);
  }
}

}  // namespace kiv
