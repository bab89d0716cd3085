/*
 * Shows the entries of a backup list as checkable rows, one per entry in list order, and reads the
 * check states back in that same order, so index i of Checked belongs to entries[i].
 */
#include "ui/app/RestoreSelectDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/BackupInfoList.h"

namespace kiv {

TRestoreSelectDialog::TRestoreSelectDialog(const TBackupInfoList& entries, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("RestoreSelectDlg"));
  setWindowTitle(QStringLiteral("リストア選択"));
  FListBox = new QListWidget(this);
  FListBox->setObjectName(QStringLiteral("ListBox"));
  for (int i = 0; i < entries.Count(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(entries[i].Title), FListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Every entry starts checked, so accepting at once restores all of them.
    item->setCheckState(Qt::Checked);
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("リストア"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OKBtn"));
  // Default button: Enter restores the checked entries.
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FListBox);
  layout->addWidget(buttons);
}

std::vector<bool> TRestoreSelectDialog::Checked() const {
  std::vector<bool> checked;
  for (int i = 0; i < FListBox->count(); ++i) {
    // Any state other than Checked counts as not chosen.
    checked.push_back(FListBox->item(i)->checkState() == Qt::Checked);
  }
  return checked;
}

}  // namespace kiv
