#pragma once
// "対象フォルダ設定" (the caller names it "除外フォルダ設定"): one folder, typed or chosen
// with the folder browser. Folder is where the browser starts when the edit is empty;
// with IsFullPath the whole chosen path is taken, else only its last folder name.

#include <QDialog>
#include <string>

class QLineEdit;

namespace kiv {

class TBackupFolderDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TBackupFolderDialog(QWidget* parent,
                               const QString& caption = QStringLiteral("対象フォルダ設定"));

  void SetFolder(const std::string& folder) { FFolder = folder; }
  void SetIsFullPath(bool isFullPath) { FIsFullPath = isFullPath; }
  void SetText(const std::string& text);
  std::string Text() const;

  void accept() override;

 private:
  void Browse();

  QLineEdit* FEdit;
  std::string FFolder;
  bool FIsFullPath = false;
};

}  // namespace kiv
