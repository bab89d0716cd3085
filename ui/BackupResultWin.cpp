/*
 * Shows one backup run's result: three docked file-list panes for copied, deleted and failed
 * records, a red error line above them, and the elapsed time in the top panel. CreatePanes adds
 * the panes from a table, giving each one a builder that reads its record view in FData.
 * UpdatePanes then fills the error line and the time and makes every pane visible. Escape closes
 * the form through accept.
 */
#include "ui/BackupResultWin.h"

#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/LabelFileListWin.h"
#include "ui/app/MessageBox.h"
#include "ui/model/ResultTexts.h"

namespace kiv {

TFileInfoView ViewOf(const TFileInfoList& list) {
  TFileInfoView view;
  view.reserve(static_cast<size_t>(list.Count()));
  // The view holds raw pointers taken from the list's smart pointers. The list keeps ownership, so
  // the view is only valid while the list lives.
  for (const auto& record : list) view.push_back(record.get());
  return view;
}

TBackupResultForm::TBackupResultForm(TBackupResultData data, QWidget* parent)
    : TDockingFileForm(TDockWindowKind::dkResult, parent), FData(std::move(data)) {
  setObjectName(QStringLiteral("BackupResultForm"));
  setWindowTitle(QStringLiteral("バックアップ結果"));
  FTimeLabel = new QLabel(TopPanel());
  FTimeLabel->setObjectName(QStringLiteral("BackupTimeLabel"));
  FTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TopPanel()->layout()->addWidget(FTimeLabel);
  FErrorMessagePanel = new QLabel(this);
  FErrorMessagePanel->setObjectName(QStringLiteral("ErrorMessagePanel"));
  FErrorMessagePanel->setStyleSheet(QStringLiteral("color: #b00000;"));
  FErrorMessagePanel->hide();
  MainLayout()->insertWidget(0, FErrorMessagePanel);
}

void TBackupResultForm::CreatePanes() {
  struct TPaneData {
    const char* Name;
    const char* Title;
    TPanePlacement* Placement;
    const TFileInfoView* Records;
    int64_t LogSize;
    Qt::DockWidgetArea Area;
  };
  const TPaneData panes[] = {
      {"CopyFileListForm", "コピー", &Layout.Copy, &FData.Copied, FData.CopyFileSize,
       Qt::TopDockWidgetArea},
      {"MirroringListForm", "削除", &Layout.Mirroring, &FData.Deleted, FData.MirroringFileSize,
       Qt::BottomDockWidgetArea},
      {"ErrorFileListForm", "エラー", &Layout.Error, &FData.Failed, FData.ErrorFileSize,
       Qt::BottomDockWidgetArea},
  };
  for (const TPaneData& data : panes) {
    TLabelFileListForm* pane = AddPane(data.Name, data.Title, data.Placement, data.Area);
    const TFileInfoView* records = data.Records;
    // The builder captures a pointer into FData, so it stays valid only while this form lives. The
    // record count is passed separately from the builder.
    pane->SetContent([records](TFileTree& tree) { tree.Build(*records); },
                     static_cast<int>(records->size()));
    pane->IsLogView = FData.IsLogView;
    pane->FileSize = data.LogSize;
  }
  TLabelFileListForm* errors = Pane("ErrorFileListForm");
  // Only the error pane drops its condition-file menu and its marks. Activating one of its records
  // shows that record's error text in a message box.
  errors->IsHideConditionFileMenu = true;
  errors->Marks = nullptr;
  errors->OnFileActivated = [this](const TBackupFileInfo& record) { ShowFileError(record); };
}

void TBackupResultForm::UpdatePanes() {
  const std::string error = RunErrorText(FData.ErrorNo);
  FErrorMessagePanel->setText(QString::fromStdString(error));
  // Empty error text hides the panel, so a run without an error shows only the time and the panes.
  FErrorMessagePanel->setVisible(!error.empty());
  FTimeLabel->setText(QStringLiteral("  %1  ").arg(QString::fromStdString(ElapsedText(FData.ElapsedSeconds))));
  // A result shows all three panes, empty ones too: "0 個" is an answer.
  for (const char* name : {"CopyFileListForm", "MirroringListForm", "ErrorFileListForm"}) {
    Dock(name)->setVisible(true);
  }
}

void TBackupResultForm::ShowFileError(const TBackupFileInfo& record) {
  ShowErrorBox(this, FileErrorText(record));
}

void TBackupResultForm::keyPressEvent(QKeyEvent* event) {
  // Escape closes the result (it is a notice, not a question).
  if (event->key() == Qt::Key_Escape) {
    accept();
    return;
  }
  // Every other key keeps the base form's handling.
  TDockingFileForm::keyPressEvent(event);
}

}  // namespace kiv
