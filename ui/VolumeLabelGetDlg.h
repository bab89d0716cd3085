#pragma once
// "ボリュームラベル取得": pick a drive (a mounted volume), see its label. The drive list and
// the labels come from the mount list without pseudo file systems; SetDrive presets the
// drive that holds a path.

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;

namespace kiv {

class TVolumes;

class TVolumeLabelGetDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TVolumeLabelGetDialog(QWidget* parent);
  // Volumes: the mount list and labels (a fake in tests).
  TVolumeLabelGetDialog(QWidget* parent, TVolumes& volumes);

  // Selects the drive that holds Path (a path of a network share selects nothing).
  void SetDrive(const std::string& path);
  std::string GetVolumeLabel() const;

 private:
  void ShowLabel();

  TVolumes& FVolumes;
  QComboBox* FDriveCombo;
  QLineEdit* FVolumeLabelEdit;
};

}  // namespace kiv
