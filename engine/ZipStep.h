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
// - An encrypted entry works on a plain working copy (named by the run, decrypted by the
//   destination scan); at the end of the step the copy is encrypted as a whole to a
//   temporary file beside the archive, which is renamed over the archive, and the working
//   copy is deleted.
// - History: before a member is replaced or removed, the old version is extracted into the
//   entry's dated history folder (OverrideHistoryFolder + "/" + the run's start in
//   OverrideHistoryFormat), encrypted there when the entry is encrypted.

#include <string>

#include "engine/Backup.h"
#include "platform/FileSystem.h"

namespace kiv {

class TBackupInfo;

// DestFolder + "/" + the expanded ArchiverFileName.
std::string ArchivePathOf(const TBackupInfo& info);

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
  // Encrypts every working copy still on the disk over its archive and deletes it; clears
  // the entry's working-copy name. Also after a stopped run, so that no plain copy stays
  // behind. Returns 0 or the code of the first failure (the old archive then stays).
  int FinishWorkingCopies(TBackup& backup);

 private:
  void DiscardUpdate(TBackupInfoAndFile& entry, const std::string& target,
                     const std::string& temp, bool isInPlace);
  void ZipEntry(TBackup& backup, TBackupInfoAndFile& entry);
  // Extracts member Name of Zip into the entry's dated history folder of the run; for an
  // encrypted entry the copy is then encrypted (decrypted when the entry decrypts and
  // IsAlwaysEncrypt is false).
  void ExtractToHistory(TBackup& backup, const TBackupInfoAndFile& entry,
                        class TMyZipFile& zip, const std::string& name, bool isAlwaysEncrypt);

  TFileSystem& FFs;
};

}  // namespace kiv
