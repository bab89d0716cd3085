// kivscreenshot: draws the main window of KivBackup with a settings file into a PNG, for
// the pictures in docs/ (scripts/screenshots.sh). Run it with a temporary HOME: it starts
// the window as the program does, in application-data mode, and so reads and writes the
// window state there.
//
//   kivscreenshot [-dialog=NAME] OUTPUT.png SETTINGS.lbk [WIDTH HEIGHT]
//                 NAME: backupset, backupdetails or backupfile (the entry dialogs)
//   kivscreenshot -preview OUTPUT.png     the preview of a small sample plan
//   kivscreenshot -result OUTPUT.png      the result of a small sample run
//   kivscreenshot --environ OUTPUT.png     "環境設定", every tab shown, automatic backup on
//   kivscreenshot --functions OUTPUT.png   "機能表示設定"
//   kivscreenshot --progress OUTPUT.png    "コピー中" in the middle of a copy
//   kivscreenshot --simpleresult OUTPUT.png   the short result of a run

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QTimer>
#include <QTreeView>
#include <iostream>
#include <memory>
#include <string>

#include "engine/run/BackupPlan.h"
#include "settings/BackupInfo.h"
#include "ui/BackupResultWin.h"
#include "automation/FileAssociation.h"
#include "settings/EnvironData.h"
#include "ui/EnvironSetDlg.h"
#include "ui/FunctionSelectDlg.h"
#include "ui/MainWin.h"
#include "ui/PreviewWin.h"
#include "ui/app/KivApplication.h"
#include "ui/model/FunctionSelectModel.h"
#include "settings/BackupInfoList.h"
#include "settings/BackupInfoListFile.h"
#include "ui/BackupDetailsSetDlg.h"
#include "ui/BackupFileDlg.h"
#include "ui/BackupSetDlg.h"
#include "ui/model/BackupDetailsModel.h"
#include "ui/model/BackupSetModel.h"
#include "ui/model/PatternHistory.h"
#include "engine/records/PolledProgress.h"
#include "ui/SimpleResultDlg.h"
#include "ui/app/ProgressBarWin.h"

namespace {

// Shows Window, saves it as a PNG once drawn and ends the program's event loop.
int ShowAndSave(QApplication& application, QWidget& window, const QString& output) {
  window.show();
  QTimer::singleShot(300, [&] {
    const bool isSaved = window.grab().save(output, "PNG");
    if (!isSaved) std::cerr << "kivscreenshot: cannot write " << output.toStdString() << "\n";
    application.exit(isSaved ? 0 : 1);
  });
  return application.exec();
}

}  // namespace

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
  return ShowAndSave(application, *dialog, output);
}

}  // namespace

namespace {

using namespace kiv;

std::unique_ptr<TBackupFileInfo> Record(const std::string& file, int64_t size,
                                        const TBackupInfo* entry, int32_t attr = 0) {
  auto record = std::make_unique<TBackupFileInfo>();
  const size_t slash = file.rfind('/');
  record->SetFileName(file.substr(0, slash + 1), "", file.substr(slash + 1));
  record->Size = size;
  record->Attr = attr;
  record->BackupInfo = entry;
  return record;
}

// Draws Form once it shows, into Output, and closes it.
int Grab(TDockingFileForm& form, const QString& output) {
  bool isSaved = false;
  QTimer::singleShot(400, &form, [&] {
    isSaved = form.grab().save(output, "PNG");
    form.reject();
  });
  form.resize(760, 560);
  form.exec();
  if (!isSaved) std::cerr << "kivscreenshot: cannot write " << output.toStdString() << "\n";
  return isSaved ? 0 : 1;
}

int DrawDockingWindow(bool isPreview, const QString& output) {
  TBackupInfo info;
  info.Title = "ドキュメント";
  info.SourceFolder = "/home/user/ドキュメント";
  info.DestFolder = "/media/user/USB/バックアップ";
  const std::string src = info.SourceFolder, dst = info.DestFolder;
  if (isPreview) {
    TBackupPlan plan;
    TBackupInfoAndFile& entry = plan.AddBackupInfo(info);
    for (const auto& [file, size] : std::vector<std::pair<std::string, int64_t>>{
             {"/報告書/2024年度/売上集計.xlsx", 482113},
             {"/報告書/2024年度/議事録_0412.docx", 38211},
             {"/報告書/2025年度/計画書.docx", 120554},
             {"/写真/旅行/京都_001.jpg", 3481220},
             {"/写真/旅行/京都_002.jpg", 3290112},
             {"/メモ.txt", 912}}) {
      entry.CopyFileList.Add(Record(src + file, size, &info));
    }
    entry.DeleteFileList.Add(Record(dst + "/古い資料/見積書_旧.pdf", 88120, &info));
    entry.DeleteFileList.Add(Record(dst + "/古い資料/一覧.csv", 2210, &info));
    plan.DeleteFolderList().Add(dst + "/古い資料", &info);
    plan.CopyFolderList().Add(dst + "/報告書/2025年度", &info);
    plan.CopyFolderList().Add(dst + "/写真/旅行", &info);
    TPreviewForm form(plan);
    return Grab(form, output);
  }
  TFileInfoList copied, deleted, failed;
  copied.Add(Record(dst + "/報告書/2024年度/売上集計.xlsx", 482113, &info));
  copied.Add(Record(dst + "/報告書/2025年度/計画書.docx", 120554, &info));
  copied.Add(Record(dst + "/写真/旅行/京都_001.jpg", 3481220, &info));
  deleted.Add(Record(dst + "/古い資料/見積書_旧.pdf", 88120, &info));
  failed.Add(Record(src + "/写真/旅行/京都_002.jpg", 3290112, &info, 32));
  TBackupResultData data;
  data.Copied = ViewOf(copied);
  data.Deleted = ViewOf(deleted);
  data.Failed = ViewOf(failed);
  data.ElapsedSeconds = 83;
  TBackupResultForm form(data);
  return Grab(form, output);
}

}  // namespace

namespace {

// Shows the dialog NAME on the first entry of Settings, grabs it into Output once drawn.
int DrawEntryDialog(QApplication& application, const std::string& name, const QString& output,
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
  return ShowAndSave(application, *dialog, output);
}

}  // namespace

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
  return ShowAndSave(application, *window, output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && (std::string(argv[1]) == "--progress" || std::string(argv[1]) == "--simpleresult")) {
    return DrawRunWindow(argc, argv);
  }
  if (argc >= 3 && (std::string(argv[1]) == "-preview" || std::string(argv[1]) == "-result")) {
    kiv::TKivApplication application(argc, argv, QStringLiteral("KivBackup"));
    return DrawDockingWindow(std::string(argv[1]) == "-preview", QString::fromLocal8Bit(argv[2]));
  }
  if (argc >= 3 && (std::string(argv[1]) == "--environ" || std::string(argv[1]) == "--functions")) {
    return DrawDialog(argc, argv, argv[1], QString::fromLocal8Bit(argv[2]));
  }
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
  if (!dialogName.empty()) return DrawEntryDialog(application, dialogName, output, settings);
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
