#pragma once
// "バックアップ設定": title, source and destination of an entry, and the door to every other
// option ("詳細(&L)..."). The dialog shows TBackupSetModel: the checks on OK, the swap, the
// remembered browse folders, drops, the free-space text and the entry being edited are the
// model's; the widgets only show them and hand the user's input back.

#include <QDialog>
#include <string>

class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace kiv {

class TBackupSetModel;
class TEnvironData;
enum class TFolderSide;

class TBackupSetDialog : public QDialog {
  Q_OBJECT

 public:
  // Environ: the view switches of the details dialog and where the pattern history lives.
  TBackupSetDialog(QWidget* parent, TBackupSetModel& model, const TEnvironData& environ);

  // Runs the model's checks; the first failure shows its message and keeps the dialog open.
  void accept() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildFolderRow(TFolderSide side);
  void Browse(TFolderSide side);
  void OpenFolder(TFolderSide side);
  void Swap();
  void ShowFreeSpace();
  void InDirect(TFolderSide side);
  void Details();
  // The edits' texts into the model, before anything that reads them.
  void TakeTexts();
  void ShowTexts();
  QLineEdit* EditOf(TFolderSide side) const;

  TBackupSetModel& FModel;
  const TEnvironData& FEnviron;
  QLineEdit* FTitleEdit;
  QLineEdit* FSourceEdit;
  QLineEdit* FDestEdit;
  QGridLayout* FGrid;
};

}  // namespace kiv
