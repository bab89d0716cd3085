/*
 * Drives the restore window in three steps taken in order. Prepare checks the form and asks for
 * confirmation; for a settings file it also reads the entries, lets the user pick among two or
 * more, and asks for the keys. Run hands the prepared order to a fresh TRestoreJob with the chosen
 * conditions and keys. Finished reports the outcome. Every question goes through TAsker before the
 * job starts.
 */
#include "restore/model/RestoreFormModel.h"

#include "platform/KivError.h"
#include "settings/BackupInfoListFile.h"

namespace kiv {

// With a settings file chosen, the folder fields are not looked at; otherwise the source is
// checked before the destination, so only the first gap is reported.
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
  // Walks from the end so that taking out entry i leaves the indices still to visit unchanged; an
  // entry with no flag counts as unchecked, so 3 entries with flags {true, false} keep only entry
  // 0.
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
  // The heading comes first, then Messages, then Notices, then the count of failed files, each
  // line after CRLF.
  for (const std::string& line : result.Messages) text += "\r\n" + line;
  for (const std::string& line : result.Notices) text += "\r\n" + line;
  if (!result.ErrorFiles.empty()) {
    text += "\r\n" + std::to_string(result.ErrorFiles.size()) + " 個のファイルをリストアできませんでした";
  }
  return text;
}

TRestoreFormModel::TRestoreFormModel(TAsker& asker, TFileSystem& fileSystem)
    : FAsker(asker), FFileSystem(fileSystem) {}

std::optional<TRestoreOrder> TRestoreFormModel::Prepare(const TRestoreForm& form) {
  if (const std::string missing = CheckRestoreForm(form); !missing.empty()) {
    FAsker.ShowError(missing);
    return std::nullopt;
  }
  if (!FAsker.AskOkCancel(kRestoreConfirmText)) return std::nullopt;
  TRestoreOrder order;
  order.Form = form;
  if (form.IsSettingsFile) {
    order.Entries = ReadRestoreEntries(form.SettingsFile, FFileSystem);
    // A single entry is restored without asking which.
    if (order.Entries->Count() >= 2) {
      std::vector<bool> checked;
      if (!FAsker.ChooseEntries(*order.Entries, checked)) return std::nullopt;  // changed their mind
      KeepCheckedEntries(*order.Entries, checked);
    }
    // The copy key is asked before the archive key; cancelling either ends Prepare with TKivError
    // rather than an empty order.
    if (NeedsCopyKey(*order.Entries)) {
      order.CopyKey = FAsker.AskCipherKey();
      if (!order.CopyKey) throw TKivError(kRestoreKeyMissingMessage);
    }
    if (NeedsArchiveKey(*order.Entries)) {
      order.ArchiveKey = FAsker.AskCipherKey();
      if (!order.ArchiveKey) throw TKivError(kRestoreKeyMissingMessage);
    }
  }
  if (FIsACLCopy) FAsker.ShowInformation("オプション「ACLCOPY」はこの版ではまだ使用できないため無視します");
  return order;
}

TRestoreResult TRestoreFormModel::Run(const TRestoreOrder& order, TProgress& progress) {
  TRestoreJob job;
  job.SetConditions(order.Form.Conditions);
  job.SetProgress(&progress);
  job.SetCopyKey(order.CopyKey);
  job.SetArchiveKey(order.ArchiveKey);
  return order.Form.IsSettingsFile ? job.RestoreEntries(*order.Entries)
                                   : job.RestoreFolders(order.Form.SourceFolder, order.Form.DestFolder);
}

void TRestoreFormModel::Finished(const TRestoreResult& result, const std::string& error) {
  // An error from the job replaces the whole report, and the result is not shown.
  if (!error.empty()) {
    FAsker.ShowError(error);
    return;
  }
  if (!result.ErrorFiles.empty()) FAsker.ShowFailedFiles(result.ErrorFiles);
  FAsker.Tell(RestoreEndText(result));
}

}  // namespace kiv
