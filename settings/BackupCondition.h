#pragma once
// When a source file is copied: the copy conditions of an entry, and mirroring.

namespace kiv {

// Stored in the settings file by ordinal: keep the order.
enum TBackupType { btCondition = 0, btAlways = 1 };

class TBackupCondition {
 public:
  TBackupType BackupType = btCondition;  // btAlways copies every file every run
  bool IsNew = true;                     // "新しいファイル": no copy at the destination yet
  bool IsTime = true;                    // "新しい時刻": the source is newer
  bool IsSize = true;                    // "異なるサイズ": the sizes differ
  bool IsDifferTime = false;             // "異なる時刻": times differ either way (only without IsTime)
  bool IsMirroring = false;              // delete at the destination what the source no longer has

  void Assign(const TBackupCondition& source) { *this = source; }
};

}  // namespace kiv
