/*
 * Builders that name each new control through Named and apply the conventions the dialogs share:
 * buddy labels, hint buttons whose tool tip is also their accessible name, file drags, and the OK
 * / キャンセル / ヘルプ row.
 */
#include "ui/DialogParts.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <string>

#include "ui/app/DialogButtons.h"

namespace kiv {

QString Utf8(const std::string& text) {
  // Passing the size converts the whole string rather than stopping at a NUL.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy) {
  auto* label = Named(new QLabel(caption, parent), name);
  // With a null buddy the label is a plain note, and its accelerator focuses nothing.
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  return Named(new QLineEdit(parent), name);
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& caption) {
  return Named(new QCheckBox(caption, parent), name);
}

QToolButton* NewHintButton(QWidget* parent, const char* name, const QString& hint,
                           const QString& text) {
  auto* button = Named(new QToolButton(parent), name);
  button->setText(text);
  button->setToolTip(hint);
  // The visible text is usually "...", so the hint also serves as the name for assistive tools.
  button->setAccessibleName(hint);
  return button;
}

void AcceptFileDrag(QDragMoveEvent* event) {
  // Drags without URLs are not accepted, so the cursor shows that nothing can be dropped.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

std::vector<std::string> DroppedPaths(const QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Non-local URLs are skipped, so the result may be empty even when the drag carried URLs.
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

QDialogButtonBox* CreateOkCancelHelpButtons(QDialog* dialog) {
  QDialogButtonBox* buttons = CreateOkCancelButtons(dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  QPushButton* help = buttons->addButton(QStringLiteral("ヘルプ"), QDialogButtonBox::HelpRole);
  help->setObjectName(QStringLiteral("HelpBtn"));
  // The help button is added with HelpRole and starts disabled.
  help->setEnabled(false);
  return buttons;
}

}  // namespace kiv
