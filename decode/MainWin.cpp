/*
 * Implements the main window: a toolbar built from the command table, a header and list showing
 * the destination folder, and a status bar with progress and stop. Paths from the file dialog or a
 * drop go to the queue, which gives back an order only when one may start. The order runs in the
 * background work object, and a 100 ms timer copies its snapshot into the bar and the label. When
 * the run is done, the queue turns its result into the status text and may hand back the next
 * order. Closing stops a running decode before the settings are saved.
 */
#include "decode/MainWin.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "decode/AboutDlg.h"
#include "decode/CipherKeyDlg.h"
#include "ui/app/MessageBox.h"
#include "ui/app/RunCommand.h"

namespace kiv::decode {

namespace {

// Interval of the progress poll while a decode runs.
constexpr int kPollMilliseconds = 100;
constexpr int kProgressSteps = 1000;  // the bar counts in steps; sizes exceed an int

// Converts by explicit length, so the string_view need not end in a null.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Local file URLs of a drag or drop, as paths. Other URLs are left out, and null data gives an
// empty list, which makes the window refuse the drag.
std::vector<std::string> LocalPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

}  // namespace

// The actions and panels must exist before SetDestFolder, which writes to the folder label and
// list view. The model starts first, so the list shows the destination it settles on.
TMainForm::TMainForm(TAppData& settings, TSystemInfo& systemInfo, TFileSystem& fileSystem)
    : FFileSystem(fileSystem), FModel(settings, systemInfo, fileSystem) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(Text(kMainFormCaption));
  setAcceptDrops(true);
  CreateActions();
  CreatePanels();
  FModel.Start();
  // A saved width or height of zero means no placement was saved, so a default size is used.
  if (settings.Width != 0 && settings.Height != 0) {
    setGeometry(settings.Left, settings.Top, settings.Width, settings.Height);
  } else {
    resize(640, 420);
  }
  SetDestFolder(FModel.DestFolder());
  FRunTimer = new QTimer(this);
  FRunTimer->setInterval(kPollMilliseconds);
  connect(FRunTimer, &QTimer::timeout, this, &TMainForm::PollRun);
}

TMainForm::~TMainForm() = default;

// Looks up a toolbar action by command name; an unknown name gives null.
QAction* TMainForm::Action(std::string_view name) const {
  const auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

// The icons and handlers are indexed by the same i as kDecodeCommands, so that table's order and
// count must match these four entries.
void TMainForm::CreateActions() {
  const QStyle::StandardPixmap icons[] = {QStyle::SP_FileIcon, QStyle::SP_DirOpenIcon,
                                          QStyle::SP_DialogApplyButton,
                                          QStyle::SP_MessageBoxInformation};
  void (TMainForm::*const handlers[])() = {&TMainForm::DecodeFileOpen, &TMainForm::DecodeFolderSet,
                                           &TMainForm::KeySet, &TMainForm::About};
  auto* toolBar = addToolBar(QStringLiteral("ToolBar"));
  toolBar->setObjectName(QStringLiteral("ToolBar"));
  toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar->setMovable(false);
  for (size_t i = 0; i < kDecodeCommands.size(); ++i) {
    const TDecodeCommand& command = kDecodeCommands[i];
    auto* action = new QAction(style()->standardIcon(icons[i]), Text(command.Caption), this);
    action->setObjectName(Text(command.Name));
    action->setToolTip(Text(command.Caption));
    const auto handler = handlers[i];
    // Each trigger calls its member handler through RunCommand, with this window as parent.
    connect(action, &QAction::triggered, this, [this, handler] {
      RunCommand(this, [this, handler] { (this->*handler)(); });
    });
    toolBar->addAction(action);
    // Registered under the command name so that Action() can find it.
    FActions.emplace(std::string(command.Name), action);
  }
}

void TMainForm::CreatePanels() {
  auto* central = new QWidget(this);
  auto* caption = new QLabel(Text(kFolderCaption), central);
  caption->setObjectName(QStringLiteral("FolderCaptionLabel"));
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  FFolderLabel = new QLabel(central);
  FFolderLabel->setObjectName(QStringLiteral("FolderLabel"));
  FFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* header = new QHBoxLayout;
  header->addWidget(caption);
  header->addWidget(FFolderLabel, 1);

  // The destination's contents, refreshed by the model's own watch of the folder.
  FFolderModel = new QFileSystemModel(this);
  // Hidden and system entries are listed too; "." and ".." are not.
  FFolderModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  FShellListView = new QListView(central);
  FShellListView->setObjectName(QStringLiteral("ShellListView"));
  FShellListView->setModel(FFolderModel);
  FShellListView->setViewMode(QListView::ListMode);
  FShellListView->setResizeMode(QListView::Adjust);
  FShellListView->setFlow(QListView::TopToBottom);
  // Top-to-bottom flow with wrapping lays the entries out in columns that refit when the view is
  // resized.
  FShellListView->setWrapping(true);

  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(header);
  layout->addWidget(FShellListView, 1);
  setCentralWidget(central);

  FStatusLabel = new QLabel(this);
  FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  FProgressBar = new QProgressBar(this);
  FProgressBar->setObjectName(QStringLiteral("DecodeProgressBar"));
  FProgressBar->setRange(0, kProgressSteps);
  FProgressBar->setMaximumWidth(200);
  // The progress bar and stop button are hidden here. StartDecode shows them and PollRun hides
  // them when the run is done.
  FStopButton = new QPushButton(QStringLiteral("中止"), this);
  FStopButton->setObjectName(QStringLiteral("StopButton"));
  // Stopping only asks; the run still ends on its own thread, and PollRun notices it through
  // IsDone.
  connect(FStopButton, &QPushButton::clicked, this, [this] { FRun.RequestStop(); });
  statusBar()->addWidget(FStatusLabel, 1);
  statusBar()->addPermanentWidget(FProgressBar);
  statusBar()->addPermanentWidget(FStopButton);
  FProgressBar->hide();
  FStopButton->hide();
}

// The model gets the folder first. The index from setRootPath then points the list at that folder,
// which QFileSystemModel keeps watching.
void TMainForm::SetDestFolder(const std::string& folder) {
  FModel.SetDestFolder(folder);
  const QString path = QString::fromStdString(folder);
  FFolderLabel->setText(path);
  FShellListView->setRootIndex(FFolderModel->setRootPath(path));
}

void TMainForm::DecodePaths(const std::vector<std::string>& paths) {
  // When Add gives no order, nothing starts here.
  if (const std::optional<TDecodeOrder> order = FQueue.Add(paths)) StartDecode(*order);
}

void TMainForm::StartDecode(const TDecodeOrder& order) {
  // The order is copied into the job lambda, but the file system is captured by reference, so the
  // window must not be destroyed while the run is active; closeEvent ends it first.
  FRun.Start([order, &fileSystem = FFileSystem](TPolledProgress& progress) {
    return TDecodeJob(order.Settings, &progress, fileSystem).Run(order.Paths);
  });
  FStatusLabel->setText(QStringLiteral("復号中"));
  FProgressBar->setValue(0);
  FProgressBar->show();
  FStopButton->show();
  FRunTimer->start();
}

// Called on each timer tick while a decode runs.
void TMainForm::PollRun() {
  const TWorkSnapshot snapshot = FRun.Snapshot();
  // A Max of zero shows an empty bar instead of dividing by zero. For example, position 3 of max
  // 12 gives 0.25, so the bar shows 250 of its 1000 steps.
  const double fraction =
      snapshot.Max > 0 ? static_cast<double>(snapshot.Position) / static_cast<double>(snapshot.Max) : 0.0;
  FProgressBar->setValue(static_cast<int>(fraction * kProgressSteps));
  if (!snapshot.IsDone) {
    FStatusLabel->setText(QString::fromStdString(snapshot.Text));
    return;
  }
  FRunTimer->stop();
  std::string error;
  // Finish gives the result and fills any error text; the queue turns both into the status line
  // and possibly the next order.
  const TDecodeResult result = FRun.Finish(&error);
  FProgressBar->hide();
  FStopButton->hide();
  std::string status;
  const std::optional<TDecodeOrder> next = FQueue.Finished(result, error, status);
  FStatusLabel->setText(Text(status));
  // A further queued order starts at once, so the bar and stop button come back for it.
  if (next) RunCommand(this, [&] { StartDecode(*next); });
}

void TMainForm::DecodeFileOpen() {
  // Opens in the destination folder and lets exactly one existing file be chosen.
  QFileDialog dialog(this, Text(kDecodeCommands[0].Caption), QString::fromStdString(FModel.DestFolder()));
  dialog.setObjectName(QStringLiteral("DecodeFileOpenDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Cancel or an empty selection does nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  DecodePaths({dialog.selectedFiles().front().toStdString()});
}

void TMainForm::DecodeFolderSet() {
  QFileDialog dialog(this, Text(kFolderBrowseTitle), QString::fromStdString(FModel.DestFolder()));
  dialog.setObjectName(QStringLiteral("DecodeFolderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The chosen folder becomes the destination at once, in the model and in the list.
  SetDestFolder(dialog.selectedFiles().front().toStdString());
}

void TMainForm::KeySet() {
  TCipherKeyDialog dialog(this, &TDecodeFormModel::SavedKeyRefusal);
  // Only an accepted key, which already passed SavedKeyRefusal, reaches the model.
  if (dialog.exec() == QDialog::Accepted) FModel.SetSavedKey(dialog.Key());
}

void TMainForm::About() {
  TAboutDialog dialog(this);
  dialog.exec();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A running decode is asked to stop and then finished, its result dropped, before the window
  // goes away.
  if (FRun.IsActive()) {
    FRun.RequestStop();
    FRun.Finish();
  }
  // normalGeometry is the restored placement, so a maximized window still saves its normal size.
  const QRect placement = normalGeometry();
  RunCommand(this, [&] {
    FModel.SaveAtExit(placement.x(), placement.y(), placement.width(), placement.height());
  });
  event->accept();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Only a drag that carries at least one local path is accepted.
  if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalPaths(event->mimeData());
  if (paths.empty()) return;
  // The drop is accepted now, but the decode is deferred with a zero-delay timer. The paths are
  // copied into that lambda because the event is gone by the time it runs.
  event->acceptProposedAction();
  // After the drop has ended: the key may have to be asked first.
  QTimer::singleShot(0, this, [this, paths] { RunCommand(this, [&] { DecodePaths(paths); }); });
}

}  // namespace kiv::decode
