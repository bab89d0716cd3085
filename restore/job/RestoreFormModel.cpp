/*
 * Holds the window-free rules of the restore form: checking the inputs in order, reading a
 * settings file into a fresh entry list, dropping unchecked entries, and composing the closing
 * text from a TRestoreResult.
 */
#include "restore/job/RestoreFormModel.h"

#include "settings/BackupInfoListFile.h"

namespace kiv {

std::string CheckRestoreForm(const TRestoreForm& form) {
  if (form.IsSettingsFile) {
    return form.SettingsFile.empty() ? "KivBackupの設定ファイルが設定されていません" : "";
  }
  if (form.SourceFolder.empty()) return "リストア元フォルダが設定されていません";
  if (form.DestFolder.empty()) return "リストア先フォルダが設定されていません";
  return std::string();
}

std::unique_ptr<TBackupInfoList> ReadRestoreEntries(const std::string& settingsFile,
                                                    TFileSystem& fs) {
  auto entries = std::make_unique<TBackupInfoList>();
  TBackupInfoListFile file(fs);
  file.FileName = settingsFile;
  file.BackupInfoList = entries.get();
  file.Read();
  return entries;
}

void KeepCheckedEntries(TBackupInfoList& entries, const std::vector<bool>& checked) {
  // Walks from the end so that Extract does not shift the rows still to be checked. With three
  // entries and checked {true}, rows 2 and 1 go and row 0 stays.
  for (int i = entries.Count() - 1; i >= 0; --i) {
    if (static_cast<size_t>(i) >= checked.size() || !checked[static_cast<size_t>(i)]) {
      entries.Extract(i);
    }
  }
}

std::string RestoreEndText(const TRestoreResult& result) {
  // "Finished" only when everything was: a failed deletion or a refused entry must not
  // read as a restore that went well.
  std::string text = result.IsStop        ? "リストアを中止しました"
                     : result.IsSuccess() ? kRestoreFinishedMessage
                                          : kRestorePartlyFailedMessage;
  // Messages come before notices, and failed files appear only as a count.
  for (const std::string& line : result.Messages) text += "\r\n" + line;
  for (const std::string& line : result.Notices) text += "\r\n" + line;
  if (!result.ErrorFiles.empty()) {
    text += "\r\n" + std::to_string(result.ErrorFiles.size()) + " 個のファイルをリストアできませんでした";
  }
  return text;
}

}  // namespace kiv
