#pragma once
// "環境設定": the program-wide settings of TEnvironData, tab by tab. The dialog shows
// TEnvironSetModel and forwards every click to it; checks, enabling and the way between
// radio items and stored kinds are the model's. On OK every failed check is shown in one
// error box and the dialog stays; without failures the values go into the environment.
// Cancel leaves the environment as it was, except for what "フォント設定" already wrote
// (FontChanged tells the caller) and a cleared file history.
//
// The association check box acts at once, like a command: checked registers *.lbk for
// this program, unchecked removes it.

#include <QDialog>
#include <functional>
#include <string>

#include "settings/DateTime.h"
#include "ui/model/EnvironSetModel.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kiv {

class TFileAssociation;

struct TEnvironSetContext {
  TFileAssociation* Association = nullptr;  // null: the association tab is left out
  std::string Program;                      // what a double-click on a .lbk starts
  bool IsAppDataFolder = false;
  std::string DataFilePath;                 // folder of settings files (label dialog)
  std::function<void()> ClearHistory;       // "ファイル履歴のクリア", done at once
  TClock Clock;                             // empty: the system clock
};

class TEnvironSetDialog : public QDialog {
  Q_OBJECT

 public:
  TEnvironSetDialog(QWidget* parent, TEnvironData& environ, TEnvironSetContext context);

  // "フォント設定" wrote its fonts into the environment (also when this dialog is then
  // cancelled).
  bool FontChanged() const { return FFontChanged; }
  const TEnvironSetModel& Model() const { return FModel; }

 public slots:
  void accept() override;

 private:
  QWidget* CreateAutoBackupTab();
  QWidget* CreateWatchTab();
  QWidget* CreateLogTab();
  QWidget* CreateTaskTrayTab();
  QWidget* CreatePriorityTab();
  QWidget* CreateNotificationTab();
  QWidget* CreateFileHistoryTab();
  QWidget* CreateFontTab();
  QWidget* CreateAssociationTab();

  // Model and controls in both directions.
  void ShowValues();
  void ReadControls();
  void ApplyEnabling();
  void ShowTime();
  // A control changed: the model learns it and the enabling follows.
  void Changed();

  void BrowseLogFile();
  void BrowseSoundFile();
  void EditOtherFonts();
  void EditVolumeLabels();
  void ToggleAssociation(bool checked);
  TDateTime Now() const;

  TEnvironData& FEnviron;
  TEnvironSetContext FContext;
  TEnvironSetModel FModel;
  bool FFontChanged = false;

  QTabWidget* FTabs = nullptr;
  QCheckBox* FAutoBackupCheck = nullptr;
  QButtonGroup* FIntervalGroup = nullptr;
  QWidget* FIntervalRadio = nullptr;
  QLabel* FIntervalLabel = nullptr;
  QLineEdit* FIntervalEdit = nullptr;
  QLabel* FIntervalUnitLabel = nullptr;
  QLabel* FTimeLabel = nullptr;
  QLineEdit* FTimeEdit = nullptr;
  QCheckBox* FWatchCheck = nullptr;
  QCheckBox* FVolumeLabelCheck = nullptr;
  QPushButton* FVolumeLabelButton = nullptr;
  QCheckBox* FSilentCheck = nullptr;
  QCheckBox* FPreviewCheck = nullptr;
  QCheckBox* FEjectCheck = nullptr;
  QCheckBox* FGetOffCheck = nullptr;
  QCheckBox* FLogCheck = nullptr;
  QWidget* FLogControls = nullptr;
  QLineEdit* FLogFileNameEdit = nullptr;
  QLineEdit* FLogHistoryTimesEdit = nullptr;
  QCheckBox* FTaskBarIconCheck = nullptr;
  QWidget* FBlinkControls = nullptr;
  QCheckBox* FBlinkCheck = nullptr;
  QCheckBox* FPriorityCheck = nullptr;
  QCheckBox* FNotificationCheck = nullptr;
  QWidget* FSoundControls = nullptr;
  QLineEdit* FSoundFileNameEdit = nullptr;
  QLineEdit* FFileHistoryEdit = nullptr;
  QComboBox* FBackupListFontName = nullptr;
  QComboBox* FBackupListFontSize = nullptr;
  QComboBox* FFileTreeFontName = nullptr;
  QComboBox* FFileTreeFontSize = nullptr;
  QCheckBox* FSelectFontCheck = nullptr;
  QCheckBox* FAssociationCheck = nullptr;
};

}  // namespace kiv
