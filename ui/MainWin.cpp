/*
 * The main window of the backup program. The constructor builds QActions from the MainFormCommands
 * table, then the menus, the toolbar and a three-pane splitter, and then binds the TMainFormModel
 * callbacks so that model changes repaint the views. Every command runs through RunCommand, and
 * most are followed by UpdateActions, which asks the model for each action's visibility and
 * enabled state. Start must run before the window is shown: it starts the model, applies the
 * stored layout and the environment, sets FIsStateApplied, opens the given files and, for a
 * run-and-end start, schedules the run. The destructor clears the model's callbacks and deletes
 * the views before the model is released.
 */
#include "ui/MainWin.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSessionManager>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "automation/FileAssociation.h"
#include "automation/RunOutcome.h"
#include "platform/CommandRunner.h"
#include "ui/BackupResultWin.h"
#include "ui/BackupSetDlg.h"
#include "ui/DBusNotifier.h"
#include "ui/DesktopPlacement.h"
#include "ui/EntryListModel.h"
#include "ui/EnvironSetDlg.h"
#include "ui/FileNameRegisterDlg.h"
#include "ui/FileSelectListModel.h"
#include "ui/FunctionSelectDlg.h"
#include "ui/PathReplaceDlg.h"
#include "ui/PreviewWin.h"
#include "ui/RunQuestions.h"
#include "ui/VersionDlg.h"
#include "ui/app/KivApplication.h"
#include "ui/app/MessageBox.h"
#include "ui/app/ProgressBarWin.h"
#include "ui/app/RunCommand.h"
#include "ui/model/BackupSetModel.h"
#include "ui/model/DockLayout.h"

// The icon lives in the library's resources; a static library needs them pulled in.
static void InitKivBackupResources() { Q_INIT_RESOURCE(KivBackup); }

namespace kiv {

namespace {

// Converts UTF-8 using the view's exact length, so the view needs no terminating null.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Captions of the menus by object name; a menu whose name ends in "SubMenu" hangs below
// the menu named before "Sub" ("ToolBarSubMenu" below "ViewMenu" is named by Parent).
struct TMenuInfo {
  const char* Name;
  const char* Caption;
  const char* Parent;  // null: the menu bar
};
// A submenu's parent must come earlier in this table, because CreateMenus looks the parent up in
// FMenus while it walks the entries in order.
constexpr TMenuInfo kMenus[] = {
    {"FileMenu", "ファイル(&F)", nullptr},     {"EditMenu", "編集(&E)", nullptr},
    {"ViewMenu", "表示(&V)", nullptr},         {"ToolBarMenu", "ツールバー(&T)", "ViewMenu"},
    {"BackupMenu", "バックアップ(&B)", nullptr}, {"SettingMenu", "設定(&S)", nullptr},
    {"HelpMenu", "ヘルプ(&H)", nullptr},
};

// Commands on the toolbar, in order; empty names are separators.
constexpr std::string_view kToolBarCommands[] = {
    "NewItem", "OpenItem", "SaveItem", "", "AddItem", "EditItem", "DellItem", "",
    "BackupStartItem", "PreviewBackupStartItem", "SelectBackupItem", "", "EnvironItem",
    "LogViewItem"};

// Commands of the entry list's context menu.
constexpr std::string_view kContextCommands[] = {
    "AddItem", "EditItem", "DellItem", "DuplicateItem", "", "SelectBackupItem",
    "PreviewSelectBackupItem", "AutoSelectListBackupItem", "PreviewAutoSelectListBackupItem"};

// Commands that switch something on or off and show it with a check mark.
constexpr std::string_view kCheckableCommands[] = {
    "ViewToolBarItem", "ViewStatusBarItem", "ViewCheckBoxItem", "ViewFileSelectItem",
    "ViewBackupInfoPanelItem", "WatchDeviceConnectItem", "ToolBarIconSmallItem",
    "ToolBarIconNormItem", "ToolBarIconBigItem"};

// Marks an action that has its command.
constexpr const char* kHandledProperty = "kivHandled";

// Returns a style icon for the toolbar commands by name; any other name gets a null QIcon.
QIcon StandardIcon(std::string_view name) {
  // Built once, on the first call.
  static const std::map<std::string_view, QStyle::StandardPixmap> icons = {
      {"NewItem", QStyle::SP_FileIcon},
      {"OpenItem", QStyle::SP_DialogOpenButton},
      {"SaveItem", QStyle::SP_DialogSaveButton},
      {"AddItem", QStyle::SP_FileDialogNewFolder},
      {"EditItem", QStyle::SP_FileDialogDetailedView},
      {"DellItem", QStyle::SP_TrashIcon},
      {"BackupStartItem", QStyle::SP_MediaPlay},
      {"PreviewBackupStartItem", QStyle::SP_FileDialogContentsView},
      {"SelectBackupItem", QStyle::SP_MediaSeekForward},
      {"EnvironItem", QStyle::SP_ComputerIcon},
      {"LogViewItem", QStyle::SP_FileDialogInfoView},
  };
  const auto it = icons.find(name);
  return it == icons.end() ? QIcon() : QApplication::style()->standardIcon(it->second);
}

}  // namespace

// FAsker is passed by reference to the model's constructor, so it must be declared before FModel
// in the class; members initialise in declaration order, not in the order of this list.
TMainForm::TMainForm(TSystemInfo& systemInfo, TFileSystem& fileSystem)
    : FAsker(this),
      FModel(std::make_unique<TMainFormModel>(FAsker, systemInfo, fileSystem)),
      FSystemInfo(systemInfo) {
  // Registers the embedded resources before the icon path ":/kivbackup.svg" is looked up.
  InitKivBackupResources();
  setObjectName(QStringLiteral("MainForm"));
  setWindowIcon(QIcon(QStringLiteral(":/kivbackup.svg")));
  setAcceptDrops(true);
  // The order matters: menus, toolbar and context menu look actions up by name, so actions come
  // first, and BindModel needs FListView and the item models that CreatePanels makes.
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreatePanels();
  BindModel();
  // PollRun handles each tick of the timer, which uses the progress window's polling interval.
  FRunTimer = new QTimer(this);
  FRunTimer->setInterval(TProgressBarForm::kPollInterval);
  connect(FRunTimer, &QTimer::timeout, this, &TMainForm::PollRun);
  FQuestions = new TRunQuestions(this);
  // When a run asks for a preview, it is shown from the question's plan, and ShowPreview's return
  // value goes back to the run.
  FQuestions->OnPreview = [this](TRunQuestion& question) {
    return ShowPreview(question.Plan->Plan());
  };
  // The window owns the notifier; FNotifier is a plain pointer to that object.
  FOwnNotifier = std::make_unique<TDBusNotifier>();
  FNotifier = FOwnNotifier.get();
  FCommandRunner = &TCommandRunner::Default();
  FIsTrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Returning after manager.cancel() asks the session manager to keep the session alive while a
    // run works.
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
      // The session ends: a working run holds it; otherwise unsaved changes are saved
      // without a question (nobody is there to answer).
      if (!FModel->QueryEndSession()) {
        manager.cancel();
        return;
      }
      RunCommand(this, [this] {
        // The first entry of SpecialFolderNames() is resolved by FSystemInfo and the resulting
        // path is passed to EndSession.
        FModel->EndSession(FSystemInfo.SpecialFolder(std::string(SpecialFolderNames()[0])));
      });
    });
  }
  // Before Start, the caption and the action states reflect a model that has not started yet.
  UpdateCaption();
  UpdateActions();
}

TMainForm::~TMainForm() {
  // The views read the core's lists, so they go before the model does (the base class
  // would destroy them only after the members).
  FModel->OnListReset = nullptr;
  FModel->OnRowChanged = nullptr;
  FModel->OnStateChanged = nullptr;
  FModel->OnGatherState = nullptr;
  // Deleting the splitter deletes all three panes and their views; the item models are deleted
  // after the views that display them.
  delete FSplitter;
  delete FListModel;
  delete FFileSelectModel;
}

// ---- building ----------------------------------------------------------------------

void TMainForm::CreateActions() {
  // One QAction per command of the table, keyed by its name; the caption, the shortcut (portable
  // text form) and the icon come from the table and StandardIcon.
  for (const TCommandInfo& command : MainFormCommands()) {
    auto* action = new QAction(Text(command.Caption), this);
    action->setObjectName(Text(command.Name));
    if (!command.Shortcut.empty()) {
      action->setShortcut(QKeySequence(Text(command.Shortcut), QKeySequence::PortableText));
    }
    action->setIcon(StandardIcon(command.Name));
    for (std::string_view checkable : kCheckableCommands) {
      if (checkable == command.Name) action->setCheckable(true);
    }
    // emplace keeps the first action when a name repeats; the later QAction is still owned by the
    // window but cannot be reached by name.
    FActions.emplace(std::string(command.Name), action);
  }
  // QActionGroup is exclusive by default, so checking one icon size unchecks the other two.
  FIconSizeGroup = new QActionGroup(this);
  for (const char* name : {"ToolBarIconSmallItem", "ToolBarIconNormItem", "ToolBarIconBigItem"}) {
    if (QAction* action = Action(name)) FIconSizeGroup->addAction(action);
  }
  // "英語版" has no function in this program.
  if (QAction* english = Action("LanguageEnglishItem")) english->setVisible(false);

  // Handle skips any name the table lacks, so a command missing from MainFormCommands simply has
  // no action.
  Handle("NewItem", [this] { FModel->NewFile(); });
  Handle("OpenItem", [this] { FModel->OpenCommand(); });
  Handle("SaveItem", [this] { FModel->Save(); });
  Handle("SaveAsItem", [this] { FModel->SaveAs(); });
  Handle("ExitItem", [this] { close(); });
  Handle("AddItem", [this] { AddEntry(); });
  Handle("EditItem", [this] { EditEntry(); });
  Handle("DellItem", [this] { FModel->DeleteRows(SelectedRows()); });
  // The row DuplicateRow returns is selected; SelectRow ignores a negative or out-of-range row.
  Handle("DuplicateItem", [this] { SelectRow(FModel->DuplicateRow(FocusedRow())); });
  Handle("SelectAllItem", [this] { FListView->selectAll(); });
  Handle("AddFileItem", [this] { FModel->AddFromFileCommand(); });
  Handle("PathReplaceItem", [this] { ReplacePaths(); });
  // The view toggles read the check state after Qt has already flipped it on trigger.
  Handle("ViewToolBarItem", [this] { FToolBar->setVisible(Action("ViewToolBarItem")->isChecked()); });
  Handle("ViewStatusBarItem",
         [this] { statusBar()->setVisible(Action("ViewStatusBarItem")->isChecked()); });
  Handle("ViewCheckBoxItem", [this] { SetCheckBoxView(Action("ViewCheckBoxItem")->isChecked()); });
  Handle("ViewFileSelectItem",
         [this] { FFileSelectPanel->setVisible(Action("ViewFileSelectItem")->isChecked()); });
  Handle("ViewBackupInfoPanelItem",
         [this] { FFeaturePanel->setVisible(Action("ViewBackupInfoPanelItem")->isChecked()); });
  // These are the only sizes ApplyToolBarIconSize keeps; any other value becomes 16.
  Handle("ToolBarIconSmallItem", [this] { ApplyToolBarIconSize(16); });
  Handle("ToolBarIconNormItem", [this] { ApplyToolBarIconSize(20); });
  Handle("ToolBarIconBigItem", [this] { ApplyToolBarIconSize(24); });
  Handle("AboutItem", [this] { TAboutDialog(this).exec(); });
  Handle("EnvironItem", [this] { EditEnvironment(); });
  Handle("FunctionSelectItem", [this] { SelectFunctions(); });

  // Runs: every one goes through the run procedure on its own thread. The result shows
  // unless the run is silent, the command has none, or "NORESULT" was given (which the
  // memory-saving command does not heed).
  enum TResult { rsNone, rsAlways, rsUnlessNoResult };
  // Worked example: BackupStartItem passes rsUnlessNoResult, so with FStart.IsNoResult false,
  // IsResultView is true. SilentBackupItem is silent, so IsResultView is false whatever its result
  // kind says.
  const auto run = [this](bool isSelectOnly, bool isSilent, bool isMemorySaving,
                          bool isEndAfter, TResult result) {
    TRunSwitches switches;
    switches.IsSilent = isSilent;
    switches.IsMemorySaving = isMemorySaving;
    switches.IsSelectOnly = isSelectOnly;
    switches.IsResultView = !isSilent && (result == rsAlways ||
                                          (result == rsUnlessNoResult && !FStart.IsNoResult));
    StartRun(switches, isSelectOnly, isEndAfter);
  };
  Handle("BackupStartItem", [run] { run(false, false, false, false, rsUnlessNoResult); });
  // Previews are never silent, always show their result and never end the window afterwards.
  const auto preview = [this](bool isSelectOnly) {
    TRunSwitches switches;
    switches.IsSilent = false;
    switches.IsPreview = true;
    switches.IsResultView = true;
    switches.IsSelectOnly = isSelectOnly;
    StartRun(switches, isSelectOnly, false);
  };
  Handle("PreviewBackupStartItem", [preview] { preview(false); });
  Handle("SilentBackupItem", [run] { run(false, true, false, false, rsNone); });
  // AllSilentBackupItem gets exactly the same switches as SilentBackupItem here.
  Handle("AllSilentBackupItem", [run] { run(false, true, false, false, rsNone); });
  Handle("MemorySavingBackupItem", [run] { run(false, false, true, false, rsAlways); });
  Handle("MemorySavingSilentBackup", [run] { run(false, true, true, false, rsNone); });
  Handle("SelectBackupItem", [run] { run(true, false, false, false, rsUnlessNoResult); });
  Handle("PreviewSelectBackupItem", [preview] { preview(true); });
  // AutoSelectListBackupItem gets exactly the same switches as SelectBackupItem here.
  Handle("AutoSelectListBackupItem", [run] { run(true, false, false, false, rsUnlessNoResult); });
  Handle("PreviewAutoSelectListBackupItem", [preview] { preview(true); });
  Handle("NoResultBackupItem", [run] { run(false, false, false, false, rsNone); });
  // This is the only menu command that passes isEndAfter: a silent run after which the window
  // ends.
  Handle("KivBackupExitBackupItem", [run] { run(false, true, false, true, rsNone); });

  // Commands whose windows this version does not have yet tell so instead of doing
  // nothing.
  for (const auto& [name, action] : FActions) {
    // This runs after all the Handle calls, so only actions still without a handler get the
    // notice; a checkable action without one, such as WatchDeviceConnectItem, only toggles its
    // mark.
    if (!action->property(kHandledProperty).toBool() && !action->isCheckable()) {
      // The init-capture copies the key, because the lambda outlives the loop's binding.
      Handle(name, [this, name = name] { NotYetAvailable(name); });
    }
  }
}

// Marks the action as handled, which the fallback loop in CreateActions reads, then runs the
// command through RunCommand and refreshes every action's state. A name not in FActions does
// nothing, and calling Handle twice for one name connects both commands.
void TMainForm::Handle(std::string_view name, std::function<void()> command) {
  QAction* action = Action(name);
  if (action == nullptr) return;
  action->setProperty(kHandledProperty, true);
  connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
    RunCommand(this, command);
    UpdateActions();
  });
}

void TMainForm::CreateMenus() {
  for (const TMenuInfo& info : kMenus) {
    // If the parent comes later in kMenus or is missing, operator[] yields null here and the
    // submenu goes onto the menu bar.
    QMenu* parent = info.Parent ? FMenus[info.Parent] : nullptr;
    QMenu* menu = parent ? parent->addMenu(Text(info.Caption))
                         : menuBar()->addMenu(Text(info.Caption));
    menu->setObjectName(QLatin1String(info.Name));
    FMenus.emplace(info.Name, menu);
  }
  // Commands are appended to their menu in table order; a command with an empty menu name appears
  // in no menu.
  for (const TCommandInfo& command : MainFormCommands()) {
    if (command.Menu.empty()) continue;
    auto it = FMenus.find(command.Menu);
    if (it == FMenus.end()) {
      // A menu of the table this window has no caption for keeps its object name.
      QMenu* menu = menuBar()->addMenu(Text(command.Menu));
      menu->setObjectName(Text(command.Menu));
      it = FMenus.emplace(std::string(command.Menu), menu).first;
    }
    // A separator always comes right before Exit; RebuildRecentMenu inserts the recent files
    // before that separator.
    if (command.Name == "ExitItem") it->second->addSeparator();
    it->second->addAction(Action(command.Name));
  }
  // The recent files go between the file commands and Exit; they change with every open.
  if (QMenu* file = FMenus["FileMenu"]) {
    // The recent list is rebuilt each time the File menu is about to open, so it matches the
    // history at that moment.
    connect(file, &QMenu::aboutToShow, this, &TMainForm::RebuildRecentMenu);
  }
}

void TMainForm::CreateToolBar() {
  FToolBar = addToolBar(QStringLiteral("ツールバー"));
  FToolBar->setObjectName(QStringLiteral("ToolBar"));
  FToolBar->setMovable(false);
  // A name with no action is skipped, but the separators around it are still added.
  for (std::string_view name : kToolBarCommands) {
    if (name.empty()) {
      FToolBar->addSeparator();
    } else if (QAction* action = Action(name)) {
      FToolBar->addAction(action);
    }
  }
  // The next-time label stretches on the left of the status bar; the run label sits on the right
  // as a permanent widget.
  FNextTimeLabel = new QLabel(this);
  FNextTimeLabel->setObjectName(QStringLiteral("NextBackupTimeLabel"));
  FRunLabel = new QLabel(this);
  FRunLabel->setObjectName(QStringLiteral("RunProgressLabel"));
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  statusBar()->addWidget(FNextTimeLabel, 1);
  statusBar()->addPermanentWidget(FRunLabel);
}

void TMainForm::CreatePanels() {
  FSplitter = new QSplitter(Qt::Horizontal, this);
  FSplitter->setObjectName(QStringLiteral("MainSplitter"));
  // A pane cannot be dragged down to zero width.
  FSplitter->setChildrenCollapsible(false);

  // Left: the file-selection panel.
  FFileSelectPanel = new QWidget(FSplitter);
  FFileSelectPanel->setObjectName(QStringLiteral("FileSelectPanel"));
  auto* title = new QLabel(QStringLiteral("ファイル選択"), FFileSelectPanel);
  title->setObjectName(QStringLiteral("FileSelectTitleLabel"));
  FCategoryCombo = new QComboBox(FFileSelectPanel);
  FCategoryCombo->setObjectName(QStringLiteral("FileSelectCategoryComboBox"));
  title->setBuddy(FCategoryCombo);
  FFileSelectView = new QListView(FFileSelectPanel);
  FFileSelectView->setObjectName(QStringLiteral("FileSelectListBox"));
  // The list model wraps the core's file-selection list by reference.
  FFileSelectModel = new TFileSelectListModel(FModel->FileSelect(), this);
  FFileSelectView->setModel(FFileSelectModel);
  // InternalMove: a drag only reorders items within this view and accepts nothing from outside it.
  FFileSelectView->setDragDropMode(QAbstractItemView::InternalMove);
  FFileSelectView->setDefaultDropAction(Qt::MoveAction);
  auto* fileTools = new QToolBar(FFileSelectPanel);
  fileTools->setObjectName(QStringLiteral("FileSelectToolBar"));
  // These tool actions call the given member function through RunCommand but bypass Handle, so
  // they are not in FActions and UpdateActions does not change them one by one; only the whole
  // panel is enabled or disabled.
  const auto fileTool = [&](const char* name, const QString& caption, QStyle::StandardPixmap icon,
                            void (TMainForm::*slot)()) {
    QAction* action = fileTools->addAction(style()->standardIcon(icon), caption);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, [this, slot] { RunCommand(this, [this, slot] {
      (this->*slot)();
    }); });
  };
  fileTool("FileSelectRegisterItem", QStringLiteral("登録"), QStyle::SP_FileDialogNewFolder,
           &TMainForm::RegisterFileSelect);
  fileTool("FileSelectDeleteItem", QStringLiteral("削除"), QStyle::SP_TrashIcon,
           &TMainForm::DeleteFileSelect);
  fileTool("FileSelectEditItem", QStringLiteral("編集"), QStyle::SP_FileDialogDetailedView,
           &TMainForm::EditFileSelect);
  auto* fileLayout = new QVBoxLayout(FFileSelectPanel);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  fileLayout->addWidget(title);
  fileLayout->addWidget(FCategoryCombo);
  fileLayout->addWidget(FFileSelectView, 1);
  fileLayout->addWidget(fileTools);
  // activated fires only when the user picks an item, not on the setCurrentText in
  // RefreshFileSelect, so the category is set here only by the user.
  connect(FCategoryCombo, &QComboBox::activated, this, [this](int index) {
    FModel->FileSelect().SetCategory(FCategoryCombo->itemText(index).toStdString());
    FFileSelectModel->Reset();
  });
  // A single click opens the settings file that row lists.
  connect(FFileSelectView, &QListView::clicked, this,
          [this](const QModelIndex& index) { OpenFileSelect(index.row()); });
  connect(FFileSelectView, &QListView::doubleClicked, this,
          [this] { RunCommand(this, [this] { EditFileSelect(); }); });

  // Middle: the entry list.
  FListView = new QTreeView(FSplitter);
  FListView->setObjectName(QStringLiteral("BackupListView"));
  // The entry list model reads the core model directly.
  FListModel = new TEntryListModel(*FModel, this);
  FListView->setModel(FListModel);
  FListView->setRootIsDecorated(false);
  FListView->setUniformRowHeights(true);
  FListView->setAllColumnsShowFocus(true);
  FListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FListView->setDragDropMode(QAbstractItemView::DragDrop);
  FListView->setDefaultDropAction(Qt::MoveAction);
  FListView->setDropIndicatorShown(true);
  // No in-place editing; a double click opens EditEntry instead.
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // ActionsContextMenu shows the actions added below, which are the same QAction objects as in the
  // menus, so their states follow UpdateActions.
  FListView->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (std::string_view name : kContextCommands) {
    if (name.empty()) {
      auto* separator = new QAction(FListView);
      separator->setSeparator(true);
      FListView->addAction(separator);
    } else if (QAction* action = Action(name)) {
      FListView->addAction(action);
    }
  }
  connect(FListView, &QTreeView::doubleClicked, this,
          [this] { RunCommand(this, [this] { EditEntry(); }); });
  auto* moveUp = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Up")), FListView);
  moveUp->setObjectName(QStringLiteral("MoveUpShortcut"));
  // WidgetShortcut: Ctrl+Up and Ctrl+Down act only while the list has focus.
  moveUp->setContext(Qt::WidgetShortcut);
  // MoveUp returns the row where the entry now sits, and that row becomes selected.
  connect(moveUp, &QShortcut::activated, this, [this] { SelectRow(FModel->MoveUp(FocusedRow())); });
  auto* moveDown = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Down")), FListView);
  moveDown->setObjectName(QStringLiteral("MoveDownShortcut"));
  moveDown->setContext(Qt::WidgetShortcut);
  connect(moveDown, &QShortcut::activated, this,
          [this] { SelectRow(FModel->MoveDown(FocusedRow())); });
  // The list model reports paths dropped from outside and rows moved by dragging as signals.
  connect(FListModel, &TEntryListModel::PathsDropped, this, &TMainForm::DropPaths);
  connect(FListModel, &TEntryListModel::RowMoved, this, &TMainForm::SelectRow);
  // A change to a row's data, such as its check box, can change what the commands allow.
  connect(FListModel, &QAbstractItemModel::dataChanged, this, &TMainForm::UpdateActions);

  // Right: the feature panel.
  FFeaturePanel = new QWidget(FSplitter);
  FFeaturePanel->setObjectName(QStringLiteral("BackupInfoPanel"));
  auto* featureTitle = new QLabel(QStringLiteral("使用機能"), FFeaturePanel);
  featureTitle->setObjectName(QStringLiteral("BackupInfoPanelTitleLabel"));
  auto* featureView = new QListView(FFeaturePanel);
  featureView->setObjectName(QStringLiteral("BackupInfoListBox"));
  featureView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  featureView->setSelectionMode(QAbstractItemView::NoSelection);
  featureTitle->setBuddy(featureView);
  FFeatureModel = new QStringListModel(this);
  featureView->setModel(FFeatureModel);
  auto* featureLayout = new QVBoxLayout(FFeaturePanel);
  featureLayout->setContentsMargins(0, 0, 0, 0);
  featureLayout->addWidget(featureTitle);
  featureLayout->addWidget(featureView, 1);

  // Only the middle pane takes extra width when the window is resized.
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  FSplitter->setStretchFactor(2, 0);
  // Both side panes start hidden; ApplyStoredState shows them according to the stored flags.
  FFileSelectPanel->setVisible(false);
  FFeaturePanel->setVisible(false);
  setCentralWidget(FSplitter);
}

void TMainForm::BindModel() {
  // A full reset reloads the whole list, while OnRowChanged repaints a single row; both refresh
  // the feature panel for the focused row.
  FModel->OnListReset = [this] {
    FListModel->Reset();
    UpdateFeaturePanel();
    UpdateActions();
  };
  FModel->OnRowChanged = [this](int row) {
    FListModel->RowChanged(row);
    UpdateFeaturePanel();
  };
  FModel->OnStateChanged = [this] {
    UpdateCaption();
    UpdateActions();
    // The open file is the one marked in the file-selection list.
    const int row = FModel->FileSelect().FindVisible(FModel->FileName());
    // If the row is out of range, index() returns an invalid index and the view is left with no
    // current item.
    FFileSelectView->setCurrentIndex(FFileSelectModel->index(row, 0));
  };
  // The model calls this to collect the widget state before it saves; see GatherState.
  FModel->OnGatherState = [this](TAppData& appData) { GatherState(appData); };
  // The view has a selection model only after setModel in CreatePanels, so this connection has to
  // come after it.
  connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TMainForm::UpdateActions);
  connect(FListView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    UpdateFeaturePanel();
    UpdateActions();
  });
}

// ---- showing -----------------------------------------------------------------------

QAction* TMainForm::Action(std::string_view name) const {
  // Returns null for a name the table lacks; ApplyStoredState and GatherState use the result
  // without a check, so the names they use must be in the table.
  const auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

// Asks the model for each command's visibility and enabled state from the focus, the selection
// count and the check-box mode.
void TMainForm::UpdateActions() {
  const bool hasFocusedSelected = HasFocusedSelected();
  const int selectedCount = static_cast<int>(SelectedRows().size());
  const bool isCheckBoxView = FListModel->IsCheckBoxView();
  for (const auto& [name, action] : FActions) {
    const TCommandState state =
        FModel->CommandState(name, hasFocusedSelected, selectedCount, isCheckBoxView);
    // LanguageEnglishItem stays hidden whatever the model says; otherwise this call would undo the
    // hide in CreateActions.
    action->setVisible(state.Visible && name != "LanguageEnglishItem");
    action->setEnabled(state.Enabled);
  }
  TCommandContext context;
  context.Backuping = FModel->Backuping();
  // While a run works, the file-selection panel is disabled and rows cannot be dragged.
  FFileSelectPanel->setEnabled(FileSelectPanelEnabled(context));
  FListView->setDragEnabled(!FModel->Backuping());
  // The notification-area icon has no menu while a run works.
  if (FTrayIcon != nullptr) FTrayIcon->setContextMenu(FModel->Backuping() ? nullptr : FTrayMenu);
}

void TMainForm::UpdateCaption() { setWindowTitle(QString::fromStdString(FModel->Caption())); }

// With no focused row (-1), the panel is cleared.
void TMainForm::UpdateFeaturePanel() {
  const int row = FocusedRow();
  QStringList lines;
  if (row >= 0) {
    for (const std::string& line : FModel->FeatureLines(row)) lines << QString::fromStdString(line);
  }
  FFeatureModel->setStringList(lines);
}

// Removes the previous recent actions and deletes them later, then inserts one action per history
// entry, followed by a separator, ahead of the item just before Exit.
void TMainForm::RebuildRecentMenu() {
  QMenu* file = FMenus["FileMenu"];
  QAction* exit = Action("ExitItem");
  for (QAction* action : FRecentActions) {
    file->removeAction(action);
    action->deleteLater();
  }
  FRecentActions.clear();
  const THistoryMenuList& history = FModel->History();
  // With no entries, or with a maximum of zero, the menu shows no recent files at all.
  if (history.Count() == 0 || history.Max() == 0) return;
  // Before the separator that precedes Exit.
  const QList<QAction*> actions = file->actions();
  const qsizetype exitIndex = actions.indexOf(exit);
  // For example, if the menu reads New, Open, Save, separator, Exit, then exitIndex is 4 and the
  // items go before the separator at 3. If Exit is first (index 0) they go before Exit itself, and
  // if it is missing (a null action) they are appended.
  QAction* before = exitIndex > 0 ? actions[exitIndex - 1] : exit;
  for (int i = 0; i < history.Count(); ++i) {
    const std::string path = history[i];
    auto* action = new QAction(QFileInfo(QString::fromStdString(path)).fileName(), file);
    action->setObjectName(QStringLiteral("HistoryItem%1").arg(i));
    action->setToolTip(QString::fromStdString(path));
    // The menu is rebuilt each time it opens, so this state is current when it is seen.
    action->setEnabled(!FModel->Backuping());
    // The path is captured by value because the loop variable goes out of scope.
    connect(action, &QAction::triggered, this, [this, path] {
      RunCommand(this, [this, path] { FModel->OpenRecent(path); });
      UpdateActions();
    });
    file->insertAction(before, action);
    FRecentActions.push_back(action);
  }
  auto* separator = new QAction(file);
  separator->setSeparator(true);
  file->insertAction(before, separator);
  FRecentActions.push_back(separator);
}

// Refills the categories and selects the model's current category by its text, then resets the
// list so it shows that category's items.
void TMainForm::RefreshFileSelect() {
  FCategoryCombo->clear();
  for (const std::string& category : FModel->FileSelect().Categories()) {
    FCategoryCombo->addItem(QString::fromStdString(category));
  }
  FCategoryCombo->setCurrentText(QString::fromStdString(FModel->FileSelect().Category()));
  FFileSelectModel->Reset();
}

void TMainForm::ApplyStoredState() {
  const TAppData& state = FModel->AppData();
  // The stored place only when it lies on the desktop as it is now (a screen may be gone);
  // the stored size whenever one was stored.
  const TWindowRect& stored = state.MainWindow;
  // PlaceStored compares the stored rectangle with the desktop as it is now.
  const TPlacement placement = PlaceStored(stored, DesktopOf(*this));
  if (placement.IsApplied) {
    if (placement.IsLeft && placement.IsTop) move(stored.Left, stored.Top);
    resize(stored.Width, stored.Height);
  }
  // Columns 0, 1 and 2 are the title, source and destination; a width of zero or less keeps the
  // header's own width.
  const int widths[] = {state.TitleWidth, state.SourceWidth, state.DestWidth};
  for (int column = 0; column < 3; ++column) {
    if (widths[column] > 0) FListView->header()->resizeSection(column, widths[column]);
  }
  Action("ViewToolBarItem")->setChecked(state.IsMenuViewToolBar);
  FToolBar->setVisible(state.IsMenuViewToolBar);
  Action("ViewStatusBarItem")->setChecked(state.IsMenuViewStatusBar);
  statusBar()->setVisible(state.IsMenuViewStatusBar);
  Action("ViewFileSelectItem")->setChecked(state.IsMenuViewFileSelect);
  FFileSelectPanel->setVisible(state.IsMenuViewFileSelect);
  Action("ViewBackupInfoPanelItem")->setChecked(state.IsMenuViewBackupInfoPanel);
  FFeaturePanel->setVisible(state.IsMenuViewBackupInfoPanel);
  // The check boxes show only when both the stored view flag and the environment's select-backup
  // switch are on.
  const bool isCheckBoxView = state.IsMenuViewCheckBox && FModel->Environ().IsSelectBackupView;
  Action("ViewCheckBoxItem")->setChecked(isCheckBoxView);
  FListModel->SetCheckBoxView(isCheckBoxView);
  // The middle pane asks for the window width minus 320 pixels, with a minimum of 200; for
  // example, a 900-pixel window asks for 580. QSplitter fits the three sizes to its actual width.
  FSplitter->setSizes({state.ViewFileSelectWidth, std::max(200, width() - 2 * 160),
                       state.ViewBackupInfoPanelWidth});
  // This also checks the matching icon-size action and writes the size back to AppData.
  ApplyToolBarIconSize(state.ToolBarImageSize);
}

void TMainForm::GatherState(TAppData& appData) {
  // Before Start the widgets show defaults, not what the user left.
  if (!FIsStateApplied) return;
  appData.IsMenuViewToolBar = Action("ViewToolBarItem")->isChecked();
  appData.IsMenuViewStatusBar = Action("ViewStatusBarItem")->isChecked();
  appData.IsMenuViewCheckBox = Action("ViewCheckBoxItem")->isChecked();
  appData.IsMenuViewFileSelect = Action("ViewFileSelectItem")->isChecked();
  appData.IsMenuViewBackupInfoPanel = Action("ViewBackupInfoPanelItem")->isChecked();
  const QList<int> sizes = FSplitter->sizes();
  // A hidden panel's stored width is left unchanged, so hiding a panel does not lose its width.
  if (FFileSelectPanel->isVisible() && sizes[0] > 0) appData.ViewFileSelectWidth = sizes[0];
  if (FFeaturePanel->isVisible() && sizes[2] > 0) appData.ViewBackupInfoPanelWidth = sizes[2];
  appData.TitleWidth = FListView->header()->sectionSize(0);
  appData.SourceWidth = FListView->header()->sectionSize(1);
  appData.DestWidth = FListView->header()->sectionSize(2);
  // A maximised window keeps the place it returns to.
  const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  appData.MainWindow = {normal.x(), normal.y(), normal.width(), normal.height()};
  // With IsWindowMin, the stored WindowState keeps its earlier value, so a minimised start forced
  // by the command line is not recorded as the user's choice.
  if (!FStart.IsWindowMin) {
    appData.WindowState = isMaximized()   ? wsMaximized
                          : isMinimized() ? wsMinimized
                                          : wsNormal;
  }
}

void TMainForm::ApplyToolBarIconSize(int size) {
  // Example: a stored 0 or 32 becomes 16.
  if (size != 20 && size != 24) size = 16;
  FToolBar->setIconSize(QSize(size, size));
  FModel->AppData().ToolBarImageSize = size;
  const char* name = size == 24 ? "ToolBarIconBigItem"
                     : size == 20 ? "ToolBarIconNormItem"
                                  : "ToolBarIconSmallItem";
  if (QAction* action = Action(name)) action->setChecked(true);
}

void TMainForm::SetCheckBoxView(bool on) {
  FListModel->SetCheckBoxView(on);
  UpdateActions();
}

// ---- selection ---------------------------------------------------------------------

std::vector<int> TMainForm::SelectedRows() const {
  std::vector<int> rows;
  // One index per fully selected row; the result is sorted ascending.
  for (const QModelIndex& index : FListView->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TMainForm::FocusedRow() const {
  const QModelIndex current = FListView->currentIndex();
  return current.isValid() ? current.row() : -1;
}

bool TMainForm::HasFocusedSelected() const {
  const QModelIndex current = FListView->currentIndex();
  // True only when the current row is also selected; a Ctrl-click can leave the focus on a row
  // that is not selected.
  return current.isValid() && FListView->selectionModel()->isRowSelected(current.row(), {});
}

void TMainForm::SelectRow(int row) {
  // Rejects -1 and rows past the end, such as a failed move or duplicate.
  if (row < 0 || row >= FModel->Count()) return;
  const QModelIndex index = FListModel->index(row, 0);
  FListView->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FListView->scrollTo(index);
}

// ---- commands with dialogs ---------------------------------------------------------

bool TMainForm::EditEntryDialog(TBackupInfo& draft) {
  // The dialog edits its own TBackupSetModel; the draft changes only on Accept, through Assign.
  TInDirectContext context;
  context.SettingsFileName = FModel->FileName();
  TBackupSetModel model(context);
  model.Load(draft);
  TBackupSetDialog dialog(this, model, FModel->Environ());
  if (dialog.exec() != QDialog::Accepted) return false;
  draft.Assign(model.Entry());
  return true;
}

void TMainForm::AddEntry() {
  std::unique_ptr<TBackupInfo> draft = FModel->NewEntryDraft();
  if (EditEntryDialog(*draft)) SelectRow(FModel->AddEntry(*draft));
}

// With no focused, selected row, the edit command behaves as Add.
void TMainForm::EditEntry() {
  if (!HasFocusedSelected()) {
    AddEntry();
    return;
  }
  const int row = FocusedRow();
  // The row is taken before the dialog opens, and the draft is written back to that same row.
  std::unique_ptr<TBackupInfo> draft = FModel->EntryDraft(row);
  if (EditEntryDialog(*draft)) FModel->ReplaceEntry(row, *draft);
}

void TMainForm::ReplacePaths() {
  const TAppData& state = FModel->AppData();
  // The dialog starts from the replace values stored in AppData.
  TPathReplaceDialog dialog(this, state.ReplaceType, state.ReplaceFindStr, state.ReplaceAfterStr);
  if (dialog.exec() == QDialog::Accepted) {
    FModel->ReplacePaths(dialog.Kind(), dialog.Find(), dialog.Replacement());
  }
}

void TMainForm::RegisterFileSelect() {
  TFileSelectList& list = FModel->FileSelect();
  std::vector<std::string> categories = list.Categories();
  if (!categories.empty()) categories.erase(categories.begin());  // not "すべてを表示"
  TFileSelectViewAddDialog dialog(this, categories, list.RegisterCategoryPreset(), FModel->FileName());
  if (dialog.exec() != QDialog::Accepted) return;
  // The row Register returns becomes current after the refresh, and that file is opened.
  const int row = list.Register(dialog.Category(), dialog.Path());
  RefreshFileSelect();
  FFileSelectView->setCurrentIndex(FFileSelectModel->index(row, 0));
  OpenFileSelect(row);
}

void TMainForm::EditFileSelect() {
  TFileSelectList& list = FModel->FileSelect();
  const int row = FFileSelectView->currentIndex().row();
  // With no current item there is nothing to edit.
  if (row < 0) return;
  std::vector<std::string> categories = list.Categories();
  if (!categories.empty()) categories.erase(categories.begin());
  TFileSelectViewAddDialog dialog(this, categories, list.VisibleCategory(row), list.VisiblePath(row));
  if (dialog.exec() != QDialog::Accepted) return;
  // The row Edit returns becomes current after the refresh.
  const int edited = list.Edit(row, dialog.Category(), dialog.Path());
  RefreshFileSelect();
  FFileSelectView->setCurrentIndex(FFileSelectModel->index(edited, 0));
}

void TMainForm::DeleteFileSelect() {
  const int row = FFileSelectView->currentIndex().row();
  // With no current item nothing is deleted.
  if (row < 0) return;
  FModel->FileSelect().Delete(row);
  RefreshFileSelect();
}

void TMainForm::OpenFileSelect(int row) {
  // Out-of-range rows, including -1 from an invalid click index, are ignored.
  if (row < 0 || row >= FModel->FileSelect().VisibleCount()) return;
  const std::string path = FModel->FileSelect().VisiblePath(row);
  RunCommand(this, [this, path] { FModel->OpenFile(path); });
  UpdateActions();
}

void TMainForm::DropPaths(const QStringList& paths) {
  std::vector<std::string> list;
  for (const QString& path : paths) list.push_back(path.toStdString());
  // RunCommand runs the command before it returns (closeEvent and Start read its effects straight
  // after), so capturing the local list by reference holds.
  RunCommand(this, [this, &list] { FModel->DropPaths(list); });
  UpdateActions();
}

void TMainForm::EditEnvironment() {
  TEnvironData& environ = FModel->Environ();
  // A file-association helper is built for each opening of the dialog, from the user's data home
  // and the default command runner.
  TFileAssociation association(UserDataHome(FSystemInfo), TCommandRunner::Default());
  TEnvironSetContext context;
  context.Association = &association;
  context.Program = AssociatedProgram(FSystemInfo);
  context.IsAppDataFolder = FStart.IsAppDataFolder;
  context.DataFilePath = FModel->AppData().DataFilePath;
  // The dialog can clear the open-history through this callback without holding the model.
  context.ClearHistory = [this] { FModel->History().Clear(); };
  TEnvironSetDialog dialog(this, environ, std::move(context));
  // The fonts of "フォント設定" count even when the dialog is cancelled afterwards.
  if (dialog.exec() != QDialog::Accepted && !dialog.FontChanged()) return;
  environ.Write();
  // The history's maximum follows the environment setting just written.
  FModel->History().SetMax(environ.FileHistoryMenuNumber);
  ApplyEnvironment();
}

void TMainForm::SelectFunctions() {
  TFunctionSelectDialog dialog(this, FModel->Environ());
  if (dialog.exec() != QDialog::Accepted) return;
  // The environment is written and applied only when the dialog is accepted.
  FModel->Environ().Write();
  ApplyEnvironment();
  // The notice shows only while its flag is set; the flag is cleared only when
  // ShowFunctionSelectNotice returns true.
  if (FModel->AppData().IsFunctionSelectDialogView && ShowFunctionSelectNotice(this)) {
    FModel->AppData().IsFunctionSelectDialogView = false;
  }
}

void TMainForm::ApplyEnvironment() {
  const TEnvironData& environ = FModel->Environ();
  // A family this system lacks keeps the application's font (with its Japanese fallback).
  const QStringList families = QFontDatabase::families();
  const auto applyFont = [&](QWidget* widget, const std::string& name, int size) {
    QFont font = QApplication::font();
    // The family is taken only if it is installed; a size of zero or less keeps the application
    // font's size.
    if (families.contains(QString::fromStdString(name))) font.setFamily(QString::fromStdString(name));
    if (size > 0) font.setPointSize(size);
    widget->setFont(font);
  };
  applyFont(FListView, environ.BackupListViewFontName, environ.BackupListViewFontSize);
  applyFont(FFileSelectView, environ.OpenFileSelectViewFontName, environ.OpenFileSelectViewFontSize);
  applyFont(FFeaturePanel, environ.BackupInfoPanelViewFontName, environ.BackupInfoPanelViewFontSize);
  // The entry list's check boxes go and come back with their switch.
  FListModel->SetCheckBoxView(environ.IsSelectBackupView && Action("ViewCheckBoxItem")->isChecked());
  // The tray icon is hidden only when the setting is off and the window is visible, so a window
  // that lives only in the tray keeps its icon.
  if (FTrayIcon != nullptr && !environ.IsTaskBarIcon && isVisible()) FTrayIcon->hide();
  UpdateFeaturePanel();
  UpdateActions();
}

void TMainForm::NotYetAvailable(std::string_view name) {
  const TCommandInfo* command = FindMainFormCommand(name);
  QString caption = command ? Text(command->Caption) : Text(name);
  // The pattern strips an accelerator such as "(&A)", a trailing "..." and any remaining "&"; for
  // example, "Save As(&A)..." becomes "Save As".
  caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)|\\.\\.\\.$|&")));
  ShowInformationBox(this, "「" + caption.toStdString() + "」はこの版ではまだ使用できません");
}

// ---- events ------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* event) {
  // If the command fails before it sets a decision, the window stays.
  TCloseDecision decision = TCloseDecision::cdStay;
  // QueryClose decides among staying, minimising and closing.
  RunCommand(this, [&] { decision = FModel->QueryClose(false); });
  if (decision == TCloseDecision::cdStay) {
    event->ignore();
    return;
  }
  if (decision == TCloseDecision::cdMinimize) {
    event->ignore();
    showMinimized();
    return;
  }
  // The window closes even when its state cannot be written; the user saw why.
  RunCommand(this, [this] { FModel->SaveState(); });
  event->accept();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted, and none while a run works.
  if (event->mimeData()->hasUrls() && !FModel->Backuping()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  // The drop is accepted at once; DropPaths runs on a zero timer, after this event handler has
  // returned.
  event->acceptProposedAction();
  if (!paths.isEmpty()) {
    // The paths are copied into the lambda because this event is gone by then.
    QTimer::singleShot(0, this, [this, paths] { DropPaths(paths); });
  }
}

// ---- start -------------------------------------------------------------------------

void TMainForm::Start(const TMainFormStart& start) {
  // FStart is set first because the run commands and GatherState read it.
  FStart = start;
  RunCommand(this, [&] { FModel->Start(start.IsAppDataFolder); });
  // The stored state first: opening a file saves the state, gathered from the widgets.
  RefreshFileSelect();
  ApplyStoredState();
  ApplyEnvironment();
  // From here on GatherState copies the widget state into AppData.
  FIsStateApplied = true;
  for (const std::string& file : start.SettingsFiles) {
    RunCommand(this, [&] { FModel->OpenFile(file); });
  }
  UpdateCaption();
  UpdateActions();
  // The tray icon shows for a TASKTRAY start or when the environment asks for it.
  if (start.IsTaskTray || FModel->Environ().IsTaskBarIcon) ShowTrayIcon();
  if (start.IsRunAndEnd) {
    // Deferred to the event loop, so the run begins after ShowInStoredState and exec have started
    // in RunKivBackupWindow.
    QTimer::singleShot(0, this, [this] {
      const bool isOpen = RunCommand(this, [this] {
        // An empty RunFileName opens nothing, and the run then uses whatever Start already loaded.
        if (!FStart.RunFileName.empty()) FModel->Open(FStart.RunFileName);
      });
      TRunSwitches switches;
      switches.IsSilent = false;
      switches.IsPreview = FStart.IsPreview;
      switches.IsMemorySaving = FStart.IsRunMemorySaving;
      switches.IsResultView = !FStart.IsNoResult;
      // The run goes ahead only when the open succeeded and there is at least one entry; otherwise
      // the window closes through closeEvent, so QueryClose still decides.
      if (isOpen && FModel->Count() > 0) {
        StartRun(switches, false, true);
      } else {
        close();
      }
    });
  }
}

void TMainForm::ShowInStoredState() {
  // A WINMIN start overrides the stored maximised or normal state.
  if (FStart.IsWindowMin || FModel->AppData().WindowState == wsMinimized) {
    showMinimized();
  } else if (FModel->AppData().WindowState == wsMaximized) {
    showMaximized();
  } else {
    show();
  }
}

int RunKivBackupWindow(int& argc, char** argv, const TMainFormStart& start) {
  // The application object is created before any widget; the form lives on the stack until exec
  // returns.
  TKivApplication application(argc, argv, QStringLiteral("KivBackup"));
  TMainForm form;
  form.Start(start);
  form.ShowInStoredState();
  return application.exec();
}

}  // namespace kiv
