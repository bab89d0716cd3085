/*
 * Builds the free-space dialog: a label with the size of the planned copy, and a two-column list
 * that pairs each drive with its free space, closed by a single OK button. The caller fills it
 * through SetCopyFileSize and SetDrives before showing it. Either may be called again, because
 * each call replaces what the previous one showed.
 */
#include "ui/DriveFreeSizeDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "automation/DriveFreeSpace.h"
#include "ui/model/ResultTexts.h"

namespace kiv {

TDriveFreeSizeDialog::TDriveFreeSizeDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DriveFreeSizeDialog"));
  setWindowTitle(QStringLiteral("空き容量"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The label starts with only its prefix; SetCopyFileSize appends the size text to it.
  FCopyFileLabel = new QLabel(QStringLiteral("コピーファイル容量："), this);
  FCopyFileLabel->setObjectName(QStringLiteral("CopyFileLabel"));
  FListView = new QTreeWidget(this);
  FListView->setObjectName(QStringLiteral("ListView"));
  FListView->setRootIsDecorated(false);
  FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListView->setHeaderLabels({QStringLiteral("ドライブ"), QStringLiteral("空き容量")});
  // The free-space header is right-aligned to match the right-aligned values that SetDrives puts
  // in column 1.
  FListView->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  // The drive column takes the spare width, so the free-space column keeps its own width.
  FListView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setText(QStringLiteral("OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FCopyFileLabel);
  // Stretch factor 1 gives the list all the extra height when the dialog is resized.
  layout->addWidget(FListView, 1);
  layout->addWidget(buttons);
  resize(313, 220);
}

void TDriveFreeSizeDialog::SetCopyFileSize(const std::string& sizeText) {
  // The prefix is rebuilt on every call, so a second call replaces the earlier size instead of
  // appending to it.
  FCopyFileLabel->setText(QStringLiteral("コピーファイル容量：") + QString::fromStdString(sizeText));
}

void TDriveFreeSizeDialog::SetDrives(const std::vector<TDriveFreeSpace>& drives) {
  // Clearing first means a repeated call shows only the new drives; an empty vector leaves an
  // empty list.
  FListView->clear();
  for (const TDriveFreeSpace& drive : drives) {
    auto* row = new QTreeWidgetItem(FListView);
    row->setText(0, QString::fromStdString(drive.Drive));
    // FreeBytes is converted to double for FreeSizeText, and the result is prefixed with one
    // space.
    row->setText(1, QStringLiteral(" ") +
                        QString::fromStdString(FreeSizeText(static_cast<double>(drive.FreeBytes))));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

}  // namespace kiv
