#pragma once
// "対象ファイル設定" / "除外ファイル設定" (the caller's caption): one pattern, or several
// joined by ";", typed or picked from the files of Folder. The drop-down offers the pattern
// history (most recent first); Ctrl+Delete removes the shown text from it, and OK moves the
// text to its top.

#include <QDialog>
#include <memory>
#include <string>

class QComboBox;

namespace kiv {

class TPatternHistory;

class TBackupFileDialog : public QDialog {
  Q_OBJECT

 public:
  // History: the pattern history, loaded by the caller's choice of place; the dialog shows
  // it and saves it after OK.
  TBackupFileDialog(QWidget* parent, const QString& caption, TPatternHistory& history);
  ~TBackupFileDialog() override;

  void SetFolder(const std::string& folder) { FFolder = folder; }
  void SetText(const std::string& text);
  std::string Text() const;

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Browse();
  void FillHistory();

  TPatternHistory& FHistory;
  QComboBox* FEdit;
  std::string FFolder;
};

}  // namespace kiv
