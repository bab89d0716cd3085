#pragma once
// The window of KivDecode: the destination folder with its contents, and a toolbar to
// open encrypted files, choose the destination, type the key and see the version.
// Encrypted files and folders dropped on the window are decoded too. Rules live in
// TDecodeFormModel and TDecodeQueue (paths given while a decode works wait for it and are
// decoded next); the decode runs on a thread of its own (TBackgroundWork) that the window
// polls with a timer, showing progress and a stop button meanwhile.

#include <QMainWindow>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decode/job/AppData.h"
#include "decode/DecodeAsker.h"
#include "decode/model/DecodeFormModel.h"
#include "decode/model/DecodeQueue.h"
#include "engine/records/BackgroundWork.h"

class QAction;
class QFileSystemModel;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kiv::decode {

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Settings: read already; written back at close.
  explicit TMainForm(TAppData& settings, TSystemInfo& systemInfo = TSystemInfo::Default(),
                     TFileSystem& fileSystem = TFileSystem::Default());
  ~TMainForm() override;

  TDecodeFormModel& Model() { return FModel; }
  QAction* Action(std::string_view name) const;
  // Decodes Paths in turn (asking for the key first when none is known yet).
  void DecodePaths(const std::vector<std::string>& paths);
  // Makes Folder the destination and shows its contents.
  void SetDestFolder(const std::string& folder);
  bool IsDecoding() const { return FRun.IsActive(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateActions();
  void CreatePanels();
  void DecodeFileOpen();
  void DecodeFolderSet();
  void KeySet();
  void About();
  void StartDecode(const TDecodeOrder& order);
  void PollRun();

  TFileSystem& FFileSystem;
  TDecodeFormModel FModel;
  TDecodeAsker FAsker{this};
  TDecodeQueue FQueue{FModel, FAsker};
  std::map<std::string, QAction*, std::less<>> FActions;
  QLabel* FFolderLabel = nullptr;
  QListView* FShellListView = nullptr;
  QFileSystemModel* FFolderModel = nullptr;
  QLabel* FStatusLabel = nullptr;
  QProgressBar* FProgressBar = nullptr;
  QPushButton* FStopButton = nullptr;
  QTimer* FRunTimer = nullptr;
  TBackgroundWork<TDecodeResult> FRun{"復号中です"};
};

}  // namespace kiv::decode
