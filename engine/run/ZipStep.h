#pragma once
// The zip step of a run: entries with IsArchiver keep their backup as one zip archive,
// DestFolder + "/" + ArchiverFileName (tokens expanded), whose members are the files'
// relative names.
// - Full mode writes the archive anew under a temporary name beside it and renames it over
//   the old one only when it is complete: a failure keeps the last good archive. Each
//   run's temporary is a new unique name (archive name + "." + number + "." + process id
//   + ".tmp"); those of killed runs are removed by the next run's zip step.
// - Incremental mode replaces changed members and appends new ones; a mirroring entry
//   removes the members of files gone from the source. All members one run replaces or
//   removes go in a single compaction pass. A plain archive is updated on a copy beside it
//   that replaces it at the end, for the same reason as in full mode.
// - An encrypted entry works on a plain working copy: a file of this run alone in the
//   per-user work folder, readable by its owner only, decrypted by the destination scan
//   (or here, when the scan did not list the archive). At the end of the step a changed
//   copy is encrypted as a whole to a temporary file beside the archive, which is renamed
//   over the archive; the working copy is deleted in every case.
// - A written archive is never more open than the entry's source folder (DestFolderMode).
// - Members carry their files' modes and times; every source folder the filters keep is a
//   folder member of its own (written before the files), so empty folders and folder
//   modes come back. An update replaces the folder members whose mode or time changed and,
//   when the entry mirrors, removes those of folders gone from the source. Folder changes
//   alone do not make a run touch the archive: they travel with the next file change.
// - History: before a member is replaced or removed, the old version is extracted into the
//   entry's dated history folder (OverrideHistoryFolder + "/" + the run's start in
//   OverrideHistoryFormat) at its relative name, the dated folder and the folder holding
//   the copy marked as history. The copy is its owner's alone (a history folder gathers
//   files of many modes); for an encrypted entry it is encrypted on its way from the work
//   folder.

#include <string>

#include "engine/run/Backup.h"
#include "platform/FileSystem.h"

namespace kiv {

class TBackupInfo;

// DestFolder + "/" + the expanded ArchiverFileName.
std::string ArchivePathOf(const TBackupInfo& info);

// Why a zip entry that keeps history without a separate history folder is refused.
inline constexpr const char* kArchiverHistoryFolderMessage =
    "圧縮と世代管理を同時に使う場合は別フォルダに保存の設定にしてください";

class TArchiveZipStep : public TZipStep {
 public:
  explicit TArchiveZipStep(TFileSystem& fs = TFileSystem::Default()) : FFs(fs) {}
  TArchiveZipStep(const TArchiveZipStep&) = delete;
  TArchiveZipStep& operator=(const TArchiveZipStep&) = delete;

  // Removes the delete-list members of every mirroring zip entry (one pass per archive).
  // Throws TKivError / TSystemError when an archive cannot be read or rewritten.
  void DeleteArchiveEntries(TBackup& backup) override;
  // Writes the copy records of every zip entry into its archive (success or error record
  // per file), then encrypts the working copies over their archives. Throws as above.
  void ZipEntries(TBackup& backup) override;
  // Encrypts every working copy that the step changed over its archive, deletes every
  // working copy and clears the entries' working-copy names. Also after a stopped run, so
  // that no plain copy stays behind. Returns 0 or the code of the first failure (the old
  // archive then stays; the failure is an error record naming the archive).
  int FinishWorkingCopies(TBackup& backup);

 private:
  void DiscardUpdate(TBackupInfoAndFile& entry, const std::string& target,
                     const std::string& temp, bool isInPlace);
  // Whether Target, the file the step works on, holds an archive to update. The working
  // copy of an encrypted entry is filled by the destination scan only when the plan needs
  // the listing (not for an entry that copies everything without mirroring, nor for an
  // archive name the scan does not read); it is then decrypted here, since an update must
  // start from the archive or the members of files not copied this run would be lost.
  bool HasArchive(TBackupInfoAndFile& entry, const std::string& target);
  void ZipEntry(TBackup& backup, TBackupInfoAndFile& entry);
  // Extracts member Name (a relative name of the run) of Zip into the entry's dated
  // history folder of the run; for an encrypted entry the copy is encrypted (decrypted
  // when the entry decrypts and IsAlwaysEncrypt is false). Throws when the copy cannot be
  // made: the member must not be replaced or removed without it.
  void ExtractToHistory(TBackup& backup, const TBackupInfoAndFile& entry,
                        class TZipArchive& zip, const std::string& name, bool isAlwaysEncrypt);

  TFileSystem& FFs;
};

}  // namespace kiv
