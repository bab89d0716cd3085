// kivscreenshot: draws the main window of KivBackup with a settings file into a PNG, for
// the pictures in docs/ (scripts/screenshots.sh). Run it with a temporary HOME: it starts
// the window as the program does, in application-data mode, and so reads and writes the
// window state there. With -dialog=NAME it draws an entry dialog on the file's first entry
// instead: "backupset" (バックアップ設定), "backupdetails" (バックアップ詳細設定, every tab
// shown), "backupfile" (対象ファイル設定 with a pattern history).
//
//   kivscreenshot [-dialog=NAME] OUTPUT.png SETTINGS.lbk [WIDTH HEIGHT]

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QTimer>
#include <QTreeView>
#include <iostream>

#include "settings/BackupInfoList.h"
#include "settings/BackupInfoListFile.h"
#include "ui/BackupDetailsSetDlg.h"
#include "ui/BackupFileDlg.h"
#include "ui/BackupSetDlg.h"
#include "ui/MainWin.h"
#include "ui/app/KivApplication.h"
#include "ui/model/BackupDetailsModel.h"
#include "ui/model/BackupSetModel.h"
#include "ui/model/PatternHistory.h"

namespace {

// Shows the dialog NAME on the first entry of Settings, grabs it into Output once drawn.
int DrawDialog(QApplication& application, const std::string& name, const QString& output,
               const std::string& settings) {
  kiv::TBackupInfoList list;
  kiv::TBackupInfoListFile file;
  file.FileName = settings;
  file.BackupInfoList = &list;
  file.Read();
  if (list.Count() == 0) {
    std::cerr << "kivscreenshot: no entry in " << settings << "\n";
    return 1;
  }
  kiv::TEnvironData environ;
  environ.IsAppDataFolder = true;
  for (bool kiv::TEnvironData::*view :
       {&kiv::TEnvironData::IsMirroringView, &kiv::TEnvironData::IsFileCheckHighSpeedView,
        &kiv::TEnvironData::IsOverrideWarningView, &kiv::TEnvironData::IsDestFileProtectionView,
        &kiv::TEnvironData::IsVolumeShadowCopyView, &kiv::TEnvironData::IsOverrideHistoryView,
        &kiv::TEnvironData::IsSubjectFolderListView, &kiv::TEnvironData::IsArchiverBackupView,
        &kiv::TEnvironData::IsCipherView, &kiv::TEnvironData::IsVolumeLabelCheckView,
        &kiv::TEnvironData::IsNetworkLoginView}) {
    environ.*view = true;
  }
  const kiv::TBackupInfo& entry = list.Get(0);
  kiv::TBackupSetModel setModel;
  kiv::TBackupDetailsModel detailsModel;
  kiv::TPatternHistory history;
  std::unique_ptr<QDialog> dialog;
  if (name == "backupset") {
    setModel.Load(entry);
    dialog = std::make_unique<kiv::TBackupSetDialog>(nullptr, setModel, environ);
  } else if (name == "backupdetails") {
    detailsModel.Load(entry, environ, entry.InputSourceFolder, entry.InputDestFolder);
    dialog = std::make_unique<kiv::TBackupDetailsSetDialog>(nullptr, detailsModel, true);
  } else if (name == "backupfile") {
    history.Load(true);
    for (const char* pattern : {"*.bak", "~*", "*.tmp", "*.txt;*.doc"}) history.MoveToTop(pattern);
    auto fileDialog = std::make_unique<kiv::TBackupFileDialog>(
        nullptr, QStringLiteral("対象ファイル設定"), history);
    fileDialog->SetText("*.txt;*.doc");
    dialog = std::move(fileDialog);
  } else {
    std::cerr << "kivscreenshot: unknown dialog " << name << "\n";
    return 2;
  }
  dialog->show();
  QTimer::singleShot(300, [&] {
    const bool isSaved = dialog->grab().save(output, "PNG");
    if (!isSaved) std::cerr << "kivscreenshot: cannot write " << output.toStdString() << "\n";
    application.exit(isSaved ? 0 : 1);
  });
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dialogName;
  if (argc > 1 && std::string(argv[1]).rfind("-dialog=", 0) == 0) {
    dialogName = std::string(argv[1]).substr(8);
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::cerr << "usage: kivscreenshot [-dialog=NAME] OUTPUT.png SETTINGS.lbk [WIDTH HEIGHT]\n";
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const std::string settings = argv[2];
  const int width = argc > 4 ? std::atoi(argv[3]) : 900;
  const int height = argc > 4 ? std::atoi(argv[4]) : 420;

  kiv::TKivApplication application(argc, argv, QStringLiteral("KivBackup"));
  if (!dialogName.empty()) return DrawDialog(application, dialogName, output, settings);
  kiv::TMainForm form;
  kiv::TMainFormStart start;
  start.IsAppDataFolder = true;
  start.SettingsFiles = {settings};
  form.Start(start);
  // The panels shown, the example registered in the file-selection list, the first entry
  // chosen: the window as a user who knows it sees it.
  form.Model().FileSelect().Register("仕事", settings);
  form.Model().FileSelect().Register("自宅", "/home/user/写真.lbk");
  form.Model().FileSelect().SetCategory("すべてを表示");
  form.RefreshFileSelect();
  for (const char* name : {"ViewFileSelectItem", "ViewBackupInfoPanelItem"}) {
    if (QAction* action = form.Action(name); action && !action->isChecked()) action->trigger();
  }
  form.resize(width, height);
  form.show();
  QTimer::singleShot(300, [&] {
    if (auto* list = form.findChild<QTreeView*>(QStringLiteral("BackupListView"))) {
      list->setCurrentIndex(list->model()->index(0, 0));
      for (int column = 0; column < 3; ++column) list->resizeColumnToContents(column);
    }
    if (auto* files = form.findChild<QListView*>(QStringLiteral("FileSelectListBox"))) {
      files->setCurrentIndex(files->model()->index(0, 0));
    }
    QTimer::singleShot(200, [&] {
      const bool isSaved = form.grab().save(output, "PNG");
      if (!isSaved) std::cerr << "kivscreenshot: cannot write " << argv[1] << "\n";
      application.exit(isSaved ? 0 : 1);
    });
  });
  return application.exec();
}
