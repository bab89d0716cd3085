#pragma once
// Getting files back: the backups of a settings file's entries (or of one folder pair)
// are copied back to where they came from. There is no copier of its own: each restore
// is a backup entry whose source is the backup and whose destination is the original
// folder, run through TBackup (scan, compare, copy through temporaries, decryption on the
// way). Zip entries are not copied but unpacked (TArchiveFile); an encrypted archive is
// first decrypted into a private file of the work folder that is removed however the
// restore ends.
//
// The order of one restore:
//   1. the entries are built (stored folders swapped, tokens expanded) and checked: each
//      backup must exist, be readable, lie on a mounted volume and not overlap the place
//      it goes to; an entry that fails is left out with a message, and with "全削除"
//      nothing at all happens then (a missing backup must never cost the originals);
//   2. "全削除" empties each destination, but never "/", the home folder itself, or a
//      history folder that was already there;
//   3. one TBackup run over the plain entries; history folders of the backups (folders
//      holding the marker file) and the markers themselves are left out unless asked for;
//   4. the zip entries are unpacked, in order.
// Keys: an encrypted entry uses its stored key, else the key typed for the copy run; the
// zip entries get a key of their own (the caller asks twice, as the two stages may have
// been encrypted with different keys).
//
// Nothing here shows anything: progress and stop go through TProgress, questions are
// answered by the caller before the job starts.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/Progress.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "settings/BackupInfoList.h"
#include "settings/Func.h"

namespace kiv {

// Messages of the restore.
inline constexpr const char* kRestoreKeyMissingMessage = "暗号キーを入力してください";
inline constexpr const char* kRestoreUnpackFailedMessage = "圧縮ファイルの解凍に失敗しました";
inline constexpr const char* kRestoreFinishedMessage = "リストアを終了しました";

// The three conditions of the window (and the command line).
struct TRestoreConditions {
  bool IsNewOnly = true;      // "新しいファイルのみ": a newer file at the destination stays
  bool IsCopyHistory = false; // "履歴フォルダもコピー": history folders come along too
  bool IsAllDelete = false;   // "全削除": empty each destination first
};

// What a restore did.
struct TRestoreResult {
  int CopyCount = 0;
  int UnpackCount = 0;  // archives unpacked
  int StartedCount = 0;  // entries that passed their checks and were restored
  bool IsStop = false;
  // "code<TAB>file" of each file that failed, for the error list.
  std::vector<std::string> ErrorFiles;
  // Entries left out and other notices, one line each.
  std::vector<std::string> Messages;

  bool IsSuccess() const { return ErrorFiles.empty() && Messages.empty() && !IsStop; }
};

// The restore entry of a stored entry: its backup (InputDestFolder) copied back to its
// source (InputSourceFolder), tokens expanded with Context; only the title and the cipher
// come along (an encrypting entry decrypts). NewOnly: copy only when the backup is newer,
// whatever the sizes.
std::unique_ptr<TBackupInfo> MakeRestoreEntry(const TBackupInfo& stored, bool isNewOnly,
                                              const TInDirectContext& context);
// The restore entry of a folder pair, taken as typed. NewOnly keeps the size condition.
std::unique_ptr<TBackupInfo> MakeFolderRestoreEntry(const std::string& source,
                                                    const std::string& dest, bool isNewOnly);

// Whether the copy run (plain entries) or the unpacking (zip entries) of Entries needs a
// typed key: an encrypted entry that stores none.
bool NeedsCopyKey(const TBackupInfoList& entries);
bool NeedsArchiveKey(const TBackupInfoList& entries);

class TRestoreJob {
 public:
  explicit TRestoreJob(TFileSystem& fs = TFileSystem::Default(),
                       TVolumes& volumes = TVolumes::Default());
  TRestoreJob(const TRestoreJob&) = delete;
  TRestoreJob& operator=(const TRestoreJob&) = delete;

  void SetConditions(const TRestoreConditions& conditions) { FConditions = conditions; }
  void SetProgress(TProgress* progress) { FProgress = progress; }
  void SetInDirectContext(const TInDirectContext& context) { FContext = context; }
  // The keys typed for the two stages; a stage that needs one and has none ends the
  // restore with kRestoreKeyMissingMessage.
  void SetCopyKey(std::optional<std::string> key) { FCopyKey = std::move(key); }
  void SetArchiveKey(std::optional<std::string> key) { FArchiveKey = std::move(key); }
  // Folder of the private working files; empty: the per-user work folder.
  void SetWorkDir(std::string folder) { FWorkDir = std::move(folder); }
  // The home folder that "全削除" refuses; empty: the user's.
  void SetHomeFolder(std::string folder) { FHomeFolder = std::move(folder); }

  // Restores the stored entries (already chosen by the user). Throws TKivError, having
  // changed nothing, when the restore cannot start (a missing key, "全削除" refused). An
  // entry that cannot be restored, an archive that cannot be read or a copy that a broken
  // medium ends becomes a line of Messages; the other entries still go ahead.
  TRestoreResult RestoreEntries(const TBackupInfoList& stored);
  // Restores the folder pair; a missing destination folder is created. Throws TKivError
  // when the backup folder cannot be used.
  TRestoreResult RestoreFolders(const std::string& source, const std::string& dest);

 private:
  // Checks the backup of Info (a folder, or for a zip entry its archive file) and where
  // it goes; the reason it cannot be restored, or empty.
  std::string CheckEntry(const TBackupInfo& info, bool isArchive);
  // "全削除" for every destination, after all checks passed.
  void DeleteDestinations(const std::vector<TBackupInfo*>& entries);
  void RunCopy(std::vector<TBackupInfo*>& entries, TRestoreResult& result);
  void Unpack(TBackupInfo& info, TRestoreResult& result);
  std::string WorkFolder();

  TFileSystem& FFs;
  TVolumes& FVolumes;
  TRestoreConditions FConditions;
  TProgress* FProgress = nullptr;
  TInDirectContext FContext;
  std::optional<std::string> FCopyKey;
  std::optional<std::string> FArchiveKey;
  std::string FWorkDir;
  std::string FHomeFolder;
};

}  // namespace kiv
