/*
 * A modal editor for TBackupDetailsModel::Values, spread over nine tabs whose controls are found
 * by object name. The kChecks and kEdits tables map those names to value fields, so ShowValues
 * writes the model into the controls and TakeValues reads it back. Each switch that governs other
 * controls calls SwitchChanged, which takes the values and reapplies the model's enabling rules.
 * The visibility rules run once, after construction. The three pattern lists are views over the
 * model's TPatternList objects; they change through sub-dialogs, actions and drops, and each
 * change ends in RefreshList.
 */
#include "ui/BackupDetailsSetDlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "ui/BackupFileDlg.h"
#include "ui/BackupFolderDlg.h"
#include "ui/DialogParts.h"
#include "ui/FileExtSelectDlg.h"
#include "ui/PatternListModel.h"
#include "ui/VolumeLabelGetDlg.h"
#include "ui/app/MessageBox.h"
#include "ui/app/RunCommand.h"
#include "ui/model/BackupDetailsModel.h"
#include "ui/model/BackupSetModel.h"
#include "ui/model/PatternHistory.h"

namespace kiv {

namespace {

// Captions and hints of one list's actions.
struct TListActions {
  // Object names are Prefix plus a suffix, so "File" and "AddBtn" make "FileAddBtn".
  const char* Prefix;  // object names: Prefix + "AddBtn", "DelBtn", "EditBtn", "ExtAddBtn"
  const char* AddHint;
  const char* DelHint;
  const char* EditHint;
  const char* ExtHint;  // null: the list takes no extensions
};
// BuildList indexes this array by TListKind, so its rows must follow the lkFile, lkNoFile,
// lkNoFolder order.
constexpr TListActions kListActions[] = {
    {"File", "対象ファイル追加", "対象ファイル削除", "対象ファイル編集", "対象ファイル追加[拡張子]"},
    {"NoFile", "除外ファイル追加", "除外ファイル削除", "除外ファイル編集",
     "除外ファイル追加[拡張子]"},
    {"NoFolder", "追加", "削除", "編集", nullptr},
};

// What the archive tab tells about the name: the archive is a zip file the restore tool
// reads by its extension.
constexpr std::pair<const char*, const char*> kArchiverNotes[] = {
    {"ArchiverNote1", "(バックアップ先フォルダに作成する圧縮ファイルの名前)"},
    {"ArchiverNote2", "(拡張子がない場合は \".zip\" が付きます)"},
    {"ArchiverNote3", "(例　Backup.zip )"},
};

// Joins two Latin-1 parts into one object name.
QString Name(const char* prefix, const char* suffix) {
  return QLatin1String(prefix) + QLatin1String(suffix);
}

}  // namespace

// The tabs must all exist before ShowValues, ApplyVisibility and ApplyEnabling run, because each
// of these finds its widgets by name. isAppDataFolder is kept only to choose where the pattern
// history loads from.
TBackupDetailsSetDialog::TBackupDetailsSetDialog(QWidget* parent, TBackupDetailsModel& model,
                                                 bool isAppDataFolder)
    : QDialog(parent), FModel(model), FIsAppDataFolder(isAppDataFolder) {
  setObjectName(QStringLiteral("BackupDetailsSetDlg"));
  setWindowTitle(QStringLiteral("バックアップ詳細設定"));
  setAcceptDrops(true);
  FTabs = Named(new QTabWidget(this), "PageControl");
  // Every tab caption whole and in sight: the dialog grows to hold them.
  FTabs->setUsesScrollButtons(false);
  // With scroll buttons off and no eliding, the tab bar's size hint covers every caption, and the
  // final resize follows it.
  FTabs->setElideMode(Qt::ElideNone);
  FTabs->addTab(BuildWayTab(), QStringLiteral("バックアップ方法"));
  FTabs->addTab(BuildMirroringTab(), QStringLiteral("ミラーリング"));
  FTabs->addTab(BuildVolumeLabelTab(), QStringLiteral("ボリュームラベル"));
  FTabs->addTab(BuildNetworkLoginTab(), QStringLiteral("ログイン"));
  FTabs->addTab(BuildOverrideHistoryTab(), QStringLiteral("世代管理"));
  FTabs->addTab(BuildSubjectFolderTab(), QStringLiteral("除外フォルダ"));
  FTabs->addTab(BuildArchiverTab(), QStringLiteral("圧縮"));
  FTabs->addTab(BuildCipherTab(), QStringLiteral("暗号化"));
  FTabs->addTab(BuildOtherTab(), QStringLiteral("その他"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FTabs);
  layout->addWidget(CreateOkCancelHelpButtons(this));
  // The values are shown first, and the rules then run over controls that already hold them.
  ShowValues();
  ApplyVisibility();
  ApplyEnabling();
  // The dialog is at least 640 by 480, and wider if the tab bar asks for more.
  resize(sizeHint().expandedTo(QSize(640, 480)));
}

TBackupDetailsSetDialog::~TBackupDetailsSetDialog() = default;

// ---- building ------------------------------------------------------------------------

QWidget* TBackupDetailsSetDialog::BuildWayTab() {
  auto* page = Named(new QWidget(this), "BackupWayTab");
  auto* way = Named(new QGroupBox(QStringLiteral("バックアップ方法"), page), "BackupWayGroup");
  // Both radios sit in one group box, so Qt keeps them mutually exclusive.
  auto* always = Named(new QRadioButton(QStringLiteral("常にコピー(&A)"), way), "AlwaysRadio");
  auto* condition =
      Named(new QRadioButton(QStringLiteral("条件指定(&C)"), way), "ConditionRadio");
  QCheckBox* isNew = NewCheck(way, "NewCheck", QStringLiteral("新しいファイル(&N)"));
  QCheckBox* time = NewCheck(way, "TimeCheck", QStringLiteral("新しい時刻(&T)"));
  QCheckBox* size = NewCheck(way, "SizeCheck", QStringLiteral("異なるサイズ(&S)"));
  QCheckBox* differ = NewCheck(way, "DifferTimeCheck", QStringLiteral("異なる時刻(&D)"));
  auto* wayLayout = new QGridLayout(way);
  wayLayout->addWidget(always, 0, 0);
  wayLayout->addWidget(condition, 1, 0);
  wayLayout->addWidget(isNew, 2, 1);
  wayLayout->addWidget(time, 2, 2);
  wayLayout->addWidget(size, 3, 1);
  wayLayout->addWidget(differ, 3, 2);
  wayLayout->setColumnMinimumWidth(0, 20);
  // toggled fires on the radio that gains the check and on the one that loses it, so each change
  // reaches SwitchChanged.
  for (QRadioButton* radio : {always, condition}) {
    connect(radio, &QRadioButton::toggled, this, &TBackupDetailsSetDialog::SwitchChanged);
  }
  // The two time conditions exclude each other; which one gives way is the model's rule.
  connect(time, &QCheckBox::clicked, this, [this, time, differ](bool checked) {
    FModel.SetTime(checked);
    // The model may have cleared the other time condition, and the box is set to match.
    differ->setChecked(FModel.Values.IsDifferTime);
  });
  connect(differ, &QCheckBox::clicked, this, [this, time, differ](bool checked) {
    FModel.SetDifferTime(checked);
    time->setChecked(FModel.Values.IsTime);
  });

  auto* lists = new QHBoxLayout;
  lists->addWidget(BuildList(lkFile, "FileGroup", QStringLiteral("対象ファイル")));
  lists->addWidget(BuildList(lkNoFile, "NoFileGroup", QStringLiteral("除外ファイル")));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(way);
  layout->addLayout(lists, 1);
  layout->addWidget(
      NewCheck(page, "SubFolderCheck", QStringLiteral("サブフォルダもバックアップする")));
  return page;
}

QWidget* TBackupDetailsSetDialog::BuildList(TListKind kind, const char* groupName,
                                            const QString& caption) {
  const TListActions& names = kListActions[kind];
  auto* group = Named(new QGroupBox(caption, this), groupName);
  auto* view = Named(new QListView(group),
                     kind == lkFile ? "FileListBox"
                                    : kind == lkNoFile ? "NoFileListBox" : "NoFolderListBox");
  // Rows change only through the actions and dialogs, never by editing in place.
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAcceptDrops(false);  // drops are the dialog's: it knows the list under the point
  // The list model reads the rows through this lambda on each access, so it always sees the
  // current TPatternList; every change must still call Reset so the view re-reads.
  auto* model = new TPatternListModel(
      [this, kind]() -> const std::vector<std::string>& { return ListOf(kind).Rows(); }, view);
  view->setModel(model);
  // The view and model are kept per kind for CurrentRow, RefreshList and the drop lookup.
  FLists[kind] = {kind, view, model};

  // The toolbar gets a name such as "FileToolBar"; the temporary byte array lives until the full
  // expression ends, which covers the call to Named.
  auto* toolBar = Named(new QToolBar(group), Name(names.Prefix, "ToolBar").toLatin1().constData());
  auto* menu = new QMenu(view);
  // Each action is shared by the toolbar and the context menu, and its command runs through
  // RunCommand with the dialog as parent.
  auto addAction = [&](const char* suffix, const QString& caption, const char* hint,
                       std::function<void()> command) {
    auto* action = new QAction(caption, group);
    action->setObjectName(Name(names.Prefix, suffix));
    action->setToolTip(QString::fromUtf8(hint));
    connect(action, &QAction::triggered, this,
            [this, command = std::move(command)] { RunCommand(this, command); });
    toolBar->addAction(action);
    menu->addAction(action);
  };
  addAction("AddBtn", QStringLiteral("追加(&A)"), names.AddHint, [this, kind] { AddPattern(kind); });
  addAction("DelBtn", QStringLiteral("削除(&D)"), names.DelHint,
            [this, kind] { DeletePattern(kind); });
  addAction("EditBtn", QStringLiteral("編集(&E)"), names.EditHint,
            [this, kind] { EditPattern(kind); });
  // Only the excluded-folder row has a null ExtHint, so only that list has no extension action.
  if (names.ExtHint != nullptr) {
    addAction("ExtAddBtn", QStringLiteral("追加[拡張子](&X)"), names.ExtHint,
              [this, kind] { AddByExtension(kind); });
  }
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // The request gives the point in viewport coordinates, and it is mapped to global coordinates
  // for the popup.
  connect(view, &QListView::customContextMenuRequested, this,
          [view, menu](const QPoint& point) { menu->popup(view->viewport()->mapToGlobal(point)); });
  // A double-click edits whichever row is current, the same as the edit action.
  connect(view, &QListView::doubleClicked, this,
          [this, kind] { RunCommand(this, [this, kind] { EditPattern(kind); }); });

  auto* layout = new QVBoxLayout(group);
  layout->addWidget(toolBar);
  layout->addWidget(view, 1);
  return group;
}

QWidget* TBackupDetailsSetDialog::BuildMirroringTab() {
  auto* page = Named(new QWidget(this), "MirroringTabSheet");
  auto* layout = new QVBoxLayout(page);
  QCheckBox* mirroring = NewCheck(page, "MirroringCheck", QStringLiteral("ミラーリングする(&M)"));
  // Mirroring is one of the switches that drive the enabling rules.
  connect(mirroring, &QCheckBox::toggled, this, &TBackupDetailsSetDialog::SwitchChanged);
  layout->addWidget(mirroring);
  layout->addWidget(NewCheck(
      page, "RecycleBinCheck",
      QStringLiteral("ごみ箱を使用する(&R)  (ごみ箱に対応しているドライブのみ) ")));
  layout->addStretch(1);
  return page;
}

QWidget* TBackupDetailsSetDialog::BuildVolumeLabelTab() {
  auto* page = Named(new QWidget(this), "VolumeLabelTab");
  QCheckBox* check = NewCheck(page, "VolumeLabelCheck",
                              QStringLiteral("バックアップ先ドライブのボリュームラベルをチェックする(&N)"));
  connect(check, &QCheckBox::toggled, this, &TBackupDetailsSetDialog::SwitchChanged);
  QLineEdit* edit = NewEdit(page, "VolumeLabelEdit");
  QToolButton* get = NewHintButton(page, "VolumeLabelGetBtn", QStringLiteral("ボリュームラベル取得"),
                                   QStringLiteral("ボリュームラベル取得"));
  // The button opens the label dialog on the destination drive, and the result fills the edit.
  connect(get, &QToolButton::clicked, this,
          [this] { RunCommand(this, [this] { GetVolumeLabel(); }); });
  auto* grid = new QGridLayout(page);
  grid->addWidget(check, 0, 0, 1, 3);
  grid->addWidget(NewLabel(page, "VolumeLabelLabel", QStringLiteral("ボリュームラベル(&V)"), edit),
                  1, 0);
  grid->addWidget(edit, 1, 1);
  grid->addWidget(get, 1, 2);
  grid->setRowStretch(2, 1);
  return page;
}

QWidget* TBackupDetailsSetDialog::BuildNetworkLoginTab() {
  auto* page = Named(new QWidget(this), "NetworkLoginTab");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(BuildLoginGroup(false));
  layout->addWidget(BuildLoginGroup(true));
  layout->addStretch(1);
  return page;
}

QWidget* TBackupDetailsSetDialog::BuildLoginGroup(bool isSource) {
  // The prefix sets every object name in the group, such as "SourceNetworkLoginCheck" or
  // "NetworkLoginCheck"; these must match the names in kChecks and kEdits.
  const char* p = isSource ? "SourceNetworkLogin" : "NetworkLogin";
  auto name = [p](const char* suffix) { return Name(p, suffix).toLatin1(); };
  auto* group = Named(new QGroupBox(isSource ? QStringLiteral("バックアップ元")
                                             : QStringLiteral("バックアップ先"),
                                    this),
                      name("Group").constData());
  // Both groups sit on one tab, so each control of the pair has its own mnemonic letter.
  QCheckBox* check = NewCheck(group, name("Check").constData(),
                              isSource ? QStringLiteral("ネットワークにログインする(&D)")
                                       : QStringLiteral("ネットワークにログインする(&C)"));
  connect(check, &QCheckBox::toggled, this, &TBackupDetailsSetDialog::SwitchChanged);
  QLineEdit* user = NewEdit(group, name("NameEdit").constData());
  QLineEdit* password = NewEdit(group, name("PasswordEdit").constData());
  password->setEchoMode(QLineEdit::Password);
  QToolButton* confirm =
      NewHintButton(group, name("PasswordBtn").constData(), QStringLiteral("確認入力"));
  // The confirm button lets the password be typed in plain view and copies it into the hidden
  // edit.
  connect(confirm, &QToolButton::clicked, this, [this, password] {
    AskSecret(password, QStringLiteral("ログインパスワード"), QStringLiteral("パスワード"));
  });
  // Written out in full, this gives the same names the prefix would give, which are the ones
  // kChecks reads.
  QCheckBox* logoff =
      NewCheck(group, (isSource ? "SourceNetworkLogoffCheck" : "NetworkLogoffCheck"),
               isSource ? QStringLiteral("バックアップ後ログオフする(&R)")
                        : QStringLiteral("バックアップ後ログオフする(&O)"));
  auto* test = Named(new QPushButton(isSource ? QStringLiteral("ログインテスト(&S)")
                                              : QStringLiteral("ログインテスト(&D)"),
                                     group),
                     name("TestBtn").constData());
  connect(test, &QPushButton::clicked, this,
          [this, isSource] { RunCommand(this, [this, isSource] { TestLogin(isSource); }); });
  auto* grid = new QGridLayout(group);
  grid->addWidget(check, 0, 0, 1, 3);
  grid->addWidget(NewLabel(group, name("NameLabel").constData(),
                           isSource ? QStringLiteral("ユーザー名(&M)") : QStringLiteral("ユーザー名(&L)"),
                           user),
                  1, 0);
  grid->addWidget(user, 1, 1);
  grid->addWidget(NewLabel(group, name("PasswordLabel").constData(),
                           isSource ? QStringLiteral("パスワード(&Q)") : QStringLiteral("パスワード(&P)"),
                           password),
                  2, 0);
  grid->addWidget(password, 2, 1);
  grid->addWidget(confirm, 2, 2);
  grid->addWidget(logoff, 3, 0, 1, 2);
  grid->addWidget(test, 3, 2);
  return group;
}

QWidget* TBackupDetailsSetDialog::BuildOverrideHistoryTab() {
  auto* page = Named(new QWidget(this), "OverrideHistoryTab");
  QCheckBox* check = NewCheck(page, "OverrideHistoryCheck", QStringLiteral("世代管理する(&H)"));
  QLineEdit* format = NewEdit(page, "OverrideHistoryEdit");
  QLineEdit* period = NewEdit(page, "OverrideHistoryPeriodEdit");
  // The retention period is kept as text in the values; this edit only limits its width.
  period->setMaximumWidth(80);
  QCheckBox* folderCheck =
      NewCheck(page, "OverrideHistoryFolderCheck",
               QStringLiteral("世代管理をバックアップ先とは別のフォルダに保存する(&A)"));
  QLineEdit* folder = NewEdit(page, "OverrideHistoryFolderEdit");
  QToolButton* browse =
      NewHintButton(page, "OverrideHistoryFolderBtn", QStringLiteral("フォルダ一覧"));
  connect(browse, &QToolButton::clicked, this,
          [this] { RunCommand(this, [this] { BrowseHistoryFolder(); }); });
  // Both boxes drive enabling: the folder edit depends on the second box, and everything here
  // depends on the first.
  for (QCheckBox* box : {check, folderCheck}) {
    connect(box, &QCheckBox::toggled, this, &TBackupDetailsSetDialog::SwitchChanged);
  }
  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(period);
  periodRow->addWidget(NewLabel(page, "OverrideHistoryPeriodUnitLabel", QStringLiteral("日間")));
  // The note says that a period of zero days keeps the history folders for good.
  periodRow->addWidget(NewLabel(page, "OverrideHistoryPeriodNote",
                                QStringLiteral("(0日間の場合は世代管理フォルダを削除しない)")));
  periodRow->addStretch(1);
  auto* grid = new QGridLayout(page);
  grid->addWidget(check, 0, 0, 1, 3);
  grid->addWidget(NewLabel(page, "OverrideHistoryLabel", QStringLiteral("フォルダフォーマット(&F)"),
                           format),
                  1, 0);
  grid->addWidget(format, 1, 1, 1, 2);
  // The letters in this note are the placeholders the folder format uses.
  grid->addWidget(NewLabel(page, "OverrideHistoryNote",
                           QStringLiteral("(y:年 m:月 d:日 h:時 n:分 s秒)")),
                  2, 1, 1, 2);
  grid->addWidget(
      NewLabel(page, "OverrideHistoryPeriodLabel", QStringLiteral("保存期間(&T)"), period), 3, 0);
  grid->addLayout(periodRow, 3, 1, 1, 2);
  grid->addWidget(folderCheck, 4, 0, 1, 3);
  grid->addWidget(NewLabel(page, "OverrideHistoryFolderLabel",
                           QStringLiteral("世代管理を保存するフォルダ(&D)"), folder),
                  5, 0);
  grid->addWidget(folder, 5, 1);
  grid->addWidget(browse, 5, 2);
  grid->setRowStretch(6, 1);
  return page;
}

QWidget* TBackupDetailsSetDialog::BuildSubjectFolderTab() {
  auto* page = Named(new QWidget(this), "SubjectFolderTab");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(BuildList(lkNoFolder, "NoFolderGroup", QStringLiteral("除外フォルダ")));
  return page;
}

QWidget* TBackupDetailsSetDialog::BuildArchiverTab() {
  auto* page = Named(new QWidget(this), "ArchiverTab");
  QCheckBox* check =
      NewCheck(page, "ArchiverBackupCheck", QStringLiteral("バックアップ先を圧縮する(&A)"));
  connect(check, &QCheckBox::toggled, this, &TBackupDetailsSetDialog::SwitchChanged);
  QLineEdit* name = NewEdit(page, "ArchiverFileNameEdit");
  QToolButton* open = NewHintButton(page, "ArchiverFileOpenBtn", QStringLiteral("ファイル一覧"));
  connect(open, &QToolButton::clicked, this,
          [this] { RunCommand(this, [this] { BrowseArchive(); }); });
  auto* mode = Named(new QGroupBox(QStringLiteral("圧縮モード"), page), "ArchiverModeRadio");
  auto* modeLayout = new QVBoxLayout(mode);
  modeLayout->addWidget(
      Named(new QRadioButton(QStringLiteral("フルバックアップ(&L)"), mode), "ArchiverModeFullRadio"));
  modeLayout->addWidget(Named(new QRadioButton(QStringLiteral("増分バックアップ(&I)"), mode),
                              "ArchiverModeIncrementRadio"));
  auto* grid = new QGridLayout(page);
  grid->addWidget(check, 0, 0, 1, 3);
  grid->addWidget(
      NewLabel(page, "ArchiverFileNameLabel", QStringLiteral("圧縮ファイル名(&F)"), name), 1, 0);
  grid->addWidget(name, 1, 1);
  grid->addWidget(open, 1, 2);
  // The three notes take rows 2 to 4, the mode group row 5, and the stretch row 6.
  int row = 2;
  for (const auto& [labelName, text] : kArchiverNotes) {
    grid->addWidget(NewLabel(page, labelName, QString::fromUtf8(text)), row++, 1, 1, 2);
  }
  grid->addWidget(mode, row, 0, 1, 3);
  grid->setRowStretch(row + 1, 1);
  return page;
}

QWidget* TBackupDetailsSetDialog::BuildCipherTab() {
  auto* page = Named(new QWidget(this), "CipherTab");
  QCheckBox* check =
      NewCheck(page, "CipherCheck", QStringLiteral("暗号化、または復号化する(&C)"));
  connect(check, &QCheckBox::toggled, this, &TBackupDetailsSetDialog::SwitchChanged);
  auto* kind = Named(new QGroupBox(QStringLiteral("暗号"), page), "CipherRadio");
  auto* kindLayout = new QHBoxLayout(kind);
  kindLayout->addWidget(
      Named(new QRadioButton(QStringLiteral("暗号化する(&E)"), kind), "CipherEncodeRadio"));
  kindLayout->addWidget(
      Named(new QRadioButton(QStringLiteral("復号化する(&D)"), kind), "CipherDecodeRadio"));
  QLineEdit* key = NewEdit(page, "CipherKeyEdit");
  key->setEchoMode(QLineEdit::Password);
  // The input method is off, so the key is typed in plain letters, as the note below asks.
  key->setAttribute(Qt::WA_InputMethodEnabled, false);  // keys are typed in plain letters
  QToolButton* confirm = NewHintButton(page, "CipherKeyBtn", QStringLiteral("確認入力"));
  connect(confirm, &QToolButton::clicked, this, [this, key] {
    AskSecret(key, QStringLiteral("暗号化キー"), QStringLiteral("キー"));
  });
  auto* grid = new QGridLayout(page);
  grid->addWidget(check, 0, 0, 1, 3);
  grid->addWidget(kind, 1, 0, 1, 3);
  grid->addWidget(NewLabel(page, "CipherKeyLabel", QStringLiteral("キー(&K)"), key), 2, 0);
  grid->addWidget(key, 2, 1);
  grid->addWidget(confirm, 2, 2);
  grid->addWidget(NewLabel(page, "CipherNote1",
                           QStringLiteral("注意：キーは絶対に忘れないでください")),
                  3, 1, 1, 2);
  grid->addWidget(NewLabel(page, "CipherNote2",
                           QStringLiteral("忘れた場合は復号化することができなくなります")),
                  4, 1, 1, 2);
  grid->addWidget(NewLabel(page, "CipherNote3",
                           QStringLiteral("(英数字のみ。全角文字は入力しないでください)")),
                  5, 1, 1, 2);
  grid->setRowStretch(6, 1);
  return page;
}

QWidget* TBackupDetailsSetDialog::BuildOtherTab() {
  auto* page = Named(new QWidget(this), "FileCheckHighSpeedTab");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(NewCheck(page, "HighSpeedCheck", QStringLiteral("高速ファイルチェック(&H)")));
  layout->addWidget(NewLabel(page, "HighSpeedCheckNote",
                             QStringLiteral("(バックアップ先フォルダのファイル情報をキャッシュ)")));
  layout->addWidget(
      NewCheck(page, "OverrideWarningCheck", QStringLiteral("上書きするときに警告を出す(&W)")));
  layout->addWidget(NewCheck(
      page, "DestFileProtectionCheck",
      QStringLiteral("コピーエラー（または中断）時、バックアップ先ファイルを保護(&P)")));
  layout->addWidget(NewCheck(page, "VolumeShadowCopyCheck",
                             QStringLiteral("バックアップ元でロックされているファイルをコピー(&V)")));
  layout->addWidget(NewLabel(page, "VolumeShadowCopyNote",
                             QStringLiteral("(スナップショットを作成できるファイルシステムのみ)")));
  layout->addStretch(1);
  return page;
}

// ---- values --------------------------------------------------------------------------

template <typename TWidget>
TWidget* TBackupDetailsSetDialog::Find(const char* name) const {
  // Every name passed here must belong to a control that was built; Q_ASSERT checks this only in
  // debug builds.
  auto* widget = findChild<TWidget*>(QLatin1String(name));
  Q_ASSERT(widget != nullptr);
  return widget;
}

namespace {

// Check boxes and the value each shows.
struct TCheckField {
  const char* Name;
  // A pointer to member, so one loop can show and take every box's value.
  bool TBackupDetailsValues::*Field;
};
// ShowValues and TakeValues both go through the whole table, so a new check box needs a row here
// and a control of the same name.
constexpr TCheckField kChecks[] = {
    {"NewCheck", &TBackupDetailsValues::IsNew},
    {"TimeCheck", &TBackupDetailsValues::IsTime},
    {"SizeCheck", &TBackupDetailsValues::IsSize},
    {"DifferTimeCheck", &TBackupDetailsValues::IsDifferTime},
    {"SubFolderCheck", &TBackupDetailsValues::IsSubFolder},
    {"MirroringCheck", &TBackupDetailsValues::IsMirroring},
    {"RecycleBinCheck", &TBackupDetailsValues::IsRecycleBin},
    {"VolumeLabelCheck", &TBackupDetailsValues::IsVolumeLabelCheck},
    {"NetworkLoginCheck", &TBackupDetailsValues::IsNetworkLogin},
    {"NetworkLogoffCheck", &TBackupDetailsValues::IsNetworkLogoff},
    {"SourceNetworkLoginCheck", &TBackupDetailsValues::IsSourceNetworkLogin},
    {"SourceNetworkLogoffCheck", &TBackupDetailsValues::IsSourceNetworkLogoff},
    {"OverrideHistoryCheck", &TBackupDetailsValues::IsOverrideHistory},
    {"OverrideHistoryFolderCheck", &TBackupDetailsValues::IsOverrideHistoryFolder},
    {"ArchiverBackupCheck", &TBackupDetailsValues::IsArchiver},
    {"CipherCheck", &TBackupDetailsValues::IsCipher},
    {"HighSpeedCheck", &TBackupDetailsValues::IsHighSpeedFileCheck},
    {"OverrideWarningCheck", &TBackupDetailsValues::IsOverrideWarning},
    {"DestFileProtectionCheck", &TBackupDetailsValues::IsDestFileProtection},
    {"VolumeShadowCopyCheck", &TBackupDetailsValues::IsVolumeShadowCopy},
};

// Edits and the text each shows.
struct TEditField {
  const char* Name;
  std::string TBackupDetailsValues::*Field;
};
// Every field is text, the retention period included; the model's Accept is what checks them.
constexpr TEditField kEdits[] = {
    {"VolumeLabelEdit", &TBackupDetailsValues::VolumeLabel},
    {"NetworkLoginNameEdit", &TBackupDetailsValues::NetworkLoginName},
    {"NetworkLoginPasswordEdit", &TBackupDetailsValues::NetworkLoginPassword},
    {"SourceNetworkLoginNameEdit", &TBackupDetailsValues::SourceNetworkLoginName},
    {"SourceNetworkLoginPasswordEdit", &TBackupDetailsValues::SourceNetworkLoginPassword},
    {"OverrideHistoryEdit", &TBackupDetailsValues::OverrideHistoryFormat},
    {"OverrideHistoryPeriodEdit", &TBackupDetailsValues::OverrideHistoryPeriodText},
    {"OverrideHistoryFolderEdit", &TBackupDetailsValues::OverrideHistoryFolder},
    {"ArchiverFileNameEdit", &TBackupDetailsValues::ArchiverFileName},
    {"CipherKeyEdit", &TBackupDetailsValues::CipherKey},
};

}  // namespace

void TBackupDetailsSetDialog::ShowValues() {
  // Setting a check box fires its toggled signal; the values must not be read back from
  // controls that are not filled yet.
  const bool wasShowing = std::exchange(FIsShowing, true);
  TBackupDetailsValues& values = FModel.Values;
  for (const TCheckField& check : kChecks) {
    Find<QCheckBox>(check.Name)->setChecked(values.*check.Field);
  }
  for (const TEditField& edit : kEdits) Find<QLineEdit>(edit.Name)->setText(Utf8(values.*edit.Field));
  // Checking one radio of a pair unchecks its partner, so setting one per pair is enough.
  Find<QRadioButton>(values.BackupType == btAlways ? "AlwaysRadio" : "ConditionRadio")
      ->setChecked(true);
  Find<QRadioButton>(values.ArchiverMode == amIncrement ? "ArchiverModeIncrementRadio"
                                                        : "ArchiverModeFullRadio")
      ->setChecked(true);
  Find<QRadioButton>(values.CipherKind == ctCipherDecode ? "CipherDecodeRadio"
                                                          : "CipherEncodeRadio")
      ->setChecked(true);
  // The list models are reset so the views re-read rows the model may have replaced.
  for (int kind = lkFile; kind <= lkNoFolder; ++kind) FLists[kind].Model->Reset();
  FIsShowing = wasShowing;
}

// Skipped while ShowValues fills the controls, since half-filled controls would overwrite the
// model. Otherwise every table control and radio pair is read back, with text stored as UTF-8.
void TBackupDetailsSetDialog::TakeValues() {
  if (FIsShowing) return;
  TBackupDetailsValues& values = FModel.Values;
  for (const TCheckField& check : kChecks) {
    values.*check.Field = Find<QCheckBox>(check.Name)->isChecked();
  }
  for (const TEditField& edit : kEdits) {
    values.*edit.Field = Find<QLineEdit>(edit.Name)->text().toStdString();
  }
  // The condition radio is not read: if Always is not checked, the type is Condition.
  values.BackupType = Find<QRadioButton>("AlwaysRadio")->isChecked() ? btAlways : btCondition;
  values.ArchiverMode =
      Find<QRadioButton>("ArchiverModeIncrementRadio")->isChecked() ? amIncrement : amFull;
  values.CipherKind =
      Find<QRadioButton>("CipherDecodeRadio")->isChecked() ? ctCipherDecode : ctCipherEncode;
}

// Called from switch toggles; it does nothing while ShowValues is running, since ShowValues keeps
// the model as the source.
void TBackupDetailsSetDialog::SwitchChanged() {
  if (FIsShowing) return;
  TakeValues();
  ApplyEnabling();
}

// For a tab page, the tab itself is hidden with setTabVisible; hiding the page widget would leave
// its tab in the bar.
void TBackupDetailsSetDialog::ApplyVisibility() {
  for (const std::string& name : TBackupDetailsModel::VisibilityRuledNames()) {
    auto* widget = findChild<QWidget*>(QString::fromStdString(name));
    if (widget == nullptr) continue;  // never built: always hidden
    const bool isVisible = FModel.IsVisible(name);
    if (const int tab = FTabs->indexOf(widget); tab >= 0) {
      FTabs->setTabVisible(tab, isVisible);
    } else {
      widget->setVisible(isVisible);
    }
  }
}

// Names with no built widget are skipped.
void TBackupDetailsSetDialog::ApplyEnabling() {
  for (const std::string& name : TBackupDetailsModel::EnablingRuledNames()) {
    if (auto* widget = findChild<QWidget*>(QString::fromStdString(name))) {
      widget->setEnabled(FModel.IsEnabled(name));
    }
  }
}

// The controls are taken first, and Accept may then fix the values. They are shown again so the
// fixes appear, and enabling is reapplied since a switch may have changed. Each failure shows its
// own message box, and the dialog stays open on the first failing field.
void TBackupDetailsSetDialog::accept() {
  TakeValues();
  const TFieldMessages failures = FModel.Accept();
  ShowValues();  // the checks' corrections: ".zip" added, a trailing separator gone
  ApplyEnabling();
  for (const TFieldMessage& failure : failures) ShowErrorBox(this, failure.Message);
  if (!failures.empty()) {
    FocusField(failures.front().Field);
    return;
  }
  QDialog::accept();
}

// Switches to the tab that holds the named control before it takes the focus; an unknown name does
// nothing.
void TBackupDetailsSetDialog::FocusField(const std::string& name) {
  auto* widget = findChild<QWidget*>(QString::fromStdString(name));
  if (widget == nullptr) return;
  for (int tab = 0; tab < FTabs->count(); ++tab) {
    if (FTabs->widget(tab)->isAncestorOf(widget)) FTabs->setCurrentIndex(tab);
  }
  widget->setFocus();
}

// ---- lists ---------------------------------------------------------------------------

TPatternList& TBackupDetailsSetDialog::ListOf(TListKind kind) {
  // Each kind maps to one of the model's three lists.
  TBackupDetailsValues& values = FModel.Values;
  return kind == lkFile ? values.FileList : kind == lkNoFile ? values.NoFileList : values.NoFolderList;
}

// Gives -1 when the view has no current row, and callers treat that as "nothing to do".
int TBackupDetailsSetDialog::CurrentRow(TListKind kind) const {
  const QModelIndex current = FLists[kind].View->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// Reset drops the view's current index, so the row to keep is set again; a negative row leaves
// nothing selected.
void TBackupDetailsSetDialog::RefreshList(TListKind kind, int selectRow) {
  FLists[kind].Model->Reset();
  if (selectRow >= 0) {
    FLists[kind].View->setCurrentIndex(FLists[kind].Model->index(selectRow, 0));
  }
}

QString TBackupDetailsSetDialog::PatternCaption(TListKind kind) {
  // Any kind other than lkFile gets the exclusion caption; only the file lists call this.
  return kind == lkFile ? QStringLiteral("対象ファイル設定") : QStringLiteral("除外ファイル設定");
}

void TBackupDetailsSetDialog::AddPattern(TListKind kind) {
  TPatternList& list = ListOf(kind);
  std::string text;
  // Excluded folders are picked as full paths from a folder dialog, seeded with the source folder,
  // and the new last row is selected.
  if (kind == lkNoFolder) {
    TBackupFolderDialog dialog(this, QStringLiteral("除外フォルダ設定"));
    dialog.SetIsFullPath(true);
    dialog.SetFolder(FModel.SourceFolder());
    if (dialog.exec() != QDialog::Accepted) return;
    list.AddFolder(dialog.Text());
    RefreshList(kind, list.Count() - 1);
    return;
  }
  TPatternHistory history;
  // The history is reloaded for each dialog from the place FIsAppDataFolder selects.
  history.Load(FIsAppDataFolder);
  TBackupFileDialog dialog(this, PatternCaption(kind), history);
  dialog.SetFolder(FModel.SourceFolder());
  if (dialog.exec() != QDialog::Accepted) return;
  // A duplicate stops adding with its message; the patterns before it stay and are shown.
  const int before = list.Count();
  try {
    // Add returns the row to select.
    RefreshList(kind, list.Add(dialog.Text()));
  } catch (...) {
    // Say the list had 3 rows and Add threw after adding two: the count is 5, so row 4 is
    // selected. If nothing was added, the current row is kept. The exception is rethrown so its
    // message still shows.
    RefreshList(kind, list.Count() > before ? list.Count() - 1 : CurrentRow(kind));
    throw;
  }
}

void TBackupDetailsSetDialog::EditPattern(TListKind kind) {
  const int row = CurrentRow(kind);
  if (row < 0) return;
  TPatternList& list = ListOf(kind);
  // The row text is read only to fill the dialog, before Edit changes the list.
  const std::string& text = list.Rows()[static_cast<size_t>(row)];
  if (kind == lkNoFolder) {
    TBackupFolderDialog dialog(this, QStringLiteral("除外フォルダ設定"));
    dialog.SetIsFullPath(true);
    dialog.SetFolder(FModel.SourceFolder());
    dialog.SetText(text);
    if (dialog.exec() != QDialog::Accepted) return;
    list.Edit(row, dialog.Text());
  } else {
    TPatternHistory history;
    history.Load(FIsAppDataFolder);
    TBackupFileDialog dialog(this, PatternCaption(kind), history);
    dialog.SetFolder(FModel.SourceFolder());
    dialog.SetText(text);
    if (dialog.exec() != QDialog::Accepted) return;
    list.Edit(row, dialog.Text());
  }
  RefreshList(kind, row);
}

void TBackupDetailsSetDialog::DeletePattern(TListKind kind) {
  const int row = CurrentRow(kind);
  if (row < 0) return;
  // Delete returns the row to select afterwards.
  RefreshList(kind, ListOf(kind).Delete(row));
}

void TBackupDetailsSetDialog::AddByExtension(TListKind kind) {
  TFileExtSelectDialog dialog(this,
                              kind == lkFile ? QStringLiteral("対象ファイル 拡張子選択")
                                             : QStringLiteral("除外ファイル 拡張子選択"),
                              FModel.ExpandedSourceFolder(), Find<QCheckBox>("SubFolderCheck")->isChecked());
  if (dialog.exec() != QDialog::Accepted) return;
  TPatternList& list = ListOf(kind);
  // AddExtensions returns how many were added; when none were, the list and its selection stay as
  // they are.
  if (list.AddExtensions(dialog.FileExtList()) > 0) RefreshList(kind, list.Count() - 1);
}

// ---- drops ---------------------------------------------------------------------------

void TBackupDetailsSetDialog::dragEnterEvent(QDragEnterEvent* event) { AcceptFileDrag(event); }

// Drags are accepted for the whole dialog, and only the drop decides where the paths go.
void TBackupDetailsSetDialog::dragMoveEvent(QDragMoveEvent* event) { AcceptFileDrag(event); }

void TBackupDetailsSetDialog::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedPaths(event);
  // The control under the drop point decides what the paths become.
  QWidget* target = childAt(event->position().toPoint());
  while (target != nullptr && target != this) {
    const QString name = target->objectName();
    // An empty drop or a disabled control ends the walk, and the drop is ignored.
    if (paths.empty() || !target->isEnabled()) break;
    for (int kind = lkFile; kind <= lkNoFolder; ++kind) {
      if (target != FLists[kind].View) continue;
      event->acceptProposedAction();
      // Drop returns one message per rejected path; the list is refreshed onto its last row before
      // the messages are shown.
      const std::vector<std::string> messages = ListOf(static_cast<TListKind>(kind)).Drop(paths);
      RefreshList(static_cast<TListKind>(kind), ListOf(static_cast<TListKind>(kind)).Count() - 1);
      for (const std::string& message : messages) ShowErrorBox(this, message);
      return;
    }
    if (name == QLatin1String("OverrideHistoryFolderEdit")) {
      event->acceptProposedAction();
      // Only the first dropped path fills the history-folder edit.
      static_cast<QLineEdit*>(target)->setText(Utf8(paths.front()));
      return;
    }
    target = target->parentWidget();
  }
  // Reached when no control on the chain takes the drop.
  event->ignore();
}

// ---- actions -------------------------------------------------------------------------

void TBackupDetailsSetDialog::AskSecret(QLineEdit* edit, const QString& caption,
                                        const QString& prompt) {
  // Typed in the open, so a key that must never be forgotten is seen once as typed.
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("SecretInputDlg"));
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextEchoMode(QLineEdit::Normal);
  // A cancelled or empty entry leaves the current secret as it is.
  if (dialog.exec() != QDialog::Accepted || dialog.textValue().isEmpty()) return;
  edit->setText(dialog.textValue());
  // The new secret goes into the model at once, since no signal carries edits.
  TakeValues();
}

void TBackupDetailsSetDialog::TestLogin(bool isSource) {
  // The test runs on what is typed now, not on the values from the last switch change.
  TakeValues();
  const TLoginTestOutcome outcome = FModel.LoginTest(isSource);
  if (outcome.IsSuccess) {
    ShowInformationBox(this, outcome.Message);
  } else {
    ShowErrorBox(this, outcome.Message);
  }
}

void TBackupDetailsSetDialog::GetVolumeLabel() {
  TVolumeLabelGetDialog dialog(this);
  // The label dialog starts on the destination folder's drive.
  dialog.SetDrive(FModel.DestFolder());
  if (dialog.exec() != QDialog::Accepted) return;
  Find<QLineEdit>("VolumeLabelEdit")->setText(Utf8(dialog.GetVolumeLabel()));
  TakeValues();
}

void TBackupDetailsSetDialog::BrowseHistoryFolder() {
  QLineEdit* edit = Find<QLineEdit>("OverrideHistoryFolderEdit");
  const QString chosen = QFileDialog::getExistingDirectory(
      this, QStringLiteral("世代管理フォルダフォルダ選択"), edit->text());
  if (chosen.isEmpty()) return;
  // The chosen folder is stored without a trailing separator, so it matches the form that Accept's
  // checks leave.
  edit->setText(Utf8(RemoveTrailingSeparator(chosen.toStdString())));
  TakeValues();
}

void TBackupDetailsSetDialog::BrowseArchive() {
  const QString chosen = QFileDialog::getOpenFileName(
      this, windowTitle(), Utf8(FModel.DestFolder()),
      QStringLiteral("圧縮ファイル(*.lzh,*.zip) (*.lzh *.zip);;すべてのファイル(*.*) (*)"));
  if (chosen.isEmpty()) return;
  // Only the file name is kept, since the archive is made in the destination folder.
  Find<QLineEdit>("ArchiverFileNameEdit")->setText(QFileInfo(chosen).fileName());
  TakeValues();
}

}  // namespace kiv
