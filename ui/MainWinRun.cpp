// The run half of the main window: a run started here works on its own thread; the window
// polls it on a timer, shows "コピー中" for a visible run, answers the run's questions,
// and at the end shows the result, sends the completion notice and looks after the
// notification-area icon. Every rule it follows (which result, which notice text) lives
// in ui/model/ResultTexts and automation/; this file only shows.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "automation/RunOutcome.h"
#include "log/BackupLog.h"
#include "platform/CommandRunner.h"
#include "ui/BackupResultWin.h"
#include "ui/DesktopNotifier.h"
#include "ui/EntryListModel.h"
#include "ui/MainWin.h"
#include "ui/PreviewWin.h"
#include "ui/RunQuestions.h"
#include "ui/SimpleResultDlg.h"
#include "ui/app/MessageBox.h"
#include "ui/app/ProgressBarWin.h"
#include "ui/app/RunCommand.h"
#include "ui/model/ResultTexts.h"

namespace kiv {

namespace {

// The error icon alternates with the normal one this often after a silent run with
// failed files, until the icon is clicked.
constexpr int kBlinkInterval = 300;  // ms

}  // namespace

TProgressBarForm* TMainForm::ProgressForm() const { return FProgressForm.data(); }

bool TMainForm::IsTrayBlinking() const { return FBlinkTimer != nullptr && FBlinkTimer->isActive(); }

void TMainForm::StartRun(const TRunSwitches& switches, bool isSelectOnly, bool isEndAfter) {
  if (FModel->Backuping() || FRun.IsRunning()) return;
  std::vector<int> rows;
  if (isSelectOnly) {
    rows = FModel->RunRows(FListModel->IsCheckBoxView(), SelectedRows());
  } else {
    for (int row = 0; row < FModel->Count(); ++row) rows.push_back(row);
  }
  if (rows.empty()) return;
  TBackupInfoList entries;
  for (int row : rows) {
    auto copy = std::make_unique<TBackupInfo>();
    copy->Assign(FModel->Entry(row));
    entries.Add(std::move(copy));
  }
  FLastOutcome.reset();
  FRun.SetIsPreviewShown(switches.IsPreview);
  FRun.Start(entries, FModel->Environ(), FModel->FileName(), FStart.RunOptions, switches);
  FRunRows = rows;
  FRunSwitches = switches;
  FRunMarks = TFileMarks();
  FIsPreviewCancelled = false;
  FIsEndAfterRun = isEndAfter;
  FModel->SetBackuping(true);
  UpdateActions();
  FRunLabel->setText(QStringLiteral("バックアップ中..."));
  if (!switches.IsSilent) {
    FProgressForm = new TProgressBarForm(FRun.Progress(), this);
    FProgressForm->show();
    FQuestions->SetParentWidget(FProgressForm);
  }
  FRunTimer->start();
}

void TMainForm::PollRun() {
  // A question's dialog is open (this tick comes from inside its loop): only look whether
  // a stop closed it.
  if (FQuestions->IsAsking()) {
    FQuestions->Poll(FRun.Mailbox());
    return;
  }
  const TBackgroundRun::TSnapshot snapshot = FRun.Snapshot();
  if (!snapshot.IsDone) {
    if (!FRunSwitches.IsSilent) FQuestions->Poll(FRun.Mailbox());
    QString text = QString::fromStdString(snapshot.Caption);
    if (snapshot.Max > 0) text += QStringLiteral(" %1%").arg(snapshot.Percent);
    FRunLabel->setText(text.isEmpty() ? QStringLiteral("バックアップ中...") : text);
    return;
  }
  EndRun();
}

void TMainForm::EndRun() {
  FRunTimer->stop();
  FRun.Finish();
  FLastOutcome = FRun.TakeOutcome();
  if (FProgressForm != nullptr) {
    FProgressForm->hide();
    FProgressForm->deleteLater();
    FProgressForm = nullptr;
  }
  FQuestions->SetParentWidget(this);
  FRunLabel->clear();
  // The result shows while the run flag still holds: no run starts and no list command
  // works before the person has seen it.
  if (FLastOutcome != nullptr) {
    const TRunOutcome& outcome = *FLastOutcome;
    const TRunResult& result = outcome.Result();
    if (!FRunSwitches.IsSilent) {
      if (FModel->Environ().IsNotification && !IsStoppedBeforeCopying(result)) Notify(outcome);
      // An error that ended the engine was shown by the run itself, as a failed check is.
      if (result.ErrorNo != beBackupFailed && !FIsPreviewCancelled &&
          IsResultShown(FRunSwitches, result)) {
        ShowResult(outcome);
      }
      // Files marked in the preview or the result window join their entries.
      ApplyFileMarks(FLastOutcome->Entries());
    } else if (result.ErrorCount > 0 && FTrayIcon != nullptr && FTrayIcon->isVisible() &&
               FModel->Environ().IsBlinkTaskBarIconErrorFile) {
      SetTrayBlinking(true);
    }
  }
  FModel->SetBackuping(false);
  UpdateActions();
  if (FIsEndAfterRun) close();
}

void TMainForm::ShowResult(const TRunOutcome& outcome) {
  const TRunResult& result = outcome.Result();
  const TResultDisplay display =
      ResultDisplayOf(FRunSwitches, FStart.IsSimpleResult, result.ErrorCount > 0 || outcome.FailedFiles().Count() > 0);
  if (display == TResultDisplay::rdNone) return;
  if (display == TResultDisplay::rdResultWindow) {
    ShowResultWindow(outcome);
    return;
  }
  TSimpleResultDialog dialog(this);
  dialog.SetCopyFileCount(result.CopyCount);
  dialog.SetErrorFileCount(result.ErrorCount);
  dialog.SetDeleteFileCount(result.DeleteCount);
  dialog.SetBackupTime(outcome.Elapsed());
  dialog.SetIsMirroringView(FModel->Environ().IsMirroringView);
  dialog.exec();
}

void TMainForm::Notify(const TRunOutcome& outcome) {
  if (FNotifier == nullptr) return;
  FNotifier->Notify(CompletionNoticeOf(outcome.Result()), [this] { OpenLatestLog(); });
}

void TMainForm::OpenLatestLog() {
  TInDirectContext context;
  context.SystemInfo = &FSystemInfo;
  context.SettingsFileName = FModel->FileName();
  FCommandRunner->Run(OpenLogCommand(FModel->Environ(), context));
}

// ---- preview and result windows ----------------------------------------------------

int TMainForm::ExecDockingForm(TDockingFileForm& form, TDockWindowKind kind) {
  TAppData& appData = FModel->AppData();
  TEnvironData& environ = FModel->Environ();
  form.Layout = TDockLayout::Load(appData, kind);
  form.FontName = environ.FileTreeViewFontName;
  form.FontSize = environ.FileTreeViewFontSize;
  form.SelectFontList = &appData.SelectFileTreeViewFontList;
  const int result = form.exec();
  form.Layout.Store(appData, kind);
  environ.FileTreeViewFontName = form.FontName;
  environ.FileTreeViewFontSize = form.FontSize;
  FRunMarks.Merge(form.Marks);
  return result;
}

bool TMainForm::ShowPreview(TBackupPlan& plan) {
  TPreviewForm form(plan, this);
  const bool isGoOn = ExecDockingForm(form, TDockWindowKind::dkPreview) == QDialog::Accepted;
  RunCommand(this, [&] { FModel->Environ().Write(); });
  FIsPreviewCancelled = !isGoOn;
  return isGoOn;
}

void TMainForm::ShowResultWindow(const TRunOutcome& outcome) {
  TBackupResultData data;
  data.Copied = ViewOf(outcome.CopiedFiles());
  data.Deleted = ViewOf(outcome.DeletedFiles());
  data.Failed = ViewOf(outcome.FailedFiles());
  data.ElapsedSeconds = std::llround(outcome.Elapsed() * 86400.0);
  data.ErrorNo = outcome.Result().ErrorNo;
  TBackupResultForm form(std::move(data), this);
  ExecDockingForm(form, TDockWindowKind::dkResult);
}

void TMainForm::ApplyFileMarks(const TBackupInfoList& copies) {
  if (FRunMarks.IsEmpty()) return;
  // The run worked on copies of the rows it was started with; the marks go back to those
  // rows of the open list.
  std::map<int, std::unique_ptr<TBackupInfo>> changed;
  FRunMarks.ApplyTo([&](const TBackupInfo* copy) -> TBackupInfo* {
    for (int i = 0; i < copies.Count() && i < static_cast<int>(FRunRows.size()); ++i) {
      if (&copies[i] != copy || FRunRows[i] >= FModel->Count()) continue;
      auto& entry = changed[FRunRows[i]];
      if (!entry) {
        entry = std::make_unique<TBackupInfo>();
        entry->Assign(FModel->Entry(FRunRows[i]));
      }
      return entry.get();
    }
    return nullptr;
  });
  for (const auto& [row, entry] : changed) {
    RunCommand(this, [&] { FModel->ReplaceEntry(row, *entry); });
  }
  FRunMarks = TFileMarks();
}


// ---- notification-area icon ----------------------------------------------------------

void TMainForm::ShowTrayIcon() {
  // Only where the desktop has a notification area: elsewhere a window hidden into it
  // could never be brought back.
  if (!FIsTrayAvailable) return;
  if (FTrayIcon == nullptr) {
    FTrayIcon = new QSystemTrayIcon(windowIcon(), this);
    FTrayIcon->setObjectName(QStringLiteral("TaskTrayIcon"));
    FTrayIcon->setToolTip(QStringLiteral("KivBackup"));
    FTrayMenu = new QMenu(this);
    FTrayMenu->setObjectName(QStringLiteral("TaskTrayPopupMenu"));
    auto* open = new QAction(QStringLiteral("開く(&O)"), FTrayMenu);
    open->setObjectName(QStringLiteral("TaskTrayOpenItem"));
    connect(open, &QAction::triggered, this, [this] {
      showNormal();
      activateWindow();
      raise();
    });
    for (const char* name : {"BackupStartItem", "PreviewBackupStartItem"}) {
      if (QAction* action = Action(name)) FTrayMenu->addAction(action);
    }
    FTrayMenu->addSeparator();
    FTrayMenu->addAction(open);
    for (const char* name : {"EnvironItem", "WatchDeviceConnectItem", "LastLogViewItem"}) {
      if (QAction* action = Action(name)) FTrayMenu->addAction(action);
    }
    FTrayMenu->addSeparator();
    if (QAction* exit = Action("ExitItem")) FTrayMenu->addAction(exit);
    FTrayIcon->setContextMenu(FModel->Backuping() ? nullptr : FTrayMenu);
    connect(FTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                TrayActivated();
              }
            });
    connect(FTrayIcon, &QSystemTrayIcon::messageClicked, this, [this] { OpenLatestLog(); });
  }
  FTrayIcon->show();
}

void TMainForm::HideTrayIcon() {
  if (FTrayIcon != nullptr) FTrayIcon->hide();
}

void TMainForm::TrayActivated() {
  // The first click after a silent run with failed files only acknowledges them.
  if (IsTrayBlinking()) {
    SetTrayBlinking(false);
    return;
  }
  if (isHidden() || isMinimized()) {
    showNormal();
    activateWindow();
    raise();
    if (!FModel->Environ().IsTaskBarIcon && !FStart.IsTaskTray) HideTrayIcon();
  } else {
    activateWindow();
    raise();
  }
}

void TMainForm::SetTrayBlinking(bool on) {
  if (FTrayIcon == nullptr) return;
  if (FBlinkTimer == nullptr) {
    FBlinkTimer = new QTimer(this);
    FBlinkTimer->setInterval(kBlinkInterval);
    connect(FBlinkTimer, &QTimer::timeout, this, [this] {
      const bool isError = FTrayIcon->property("kivErrorImage").toBool();
      FTrayIcon->setIcon(isError ? windowIcon()
                                 : style()->standardIcon(QStyle::SP_MessageBoxCritical));
      FTrayIcon->setProperty("kivErrorImage", !isError);
    });
  }
  if (on) {
    FBlinkTimer->start();
  } else {
    FBlinkTimer->stop();
    FTrayIcon->setIcon(windowIcon());
    FTrayIcon->setProperty("kivErrorImage", false);
  }
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Into the notification area only where there is one; without it the window stays
  // minimised on the task bar.
  if (!FIsTrayAvailable || (!FModel->Environ().IsTaskBarIcon && !FStart.IsTaskTray)) return;
  ShowTrayIcon();
  QTimer::singleShot(0, this, &QWidget::hide);
}

}  // namespace kiv
