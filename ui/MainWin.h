#pragma once
// The main window of KivBackup. It shows TMainFormModel and forwards every command to it:
// the entry list, the file-selection panel, the feature panel "使用機能", the menus,
// toolbar and status bar built from the command table (object name, caption, shortcut),
// and the window state it hands to the model on the way out. Rules (titles, enabling,
// questions, saving) live in the model; this file only wires widgets to it.
//
// Runs work on a thread of their own (TBackgroundRun); the window polls them with a
// timer and meanwhile the model's run flag disables every command that would change the
// entries and refuses closing. A visible run shows "コピー中" and asks its questions
// through the run's mailbox, which the same timer answers (MainWinRun.cpp holds the run
// half of this window: progress, questions, result, notices, notification-area icon).

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/BackgroundRun.h"
#include "automation/ExecuteBackup.h"
#include "ui/app/QtAsker.h"
#include "ui/model/DockLayout.h"
#include "ui/model/FileMarks.h"
#include "ui/model/MainFormModel.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QSplitter;
class QStringListModel;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QTreeView;

namespace kiv {

class TDockingFileForm;
class TCommandRunner;
class TDesktopNotifier;
class TProgressBarForm;
class TRunOutcome;
class TRunQuestions;

class TEntryListModel;
class TFileSelectListModel;

// What the command line asks of the window.
struct TMainFormStart {
  bool IsAppDataFolder = false;
  // Settings files named on the command line, opened in order after the last used one.
  std::vector<std::string> SettingsFiles;
  // "BACKUP" / "PREVIEW": run RunFileName (or the open file) and end the program.
  bool IsRunAndEnd = false;
  std::string RunFileName;
  // "WINMIN": start minimised; the stored window state stays as it was.
  bool IsWindowMin = false;
  // "PREVIEW": the run of IsRunAndEnd shows the preview first.
  bool IsPreview = false;
  // "TASKTRAY": the notification-area icon for this process (where the desktop has one).
  bool IsTaskTray = false;
  // "NORESULT": visible runs end without a result display; "SIMPLERESULT": with the short
  // one; "SILENTMEMSAVE": the command line's run saves memory.
  bool IsNoResult = false;
  bool IsSimpleResult = false;
  bool IsRunMemorySaving = false;
  TRunOptions RunOptions;
};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(TSystemInfo& systemInfo = TSystemInfo::Default(),
                     TFileSystem& fileSystem = TFileSystem::Default());
  ~TMainForm() override;

  // Reads the state, opens the last used file and the command line's files, and applies
  // geometry and view options. Call once before showing.
  void Start(const TMainFormStart& start);
  // Shows the window in its stored state (normal, maximised, minimised).
  void ShowInStoredState();

  TMainFormModel& Model() { return *FModel; }
  // The action of a command by object name; null when there is none.
  QAction* Action(std::string_view name) const;
  // Shows the categories and lines of the file-selection list again.
  void RefreshFileSelect();
  // A run works on its thread.
  bool IsRunning() const { return FRun.IsRunning(); }

  // Where completion notices go and what opens the log a notice leads to; tests give
  // fakes (the window keeps neither).
  void SetNotifier(TDesktopNotifier& notifier) { FNotifier = &notifier; }
  void SetCommandRunner(TCommandRunner& runner) { FCommandRunner = &runner; }
  // Whether the desktop has a notification area; tests decide it.
  void SetTrayAvailable(bool value) { FIsTrayAvailable = value; }
  // "コピー中" of the visible run at work, else null.
  TProgressBarForm* ProgressForm() const;
  QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }
  bool IsTrayBlinking() const;
  // What the last finished run left (entries, lists, counts), until the next run.
  const TRunOutcome* LastOutcome() const { return FLastOutcome.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Building.
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreatePanels();
  void BindModel();
  // The command of an action, run through RunCommand.
  void Handle(std::string_view name, std::function<void()> command);

  // Showing.
  void UpdateActions();
  void UpdateCaption();
  void UpdateFeaturePanel();
  void RebuildRecentMenu();
  void ApplyStoredState();
  void GatherState(TAppData& appData);
  void ApplyToolBarIconSize(int size);
  void SetCheckBoxView(bool on);

  // Selection of the entry list.
  std::vector<int> SelectedRows() const;
  int FocusedRow() const;
  bool HasFocusedSelected() const;
  void SelectRow(int row);

  // Commands that need a dialog of the window.
  // The entry dialog on Draft; true when OK took its values.
  bool EditEntryDialog(TBackupInfo& draft);
  void AddEntry();
  void EditEntry();
  void ReplacePaths();
  void RegisterFileSelect();
  void EditFileSelect();
  void DeleteFileSelect();
  void OpenFileSelect(int row);
  void DropPaths(const QStringList& paths);
  void EditEnvironment();
  void SelectFunctions();
  // Fonts, the entry list's check boxes and the tray icon from the environment.
  void ApplyEnvironment();
  void NotYetAvailable(std::string_view name);

  // Runs (MainWinRun.cpp).
  void StartRun(const TRunSwitches& switches, bool isSelectOnly, bool isEndAfter);
  void PollRun();
  void EndRun();
  void ShowResult(const TRunOutcome& outcome);
  void Notify(const TRunOutcome& outcome);
  void OpenLatestLog();
  // The notification-area icon (MainWinRun.cpp).
  void ShowTrayIcon();
  void HideTrayIcon();
  void TrayActivated();
  void SetTrayBlinking(bool on);
  // Shows a preview or result window modally with the stored layout and tree font, and
  // keeps what the user changed there (layout, font, marked files).
  int ExecDockingForm(TDockingFileForm& form, TDockWindowKind kind);
  // Shows the preview of a waiting run; true: go on and copy.
  bool ShowPreview(TBackupPlan& plan);
  // The result window of a finished run; marks made there join the preview's.
  void ShowResultWindow(const TRunOutcome& outcome);
  // Puts the files marked in the preview or result into the rows the run was made of
  // (Copies: the run's copies of those rows, which the marks point at).
  void ApplyFileMarks(const TBackupInfoList& copies);

  TQtAsker FAsker;
  std::unique_ptr<TMainFormModel> FModel;
  TSystemInfo& FSystemInfo;
  TMainFormStart FStart;
  std::map<std::string, QAction*, std::less<>> FActions;
  std::map<std::string, QMenu*, std::less<>> FMenus;
  std::vector<QAction*> FRecentActions;
  QActionGroup* FIconSizeGroup = nullptr;
  QToolBar* FToolBar = nullptr;
  QSplitter* FSplitter = nullptr;
  QTreeView* FListView = nullptr;
  TEntryListModel* FListModel = nullptr;
  QWidget* FFileSelectPanel = nullptr;
  QComboBox* FCategoryCombo = nullptr;
  QListView* FFileSelectView = nullptr;
  TFileSelectListModel* FFileSelectModel = nullptr;
  QWidget* FFeaturePanel = nullptr;
  QStringListModel* FFeatureModel = nullptr;
  QLabel* FNextTimeLabel = nullptr;
  QLabel* FRunLabel = nullptr;
  QSystemTrayIcon* FTrayIcon = nullptr;
  QMenu* FTrayMenu = nullptr;
  QTimer* FBlinkTimer = nullptr;
  bool FIsTrayAvailable = false;
  QTimer* FRunTimer = nullptr;
  TBackgroundRun FRun;
  TRunSwitches FRunSwitches;
  QPointer<TProgressBarForm> FProgressForm;
  TRunQuestions* FQuestions = nullptr;
  std::unique_ptr<TDesktopNotifier> FOwnNotifier;
  TDesktopNotifier* FNotifier = nullptr;
  TCommandRunner* FCommandRunner = nullptr;
  std::unique_ptr<TRunOutcome> FLastOutcome;
  std::vector<int> FRunRows;  // the rows the run's entries were copied from
  TFileMarks FRunMarks;       // files marked as target or excluded in the preview
  bool FIsPreviewCancelled = false;
  bool FIsEndAfterRun = false;
  bool FIsStateApplied = false;
};

// The window half of the program: the application with its Japanese setup, the main
// window, the message loop. Gives the exit status.
int RunKivBackupWindow(int& argc, char** argv, const TMainFormStart& start);

}  // namespace kiv
