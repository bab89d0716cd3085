#pragma once
// History folders inside a backup are the backup's own bookkeeping: a restore leaves them
// (and every marker file) out, so the restored folder holds the newest versions only and
// is not taken for a history folder by the next backup.

namespace kiv {

class TBackup;
class TFileSystem;

// After Prepare: takes out of the run's copy plan every file and folder that lies in a
// history folder below an entry's source folder (a folder holding the marker file), and
// every marker file. The source folder itself is what the user chose to restore: it may
// be a history folder, and its files then come back. Returns the number of files left out.
int LeaveOutHistoryFolders(TBackup& backup, TFileSystem& fs);

}  // namespace kiv
