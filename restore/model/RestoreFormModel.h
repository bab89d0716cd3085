#pragma once
// The rules of KivRestore's window without the window: what the form holds, its input
// checks, the questions before a restore in their order, the entry selection and the
// closing message. The window only shows and forwards; its questions go through TAsker.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/Progress.h"
#include "platform/FileSystem.h"
#include "restore/job/RestoreJob.h"
#include "settings/BackupInfoList.h"
#include "ui/model/Asker.h"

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

// A restore the window starts: the form and what the questions before it gathered.
struct TRestoreOrder {
  TRestoreForm Form;
  // The chosen entries of the settings file (null for a folder pair); shared with the
  // working thread.
  std::shared_ptr<TBackupInfoList> Entries;
  std::optional<std::string> CopyKey;     // for the encrypted copies
  std::optional<std::string> ArchiveKey;  // for the encrypted zip entries
};

class TRestoreFormModel {
 public:
  explicit TRestoreFormModel(TAsker& asker, TFileSystem& fileSystem = TFileSystem::Default());

  // "ACLCOPY" on the command line: taken, and told as not carried out by this build.
  void SetIsACLCopy(bool value) { FIsACLCopy = value; }

  // The restore button. Asks in this order and stops at the first that does not go on:
  // the form's inputs (an error), the confirmation, for a settings file its entries when
  // it holds two or more, then the key of the encrypted copies and the key of the
  // encrypted zip entries (each only when an entry needs it: they may differ); last the
  // ACLCOPY notice. Gives the restore to start, or nothing when the user stopped (an
  // answer cancelled, an error shown). Throws TKivError when the settings file cannot be
  // read or a needed key was not typed.
  std::optional<TRestoreOrder> Prepare(const TRestoreForm& form);

  // The restore itself, for the working thread.
  static TRestoreResult Run(const TRestoreOrder& order, TProgress& progress);

  // A restore ended: the error that ended it, else the files that failed and the end text.
  void Finished(const TRestoreResult& result, const std::string& error);

 private:
  TAsker& FAsker;
  TFileSystem& FFileSystem;
  bool FIsACLCopy = false;
};

}  // namespace kiv
