// kivscreenshot: draws the main window of KivBackup with a settings file into a PNG, for
// the pictures in docs/ (scripts/screenshots.sh). Run it with a temporary HOME: it starts
// the window as the program does, in application-data mode, and so reads and writes the
// window state there.
//
//   kivscreenshot OUTPUT.png SETTINGS.lbk [WIDTH HEIGHT]
//   kivscreenshot --progress OUTPUT.png    ("コピー中" in the middle of a copy)
//   kivscreenshot --result OUTPUT.png      (the short result of a run)

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QTimer>
#include <QTreeView>
#include <iostream>

#include "engine/records/PolledProgress.h"
#include "ui/MainWin.h"
#include "ui/SimpleResultDlg.h"
#include "ui/app/KivApplication.h"
#include "ui/app/ProgressBarWin.h"

namespace {

// Draws one of the run's windows with sample values.
int DrawRunWindow(int argc, char** argv) {
  const std::string kind = argv[1];
  const QString output = QString::fromLocal8Bit(argv[2]);
  kiv::TKivApplication application(argc, argv, QStringLiteral("KivBackup"));
  kiv::TPolledProgress progress;
  progress.SetCaption("コピー中...");
  progress.SetText("/home/user/書類/プロジェクト/報告書 2026年12月.odt");
  progress.SetMax(1000);
  progress.SetPosition(637);
  kiv::TProgressBarForm progressForm(progress);
  kiv::TSimpleResultDialog result;
  result.SetCopyFileCount(1284);
  result.SetErrorFileCount(2);
  result.SetDeleteFileCount(31);
  result.SetBackupTime((3 * 60 + 25) / 86400.0);
  result.SetIsMirroringView(true);
  QWidget* window = kind == "--progress" ? static_cast<QWidget*>(&progressForm) : &result;
  window->show();
  QTimer::singleShot(300, [&] {
    const bool isSaved = window->grab().save(output, "PNG");
    if (!isSaved) std::cerr << "kivscreenshot: cannot write " << argv[2] << "\n";
    application.exit(isSaved ? 0 : 1);
  });
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kivscreenshot OUTPUT.png SETTINGS.lbk [WIDTH HEIGHT]\n"
                 "       kivscreenshot --progress|--result OUTPUT.png\n";
    return 2;
  }
  if (std::string(argv[1]) == "--progress" || std::string(argv[1]) == "--result") {
    return DrawRunWindow(argc, argv);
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
