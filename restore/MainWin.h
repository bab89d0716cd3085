#pragma once
// KivRestore's window: the tab "リストア" (what to restore, three conditions, the button)
// and the tab "バージョン". The restore runs on a working thread (TBackgroundWork) that
// a timer polls; the questions (entries, keys) are asked before it starts. The rules of
// the form and the order of its questions live in restore/model/RestoreFormModel.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "engine/records/BackgroundWork.h"
#include "restore/model/RestoreFormModel.h"
#include "ui/app/QtAsker.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kiv {

class TProgressBarForm;

class TRestoreMainForm : public QWidget {
  Q_OBJECT
 public:
  explicit TRestoreMainForm(QWidget* parent = nullptr);
  ~TRestoreMainForm() override;

  TRestoreForm Form() const;
  bool IsRestoring() const { return FRun.IsRunning(); }
  // "ACLCOPY" on the command line: taken, and reported as not carried out by this build.
  void SetIsACLCopy(bool value) { FModel.SetIsACLCopy(value); }

  // The restore button: checks, asks, starts the working thread.
  void Restore();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void UpdateEnabled();
  void Poll();
  void SetRestoring(bool restoring);
  void BrowseSettingsFile();
  void BrowseFolder(QLineEdit* edit, const QString& caption);

  QRadioButton* FLBKFileNameRadio;
  QRadioButton* FRestoreFolderRadio;
  QLineEdit* FLBKFileNameEdit;
  QPushButton* FLBKFileNameBtn;
  QLineEdit* FRestoreSourceFolderEdit;
  QPushButton* FRestoreSourceFolderBtn;
  QLineEdit* FRestoreDestFolderEdit;
  QPushButton* FRestoreDestFolderBtn;
  QCheckBox* FNewCheck;
  QCheckBox* FOverrideHistoryCheck;
  QCheckBox* FAllDeleteCheck;
  QPushButton* FRestoreBtn;
  QPointer<TProgressBarForm> FProgressForm;
  QTimer FTimer;
  TQtAsker FAsker{this};
  TRestoreFormModel FModel{FAsker};
  TBackgroundWork<TRestoreResult> FRun{"リストア中です"};
};

// Runs the window program (the command line carries no restore).
int RunKivRestoreWindow(int& argc, char** argv, bool isACLCopy);

}  // namespace kiv
