#pragma once
// The rules of KivRestore's window without the window: what the form holds, its input
// checks, the entry selection and the closing message. The window only shows and forwards.

#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "restore/job/RestoreJob.h"
#include "settings/BackupInfoList.h"

namespace kiv {

inline constexpr const char* kRestoreConfirmText = "リストアを実行します";
inline constexpr const char* kRestorePartlyFailedMessage = "リストアの一部ができませんでした";

// What the tab "リストア" holds.
struct TRestoreForm {
  bool IsSettingsFile = true;  // restore the entries of a settings file, else a folder pair
  std::string SettingsFile;
  std::string SourceFolder;  // the backup
  std::string DestFolder;    // where it goes
  TRestoreConditions Conditions;
};

// The message of the first input that is missing, or empty when the restore may start.
std::string CheckRestoreForm(const TRestoreForm& form);

// The entries of the settings file; throws TKivError when it cannot be read.
std::unique_ptr<TBackupInfoList> ReadRestoreEntries(const std::string& settingsFile,
                                                    TFileSystem& fs = TFileSystem::Default());

// Keeps the entries whose row is checked, in their order (rows past Checked count as
// unchecked).
void KeepCheckedEntries(TBackupInfoList& entries, const std::vector<bool>& checked);

// What the window says when a restore ended: kRestoreFinishedMessage (when anything failed
// kRestorePartlyFailedMessage), then a line per entry left out, the notices, and the count
// of files that failed (they are listed separately).
std::string RestoreEndText(const TRestoreResult& result);

}  // namespace kiv
