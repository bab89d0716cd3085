/*
 * Answers TAsker's questions with modal Qt dialogs owned by FParent. Plain questions go through
 * AskConfirm and the Show*Box helpers, file and folder choices through RunFileDialog, the rest
 * through the suite's own dialogs. The choosing methods return false on cancel and write their
 * out-parameter only when the user accepted. FParent is a QPointer, so once its window is deleted
 * the dialogs open without a parent.
 */
#include "ui/app/QtAsker.h"

#include <QFileDialog>

#include "ui/app/CipherKeyDlg.h"
#include "ui/app/ErrorListDlg.h"
#include "ui/app/MessageBox.h"
#include "ui/app/PathInputDlg.h"
#include "ui/app/RestoreSelectDlg.h"

namespace kiv {

namespace {

// A modal file dialog of Qt's own kind; empty when cancelled.
QString RunFileDialog(QWidget* parent, const char* objectName, const QString& caption,
                      QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode,
                      const QString& folder, const QString& name) {
  QFileDialog dialog(parent, caption, folder);
  dialog.setObjectName(QLatin1String(objectName));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(fileMode);
  // A folder choice lists directories only; file choices get the settings filter and the default
  // suffix, so a typed "list" saves as "list.lbk".
  if (fileMode == QFileDialog::Directory) {
    dialog.setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog.setNameFilter(QString::fromUtf8(kSettingsFileFilter));
    dialog.setDefaultSuffix(QStringLiteral("lbk"));
  }
  // Preselects the proposed name of a save dialog; open and folder dialogs pass none.
  if (!name.isEmpty()) dialog.selectFile(name);
  // An empty result means cancelled, which every caller below relies on.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace

TAskAnswer TQtAsker::AskYesNoCancel(const std::string& message) {
  // Yes is the default; Escape or closing the box gives Cancel through ShowBox.
  switch (AskConfirm(FParent, message, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                     QMessageBox::Yes)) {
    case QMessageBox::Yes: return TAskAnswer::aaYes;
    case QMessageBox::No: return TAskAnswer::aaNo;
    default: return TAskAnswer::aaCancel;
  }
}

bool TQtAsker::AskYesNo(const std::string& message) {
  // The default is No and Escape gives No, so a careless Enter or close never confirms.
  return AskConfirm(FParent, message, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

bool TQtAsker::AskOkCancel(const std::string& message) {
  // Escape or closing gives Cancel, that is false.
  return AskConfirm(FParent, message, QMessageBox::Ok | QMessageBox::Cancel,
                    QMessageBox::Ok) == QMessageBox::Ok;
}

bool TQtAsker::InputPath(const std::string& prompt, std::string& path) {
  TPathInputDialog dialog(FParent, prompt, path);
  // Path keeps the proposal unless the dialog was accepted.
  if (dialog.exec() != QDialog::Accepted) return false;
  path = dialog.Path();
  return true;
}

bool TQtAsker::ChooseOpenFile(const std::string& initialFolder, std::string& fileName) {
  const QString chosen =
      RunFileDialog(FParent, "OpenDialog", QStringLiteral("開く"), QFileDialog::AcceptOpen,
                    QFileDialog::ExistingFile, QString::fromStdString(initialFolder), QString());
  if (chosen.isEmpty()) return false;
  // Converted with toStdString, that is as UTF-8.
  fileName = chosen.toStdString();
  return true;
}

bool TQtAsker::ChooseSaveFile(const std::string& initialFolder,
                                      const std::string& initialName, std::string& fileName) {
  // Qt's save dialog asks before it overwrites (the default of its options).
  const QString chosen = RunFileDialog(FParent, "SaveDialog", QStringLiteral("名前を付けて保存"),
                                       QFileDialog::AcceptSave, QFileDialog::AnyFile,
                                       QString::fromStdString(initialFolder),
                                       QString::fromStdString(initialName));
  if (chosen.isEmpty()) return false;
  fileName = chosen.toStdString();
  return true;
}

bool TQtAsker::ChooseFolder(const std::string& caption, std::string& folder) {
  const QString chosen = RunFileDialog(FParent, "FolderDialog", QString::fromStdString(caption),
                                       QFileDialog::AcceptOpen, QFileDialog::Directory,
                                       QString::fromStdString(folder), QString());
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}

void TQtAsker::ShowWarning(const std::string& message) { ShowWarningBox(FParent, message); }

void TQtAsker::ShowError(const std::string& message) { ShowErrorBox(FParent, message); }

void TQtAsker::ShowInformation(const std::string& message) {
  ShowInformationBox(FParent, message);
}

std::optional<std::string> TQtAsker::AskCipherKey() { return kiv::AskCipherKey(FParent); }

bool TQtAsker::ChooseEntries(const TBackupInfoList& entries, std::vector<bool>& checked) {
  TRestoreSelectDialog dialog(entries, FParent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // One flag per entry of Entries, in the same order, replacing whatever the vector held.
  checked = dialog.Checked();
  return true;
}

void TQtAsker::Tell(const std::string& message) {
  // The returned button is dropped: only OK is offered, under the caption "確認".
  AskConfirm(FParent, message, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtAsker::ShowFailedFiles(const std::vector<std::string>& files) {
  TErrorListDialog dialog(files, FParent);
  // Blocks until the list is closed; its result is not used.
  dialog.exec();
}

}  // namespace kiv
