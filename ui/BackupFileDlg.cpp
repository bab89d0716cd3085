/*
 * A pattern-entry dialog built around an editable combo box whose drop-down lists the pattern
 * history. The constructor builds the layout and fills the list, then empties the edit so the
 * dialog opens blank. An event filter on both the combo and its inner line edit turns Ctrl+Delete
 * into removing the shown text from the history and refilling the list. Browse replaces the text
 * with the chosen file names joined by ";", and accept refuses empty text, otherwise moving it to
 * the top of the history before closing.
 */
#include "ui/BackupFileDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/DialogParts.h"
#include "ui/app/MessageBox.h"
#include "ui/model/PatternHistory.h"

namespace kiv {

namespace {

// Files chosen in the browser: their name parts, one pattern each, joined by ";".
std::string JoinFileNames(const std::vector<std::string>& paths) {
  // Each pattern is the text after the last '/', so {"/a/x.txt", "/b/y.doc"} gives "x.txt;y.doc".
  // For a path without '/', npos + 1 wraps to 0 and the path is kept whole; an empty list gives
  // empty text.
  std::string joined;
  for (const std::string& path : paths) {
    if (!joined.empty()) joined += ';';
    joined += path.substr(path.find_last_of('/') + 1);
  }
  return joined;
}

}  // namespace

TBackupFileDialog::TBackupFileDialog(QWidget* parent, const QString& caption,
                                     TPatternHistory& history)
    : QDialog(parent), FHistory(history) {
  setObjectName(QStringLiteral("BackupFileDlg"));
  setWindowTitle(caption);
  FEdit = Named(new QComboBox(this), "Edit");
  FEdit->setEditable(true);
  FEdit->setMaxVisibleItems(12);
  FEdit->setCompleter(nullptr);  // a history entry is picked, never completed into the text
  FEdit->setInsertPolicy(QComboBox::NoInsert);
  FEdit->setMinimumWidth(360);
  FEdit->installEventFilter(this);
  // Key presses made while typing reach the inner line edit, not the combo, so both need the
  // filter for Ctrl+Delete to work.
  FEdit->lineEdit()->installEventFilter(this);
  QToolButton* browse = NewHintButton(this, "SpeedButton1", QStringLiteral("ファイル一覧"));
  connect(browse, &QToolButton::clicked, this, &TBackupFileDialog::Browse);

  auto* grid = new QGridLayout;
  grid->addWidget(NewLabel(this, "EditLabel", QStringLiteral("ファイル名(&F)"), FEdit), 0, 0);
  grid->addWidget(FEdit, 0, 1);
  grid->addWidget(browse, 0, 2);
  grid->addWidget(NewLabel(this, "NoteLabel1",
                           QStringLiteral("ファイル名には、ワイルドカードが使えます")),
                  1, 1, 1, 2);
  grid->addWidget(NewLabel(this, "NoteLabel2",
                           QStringLiteral("(例　*.ABC　ABC*.*　ABC?.txt )")),
                  2, 1, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(CreateOkCancelHelpButtons(this));
  FillHistory();
  FEdit->setEditText(QString());
}

TBackupFileDialog::~TBackupFileDialog() = default;

void TBackupFileDialog::SetText(const std::string& text) { FEdit->setEditText(Utf8(text)); }

std::string TBackupFileDialog::Text() const { return FEdit->currentText().toStdString(); }

void TBackupFileDialog::FillHistory() {
  // clear() and the first addItem() both change the edit text, so the typed text is saved here and
  // put back after the refill.
  const QString text = FEdit->currentText();
  FEdit->clear();
  for (const std::string& item : FHistory.Items()) FEdit->addItem(Utf8(item));
  FEdit->setEditText(text);
}

bool TBackupFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
      FHistory.Remove(Text());
      FillHistory();
      // Swallowing the key stops the line edit from also deleting a character. The modifiers must
      // be exactly Ctrl, so Ctrl+Shift+Delete passes through to the base filter.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TBackupFileDialog::Browse() {
  const QStringList chosen = QFileDialog::getOpenFileNames(
      this, windowTitle(), Utf8(FFolder), QStringLiteral("すべてのファイル(*.*) (*)"));
  // Cancel returns an empty list, which leaves the text as it was.
  if (chosen.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(path.toStdString());
  FEdit->setEditText(Utf8(JoinFileNames(paths)));
}

void TBackupFileDialog::accept() {
  if (Text().empty()) {
    ShowErrorBox(this, kMsgPatternEmpty);
    return;
  }
  // Rewrites the history file; one that cannot be written costs nothing but itself.
  FHistory.MoveToTop(Text());
  QDialog::accept();
}

}  // namespace kiv
