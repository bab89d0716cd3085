/*
 * Builds the restore window: one tab chooses between a KivBackup settings file and a source and
 * destination folder pair and sets three copy conditions, and another shows the version. Restore
 * reads the widgets into a TRestoreForm through Form(), lets FModel turn it into an order and
 * starts FRun with a copy of that order. A 100 ms timer then polls FRun until it is done, calls
 * Finish, closes the progress window and hands the result to FModel. FRun, FProgressForm and
 * FTimer are the shared state: the button stays disabled and the progress window open for as long
 * as a run is going.
 */
#include "restore/MainWin.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/app/DialogButtons.h"
#include "ui/app/KivApplication.h"
#include "ui/app/MessageBox.h"
#include "ui/app/ProgressBarWin.h"
#include "ui/app/RunCommand.h"

// The icon lives in the library's resources; a static library needs them pulled in.
static void InitKivRestoreResources() { Q_INIT_RESOURCE(KivRestore); }

namespace kiv {

namespace {

// A label, an edit (the label's buddy) and a browse button, named after their role.
QLineEdit* AddPathRow(QGridLayout* grid, int row, const QString& name, const QString& caption,
                      QPushButton*& button, QWidget* parent) {
  // Each row takes two grid rows: the label spans columns 0 and 1, and the edit and button sit one
  // row lower in columns 1 and 2, leaving column 0 as an indent.
  auto* label = new QLabel(caption, parent);
  // UpdateEnabled finds the labels by these object names, so the Label, Edit and Btn suffixes must
  // stay as they are.
  label->setObjectName(name + QStringLiteral("Label"));
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name + QStringLiteral("Edit"));
  // The buddy lets the "&" mnemonic in the caption move focus to the edit.
  label->setBuddy(edit);
  button = new QPushButton(QStringLiteral("..."), parent);
  button->setObjectName(name + QStringLiteral("Btn"));
  grid->addWidget(label, row, 0, 1, 2);
  grid->addWidget(edit, row + 1, 1);
  grid->addWidget(button, row + 1, 2);
  return edit;
}

}  // namespace

TRestoreMainForm::TRestoreMainForm(QWidget* parent) : QWidget(parent) {
  // Resources are registered before the icon below is loaded from ":/kivbackup.svg";
  // Q_INIT_RESOURCE must be called outside a namespace, so it sits in a function outside kiv.
  InitKivRestoreResources();
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("KivRestore"));
  setWindowIcon(QIcon(QStringLiteral(":/kivbackup.svg")));
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("PageControl"));

  auto* page = new QWidget(tabs);
  auto* where = new QGroupBox(QStringLiteral("リストア先"), page);
  auto* grid = new QGridLayout(where);
  FLBKFileNameRadio = new QRadioButton(QStringLiteral("KivBackup設定ファイルからリストア先を設定"), where);
  FLBKFileNameRadio->setObjectName(QStringLiteral("LBKFileNameRadio"));
  // The settings-file choice is the default; both radio buttons share one parent, so Qt makes them
  // exclusive.
  FLBKFileNameRadio->setChecked(true);
  grid->addWidget(FLBKFileNameRadio, 0, 0, 1, 3);
  // Rows 1–2, 4–5 and 6–7 each hold one path row, with the second radio button on row 3.
  FLBKFileNameEdit = AddPathRow(grid, 1, QStringLiteral("LBKFileName"),
                                QStringLiteral("KivBackupの設定ファイル[*.lbk](&L)"), FLBKFileNameBtn, where);
  FRestoreFolderRadio = new QRadioButton(QStringLiteral("リストア元・先フォルダを設定"), where);
  FRestoreFolderRadio->setObjectName(QStringLiteral("RestoreFolderRadio"));
  grid->addWidget(FRestoreFolderRadio, 3, 0, 1, 3);
  FRestoreSourceFolderEdit = AddPathRow(grid, 4, QStringLiteral("RestoreSourceFolder"),
                                        QStringLiteral("リストア元フォルダ(&S)"), FRestoreSourceFolderBtn, where);
  FRestoreDestFolderEdit = AddPathRow(grid, 6, QStringLiteral("RestoreDestFolder"),
                                      QStringLiteral("リストア先フォルダ(&D)"), FRestoreDestFolderBtn, where);
  // This width gives the indent column of every path row.
  grid->setColumnMinimumWidth(0, 16);

  auto* conditions = new QGroupBox(QStringLiteral("条件"), page);
  auto* checks = new QVBoxLayout(conditions);
  FNewCheck = new QCheckBox(
      QStringLiteral("リストア先にリストア元よりも新しいファイルがある場合はコピーしない"), conditions);
  FNewCheck->setObjectName(QStringLiteral("NewCheck"));
  FNewCheck->setChecked(true);
  FOverrideHistoryCheck = new QCheckBox(QStringLiteral("世代管理フォルダをコピーしない"), conditions);
  FOverrideHistoryCheck->setObjectName(QStringLiteral("OverrideHistoryCheck"));
  FOverrideHistoryCheck->setChecked(true);
  FAllDeleteCheck = new QCheckBox(
      QStringLiteral("リストア先のフォルダ・ファイルをすべて削除してからコピー"), conditions);
  FAllDeleteCheck->setObjectName(QStringLiteral("AllDeleteCheck"));
  for (QCheckBox* check : {FNewCheck, FOverrideHistoryCheck, FAllDeleteCheck}) checks->addWidget(check);

  FRestoreBtn = new QPushButton(QStringLiteral("リストア"), page);
  FRestoreBtn->setObjectName(QStringLiteral("RestoreBtn"));
  QFont bold = FRestoreBtn->font();
  bold.setBold(true);
  FRestoreBtn->setFont(bold);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(FRestoreBtn);

  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(where);
  pageLayout->addWidget(conditions);
  pageLayout->addLayout(buttonRow);
  tabs->addTab(page, QStringLiteral("リストア"));

  auto* version = new QWidget(tabs);
  auto* icon = new QLabel(version);
  icon->setObjectName(QStringLiteral("IconImage"));
  icon->setPixmap(QIcon(QStringLiteral(":/kivbackup.svg")).pixmap(64, 64));
  auto* text = new QLabel(QStringLiteral("KivRestore\nVer. %1").arg(QStringLiteral(KIV_VERSION)), version);
  text->setObjectName(QStringLiteral("VersionLabel"));
  auto* versionLayout = new QHBoxLayout(version);
  versionLayout->addWidget(icon);
  versionLayout->addWidget(text, 1);
  tabs->addTab(version, QStringLiteral("バージョン"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);

  // Only the first radio button is connected, since with exclusive buttons toggling either one
  // toggles it.
  connect(FLBKFileNameRadio, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  connect(FLBKFileNameBtn, &QPushButton::clicked, this, [this] { BrowseSettingsFile(); });
  connect(FRestoreSourceFolderBtn, &QPushButton::clicked, this, [this] {
    BrowseFolder(FRestoreSourceFolderEdit, QStringLiteral("リストア元フォルダ選択"));
  });
  connect(FRestoreDestFolderBtn, &QPushButton::clicked, this, [this] {
    BrowseFolder(FRestoreDestFolderEdit, QStringLiteral("リストア先フォルダ選択"));
  });
  connect(FRestoreBtn, &QPushButton::clicked, this, [this] { Restore(); });
  // Timer interval in milliseconds; it runs only while a restore is going.
  FTimer.setInterval(100);
  connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
  // Sets the starting enabled state for the default choice, and SetRestoring(false) leaves the
  // button enabled with no progress window.
  UpdateEnabled();
  SetRestoring(false);
  // The width is fixed at 540 and the height taken from the layout.
  resize(540, sizeHint().height());
}

TRestoreMainForm::~TRestoreMainForm() = default;

TRestoreForm TRestoreMainForm::Form() const {
  TRestoreForm form;
  form.IsSettingsFile = FLBKFileNameRadio->isChecked();
  form.SettingsFile = FLBKFileNameEdit->text().toStdString();
  form.SourceFolder = FRestoreSourceFolderEdit->text().toStdString();
  form.DestFolder = FRestoreDestFolderEdit->text().toStdString();
  form.Conditions.IsNewOnly = FNewCheck->isChecked();
  // The check box reads "do not copy", so it is inverted here.
  form.Conditions.IsCopyHistory = !FOverrideHistoryCheck->isChecked();
  form.Conditions.IsAllDelete = FAllDeleteCheck->isChecked();
  return form;
}

void TRestoreMainForm::UpdateEnabled() {
  const bool isFile = FLBKFileNameRadio->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{FLBKFileNameEdit, FLBKFileNameBtn}) w->setEnabled(isFile);
  for (QWidget* w : std::initializer_list<QWidget*>{FRestoreSourceFolderEdit, FRestoreSourceFolderBtn,
                                                    FRestoreDestFolderEdit, FRestoreDestFolderBtn}) {
    w->setEnabled(!isFile);
  }
  // Labels have no member field, so they are found by the names AddPathRow gave them.
  for (const char* name : {"LBKFileNameLabel"}) findChild<QLabel*>(QLatin1String(name))->setEnabled(isFile);
  for (const char* name : {"RestoreSourceFolderLabel", "RestoreDestFolderLabel"}) {
    findChild<QLabel*>(QLatin1String(name))->setEnabled(!isFile);
  }
}

void TRestoreMainForm::BrowseSettingsFile() {
  const QString path = QFileDialog::getOpenFileName(this, QString(), FLBKFileNameEdit->text(),
                                                    QStringLiteral("KivBackupファイル(*.lbk)"));
  if (!path.isEmpty()) FLBKFileNameEdit->setText(path);
}

void TRestoreMainForm::BrowseFolder(QLineEdit* edit, const QString& caption) {
  const QString path = QFileDialog::getExistingDirectory(this, caption, edit->text());
  if (!path.isEmpty()) edit->setText(path);
}

void TRestoreMainForm::SetRestoring(bool restoring) {
  FRestoreBtn->setEnabled(!restoring);
  if (restoring) {
    // The progress window of the backup program's runs: state line, bar, stop and pause.
    FProgressForm = new TProgressBarForm(FRun.Progress(), this);
    FProgressForm->setWindowTitle(QStringLiteral("リストア中"));
    FProgressForm->show();
  } else if (!restoring && FProgressForm != nullptr) {
    FProgressForm->hide();
    // deleteLater frees the window only after pending events are handled.
    FProgressForm->deleteLater();
    FProgressForm = nullptr;
  }
}

void TRestoreMainForm::Restore() {
  // A second click while a run is going starts nothing.
  if (FRun.IsRunning()) return;
  const TRestoreForm form = Form();
  RunCommand(this, [&] {
    const std::optional<TRestoreOrder> order = FModel.Prepare(form);
    // When Prepare gives no order, no run is started and the window stays idle.
    if (!order) return;
    // The order is copied into the worker function so that it outlives this call and the form.
    FRun.Start([order = *order](TPolledProgress& progress) { return TRestoreFormModel::Run(order, progress); });
    SetRestoring(true);
    // The progress window and the timer start only after the run has been started.
    FTimer.start();
  });
}

void TRestoreMainForm::Poll() {
  // The progress window polls the progress itself; this timer only waits for the end.
  if (!FRun.Snapshot().IsDone) return;
  // The timer stops before Finish, so no later tick finishes the same run again.
  FTimer.stop();
  std::string error;
  const TRestoreResult result = FRun.Finish(&error);
  // The progress window is closed before the model gets the result and the error text.
  SetRestoring(false);
  FModel.Finished(result, error);
}

void TRestoreMainForm::closeEvent(QCloseEvent* event) {
  // The working thread stops at its next check; the window waits for it as it goes.
  if (FRun.IsRunning()) FRun.RequestStop();
  // The window closes whether or not a run was going.
  event->accept();
}

int RunKivRestoreWindow(int& argc, char** argv, bool isACLCopy) {
  // The application must exist before any widget is made; argc is passed by reference because
  // QApplication keeps it.
  TKivApplication application(argc, argv, QStringLiteral("KivRestore"));
  TRestoreMainForm window;
  // The ACL-copy flag comes from the command line that KivRestoreWindow was started with.
  window.SetIsACLCopy(isACLCopy);
  window.show();
  return application.exec();
}

}  // namespace kiv
