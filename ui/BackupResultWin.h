#pragma once
// The result of a run (TBackupResultForm, "バックアップ結果"): copied ("コピー"), deleted
// ("削除") and failed ("エラー") files as folder trees in docked panes, the elapsed time
// above them and, when the run stopped on a check, its message. A double click on a
// failed file explains its error code. The same window shows a run read back from the
// log (IsLogView: the byte totals the log recorded, no pattern items).

#include <cstdint>

#include "engine/records/FileInfoList.h"
#include "log/BackupLog.h"
#include "ui/DockingFileWin.h"

class QLabel;

namespace kiv {

// What the window shows; the records are borrowed and must outlive the window.
struct TBackupResultData {
  TFileInfoView Copied;
  TFileInfoView Deleted;
  TFileInfoView Failed;
  int64_t ElapsedSeconds = 0;
  TErrorNoBeforBackup ErrorNo = beNoError;
  bool IsLogView = false;
  // Byte totals a log recorded (log view only).
  int64_t CopyFileSize = 0, MirroringFileSize = 0, ErrorFileSize = 0;
};

// Every record of List, for TBackupResultData.
TFileInfoView ViewOf(const TFileInfoList& list);

class TBackupResultForm : public TDockingFileForm {
  Q_OBJECT

 public:
  explicit TBackupResultForm(TBackupResultData data, QWidget* parent = nullptr);

  // Shows the failure of Record in an error box.
  void ShowFileError(const TBackupFileInfo& record);

 protected:
  void CreatePanes() override;
  void UpdatePanes() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TBackupResultData FData;
  QLabel* FTimeLabel = nullptr;
  QLabel* FErrorMessagePanel = nullptr;
};

}  // namespace kiv
