/*
 * Lays out the result in a four-row grid of caption, value and unit labels with a centred OK
 * button. The setters only rewrite the value labels, and SetIsMirroringView hides or shows the
 * whole delete row.
 */
#include "ui/SimpleResultDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/model/ResultTexts.h"

namespace kiv {

namespace {

// A given name becomes the object name; labels made without one are fixed captions that nothing
// changes later. Vertical centring is always added to the requested alignment.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text,
                 Qt::Alignment alignment = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

}  // namespace

TSimpleResultDialog::TSimpleResultDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SimpleResultDialog"));
  setWindowTitle(QStringLiteral("バックアップ結果"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Value labels start at 0 and 00:00:00, so the dialog reads sensibly before any setter runs.
  FCopyCountLabel = NewLabel(this, "CopyCountLabel", QStringLiteral("0"), Qt::AlignRight);
  FErrorCountLabel = NewLabel(this, "ErrorCountLabel", QStringLiteral("0"), Qt::AlignRight);
  // Unlike the other captions, the delete row's caption and unit are kept as members, so
  // SetIsMirroringView can hide them together with the count.
  FDeleteLabel = NewLabel(this, "DeleteLabel", QStringLiteral("削除ファイル数："));
  FDeleteCountLabel = NewLabel(this, "DeleteCountLabel", QStringLiteral("0"), Qt::AlignRight);
  FDeleteLabel1 = NewLabel(this, "DeleteLabel1", QStringLiteral("個"));
  FBackupTimeLabel = NewLabel(this, "BackupTimeLabel", QStringLiteral("00:00:00"), Qt::AlignRight);

  auto* grid = new QGridLayout;
  grid->addWidget(NewLabel(this, nullptr, QStringLiteral("コピーファイル数：")), 0, 0);
  grid->addWidget(FCopyCountLabel, 0, 1);
  grid->addWidget(NewLabel(this, nullptr, QStringLiteral("個")), 0, 2);
  grid->addWidget(NewLabel(this, nullptr, QStringLiteral("エラーファイル数：")), 1, 0);
  grid->addWidget(FErrorCountLabel, 1, 1);
  grid->addWidget(NewLabel(this, nullptr, QStringLiteral("個")), 1, 2);
  grid->addWidget(FDeleteLabel, 2, 0);
  grid->addWidget(FDeleteCountLabel, 2, 1);
  grid->addWidget(FDeleteLabel1, 2, 2);
  grid->addWidget(NewLabel(this, nullptr, QStringLiteral("バックアップ時間")), 3, 0);
  grid->addWidget(FBackupTimeLabel, 3, 1);
  // The count column keeps at least 60 pixels, so right-aligned numbers of different lengths end
  // at the same edge.
  grid->setColumnMinimumWidth(1, 60);
  grid->setVerticalSpacing(10);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setText(QStringLiteral("OK"));
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Escape closes it too (OK is the cancel button as well): QDialog rejects on Escape.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(8);
  layout->addWidget(buttons, 0, Qt::AlignHCenter);
  setMinimumWidth(229);
}

// setNum writes the plain decimal integer, with no grouping: 1234 shows as 1234.
void TSimpleResultDialog::SetCopyFileCount(int count) { FCopyCountLabel->setNum(count); }
void TSimpleResultDialog::SetErrorFileCount(int count) { FErrorCountLabel->setNum(count); }
void TSimpleResultDialog::SetDeleteFileCount(int count) { FDeleteCountLabel->setNum(count); }

// The time arrives in days, so one hour is 1.0 / 24; ElapsedTimeText makes the label's text from
// it.
void TSimpleResultDialog::SetBackupTime(double days) {
  FBackupTimeLabel->setText(QString::fromStdString(ElapsedTimeText(days)));
}

// Hiding the three labels leaves the grid's third row empty; the count keeps its value and
// reappears when the row is shown again.
void TSimpleResultDialog::SetIsMirroringView(bool value) {
  FDeleteLabel->setVisible(value);
  FDeleteCountLabel->setVisible(value);
  FDeleteLabel1->setVisible(value);
}

}  // namespace kiv
