#pragma once
// Getting files back: the backups of a settings file's entries (or of one folder pair)
// are copied back to where they came from. There is no copier of its own: each restore
// is a backup entry whose source is the backup and whose destination is the original
// folder, run through TBackup (scan, compare, copy through temporaries, decryption on the
// way). Zip entries are not copied but unpacked (TArchiveFile); an encrypted archive is
// first decrypted into a private file of the work folder that is removed however the
// restore ends.
//
// A restore runs on the worst day of a person's year, often in a hurry and with a
// half-remembered key: whatever it cannot be sure of, it leaves as it is. The order:
//   1. the entries are built (stored folders swapped, tokens expanded) and checked: each
//      backup must exist, be readable, lie on a mounted volume (also a mount point of the
//      file-system table) and not overlap the place it goes to; an entry that fails is
//      left out with a message;
//   2. the key of each encrypted plain entry is proven (KeyProof.h) before decrypted data
//      may replace anything: a wrong key leaves the entry out; a key that nothing can
//      prove only writes where no file is yet, and "全削除" or "常にコピー" refuse it;
//   3. "全削除" only when every entry passed: every backup holds files, no folder to empty
//      holds a backup of any entry of the run, and none is "/", a system folder, or a
//      home folder of any account or a folder holding one; history folders already there
//      stay. A file it cannot delete is an error of the restore. Zip entries are
//      unpacked without emptying (said in a notice);
//   4. one TBackup run in restore mode over the plain entries (links in the backup never
//      followed, links in the user's folders left standing, folders created never more
//      open than their backup folders); history folders of the backups (folders holding
//      the marker file) and the markers themselves are left out unless asked for, and a
//      marker copied along stays as it is, never decrypted;
//   5. the zip entries are unpacked, in order.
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
#include "platform/PasswordDatabase.h"
#include "platform/Volumes.h"
#include "settings/BackupInfoList.h"
#include "settings/Func.h"

namespace kiv {

// Messages of the restore.
inline constexpr const char* kRestoreKeyMissingMessage = "暗号キーを入力してください";
inline constexpr const char* kRestoreUnpackFailedMessage = "圧縮ファイルの解凍に失敗しました";
inline constexpr const char* kRestoreFinishedMessage = "リストアを終了しました";
inline constexpr const char* kRestoreWrongKeyMessage = "暗号キーが正しくありません";
inline constexpr const char* kRestoreKeyUnprovenMessage =
    "暗号キーを確かめられる元のファイルがないため、ファイルのない場所にだけ復号して書き込みます";
inline constexpr const char* kRestoreKeyUnprovenRefusal =
    "暗号キーを確かめられる元のファイルがないため、上書きや全削除をするリストアはできません";
inline constexpr const char* kRestoreNothingDeletedMessage =
    "リストア元を確認できないため、何も削除していません";
inline constexpr const char* kRestoreDeleteFailedMessage = "全削除できなかったファイルがあります";
inline constexpr const char* kRestoreArchiveNotEmptiedMessage =
    "圧縮ファイルのエントリは全削除せずに解凍します";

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
  // Entries left out and other failures, one line each.
  std::vector<std::string> Messages;
  // What the person should know that is no failure (a key that could not be proven, zip
  // entries not emptied), one line each.
  std::vector<std::string> Notices;

  bool IsSuccess() const { return ErrorFiles.empty() && Messages.empty() && !IsStop; }
};

// The restore entry of a stored entry: its backup (InputDestFolder) copied back to its
// source (InputSourceFolder), tokens expanded with Context; only the title and the cipher
// come along (an encrypting entry decrypts). NewOnly: copy only when the backup is newer,
// whatever the sizes.
std::unique_ptr<TBackupInfo> MakeRestoreEntry(const TBackupInfo& stored, bool isNewOnly,
                                              const TInDirectContext& context);
// The restore entry of a folder pair, taken as typed. NewOnly: as for a stored entry (a
// newer file at the destination stays, whatever the sizes). A key makes it decrypt.
std::unique_ptr<TBackupInfo> MakeFolderRestoreEntry(
    const std::string& source, const std::string& dest, bool isNewOnly,
    const std::optional<std::string>& cipherKey = std::nullopt);

// The stored entry whose backup (its resolved InputDestFolder) is BackupFolder, links
// resolved on both sides; null when there is none.
const TBackupInfo* FindEntryOfBackup(const TBackupInfoList& entries,
                                     const std::string& backupFolder, TFileSystem& fs,
                                     const TInDirectContext& context = TInDirectContext());

// Whether the copy run (plain entries) or the unpacking (zip entries) of Entries needs a
// typed key: an encrypted entry that stores none.
bool NeedsCopyKey(const TBackupInfoList& entries);
bool NeedsArchiveKey(const TBackupInfoList& entries);

class TRestoreJob {
 public:
  explicit TRestoreJob(TFileSystem& fs = TFileSystem::Default(),
                       TVolumes& volumes = TVolumes::Default(),
                       TPasswordDatabase& passwords = TPasswordDatabase::Default());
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
  // The user's home folder, which "全削除" refuses beside every home folder of the
  // password database; empty: $HOME.
  void SetHomeFolder(std::string folder) { FHomeFolder = std::move(folder); }

  // Restores the stored entries (already chosen by the user). Throws TKivError, having
  // changed nothing, when the restore cannot start (a missing key, "全削除" refused). An
  // entry that cannot be restored, an archive that cannot be read or a copy that a broken
  // medium ends becomes a line of Messages; the other entries still go ahead.
  TRestoreResult RestoreEntries(const TBackupInfoList& stored);
  // Restores the folder pair; a missing destination folder is created. CipherKey: the
  // backup is encrypted with it (an empty key counts as none given). Throws TKivError,
  // having changed nothing, when the backup folder cannot be used, the key is wrong, or
  // "全削除" is refused.
  TRestoreResult RestoreFolders(const std::string& source, const std::string& dest,
                                const std::optional<std::string>& cipherKey = std::nullopt);

 private:
  // Checks the backup of Info (a folder, or for a zip entry its archive file) and where
  // it goes; the reason it cannot be restored, or empty.
  std::string CheckEntry(const TBackupInfo& info, bool isArchive);
  // Proves the key of an encrypted plain entry (see the header); the reason the entry
  // cannot be restored, or empty. A key nothing proves narrows Info to files not there
  // yet, with a notice in Result.
  std::string ProveKey(TBackupInfo& info, TRestoreResult& result);
  // Throws TKivError, naming the reason and that nothing was deleted, when a destination
  // of Copies is "/", a system folder, or is or holds a home folder.
  void CheckPlacesToEmpty(const std::vector<TBackupInfo*>& copies);
  // Throws TKivError, naming the reason and that nothing was deleted, when a destination
  // of Copies must not be emptied (see the header). Unpacks: the zip entries of the run,
  // whose archives no emptied folder may hold either.
  void CheckAllDelete(const std::vector<TBackupInfo*>& copies,
                      const std::vector<TBackupInfo*>& unpacks);
  // "全削除" for every destination, after all checks passed; each file or folder that
  // cannot be deleted becomes an error line of Result.
  void DeleteDestinations(const std::vector<TBackupInfo*>& entries, TRestoreResult& result);
  void RunCopy(std::vector<TBackupInfo*>& entries, TRestoreResult& result);
  void Unpack(TBackupInfo& info, TRestoreResult& result);
  std::string WorkFolder();

  TFileSystem& FFs;
  TVolumes& FVolumes;
  TPasswordDatabase& FPasswords;
  TRestoreConditions FConditions;
  TProgress* FProgress = nullptr;
  TInDirectContext FContext;
  std::optional<std::string> FCopyKey;
  std::optional<std::string> FArchiveKey;
  std::string FWorkDir;
  std::string FHomeFolder;
};

}  // namespace kiv
