#pragma once
// "バックアップ詳細設定": every option of an entry besides title and folders, on tabs.
// The dialog shows TBackupDetailsModel and hands every change back to it: which tabs and
// controls are shown, which are enabled, what the lists hold and what OK refuses are the
// model's. A tab hidden by the view switches keeps the entry's values untouched.

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QListView;
class QRadioButton;
class QTabWidget;
class QToolBar;

namespace kiv {

class TBackupDetailsModel;
class TPatternList;
class TPatternListModel;

class TBackupDetailsSetDialog : public QDialog {
  Q_OBJECT

 public:
  // IsAppDataFolder: where the pattern history lives (the environment's storage mode).
  TBackupDetailsSetDialog(QWidget* parent, TBackupDetailsModel& model, bool isAppDataFolder);
  ~TBackupDetailsSetDialog() override;

  // Every failing check shows its message; the dialog closes only when none failed.
  void accept() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum TListKind { lkFile, lkNoFile, lkNoFolder };
  struct TListView {
    TListKind Kind;
    QListView* View = nullptr;
    TPatternListModel* Model = nullptr;
  };

  QWidget* BuildWayTab();
  QWidget* BuildMirroringTab();
  QWidget* BuildVolumeLabelTab();
  QWidget* BuildNetworkLoginTab();
  QWidget* BuildLoginGroup(bool isSource);
  QWidget* BuildOverrideHistoryTab();
  QWidget* BuildSubjectFolderTab();
  QWidget* BuildArchiverTab();
  QWidget* BuildCipherTab();
  QWidget* BuildOtherTab();
  QWidget* BuildList(TListKind kind, const char* groupName, const QString& caption);

  template <typename TWidget>
  TWidget* Find(const char* name) const;
  void ShowValues();
  void SwitchChanged();
  void FocusField(const std::string& name);
  static QString PatternCaption(TListKind kind);
  void TakeValues();
  void ApplyVisibility();
  void ApplyEnabling();
  TPatternList& ListOf(TListKind kind);
  int CurrentRow(TListKind kind) const;
  void RefreshList(TListKind kind, int selectRow);

  void AddPattern(TListKind kind);
  void EditPattern(TListKind kind);
  void DeletePattern(TListKind kind);
  void AddByExtension(TListKind kind);
  void AskSecret(QLineEdit* edit, const QString& caption, const QString& prompt);
  void TestLogin(bool isSource);
  void GetVolumeLabel();
  void BrowseHistoryFolder();
  void BrowseArchive();

  TBackupDetailsModel& FModel;
  bool FIsAppDataFolder;
  bool FIsShowing = false;
  QTabWidget* FTabs = nullptr;
  TListView FLists[3];
};

}  // namespace kiv
