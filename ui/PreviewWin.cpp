/*
 * Builds the run preview as a docking form with three panes fed from the plan, a free-space button
 * on the top panel and a bottom row whose buttons accept or reject the form. CreatePanes gives
 * each pane a callback that fills its tree from the plan, plus a starting count, and routes
 * removals from the copy and delete panes back into the plan. UpdatePanes hides the delete and
 * folder panes while their lists are empty. ShowEmptySpace formats the copy pane's size and the
 * destination drives' free space with the user's locale.
 */
#include "ui/PreviewWin.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/run/BackupPlan.h"
#include "ui/LabelFileListWin.h"
#include "ui/app/MessageBox.h"
#include "ui/model/FreeSpace.h"

namespace kiv {

TPreviewForm::TPreviewForm(TBackupPlan& plan, QWidget* parent)
    : TDockingFileForm(TDockWindowKind::dkPreview, parent), FPlan(plan) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QStringLiteral("バックアッププレビュー"));

  auto* emptySpace = new QToolButton(TopPanel());
  emptySpace->setObjectName(QStringLiteral("EmptySpaceItem"));
  emptySpace->setText(QStringLiteral("空き容量"));
  emptySpace->setToolTip(QStringLiteral("空き容量"));
  emptySpace->setAutoRaise(true);
  TopPanel()->layout()->addWidget(emptySpace);
  connect(emptySpace, &QToolButton::clicked, this, &TPreviewForm::ShowEmptySpace);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("BottomPanel"));
  auto* row = new QHBoxLayout(bottom);
  row->addStretch();
  FCopyBtn = new QPushButton(QStringLiteral("バックアップ"), bottom);
  FCopyBtn->setObjectName(QStringLiteral("CopyBtn"));
  // As the default button, Enter starts the copy.
  FCopyBtn->setDefault(true);
  FCancelBtn = new QPushButton(QStringLiteral("キャンセル"), bottom);
  FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  row->addWidget(FCopyBtn);
  row->addWidget(FCancelBtn);
  MainLayout()->addWidget(bottom);
  // Both buttons end the form through QDialog's accept and reject, so the form's result tells
  // which one was pressed.
  connect(FCopyBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPreviewForm::CreatePanes() {
  // Every removal leaves the plan at once; the records it hands back are freed here,
  // after the tree has let go of them.
  const auto dropFromPlan = [this](TFileTreeRemoval removal) {
    FPlan.RemoveFromViews(std::span<const TFileInfo* const>(removal.Records));
  };
  TLabelFileListForm* copy =
      AddPane("CopyFileListForm", "コピー", &Layout.Copy, Qt::TopDockWidgetArea);
  // The content is a callback rather than a filled tree, so the pane can build from the plan's
  // list whenever it needs to; the second argument is the list's size at this moment.
  copy->SetContent([this](TFileTree& tree) { tree.Build(FPlan.CopyFileList()); },
                   static_cast<int>(FPlan.CopyFileList().size()));
  copy->OnRemoved = dropFromPlan;

  TLabelFileListForm* mirroring =
      AddPane("MirroringListForm", "削除", &Layout.Mirroring, Qt::BottomDockWidgetArea);
  mirroring->SetContent(
      [this](TFileTree& tree) {
        // The delete pane builds from both the files and the folders that are to be deleted.
        tree.Build(FPlan.DeleteFileList(), &FPlan.DeleteFolderList(), true);
      },
      static_cast<int>(FPlan.DeleteFileList().size()));
  mirroring->OnRemoved = dropFromPlan;

  TLabelFileListForm* folders =
      AddPane("FolderListForm", "フォルダ作成", nullptr, Qt::BottomDockWidgetArea);
  // The folder pane has no files: it builds from an empty span and the folder list alone, and its
  // count is the number of folders.
  folders->IsFolderCount = true;
  folders->SetContent(
      [this](TFileTree& tree) {
        tree.Build(std::span<TBackupFileInfo* const>(), &FPlan.CopyFolderList(), true);
      },
      FPlan.CopyFolderList().Count());

  // All three panes let the user delete items, by key as well as by command.
  for (TLabelFileListForm* pane : {copy, mirroring, folders}) {
    pane->IsDeleteItem = true;
    pane->SetIsDeleteKey(true);
  }
}

void TPreviewForm::UpdatePanes() {
  // Panes with nothing to show stay out of the way.
  Dock("MirroringListForm")
      ->setVisible(!FPlan.DeleteFileList().empty() || FPlan.DeleteFolderList().Count() > 0);
  Dock("FolderListForm")->setVisible(FPlan.CopyFolderList().Count() > 0);
}

void TPreviewForm::ShowEmptySpace() {
  // The separators come from the default locale, read on each click.
  const QLocale locale;
  const TNumberFormat format{locale.groupSeparator().toStdString(),
                             locale.decimalPoint().toStdString()};
  const TFileInfoView& records = FPlan.CopyFileList();
  const std::string copySize = FileSizeText(Pane("CopyFileListForm")->Size(), format);
  ShowInformationBox(this, FreeSpaceText(copySize, DestinationFreeSizes(records, TVolumes::Default(),
                                                                      format)));
}

}  // namespace kiv
