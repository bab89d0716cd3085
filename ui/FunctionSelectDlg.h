#pragma once
// "機能表示設定": one check box per switch of TFunctionSelectModel, in three groups, with
// "すべてチェックする" / "すべてのチェックを外す" in the context menu of each group and of
// the dialog. OK writes the switches into the environment; the caller saves it and shows
// the notice (ShowFunctionSelectNotice) while the user has not turned it off.

#include <QDialog>
#include <vector>

#include "ui/model/FunctionSelectModel.h"

class QCheckBox;

namespace kiv {

class TEnvironData;

class TFunctionSelectDialog : public QDialog {
  Q_OBJECT

 public:
  TFunctionSelectDialog(QWidget* parent, TEnvironData& environ);

 public slots:
  void accept() override;

 private:
  void ShowChecks();
  void ReadChecks();

  TEnvironData& FEnviron;
  TFunctionSelectModel FModel;
  std::vector<QCheckBox*> FChecks;  // in FunctionSwitches() order
};

// "機能表示設定の注意事項"; true when the user checked "次回からこのダイアログを表示しない".
bool ShowFunctionSelectNotice(QWidget* parent);

}  // namespace kiv
