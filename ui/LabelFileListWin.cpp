/*
 * Builds the labelled file pane: the constructor puts a row with the title and the size text above
 * the list that the base form already laid out, and connects the base class's Changed signal to
 * DisplayLabel, so the size text is recomputed whenever the list reports a change. DisplayLabel
 * chooses between a count of folder lines and a file count with a size, and formats numbers with
 * the current locale's separators.
 */
#include "ui/LabelFileListWin.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include "ui/model/FileSizeText.h"

namespace kiv {

namespace {

// The separators of the user's locale for the size text.
TNumberFormat LocaleFormat() {
  // A default-constructed QLocale is the application's default locale, so the separators follow
  // whatever locale is in effect each time the label is refreshed.
  const QLocale locale;
  return {locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString()};
}

}  // namespace

TLabelFileListForm::TLabelFileListForm(QWidget* parent) : TFileListForm(parent) {
  setObjectName(QStringLiteral("LabelFileListForm"));
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("LabelPanel"));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 2, 4, 2);
  FTitleLabel = new QLabel(QStringLiteral("  ファイル"), panel);
  FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  FFileSizeLabel = new QLabel(panel);
  FFileSizeLabel->setObjectName(QStringLiteral("FileSizeLabel"));
  FFileSizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(FTitleLabel);
  row->addStretch();
  row->addWidget(FFileSizeLabel);
  // This requires the base form's layout to be a QVBoxLayout; index 0 puts the label row above the
  // list.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, panel);
  DeleteAction()->setText(QStringLiteral("バックアップ対象から削除(&D)"));
  connect(this, &TFileListForm::Changed, this, &TLabelFileListForm::DisplayLabel);
}

void TLabelFileListForm::SetLabelTitle(const std::string& title) {
  FTitleLabel->setText(QStringLiteral("  ") + QString::fromStdString(title));
}

QString TLabelFileListForm::LabelText() const { return FFileSizeLabel->text(); }

void TLabelFileListForm::DisplayLabel() {
  // The flag is set on every refresh while IsLogView is on, not when IsLogView is assigned, so a
  // log view has it set from its first Changed signal onward.
  if (IsLogView) IsHideConditionFileMenu = true;
  std::string text;
  if (IsFolderCount) {
    text = std::to_string(Lines()) + " 個";
  } else {
    // A log's view shows the recorded FileSize; any other view shows Size() of the records
    // currently listed.
    text = FileCountText(Count(), IsLogView ? FileSize : Size(), LocaleFormat());
  }
  FFileSizeLabel->setText(QString::fromStdString(text));
}

}  // namespace kiv
