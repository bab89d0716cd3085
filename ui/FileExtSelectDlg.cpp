/*
 * Builds the extension-choosing dialog: two lists with move buttons between them, a status line
 * and a stop button, filled by a folder scan that runs on a QThread the first time the dialog is
 * shown. The worker calls TFileExtInfo::GetInfo and keeps either its completion flag or the
 * message of an exception it threw. When the thread ends, ScanFinished deletes it, restores the
 * cursor and fills the left list from FInfo. StopScan, the destructor and done ask FInfo to stop,
 * wait, and run the same ScanFinished, which returns at once if the thread is already gone, so
 * both an explicit stop and the finished signal can reach it.
 */
#include "ui/FileExtSelectDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/DialogParts.h"
#include "ui/app/MessageBox.h"
#include "ui/app/RunCommand.h"
#include "ui/model/FileExtInfo.h"

namespace kiv {

namespace {

// Both lists share this setup: the extension in column 0 and the MIME description in column 1,
// with several rows selectable at once so one button press moves them all.
QTreeWidget* NewExtList(QWidget* parent, const char* name) {
  auto* view = Named(new QTreeWidget(parent), name);
  view->setColumnCount(2);
  view->setHeaderLabels({QStringLiteral("拡張子"), QStringLiteral("関連付け")});
  view->setRootIsDecorated(false);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setIconSize(QSize(16, 16));
  view->header()->resizeSection(0, 90);
  view->setMinimumWidth(260);
  return view;
}

// What the desktop's MIME database says about files with Ext (".TXT"); an extension it
// does not know gets neither text nor icon.
QTreeWidgetItem* NewExtItem(const QString& ext) {
  auto* item = new QTreeWidgetItem({ext, QString()});
  // Static, so the database object is built once and shared by every item.
  static const QMimeDatabase database;
  // The extension is lowercased and given a dummy base name, so ".TXT" is looked up as "x.txt" by
  // its suffix alone and never by file contents.
  const QMimeType type =
      database.mimeTypeForFile(QStringLiteral("x") + ext.toLower(), QMimeDatabase::MatchExtension);
  // An unmatched name yields the default type, which is treated as unknown so no generic
  // description appears.
  if (type.isValid() && !type.isDefault()) {
    item->setText(1, type.comment());
    QIcon icon = QIcon::fromTheme(type.iconName());
    // A theme lacking the specific icon falls back to the generic one; if both are missing, a null
    // icon is set.
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    item->setIcon(0, icon);
  }
  return item;
}

}  // namespace

TFileExtSelectDialog::TFileExtSelectDialog(QWidget* parent, const QString& caption,
                                           const std::string& folderName, bool isSubFolder)
    : TFileExtSelectDialog(parent, caption, folderName, isSubFolder, TDirectoryWalker::Default()) {}

TFileExtSelectDialog::TFileExtSelectDialog(QWidget* parent, const QString& caption,
                                           const std::string& folderName, bool isSubFolder,
                                           TDirectoryWalker& walker)
    : QDialog(parent), FInfo(std::make_unique<TFileExtInfo>()) {
  setObjectName(QStringLiteral("FileExtSelectDlg"));
  setWindowTitle(caption);
  FInfo->FolderName = folderName;
  FInfo->IsSubFolder = isSubFolder;
  // FInfo keeps only a pointer, so Walker must outlive any scan of this dialog.
  FInfo->Walker = &walker;

  FFolderExtListView = NewExtList(this, "FolderExtListView");
  FSelectListView = NewExtList(this, "SelectListView");
  auto* addBtn = Named(new QPushButton(QStringLiteral(">"), this), "AddBtn");
  auto* delBtn = Named(new QPushButton(QStringLiteral("<"), this), "DelBtn");
  auto* allDelBtn = Named(new QPushButton(QStringLiteral("<<"), this), "AllDelBtn");
  FStopBtn = Named(new QPushButton(QStringLiteral("中止(&S)"), this), "StopBtn");
  FStateLabel = NewLabel(this, "StateLabel", QString());
  connect(addBtn, &QPushButton::clicked, this,
          [this] { MoveSelected(FFolderExtListView, FSelectListView); });
  connect(FFolderExtListView, &QTreeWidget::itemDoubleClicked, this,
          [this] { MoveSelected(FFolderExtListView, FSelectListView); });
  connect(delBtn, &QPushButton::clicked, this,
          [this] { MoveSelected(FSelectListView, FFolderExtListView); });
  // "<<" first selects every chosen row so that MoveSelected returns all of them.
  connect(allDelBtn, &QPushButton::clicked, this, [this] {
    FSelectListView->selectAll();
    MoveSelected(FSelectListView, FFolderExtListView);
  });
  // This only asks the worker to stop; its finished signal still runs ScanFinished, which lists
  // whatever was found so far.
  connect(FStopBtn, &QPushButton::clicked, this, [this] { FInfo->Stop(); });

  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(addBtn);
  buttons->addWidget(delBtn);
  buttons->addWidget(allDelBtn);
  buttons->addStretch(1);
  auto* grid = new QGridLayout;
  grid->addWidget(NewLabel(this, "FolderExtLabel", QStringLiteral("拡張子一覧"), FFolderExtListView),
                  0, 0);
  grid->addWidget(NewLabel(this, "SelectLabel", QStringLiteral("選択一覧"), FSelectListView), 0, 2);
  grid->addWidget(FFolderExtListView, 1, 0);
  grid->addLayout(buttons, 1, 1);
  grid->addWidget(FSelectListView, 1, 2);
  auto* state = new QHBoxLayout;
  state->addWidget(FStateLabel, 1);
  state->addWidget(FStopBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(state);
  layout->addWidget(CreateOkCancelHelpButtons(this));
}

TFileExtSelectDialog::~TFileExtSelectDialog() { StopScan(); }

void TFileExtSelectDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs on every show; FIsStarted limits the scan to the first one, so hiding and
  // showing again starts no second worker.
  if (!FIsStarted) StartScan();
}

void TFileExtSelectDialog::StartScan() {
  FIsStarted = true;
  FStateLabel->setText(QStringLiteral("拡張子を調べています..."));
  FStopBtn->setEnabled(true);
  // Paired with restoreOverrideCursor in ScanFinished, which runs its body once per scan because
  // it clears FThread.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The worker touches only FInfo and FError; the window reads them after it has ended.
  FThread = QThread::create([this] {
    try {
      FIsComplete = FInfo->GetInfo();
    } catch (...) {
      FError = CurrentExceptionMessage();
    }
  });
  // The dialog lives on the GUI thread, so this connection is queued and ScanFinished runs there,
  // not on the worker.
  connect(FThread, &QThread::finished, this, &TFileExtSelectDialog::ScanFinished);
  FThread->start();
}

bool TFileExtSelectDialog::IsScanning() const { return FThread != nullptr; }

void TFileExtSelectDialog::StopScan() {
  if (FThread == nullptr) return;
  FInfo->Stop();
  // After this wait, ScanFinished runs synchronously; the queued finished call that arrives later
  // meets a null FThread and returns.
  FThread->wait();
  ScanFinished();
}

void TFileExtSelectDialog::ScanFinished() {
  if (FThread == nullptr) return;  // already taken by StopScan
  // finished can be emitted just before the thread has fully ended, so the wait comes before
  // delete.
  FThread->wait();
  delete FThread;
  FThread = nullptr;
  QApplication::restoreOverrideCursor();
  FStopBtn->setEnabled(false);
  // FIsComplete starts true, so a scan that threw leaves the label empty and reports through the
  // error box instead.
  FStateLabel->setText(FIsComplete ? QString() : QStringLiteral("中止しました"));
  for (const std::string& ext : FInfo->FileExtList()) {
    FFolderExtListView->addTopLevelItem(NewExtItem(Utf8(ext)));
  }
  // After done or in the destructor the dialog is hidden, so the error box only appears while the
  // dialog is on screen.
  if (!FError.empty() && isVisible()) ShowErrorBox(this, FError);
}

void TFileExtSelectDialog::MoveSelected(QTreeWidget* from, QTreeWidget* to) {
  // Each item's index is looked up again before taking it, because every take shifts the rows
  // below it; moved items are appended in selection order.
  for (QTreeWidgetItem* item : from->selectedItems()) {
    to->addTopLevelItem(from->takeTopLevelItem(from->indexOfTopLevelItem(item)));
  }
}

std::vector<std::string> TFileExtSelectDialog::FileExtList() const {
  std::vector<std::string> result;
  for (int row = 0; row < FSelectListView->topLevelItemCount(); ++row) {
    result.push_back(FSelectListView->topLevelItem(row)->text(0).toStdString());
  }
  return result;
}

void TFileExtSelectDialog::done(int result) {
  StopScan();  // closing never leaves a worker reading behind the dialog
  QDialog::done(result);
}

}  // namespace kiv
