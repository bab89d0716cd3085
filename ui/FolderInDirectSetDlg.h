#pragma once
// "フォルダ間接指定": a folder given by indirect tokens, picked from the token menu (below
// ListButton and as the combo's context menu) or typed, with the folder it stands for on
// this machine shown live below. The menu's items and the preview are the model's.

#include <QDialog>
#include <string>
#include <vector>

#include "settings/Func.h"

class QComboBox;
class QLabel;
class QMenu;

namespace kiv {

struct TInDirectMenuItem;

class TFolderInDirectSetDialog : public QDialog {
  Q_OBJECT

 public:
  TFolderInDirectSetDialog(QWidget* parent, const std::string& text);
  // Context: how tokens expand for the preview (a fake in tests).
  TFolderInDirectSetDialog(QWidget* parent, const std::string& text,
                           const TInDirectContext& context);
  ~TFolderInDirectSetDialog() override;

  std::string Text() const;
  // The preview's text.
  std::string PreviewText() const;
  QMenu* TokenMenu() const { return FMenu; }

 private:
  void AddItems(QMenu* menu, const std::vector<TInDirectMenuItem>& items);
  void Choose(const TInDirectMenuItem& item);
  void RefreshPreview();

  TInDirectContext FContext;
  QComboBox* FCombo;
  QLabel* FPreview;
  QMenu* FMenu;
};

}  // namespace kiv
