/*
 * Holds two dialogs. TVolumeLabelSetDialog edits one entry as fields (label, settings file, eject
 * and get-off checks) and builds a TVolumeLabelLine from them on request. TVolumeLabeDialog keeps
 * the entries as formatted strings, shows each entry's label and runs the set dialog to add or
 * edit an entry. Every change is made to FDataList first, and Refill then rebuilds the list widget
 * from it, so the widget's row numbers always equal the vector's indices.
 */
#include "ui/VolumeLabelDlg.h"

#include <QAction>
#include <algorithm>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/app/DialogButtons.h"

namespace kiv {

TVolumeLabelSetDialog::TVolumeLabelSetDialog(QWidget* parent, const TVolumeLabelLine& line,
                                             std::string dataFilePath)
    : QDialog(parent), FDataFilePath(std::move(dataFilePath)) {
  setObjectName(QStringLiteral("VolumeLabelSetDialog"));
  setWindowTitle(QStringLiteral("設定ファイル"));
  FLabelEdit = new QLineEdit(QString::fromStdString(line.Label), this);
  FLabelEdit->setObjectName(QStringLiteral("VolumeLabelEdit"));
  FFileNameEdit = new QLineEdit(QString::fromStdString(line.FileName), this);
  FFileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
  FFileNameEdit->setMinimumWidth(320);
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("FileNameBtn"));
  browse->setToolTip(QStringLiteral("ファイル一覧"));
  connect(browse, &QPushButton::clicked, this, &TVolumeLabelSetDialog::BrowseFile);
  FEjectCheck = new QCheckBox(QStringLiteral("バックアップ後イジェクトする(&E)"), this);
  FEjectCheck->setObjectName(QStringLiteral("EjectDeviceBackupCheck"));
  FEjectCheck->setChecked(line.IsEject);
  FGetOffCheck = new QCheckBox(QStringLiteral("バックアップ後安全な取り外し(&G)"), this);
  FGetOffCheck->setObjectName(QStringLiteral("GetOffDeviceBackupCheck"));
  FGetOffCheck->setChecked(line.IsGetOff);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(FFileNameEdit, 1);
  fileRow->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("ボリュームラベル(&V)"), FLabelEdit);
  form->addRow(QStringLiteral("設定ファイル(&L)"), fileRow);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(FEjectCheck);
  layout->addWidget(FGetOffCheck);
  layout->addWidget(CreateOkCancelButtons(this));
}

TVolumeLabelLine TVolumeLabelSetDialog::Line() const {
  TVolumeLabelLine line;
  line.Label = FLabelEdit->text().toStdString();
  line.FileName = FFileNameEdit->text().toStdString();
  line.IsEject = FEjectCheck->isChecked();
  line.IsGetOff = FGetOffCheck->isChecked();
  // HasFlags is set on every line built here, whatever state the two checks are in.
  line.HasFlags = true;
  return line;
}

void TVolumeLabelSetDialog::BrowseFile() {
  QFileDialog dialog(this, QStringLiteral("設定ファイル"), QString::fromStdString(FDataFilePath),
                     QStringLiteral("バックアップファイル(*.lbk)"));
  dialog.setObjectName(QStringLiteral("FileNameDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Only a file that already exists can be picked; if the browser is cancelled or returns nothing,
  // the edit keeps its text.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("lbk"));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    FFileNameEdit->setText(dialog.selectedFiles().front());
  }
}

TVolumeLabeDialog::TVolumeLabeDialog(QWidget* parent, std::vector<std::string> volumeLabelList,
                                     std::string dataFilePath)
    : QDialog(parent), FDataList(std::move(volumeLabelList)), FDataFilePath(std::move(dataFilePath)) {
  setObjectName(QStringLiteral("VolumeLabeDialog"));
  setWindowTitle(QStringLiteral("ボリュームラベル設定"));
  FListBox = new QListWidget(this);
  FListBox->setObjectName(QStringLiteral("ListBox"));
  FListBox->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* tools = new QToolBar(this);
  tools->setObjectName(QStringLiteral("ToolBar"));
  // Each action goes on the toolbar and, through ActionsContextMenu, into the list's context menu,
  // and triggers the given member in both places.
  const auto action = [&](const char* name, const QString& caption, void (TVolumeLabeDialog::*slot)()) {
    QAction* a = tools->addAction(caption);
    a->setObjectName(QLatin1String(name));
    FListBox->addAction(a);
    connect(a, &QAction::triggered, this, slot);
  };
  action("AddAction", QStringLiteral("追加(&A)"), &TVolumeLabeDialog::Add);
  action("DelAction", QStringLiteral("削除(&D)"), &TVolumeLabeDialog::Delete);
  action("EditAction", QStringLiteral("編集(&E)"), &TVolumeLabeDialog::Edit);
  // Double-clicking runs Edit, which works on the current row.
  connect(FListBox, &QListWidget::itemDoubleClicked, this, &TVolumeLabeDialog::Edit);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tools);
  layout->addWidget(FListBox, 1);
  layout->addWidget(CreateOkCancelButtons(this));
  Refill(0);
}

// Rebuilds every row and selects current clamped into range: after the last of 3 entries is
// deleted, Refill(2) selects row 1. An empty list selects nothing, which also keeps std::clamp
// from getting an upper bound below its lower one.
void TVolumeLabeDialog::Refill(int current) {
  FListBox->clear();
  for (const std::string& line : FDataList) {
    FListBox->addItem(QString::fromStdString(ParseVolumeLabelLine(line).Label));
  }
  if (!FDataList.empty()) {
    FListBox->setCurrentRow(std::clamp(current, 0, static_cast<int>(FDataList.size()) - 1));
  }
}

void TVolumeLabeDialog::Add() {
  // A new entry starts from a default-constructed line.
  TVolumeLabelSetDialog dialog(this, TVolumeLabelLine(), FDataFilePath);
  if (dialog.exec() != QDialog::Accepted) return;
  FDataList.push_back(FormatVolumeLabelLine(dialog.Line()));
  // The new entry is the last one, so it becomes the selected row.
  Refill(static_cast<int>(FDataList.size()) - 1);
}

void TVolumeLabeDialog::Edit() {
  const int row = FListBox->currentRow();
  // With no current row (-1) there is nothing to edit.
  if (row < 0 || row >= static_cast<int>(FDataList.size())) return;
  TVolumeLabelSetDialog dialog(this, ParseVolumeLabelLine(FDataList[row]), FDataFilePath);
  if (dialog.exec() != QDialog::Accepted) return;
  // The edited text replaces the old string in place, so the entry keeps its position.
  FDataList[row] = FormatVolumeLabelLine(dialog.Line());
  Refill(row);
}

void TVolumeLabeDialog::Delete() {
  const int row = FListBox->currentRow();
  if (row < 0 || row >= static_cast<int>(FDataList.size())) return;
  // After the erase, Refill(row) selects the entry that moved up into the freed place, or the new
  // last entry when the last one was removed.
  FDataList.erase(FDataList.begin() + row);
  Refill(row);
}

}  // namespace kiv
