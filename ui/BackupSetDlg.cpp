/*
 * Builds the entry dialog's widgets and passes text back and forth between them and
 * TBackupSetModel. Each command (browse, open, swap, free space, indirect, details, OK, drop)
 * first calls TakeTexts so the model sees what the edits hold now, then asks the model to act, and
 * calls ShowTexts where the model may have changed the texts. Button and menu commands run through
 * RunCommand. The title takes grid row 0, the source folder row 1 and the destination folder row
 * 2.
 */
#include "ui/BackupSetDlg.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/BackupDetailsSetDlg.h"
#include "ui/DialogParts.h"
#include "ui/FolderInDirectSetDlg.h"
#include "ui/app/MessageBox.h"
#include "ui/app/RunCommand.h"
#include "ui/model/BackupDetailsModel.h"
#include "ui/model/BackupSetModel.h"

namespace kiv {

namespace {

// The folder rows: names and captions of the label, edit, button and popup menu.
struct TFolderRow {
  const char* LabelName;
  const char* Caption;
  const char* EditName;
  const char* ButtonName;  // "SouceBtn": the name the design gave it
  const char* BrowseCaption;
  const char* MenuName;
  const char* OpenCaption;
  // Only the destination row adds the free-space item to its popup menu.
  bool HasFreeSpace;
};
constexpr TFolderRow kSourceRow = {"SourceLabel",      "バックアップ元フォルダ(&S)",
                                   "SourceEdit",       "SouceBtn",
                                   kSourceBrowseCaption, "SourcePopupMenu",
                                   "フォルダを開く(&F)", false};
// The destination menu's free-space item already uses &F, so its open item uses &O; the source
// menu has no free-space item and keeps &F.
constexpr TFolderRow kDestRow = {"DestLabel",      "バックアップ先フォルダ(&D)",
                                 "DestEdit",       "DestBtn",
                                 kDestBrowseCaption, "DestPopupMenu",
                                 "フォルダを開く(&O)", true};

// Any side other than fsSource gets the destination row.
const TFolderRow& RowOf(TFolderSide side) {
  return side == TFolderSide::fsSource ? kSourceRow : kDestRow;
}

}  // namespace

// Both folder edits must exist before BuildFolderRow, which fetches them through EditOf; ShowTexts
// runs last to fill all three edits from the model.
TBackupSetDialog::TBackupSetDialog(QWidget* parent, TBackupSetModel& model,
                                   const TEnvironData& environ)
    : QDialog(parent), FModel(model), FEnviron(environ) {
  setObjectName(QStringLiteral("BackupSetDlg"));
  setWindowTitle(Utf8(kBackupSetCaption));
  // The dialog, not the edits, takes file drops; dropEvent maps the drop point to the edit under
  // it.
  setAcceptDrops(true);
  FTitleEdit = NewEdit(this, "TitleEdit");
  FTitleEdit->setMinimumWidth(380);
  FGrid = new QGridLayout;
  FGrid->addWidget(NewLabel(this, "TitleLabel", QStringLiteral("タイトル(&T)"), FTitleEdit), 0, 0);
  // The title edit spans columns 1 and 2, the width of a folder edit plus its browse button.
  FGrid->addWidget(FTitleEdit, 0, 1, 1, 2);
  FSourceEdit = NewEdit(this, kSourceRow.EditName);
  FDestEdit = NewEdit(this, kDestRow.EditName);
  BuildFolderRow(TFolderSide::fsSource);
  BuildFolderRow(TFolderSide::fsDest);

  auto* details = Named(new QPushButton(QStringLiteral("詳細(&L)..."), this), "DetailsBtn");
  connect(details, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { Details(); }); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(details);
  buttons->addStretch(1);
  buttons->addWidget(CreateOkCancelHelpButtons(this));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(FGrid);
  layout->addStretch(1);
  layout->addLayout(buttons);
  ShowTexts();
}

QLineEdit* TBackupSetDialog::EditOf(TFolderSide side) const {
  return side == TFolderSide::fsSource ? FSourceEdit : FDestEdit;
}

// Puts one side's label, edit and browse button into its grid row and builds a popup menu that
// opens on a right click on the label or the button, not on the edit. Every command captures Side,
// so each acts on its own row.
void TBackupSetDialog::BuildFolderRow(TFolderSide side) {
  const TFolderRow& row = RowOf(side);
  QLineEdit* edit = EditOf(side);
  edit->setAcceptDrops(false);  // drops are the dialog's: it takes the path, not its URL
  QLabel* label = NewLabel(this, row.LabelName, QString::fromUtf8(row.Caption), edit);
  QToolButton* button =
      NewHintButton(this, row.ButtonName, QString::fromUtf8(row.BrowseCaption));
  connect(button, &QToolButton::clicked, this,
          [this, side] { RunCommand(this, [this, side] { Browse(side); }); });

  auto* menu = Named(new QMenu(this), row.MenuName);
  // Menu items run their commands through RunCommand, the same as the buttons.
  auto add = [this, menu](const char* caption, std::function<void()> command) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    connect(action, &QAction::triggered, this,
            [this, command = std::move(command)] { RunCommand(this, command); });
  };
  add(row.OpenCaption, [this, side] { OpenFolder(side); });
  // Both menus carry the swap item, because it acts on both rows.
  add("バックアップ元とバックアップ先を入れ替える(&S)", [this] { Swap(); });
  if (row.HasFreeSpace) add("空き容量(&F)", [this] { ShowFreeSpace(); });
  add("間接指定(&I)", [this, side] { InDirect(side); });
  for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(button)}) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this,
            [menu, widget](const QPoint& point) { menu->popup(widget->mapToGlobal(point)); });
  }
  // Source in row 1, destination in row 2, under the title in row 0.
  const int line = side == TFolderSide::fsSource ? 1 : 2;
  FGrid->addWidget(label, line, 0);
  FGrid->addWidget(edit, line, 1);
  FGrid->addWidget(button, line, 2);
}

void TBackupSetDialog::ShowTexts() {
  FTitleEdit->setText(Utf8(FModel.Title));
  FSourceEdit->setText(Utf8(FModel.SourceText));
  FDestEdit->setText(Utf8(FModel.DestText));
}

void TBackupSetDialog::TakeTexts() {
  // toStdString yields UTF-8, the encoding that Utf8 reads back in ShowTexts.
  FModel.Title = FTitleEdit->text().toStdString();
  FModel.SourceText = FSourceEdit->text().toStdString();
  FModel.DestText = FDestEdit->text().toStdString();
}

void TBackupSetDialog::Browse(TFolderSide side) {
  TakeTexts();
  const QString chosen = QFileDialog::getExistingDirectory(
      this, QString::fromUtf8(RowOf(side).BrowseCaption), Utf8(FModel.BrowseStart(side)));
  // A cancelled folder dialog returns an empty string and leaves model and edits unchanged.
  if (chosen.isEmpty()) return;
  // The model records the choice and may rewrite the side's text, so the edits are refreshed
  // afterwards.
  FModel.BrowseChosen(side, chosen.toStdString());
  ShowTexts();
}

void TBackupSetDialog::OpenFolder(TFolderSide side) {
  TakeTexts();
  const std::string folder = FModel.ExpandedFolder(side);
  // An empty expanded folder opens nothing.
  if (!folder.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(Utf8(folder)));
}

void TBackupSetDialog::Swap() {
  TakeTexts();
  FModel.Swap();
  ShowTexts();
}

void TBackupSetDialog::ShowFreeSpace() {
  TakeTexts();
  std::string message;
  // A box appears only when the model reports it has a message.
  if (FModel.FreeSpaceMessage(message)) ShowInformationBox(this, message);
}

void TBackupSetDialog::InDirect(TFolderSide side) {
  TakeTexts();
  // The indirect dialog starts from the side's current text; only on OK is its result written back
  // through the model's Text reference.
  TFolderInDirectSetDialog dialog(this, FModel.Text(side));
  if (dialog.exec() != QDialog::Accepted) return;
  FModel.Text(side) = dialog.Text();
  ShowTexts();
}

void TBackupSetDialog::Details() {
  TakeTexts();
  // A separate details model is loaded from the entry and the current folder texts. Only OK stores
  // it back into the entry, so cancelling leaves the entry untouched.
  TBackupDetailsModel details;
  details.Load(FModel.Entry(), FEnviron, FModel.SourceText, FModel.DestText);
  TBackupDetailsSetDialog dialog(this, details, FEnviron.IsAppDataFolder);
  if (dialog.exec() == QDialog::Accepted) details.Store(FModel.Entry());
}

void TBackupSetDialog::accept() {
  TakeTexts();
  // Only the first failure is shown. Its Field is an object name such as "SourceEdit", which
  // findChild uses to focus the widget. If no widget has that name, only the message is shown.
  const TFieldMessages failures = FModel.Accept();
  if (!failures.empty()) {
    ShowErrorBox(this, failures.front().Message);
    if (auto* field = findChild<QWidget*>(Utf8(failures.front().Field))) field->setFocus();
    return;
  }
  QDialog::accept();
}

void TBackupSetDialog::dragEnterEvent(QDragEnterEvent* event) { AcceptFileDrag(event); }

void TBackupSetDialog::dragMoveEvent(QDragMoveEvent* event) { AcceptFileDrag(event); }

void TBackupSetDialog::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedPaths(event);
  // Only a drop on one of the two folder edits means something.
  QWidget* target = childAt(event->position().toPoint());
  for (TFolderSide side : {TFolderSide::fsSource, TFolderSide::fsDest}) {
    QLineEdit* edit = EditOf(side);
    if (target == nullptr || (target != edit && !edit->isAncestorOf(target))) continue;
    TakeTexts();
    // When the model refuses the paths (for example, if no local path was dropped), the loop moves
    // on. The other edit cannot match the same target, so the drop ends ignored.
    if (FModel.Drop(side, paths)) {
      ShowTexts();
      event->acceptProposedAction();
      return;
    }
  }
  event->ignore();
}

}  // namespace kiv
