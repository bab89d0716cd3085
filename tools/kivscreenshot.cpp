// kivscreenshot: draws the main window of KivBackup with a settings file into a PNG, for
// the pictures in docs/ (scripts/screenshots.sh). Run it with a temporary HOME: it starts
// the window as the program does, in application-data mode, and so reads and writes the
// window state there.
//
//   kivscreenshot OUTPUT.png SETTINGS.lbk [WIDTH HEIGHT]
//   kivscreenshot --environ OUTPUT.png     "環境設定", every tab shown, automatic backup on
//   kivscreenshot --functions OUTPUT.png   "機能表示設定"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QTimer>
#include <QTreeView>
#include <iostream>
#include <memory>
#include <string>

#include "automation/FileAssociation.h"
#include "settings/EnvironData.h"
#include "ui/EnvironSetDlg.h"
#include "ui/FunctionSelectDlg.h"
#include "ui/MainWin.h"
#include "ui/app/KivApplication.h"
#include "ui/model/FunctionSelectModel.h"

namespace {

// Draws a dialog over an environment in which a user has switched a few things on.
int DrawDialog(int argc, char** argv, const std::string& which, const QString& output) {
  kiv::TKivApplication application(argc, argv, QStringLiteral("KivBackup"));
  kiv::TEnvironData environ;
  for (const kiv::TFunctionSwitch& s : kiv::FunctionSwitches()) {
    if (s.Flag) environ.*s.Flag = s.Group != kiv::TFunctionGroup::fgBackupSetting;
  }
  environ.IsMirroringView = environ.IsOverrideHistoryView = true;
  environ.IsAutoBackup = true;
  environ.AutoBackupTime = kiv::EncodeDateTime(1899, 12, 30, 3, 0);
  // The association tab reads the (temporary) data folder; no desktop tool runs.
  kiv::TRecordingCommandRunner runner;
  kiv::TFileAssociation association(kiv::UserDataHome(kiv::TSystemInfo::Default()), runner);
  kiv::TEnvironSetContext context;
  context.Association = &association;
  std::unique_ptr<QDialog> dialog;
  if (which == "--environ") {
    dialog = std::make_unique<kiv::TEnvironSetDialog>(nullptr, environ, context);
  } else {
    dialog = std::make_unique<kiv::TFunctionSelectDialog>(nullptr, environ);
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
  if (argc >= 3 && (std::string(argv[1]) == "--environ" || std::string(argv[1]) == "--functions")) {
    return DrawDialog(argc, argv, argv[1], QString::fromLocal8Bit(argv[2]));
  }
  if (argc < 3) {
    std::cerr << "usage: kivscreenshot OUTPUT.png SETTINGS.lbk [WIDTH HEIGHT]\n";
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const std::string settings = argv[2];
  const int width = argc > 4 ? std::atoi(argv[3]) : 900;
  const int height = argc > 4 ? std::atoi(argv[4]) : 420;

  kiv::TKivApplication application(argc, argv, QStringLiteral("KivBackup"));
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
