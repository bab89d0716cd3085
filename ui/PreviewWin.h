#pragma once
// The preview of a run (TPreviewForm, "バックアッププレビュー"): the run's plan in three
// panes, files to copy ("コピー"), files and folders to delete ("削除", shown only when
// mirroring deletes something) and folders to create ("フォルダ作成"). The user removes
// files and folders from the plan (Del or "バックアップ対象から削除(&D)"); each removal
// leaves the plan at once, so "バックアップ" runs exactly what is left. "キャンセル" (Esc,
// closing) ends the run before anything is copied.
//
// The plan belongs to the run, which waits while the preview shows; the panes hand every
// record they drop back to the plan, which frees it.

#include "ui/DockingFileWin.h"

class QPushButton;

namespace kiv {

class TBackupPlan;

class TPreviewForm : public TDockingFileForm {
  Q_OBJECT

 public:
  explicit TPreviewForm(TBackupPlan& plan, QWidget* parent = nullptr);

  // "空き容量": the drives the copies go to with their free space.
  void ShowEmptySpace();

 protected:
  void CreatePanes() override;
  void UpdatePanes() override;

 private:
  TBackupPlan& FPlan;
  QPushButton* FCopyBtn = nullptr;
  QPushButton* FCancelBtn = nullptr;
};

}  // namespace kiv
