#pragma once
// Small builders the entry dialogs share: every control gets the object name tests and
// the enabling tables refer to, every edit its label as buddy, every dialog the same
// OK / キャンセル / ヘルプ row. Nothing here decides anything; it only builds.

#include <QString>
#include <string>
#include <vector>

class QCheckBox;
class QDragMoveEvent;
class QDropEvent;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace kiv {

// Text of the core (UTF-8) as a QString.
QString Utf8(const std::string& text);

template <typename TWidget>
TWidget* Named(TWidget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// A label with Caption whose buddy is Buddy (may be null for a plain note).
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption,
                 QWidget* buddy = nullptr);
QLineEdit* NewEdit(QWidget* parent, const char* name);
QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& caption);
// A small button that shows Hint as its tool tip; Text "..." unless given.
QToolButton* NewHintButton(QWidget* parent, const char* name, const QString& hint,
                           const QString& text = QStringLiteral("..."));

// Drops from the file manager: a drag that carries files is welcome anywhere on the
// dialog (the drop point decides what it means); the local paths a drop carries.
void AcceptFileDrag(QDragMoveEvent* event);
std::vector<std::string> DroppedPaths(const QDropEvent* event);

// OK ("OKBtn"), キャンセル ("CancelBtn") and ヘルプ ("HelpBtn"). The suite ships no help
// pages yet, so the help button stays disabled rather than doing nothing when pressed.
QDialogButtonBox* CreateOkCancelHelpButtons(QDialog* dialog);

}  // namespace kiv
