#pragma once
// A plain entry dialog that edits the title and the two folders of a working copy of an
// entry; every other setting of the copy passes through unchanged. It stands in for the
// full entry dialogs until they exist.

#include <QDialog>

class QFormLayout;
class QLineEdit;

namespace kiv {

class TBackupInfo;

class TEntryEditDlg : public QDialog {
  Q_OBJECT

 public:
  // Entry: the working copy; on OK it takes the three fields.
  TEntryEditDlg(QWidget* parent, TBackupInfo& entry);

  void accept() override;

 private:
  QLineEdit* AddFolderRow(QFormLayout* form, const QString& label, const char* name,
                          const std::string& text);

  TBackupInfo& FEntry;
  QLineEdit* FTitleEdit;
  QLineEdit* FSourceEdit;
  QLineEdit* FDestEdit;
};

}  // namespace kiv
