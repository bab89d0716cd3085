#pragma once
// The window of docked file panes (TDockingFileForm) that the preview and the result
// window share: labelled file trees as QDockWidgets in a dock area, a top panel with the
// tree font choosers (shown by a double click or "フォント(&F)") and "表示をリセット(&R)".
// The owner hands in the stored layout (TDockLayout) and takes it back, with the font and
// the marked files, after the window closed.

#include <QDialog>
#include <string>
#include <vector>

#include "ui/model/DockLayout.h"
#include "ui/model/FileMarks.h"

class QComboBox;
class QDockWidget;
class QLabel;
class QMainWindow;
class QVBoxLayout;

namespace kiv {

class TLabelFileListForm;

class TDockingFileForm : public QDialog {
  Q_OBJECT

 public:
  TDockingFileForm(TDockWindowKind kind, QWidget* parent = nullptr);
  ~TDockingFileForm() override;

  // In: the stored layout; out (after the window closed): where it was left.
  TDockLayout Layout;
  // The tree font ("" keeps the default) and the recently chosen names, most recent
  // first (the owner's list, changed in place; may be null).
  std::string FontName;
  int FontSize = 0;
  std::vector<std::string>* SelectFontList = nullptr;
  bool IsSelectFontFileListWindow = false;
  // Files marked as target or excluded in the panes.
  TFileMarks Marks;

  // Creates the panes, builds their trees, applies the layout and the font; then shows
  // the window modally.
  int exec() override;
  // "表示をリセット(&R)": the default size and layout, the panes made again.
  void ResetLayout();

  // A pane by object name ("CopyFileListForm", ...); null when there is none.
  TLabelFileListForm* Pane(const char* name) const;
  QDockWidget* Dock(const char* name) const;
  // Shows or hides the font choosers.
  void SetFontChoosersVisible(bool visible);
  void ChooseFont(const std::string& name, int size);

 protected:
  // Adds the panes (AddPane), in order.
  virtual void CreatePanes() = 0;
  // After the layout is applied (and after a reset): which panes show.
  virtual void UpdatePanes() {}
  TLabelFileListForm* AddPane(const char* name, const std::string& title,
                              TPanePlacement* placement, Qt::DockWidgetArea area);
  QWidget* TopPanel() const { return FTopPanel; }
  QVBoxLayout* MainLayout() const { return FMainLayout; }
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TPane {
    QDockWidget* Dock;
    TLabelFileListForm* Form;
    TPanePlacement* Placement;
  };
  void BuildPanes();
  void LoadDockingLayout();
  void SaveDockingLayout();
  void ApplyTreeFont();
  void FillFontChooser();
  void FontChanged();

  TDockWindowKind FKind;
  QVBoxLayout* FMainLayout = nullptr;
  QWidget* FTopPanel = nullptr;
  QComboBox* FFontNameCombo = nullptr;
  QComboBox* FFontSizeCombo = nullptr;
  QMainWindow* FDockPanel = nullptr;
  std::vector<TPane> FPanes;
  bool FIsFilling = false;
};

}  // namespace kiv
