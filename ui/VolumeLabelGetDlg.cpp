/*
 * Fills a combo with the drives VolumeDrives reports from FVolumes and keeps the label edit in
 * step with the selection through ShowLabel. ShowLabel runs on every index change, after SetDrive,
 * and once at construction. GetVolumeLabel reads the edit's text rather than asking FVolumes
 * again.
 */
#include "ui/VolumeLabelGetDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/DialogParts.h"
#include "ui/model/VolumeLabelGet.h"

namespace kiv {

TVolumeLabelGetDialog::TVolumeLabelGetDialog(QWidget* parent)
    : TVolumeLabelGetDialog(parent, TVolumes::Default()) {}

TVolumeLabelGetDialog::TVolumeLabelGetDialog(QWidget* parent, TVolumes& volumes)
    : QDialog(parent), FVolumes(volumes) {
  setObjectName(QStringLiteral("VolumeLabelGetDlg"));
  setWindowTitle(Utf8(kVolumeLabelGetCaption));
  FDriveCombo = Named(new QComboBox(this), "DriveCombo");
  FDriveCombo->setMinimumWidth(300);
  for (const std::string& drive : VolumeDrives(FVolumes)) FDriveCombo->addItem(Utf8(drive));
  FVolumeLabelEdit = NewEdit(this, "VolumeLabelEdit");
  auto* form = new QFormLayout;
  form->addRow(NewLabel(this, "DriveLabel", QStringLiteral("ドライブ(&D)"), FDriveCombo),
               FDriveCombo);
  form->addRow(
      NewLabel(this, "VolumeLabelLabel", QStringLiteral("ボリュームラベル(&V)"), FVolumeLabelEdit),
      FVolumeLabelEdit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(CreateOkCancelHelpButtons(this));
  connect(FDriveCombo, &QComboBox::currentIndexChanged, this, &TVolumeLabelGetDialog::ShowLabel);
  // The items were added before the connect, so selecting the first of them raised no signal; this
  // call fills the edit for it.
  ShowLabel();
}

void TVolumeLabelGetDialog::SetDrive(const std::string& path) {
  const int index = FDriveCombo->findText(Utf8(DrivePreset(path)));
  // When no drive matches, the selection stays as it was, yet ShowLabel still refreshes the edit
  // from that drive.
  if (index >= 0) FDriveCombo->setCurrentIndex(index);
  ShowLabel();
}

std::string TVolumeLabelGetDialog::GetVolumeLabel() const {
  return FVolumeLabelEdit->text().toStdString();
}

void TVolumeLabelGetDialog::ShowLabel() {
  const QString drive = FDriveCombo->currentText();
  // An empty combo (no drives) leaves the edit empty instead of looking up a label.
  FVolumeLabelEdit->setText(drive.isEmpty() ? QString()
                                            : Utf8(VolumeLabelOfDrive(drive.toStdString(), FVolumes)));
}

}  // namespace kiv
