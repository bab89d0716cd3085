/*
 * A one-line folder entry dialog. Browse opens the folder browser at the edit's text, or at
 * FFolder when the edit is empty, and writes back either the whole chosen path or only its last
 * name, as FIsFullPath says. SetFolder and SetIsFullPath therefore take effect only if called
 * before the click. accept refuses an empty name and otherwise closes.
 */
#include "ui/BackupFolderDlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/DialogParts.h"
#include "ui/app/MessageBox.h"
#include "ui/model/BackupSetModel.h"
#include "ui/model/PatternHistory.h"

namespace kiv {

namespace {

// The browser's choice as the edit takes it: the whole path, or only its last folder name
// for a name pattern that matches at any depth.
std::string FolderBrowseResult(const std::string& chosen, bool isFullPath) {
  const std::string path = RemoveTrailingSeparator(chosen);
  if (isFullPath) return path;
  // For example, "/data/work" with IsFullPath false has its last '/' at index 5 and yields "work".
  // A path with no '/' is kept whole, and so is a one-character path such as "/", which would
  // otherwise yield empty text.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

}  // namespace

TBackupFolderDialog::TBackupFolderDialog(QWidget* parent, const QString& caption)
    : QDialog(parent) {
  setObjectName(QStringLiteral("BackupFolderDlg"));
  setWindowTitle(caption);
  FEdit = NewEdit(this, "Edit");
  FEdit->setMinimumWidth(360);
  QToolButton* browse = NewHintButton(this, "SpeedButton1", QStringLiteral("フォルダ一覧"));
  connect(browse, &QToolButton::clicked, this, &TBackupFolderDialog::Browse);

  auto* grid = new QGridLayout;
  grid->addWidget(NewLabel(this, "EditLabel", QStringLiteral("フォルダ名(&F)"), FEdit), 0, 0);
  grid->addWidget(FEdit, 0, 1);
  grid->addWidget(browse, 0, 2);
  grid->addWidget(NewLabel(this, "NoteLabel1",
                           QStringLiteral("(フォルダ名(絶対パスを除く)で設定する場合は、"
                                          "ワイルドカードが使用できます)")),
                  1, 1, 1, 2);
  grid->addWidget(NewLabel(this, "NoteLabel2", QStringLiteral("(例　ABC*　ABC? )")), 2, 1, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(CreateOkCancelHelpButtons(this));
}

void TBackupFolderDialog::SetText(const std::string& text) { FEdit->setText(Utf8(text)); }

std::string TBackupFolderDialog::Text() const { return FEdit->text().toStdString(); }

void TBackupFolderDialog::Browse() {
  const QString start = FEdit->text().isEmpty() ? Utf8(FFolder) : FEdit->text();
  const QString chosen = QFileDialog::getExistingDirectory(this, windowTitle(), start);
  // A cancelled browser returns empty text and leaves the edit unchanged.
  if (chosen.isEmpty()) return;
  FEdit->setText(Utf8(FolderBrowseResult(chosen.toStdString(), FIsFullPath)));
}

void TBackupFolderDialog::accept() {
  if (Text().empty()) {
    ShowErrorBox(this, kMsgFolderNameEmpty);
    return;
  }
  QDialog::accept();
}

}  // namespace kiv
