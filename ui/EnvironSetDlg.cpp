/*
 * Runs the environment settings dialog over a working set of values held in FModel. The
 * constructor loads FModel from the environment, builds up to nine tabs, hides the tabs that the
 * function selection excludes, then shows the values and applies the model's enabling rules. Each
 * change handler reads every control back into FModel.Values and applies the enabling rules again.
 * On OK the values are read once more and checked against the current time. A failure shows a
 * message and focuses the failing control; otherwise the model is stored into the referenced
 * environment. File association and history clearing run at once on their clicks, not on OK.
 */
#include "ui/EnvironSetDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "automation/FileAssociation.h"
#include "platform/KivError.h"
#include "settings/Func.h"
#include "ui/FontDlg.h"
#include "ui/VolumeLabelDlg.h"
#include "ui/app/DialogButtons.h"
#include "ui/app/MessageBox.h"
#include "ui/app/RunCommand.h"
#include "ui/model/FunctionSelectModel.h"

namespace kiv {

namespace {

// The explicit length lets views that are not null-terminated convert correctly.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The tab's object name is what the function-selection check in the constructor matches.
QWidget* NewTab(const std::string_view name) {
  auto* tab = new QWidget;
  tab->setObjectName(Text(name));
  return tab;
}

// Object names matter: accept finds a failing control by its object name, so renaming one changes
// which control gets the focus.
QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& caption) {
  auto* check = new QCheckBox(caption, parent);
  check->setObjectName(QLatin1String(name));
  return check;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QLatin1String(name));
  // A null buddy leaves the label as plain text.
  if (buddy) label->setBuddy(buddy);
  return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// A grey note under a control.
QLabel* NewNote(QWidget* parent, const char* name, const QString& text) {
  auto* note = new QLabel(text, parent);
  note->setObjectName(QLatin1String(name));
  // Word wrap lets a long note break into lines.
  note->setWordWrap(true);
  return note;
}

// toStdString yields UTF-8, the encoding that Text reads back.
std::string ToStd(const QString& text) { return text.toStdString(); }

}  // namespace

TEnvironSetDialog::TEnvironSetDialog(QWidget* parent, TEnvironData& environ,
                                     TEnvironSetContext context)
    : QDialog(parent), FEnviron(environ), FContext(std::move(context)) {
  setObjectName(QStringLiteral("EnvironSetDialog"));
  setWindowTitle(QStringLiteral("環境設定"));
  FModel.Load(environ, Now());

  FTabs = new QTabWidget(this);
  FTabs->setObjectName(QStringLiteral("PageControl"));
  // Every tab caption in sight: the dialog grows to them rather than hide some.
  FTabs->setUsesScrollButtons(false);
  FTabs->addTab(CreateAutoBackupTab(), QStringLiteral("自動バックアップ"));
  FTabs->addTab(CreateWatchTab(), QStringLiteral("監視"));
  FTabs->addTab(CreateLogTab(), QStringLiteral("ログ"));
  FTabs->addTab(CreateTaskTrayTab(), QStringLiteral("タスクトレイ"));
  FTabs->addTab(CreatePriorityTab(), QStringLiteral("優先度"));
  FTabs->addTab(CreateNotificationTab(), QStringLiteral("終了後通知"));
  FTabs->addTab(CreateFileHistoryTab(), QStringLiteral("ファイル履歴"));
  FTabs->addTab(CreateFontTab(), QStringLiteral("フォント"));
  // The association tab is built only with an association object, because CreateAssociationTab and
  // ToggleAssociation both dereference it.
  if (FContext.Association != nullptr) {
    FTabs->addTab(CreateAssociationTab(), QStringLiteral("関連付け"));
  }
  // The function selection decides which tabs exist for the user at all.
  for (int i = 0; i < FTabs->count(); ++i) {
    const std::string name = ToStd(FTabs->widget(i)->objectName());
    // A hidden tab still exists; its controls are still shown, read and stored like the others.
    FTabs->setTabVisible(i, IsFunctionItemShown(TFunctionScope::fsEnvironDialog, name, environ));
  }

  QDialogButtonBox* buttons = CreateOkCancelButtons(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FTabs);
  layout->addWidget(buttons);

  // The controls first show the loaded values, then their enabled state is derived from the same
  // model values.
  ShowValues();
  ApplyEnabling();
}

// Each call asks the context's clock again, so Load, SelectItem and Check each see the time at
// their own call.
TDateTime TEnvironSetDialog::Now() const { return NowBy(FContext.Clock); }

// ---- tabs --------------------------------------------------------------------------

QWidget* TEnvironSetDialog::CreateAutoBackupTab() {
  QWidget* tab = NewTab(kAutoBackupTab);
  FAutoBackupCheck = NewCheck(tab, "IsAutoBackupCheck", QStringLiteral("自動バックアップする(&A)"));
  // clicked fires only on user action, so the setChecked calls in ShowValues do not trigger
  // Changed.
  connect(FAutoBackupCheck, &QCheckBox::clicked, this, &TEnvironSetDialog::Changed);

  auto* radio = new QGroupBox(QStringLiteral("間隔"), tab);
  radio->setObjectName(QStringLiteral("BackupIntervalRadio"));
  FIntervalRadio = radio;
  // Button ids equal the item indexes in IntervalItems; the group is parented to the dialog
  // because it is not a widget.
  FIntervalGroup = new QButtonGroup(this);
  auto* radioLayout = new QVBoxLayout(radio);
  const auto& items = IntervalItems();
  for (size_t i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(Text(items[i].Caption), radio);
    // The names run BackupIntervalRadioItem0, BackupIntervalRadioItem1 and so on, one per interval
    // item.
    button->setObjectName(QStringLiteral("BackupIntervalRadioItem%1").arg(i));
    FIntervalGroup->addButton(button, static_cast<int>(i));
    radioLayout->addWidget(button);
  }
  // The controls are read first so that nothing typed elsewhere is lost; ShowTime follows because
  // the time edit's mask depends on the selected item.
  connect(FIntervalGroup, &QButtonGroup::idClicked, this, [this](int item) {
    ReadControls();
    FModel.SelectItem(item, Now());
    ShowTime();
    ApplyEnabling();
  });

  FIntervalEdit = NewEdit(tab, "BackupIntervalEdit");
  FIntervalEdit->setMaximumWidth(80);
  FIntervalLabel = NewLabel(tab, "BackupIntervalLabel", QStringLiteral("間隔(&I)"), FIntervalEdit);
  // Both interval labels get their text from ApplyEnabling, which sets it from e.IntervalLabel and
  // e.IntervalUnit.
  FIntervalUnitLabel = NewLabel(tab, "BackupIntervalLabel2", QString(), nullptr);
  FTimeEdit = NewEdit(tab, "BackupTimeEdit");
  FTimeEdit->setMaximumWidth(160);
  FTimeLabel = NewLabel(tab, "BackupTimeLabel", QStringLiteral("時刻(&T)"), FTimeEdit);
  // The time text goes to the model when the edit is left, not on each keystroke; enabling is not
  // recomputed here.
  connect(FTimeEdit, &QLineEdit::editingFinished, this,
          [this] { FModel.LeaveTimeEdit(ToStd(FTimeEdit->text())); });
  auto* startup = new QPushButton(QStringLiteral("スタートアップ・タスク設定(&S)"), tab);
  startup->setObjectName(QStringLiteral("StartupSetBtn"));
  connect(startup, &QPushButton::clicked, this, [this] {
    ShowInformationBox(this, "「スタートアップ・タスク設定」はこの版ではまだ使用できません");
  });

  auto* fields = new QGridLayout;
  fields->addWidget(FIntervalLabel, 0, 0);
  fields->addWidget(FIntervalEdit, 0, 1);
  fields->addWidget(FIntervalUnitLabel, 0, 2);
  fields->addWidget(FTimeLabel, 1, 0);
  fields->addWidget(FTimeEdit, 1, 1, 1, 2);
  // The empty fourth column takes the spare width, so the fields stay on the left.
  fields->setColumnStretch(3, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(radio);
  row->addLayout(fields, 1);
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(FAutoBackupCheck);
  layout->addLayout(row);
  layout->addWidget(startup, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return tab;
}

QWidget* TEnvironSetDialog::CreateWatchTab() {
  QWidget* tab = NewTab(kWatchDeviceTab);
  FWatchCheck = NewCheck(tab, "WatchDeviceConnectCheck",
                         QStringLiteral("ドライブを監視し接続されるとバックアップを開始する(&W)"));
  FVolumeLabelCheck = NewCheck(tab, "VolumeLabelWatchDeviceBackupCheck",
                               QStringLiteral("ボリュームラベルによって設定ファイルを切り替える(&V)"));
  FVolumeLabelButton = new QPushButton(QStringLiteral("ボリュームラベル設定(&L)"), tab);
  FVolumeLabelButton->setObjectName(QStringLiteral("VolumeLabelWatchDeviceBackupBtn"));
  FSilentCheck = NewCheck(tab, "SilentWatchDeviceBackupCheck", QStringLiteral("サイレントバックアップする(&S)"));
  FPreviewCheck = NewCheck(tab, "PreviewWatchDeviceBackupCheck", QStringLiteral("プレビューする(&P)"));
  FEjectCheck = NewCheck(tab, "EjectDeviceBackupCheck", QStringLiteral("バックアップ後イジェクトする(&E)"));
  FGetOffCheck = NewCheck(tab, "GetOffDeviceBackupCheck", QStringLiteral("バックアップ後安全な取り外し(&G)"));
  // Each watch check goes through Changed, because ApplyEnabling sets the enabled state of the
  // sub-options from the model.
  for (QCheckBox* check : {FWatchCheck, FVolumeLabelCheck, FSilentCheck, FPreviewCheck,
                           FEjectCheck, FGetOffCheck}) {
    connect(check, &QCheckBox::clicked, this, &TEnvironSetDialog::Changed);
  }
  connect(FVolumeLabelButton, &QPushButton::clicked, this, &TEnvironSetDialog::EditVolumeLabels);

  auto* labelRow = new QHBoxLayout;
  labelRow->addWidget(FVolumeLabelCheck);
  labelRow->addWidget(FVolumeLabelButton);
  labelRow->addStretch(1);
  auto* inner = new QVBoxLayout;
  // The 20-pixel left margin shows that these options sit under the watch check.
  inner->setContentsMargins(20, 0, 0, 0);
  inner->addLayout(labelRow);
  for (QCheckBox* check : {FSilentCheck, FPreviewCheck, FEjectCheck, FGetOffCheck}) {
    inner->addWidget(check);
  }
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(FWatchCheck);
  layout->addLayout(inner);
  layout->addStretch(1);
  return tab;
}

QWidget* TEnvironSetDialog::CreateLogTab() {
  QWidget* tab = NewTab(kLogTab);
  FLogCheck = NewCheck(tab, "LogCheck", QStringLiteral("ログを記録する(&L)"));
  connect(FLogCheck, &QCheckBox::clicked, this, &TEnvironSetDialog::Changed);
  // One panel holds the file name, the browse button, the history count and their labels, so a
  // single setEnabled covers them all.
  FLogControls = new QWidget(tab);
  FLogControls->setObjectName(QStringLiteral("LogPanel"));
  FLogFileNameEdit = NewEdit(FLogControls, "LogFileNameEdit");
  FLogFileNameEdit->setMinimumWidth(320);
  auto* browse = new QPushButton(QStringLiteral("..."), FLogControls);
  browse->setObjectName(QStringLiteral("LogFileNameBtn"));
  browse->setToolTip(QStringLiteral("ファイル一覧"));
  connect(browse, &QPushButton::clicked, this, &TEnvironSetDialog::BrowseLogFile);
  FLogHistoryTimesEdit = NewEdit(FLogControls, "LogHistoryTimesEdit");
  FLogHistoryTimesEdit->setMaximumWidth(80);
  auto* grid = new QGridLayout(FLogControls);
  grid->addWidget(NewLabel(FLogControls, "LogFileNameLabel", QStringLiteral("ログファイル名(&F)"),
                           FLogFileNameEdit), 0, 0);
  grid->addWidget(FLogFileNameEdit, 0, 1, 1, 2);
  grid->addWidget(browse, 0, 3);
  grid->addWidget(NewLabel(FLogControls, "LogHistoryTimesLabel", QStringLiteral("記録回数(&T)"),
                           FLogHistoryTimesEdit), 1, 0);
  grid->addWidget(FLogHistoryTimesEdit, 1, 1);
  grid->addWidget(NewLabel(FLogControls, "LogHistoryTimesLabel2",
                           QStringLiteral("回 （０回の場合は無制限に記録）"), nullptr), 1, 2);
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(FLogCheck);
  layout->addWidget(FLogControls);
  layout->addStretch(1);
  return tab;
}

QWidget* TEnvironSetDialog::CreateTaskTrayTab() {
  QWidget* tab = NewTab(kTaskTrayTab);
  FTaskBarIconCheck = NewCheck(tab, "TaskBarIconCheck", QStringLiteral("タスクトレイにアイコンを表示する(&T)"));
  connect(FTaskBarIconCheck, &QCheckBox::clicked, this, &TEnvironSetDialog::Changed);
  // The blink option sits in its own panel so that ApplyEnabling can enable it as a whole from
  // e.BlinkCheck.
  FBlinkControls = new QWidget(tab);
  FBlinkControls->setObjectName(QStringLiteral("TaskBarIconErrorBlinkPanel"));
  FBlinkCheck = NewCheck(FBlinkControls, "TaskBarIconErrorBlinkCheck",
                         QStringLiteral("サイレントバックアップ時、エラーがあると点滅する(&B)"));
  auto* blink = new QVBoxLayout(FBlinkControls);
  blink->setContentsMargins(20, 0, 0, 0);
  blink->addWidget(FBlinkCheck);
  blink->addWidget(NewNote(FBlinkControls, "TaskBarIconErrorBlinkNote", QStringLiteral("（自動バックアップなど）")));
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(FTaskBarIconCheck);
  layout->addWidget(NewNote(tab, "TaskBarIconNote", QStringLiteral("（バックアップ中にアニメーションします）")));
  layout->addWidget(FBlinkControls);
  layout->addStretch(1);
  return tab;
}

QWidget* TEnvironSetDialog::CreatePriorityTab() {
  QWidget* tab = NewTab(kPriorityTab);
  // This check has no clicked handler; ApplyEnabling sets nothing from it, and its state is read
  // together with the others.
  FPriorityCheck = NewCheck(tab, "PriorityCheck", QStringLiteral("KivBackupの優先度を下げる(&P)"));
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(FPriorityCheck);
  layout->addWidget(NewNote(tab, "PriorityNote",
                            QStringLiteral("（バックアップ中、ほかのアプリケーションを優先する）")));
  layout->addStretch(1);
  return tab;
}

QWidget* TEnvironSetDialog::CreateNotificationTab() {
  QWidget* tab = NewTab(kNotificationTab);
  FNotificationCheck = NewCheck(tab, "NotificationCheck", QStringLiteral("バックアップ後に通知する(&S)"));
  connect(FNotificationCheck, &QCheckBox::clicked, this, &TEnvironSetDialog::Changed);
  FSoundControls = new QWidget(tab);
  FSoundControls->setObjectName(QStringLiteral("SoundPanel"));
  FSoundFileNameEdit = NewEdit(FSoundControls, "SoundFileNameEdit");
  FSoundFileNameEdit->setMinimumWidth(320);
  auto* browse = new QPushButton(QStringLiteral("..."), FSoundControls);
  browse->setObjectName(QStringLiteral("SoundFileNameBtn"));
  browse->setToolTip(QStringLiteral("ファイル一覧"));
  connect(browse, &QPushButton::clicked, this, &TEnvironSetDialog::BrowseSoundFile);
  auto* row = new QHBoxLayout(FSoundControls);
  row->addWidget(NewLabel(FSoundControls, "SoundFileNameLabel", QStringLiteral("WAVファイル(&W)"),
                          FSoundFileNameEdit));
  row->addWidget(FSoundFileNameEdit, 1);
  row->addWidget(browse);
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(FNotificationCheck);
  layout->addWidget(FSoundControls);
  layout->addStretch(1);
  return tab;
}

QWidget* TEnvironSetDialog::CreateFileHistoryTab() {
  QWidget* tab = NewTab(kFileHistoryTab);
  FFileHistoryEdit = NewEdit(tab, "FileHitoryMenuNumEdit");
  FFileHistoryEdit->setMaximumWidth(80);
  auto* clear = new QPushButton(QStringLiteral("ファイル履歴のクリア(&C)"), tab);
  clear->setObjectName(QStringLiteral("FileHistoryMenuClearBtn"));
  connect(clear, &QPushButton::clicked, this, [this] {
    // ClearHistory is optional; when it is empty the button does nothing. It runs at the click, so
    // Cancel does not undo it.
    if (FContext.ClearHistory) FContext.ClearHistory();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(NewLabel(tab, "FileHitoryMenuNumLabel", QStringLiteral("履歴数(&N)"), FFileHistoryEdit));
  row->addWidget(FFileHistoryEdit);
  row->addStretch(1);
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(row);
  layout->addWidget(NewNote(tab, "FileHistoryNote1",
                            QStringLiteral("（「開く」「名前を付けて保存」でのファイルの履歴数）")));
  layout->addWidget(NewNote(tab, "FileHistoryNote2",
                            QStringLiteral("（ファイル履歴は「ファイル」メニューに表示される）")));
  layout->addWidget(clear, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return tab;
}

QWidget* TEnvironSetDialog::CreateFontTab() {
  QWidget* tab = NewTab(kFontTab);
  // The lambda builds one font group and returns its combos through the reference parameters,
  // filling the member pointers.
  const auto fontGroup = [&](const char* groupName, const QString& caption, const char* nameCombo,
                             const char* sizeCombo, QComboBox*& name, QComboBox*& size) {
    auto* group = new QGroupBox(caption, tab);
    group->setObjectName(QLatin1String(groupName));
    name = NewFontNameCombo(group, nameCombo);
    size = NewFontSizeCombo(group, sizeCombo);
    auto* grid = new QGridLayout(group);
    // Label names are derived from the combo names, for example "BackupListFontNameComboLabel";
    // the temporary string lives until the call ends.
    grid->addWidget(NewLabel(group, (std::string(nameCombo) + "Label").c_str(),
                             QStringLiteral("フォント名"), name), 0, 0);
    grid->addWidget(name, 0, 1);
    grid->addWidget(NewLabel(group, (std::string(sizeCombo) + "Label").c_str(),
                             QStringLiteral("サイズ"), size), 0, 2);
    grid->addWidget(size, 0, 3);
    grid->setColumnStretch(1, 1);
    return group;
  };
  QGroupBox* list = fontGroup("BackupListFontGroup", QStringLiteral("バックアップリスト"),
                              "BackupListFontNameCombo", "BackupListFontSizeCombo",
                              FBackupListFontName, FBackupListFontSize);
  QGroupBox* tree = fontGroup("FileTreeViewFontGroup", QStringLiteral("バックアップ結果、プレビュー"),
                              "FileTreeViewFontNameCombo", "FileTreeViewFontSizeCombo",
                              FFileTreeFontName, FFileTreeFontSize);
  FSelectFontCheck = NewCheck(tab, "SelectFontFileListWindowCheck",
                              QStringLiteral("バックアップ結果、プレビューでフォントを設定する(&P)"));
  auto* other = new QPushButton(QStringLiteral("その他のフォント(&F)"), tab);
  other->setObjectName(QStringLiteral("SpeedButton2"));
  connect(other, &QPushButton::clicked, this, &TEnvironSetDialog::EditOtherFonts);
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(list);
  layout->addWidget(tree);
  layout->addWidget(FSelectFontCheck);
  layout->addWidget(other, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return tab;
}

QWidget* TEnvironSetDialog::CreateAssociationTab() {
  QWidget* tab = NewTab(kAssociationTab);
  FAssociationCheck = NewCheck(tab, "SpeedButton1", QStringLiteral("関連付けする(&A)"));
  // The initial state comes from the association object itself, not from the settings model.
  FAssociationCheck->setChecked(FContext.Association->IsRegistered());
  // clicked passes the new checked state straight to ToggleAssociation.
  connect(FAssociationCheck, &QCheckBox::clicked, this, &TEnvironSetDialog::ToggleAssociation);
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(NewNote(tab, "AssociationNote",
                            QStringLiteral("拡張子「LBK」を「KivBackup」に関連付けする")));
  layout->addWidget(FAssociationCheck);
  layout->addWidget(NewNote(tab, "AssociationNote2",
                            QStringLiteral("（チェックを外すと関連付けを解除します）")));
  layout->addStretch(1);
  return tab;
}

// ---- model and controls ------------------------------------------------------------

void TEnvironSetDialog::ShowValues() {
  const TEnvironSetValues& v = FModel.Values;
  FAutoBackupCheck->setChecked(v.IsAutoBackup);
  // button returns null for an id with no button, and then no interval is checked.
  if (QAbstractButton* item = FIntervalGroup->button(v.IntervalItem)) item->setChecked(true);
  FIntervalEdit->setText(QString::fromStdString(v.IntervalText));
  ShowTime();
  FWatchCheck->setChecked(v.IsWatchDeviceConnect);
  FVolumeLabelCheck->setChecked(v.IsVolumeLabelWatchDeviceBackup);
  FSilentCheck->setChecked(v.IsSilentWatchDeviceBackup);
  FPreviewCheck->setChecked(v.IsPreviewWatchDeviceBackup);
  FEjectCheck->setChecked(v.IsDeviceEject);
  FGetOffCheck->setChecked(v.IsDeviceGetOff);
  FLogCheck->setChecked(v.IsLogWrite);
  FLogFileNameEdit->setText(QString::fromStdString(v.LogFileName));
  FLogHistoryTimesEdit->setText(QString::fromStdString(v.LogHistoryTimesText));
  FTaskBarIconCheck->setChecked(v.IsTaskBarIcon);
  FBlinkCheck->setChecked(v.IsBlinkTaskBarIconErrorFile);
  FPriorityCheck->setChecked(v.IsIdlePriority);
  FNotificationCheck->setChecked(v.IsNotification);
  FSoundFileNameEdit->setText(QString::fromStdString(v.SoundFileName));
  FFileHistoryEdit->setText(QString::fromStdString(v.FileHistoryMenuNumberText));
  ShowFontName(FBackupListFontName, v.BackupListFontName);
  FBackupListFontSize->setCurrentText(QString::fromStdString(v.BackupListFontSizeText));
  ShowFontName(FFileTreeFontName, v.FileTreeFontName);
  FFileTreeFontSize->setCurrentText(QString::fromStdString(v.FileTreeFontSizeText));
  FSelectFontCheck->setChecked(v.IsSelectFontFileListWindow);
}

void TEnvironSetDialog::ShowTime() {
  // IsDateShown picks the mask: "9999/99/99 99:99" with a date, otherwise "99:99"; each 9 accepts
  // a digit.
  const bool isWide = IntervalItems()[FModel.Values.IntervalItem].IsDateShown;
  FTimeEdit->setInputMask(isWide ? QStringLiteral("9999/99/99 99:99") : QStringLiteral("99:99"));
  // The mask is set before the text, so the text is fitted to the new mask.
  FTimeEdit->setText(QString::fromStdString(FModel.Values.TimeText));
}

void TEnvironSetDialog::ReadControls() {
  TEnvironSetValues& v = FModel.Values;
  v.IsAutoBackup = FAutoBackupCheck->isChecked();
  // checkedId is -1 when no button is checked, and then the model keeps its previous item.
  if (FIntervalGroup->checkedId() >= 0) v.IntervalItem = FIntervalGroup->checkedId();
  v.IntervalText = ToStd(FIntervalEdit->text());
  // The time text goes through LeaveTimeEdit, the same path as editingFinished, rather than being
  // assigned directly.
  FModel.LeaveTimeEdit(ToStd(FTimeEdit->text()));
  v.IsWatchDeviceConnect = FWatchCheck->isChecked();
  v.IsVolumeLabelWatchDeviceBackup = FVolumeLabelCheck->isChecked();
  v.IsSilentWatchDeviceBackup = FSilentCheck->isChecked();
  v.IsPreviewWatchDeviceBackup = FPreviewCheck->isChecked();
  v.IsDeviceEject = FEjectCheck->isChecked();
  v.IsDeviceGetOff = FGetOffCheck->isChecked();
  v.IsLogWrite = FLogCheck->isChecked();
  v.LogFileName = ToStd(FLogFileNameEdit->text());
  v.LogHistoryTimesText = ToStd(FLogHistoryTimesEdit->text());
  v.IsTaskBarIcon = FTaskBarIconCheck->isChecked();
  v.IsBlinkTaskBarIconErrorFile = FBlinkCheck->isChecked();
  v.IsIdlePriority = FPriorityCheck->isChecked();
  v.IsNotification = FNotificationCheck->isChecked();
  v.SoundFileName = ToStd(FSoundFileNameEdit->text());
  v.FileHistoryMenuNumberText = ToStd(FFileHistoryEdit->text());
  ReadFontName(FBackupListFontName, v.BackupListFontName);
  v.BackupListFontSizeText = ToStd(FBackupListFontSize->currentText());
  ReadFontName(FFileTreeFontName, v.FileTreeFontName);
  v.FileTreeFontSizeText = ToStd(FFileTreeFontSize->currentText());
  v.IsSelectFontFileListWindow = FSelectFontCheck->isChecked();
}

void TEnvironSetDialog::ApplyEnabling() {
  const TEnvironSetEnabling e = FModel.Enabling();
  FIntervalRadio->setEnabled(e.IntervalRadio);
  FIntervalLabel->setText(QString::fromStdString(e.IntervalLabel));
  FIntervalUnitLabel->setText(QString::fromStdString(e.IntervalUnit));
  // The casts give the initializer list a single element type, QWidget*.
  for (QWidget* w : {static_cast<QWidget*>(FIntervalLabel), static_cast<QWidget*>(FIntervalEdit),
                     static_cast<QWidget*>(FIntervalUnitLabel)}) {
    w->setEnabled(e.IntervalEdit);
  }
  FTimeLabel->setEnabled(e.TimeEdit);
  FTimeEdit->setEnabled(e.TimeEdit);
  FLogControls->setEnabled(e.LogControls);
  FBlinkControls->setEnabled(e.BlinkCheck);
  FSoundControls->setEnabled(e.SoundControls);
  FSilentCheck->setEnabled(e.WatchSilent);
  FPreviewCheck->setEnabled(e.WatchPreview);
  FVolumeLabelCheck->setEnabled(e.WatchVolumeLabelCheck);
  FVolumeLabelButton->setEnabled(e.WatchVolumeLabelButton);
  FEjectCheck->setEnabled(e.WatchEject);
  FGetOffCheck->setEnabled(e.WatchGetOff);
}

void TEnvironSetDialog::Changed() {
  // Every control is read, not just the one clicked, so the model matches the whole dialog before
  // enabling is applied.
  ReadControls();
  ApplyEnabling();
}

void TEnvironSetDialog::accept() {
  ReadControls();
  // An empty failure list means the values passed the check.
  const std::vector<TEnvironCheckFailure> failures = FModel.Check(Now());
  if (!failures.empty()) {
    // All messages are joined into a single error box.
    ShowErrorBox(this, JoinCheckMessages(failures));
    // The first complaint's control gets the focus, on its tab.
    if (auto* control = findChild<QWidget*>(QString::fromStdString(failures.front().Control))) {
      // The walk goes up the parents until it finds a tab page; indexOf returns -1 for any widget
      // that is not a page.
      for (QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        const int index = FTabs->indexOf(w);
        if (index >= 0) {
          FTabs->setCurrentIndex(index);
          break;
        }
      }
      control->setFocus();
    }
    // The dialog stays open and nothing is stored.
    return;
  }
  // The environment is written only after the check has passed.
  FModel.Store(FEnviron);
  QDialog::accept();
}

// ---- commands ----------------------------------------------------------------------

void TEnvironSetDialog::BrowseLogFile() {
  RunCommand(this, [this] {
    const std::string typed = ToStd(FLogFileNameEdit->text());
    std::string expanded = typed;
    // An in-direct folder form is expanded only to seed the dialog; a chosen file replaces the
    // edit's text with the full selected path.
    if (IsInDirectFolder(typed)) expanded = GetInDirectFolder(typed);
    QFileDialog dialog(this, QStringLiteral("ログファイル"),
                       QFileInfo(QString::fromStdString(expanded)).absolutePath());
    dialog.setObjectName(QStringLiteral("LogFileNameDialog"));
    // Qt's own dialog is used instead of the native one, and it carries an object name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("ログファイル(*.txt)"), QStringLiteral("すべてのファイル(*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // The file-name part of the expanded path is preselected.
    dialog.selectFile(QFileInfo(QString::fromStdString(expanded)).fileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      FLogFileNameEdit->setText(dialog.selectedFiles().front());
    }
  });
}

void TEnvironSetDialog::BrowseSoundFile() {
  QFileDialog dialog(this, QStringLiteral("サウンドファイル"));
  dialog.setObjectName(QStringLiteral("SoundFileNameDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Only existing sound files can be chosen, whereas the log dialog keeps the default mode, so a
  // new log file name can be typed.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("サウンドファイル(*.wav)"), QStringLiteral("すべてのファイル(*)")});
  dialog.setDefaultSuffix(QStringLiteral("wav"));
  // An empty edit leaves the dialog without a preselected file.
  if (!FSoundFileNameEdit->text().isEmpty()) dialog.selectFile(FSoundFileNameEdit->text());
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    FSoundFileNameEdit->setText(dialog.selectedFiles().front());
  }
}

void TEnvironSetDialog::EditOtherFonts() {
  TFontDialog dialog(this, FEnviron);
  // FFontChanged is set only when that dialog is accepted; nothing here resets it.
  if (dialog.exec() == QDialog::Accepted) FFontChanged = true;
}

void TEnvironSetDialog::EditVolumeLabels() {
  // The volume-label dialog starts from the model's list, and its result is taken back only when
  // it is accepted.
  TVolumeLabeDialog dialog(this, FModel.Values.VolumeLabelList, FContext.DataFilePath);
  if (dialog.exec() == QDialog::Accepted) FModel.Values.VolumeLabelList = dialog.VolumeLabelList();
}

void TEnvironSetDialog::ToggleAssociation(bool checked) {
  const bool isDone = RunCommand(this, [&] {
    try {
      if (checked) {
        FContext.Association->Register(FContext.Program, FContext.IsAppDataFolder);
      } else {
        FContext.Association->Unregister();
      }
    } catch (const TKivError& error) {
      // The TKivError is thrown again with a prefix chosen by the action, and the original message
      // follows on a new line after "\r\n".
      throw TKivError(std::string(checked ? "関連付けに失敗しました" : "関連付けの解除に失敗しました") +
                      "\r\n" + error.what());
    }
  });
  if (!isDone) {
    // As before the click: a second click tries again.
    FAssociationCheck->setChecked(!checked);
    return;
  }
  // The success message appears only when RunCommand reports that the action was done.
  ShowInformationBox(this, checked ? "拡張子[.lbk]を関連付けしました"
                                   : "拡張子[.lbk]の関連付けを解除しました");
}

}  // namespace kiv
