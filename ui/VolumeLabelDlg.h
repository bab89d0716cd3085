#pragma once
// "ボリュームラベル設定": which settings file a connected drive with a given volume label
// opens, and whether that drive is ejected or removed after its run. The dialog edits a
// copy of the label list and hands it back after OK; "設定ファイル" edits one line.

#include <QDialog>
#include <string>
#include <vector>

#include "ui/model/EnvironSetModel.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace kiv {

class TVolumeLabelSetDialog : public QDialog {
  Q_OBJECT

 public:
  TVolumeLabelSetDialog(QWidget* parent, const TVolumeLabelLine& line, std::string dataFilePath);
  TVolumeLabelLine Line() const;

 private:
  void BrowseFile();

  std::string FDataFilePath;
  QLineEdit* FLabelEdit;
  QLineEdit* FFileNameEdit;
  QCheckBox* FEjectCheck;
  QCheckBox* FGetOffCheck;
};

class TVolumeLabeDialog : public QDialog {
  Q_OBJECT

 public:
  TVolumeLabeDialog(QWidget* parent, std::vector<std::string> volumeLabelList,
                    std::string dataFilePath);
  const std::vector<std::string>& VolumeLabelList() const { return FDataList; }

 private:
  void Refill(int current);
  void Add();
  void Edit();
  void Delete();

  std::vector<std::string> FDataList;
  std::string FDataFilePath;
  QListWidget* FListBox;
};

}  // namespace kiv
