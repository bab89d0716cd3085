/*
 * Implements TFileTreeModel, a QAbstractItemModel over TFileTree, and the TFileListForm pane that
 * shows it. Each index stores the folder node of its parent plus one as its internal id (0 for the
 * top level), so parent() rebuilds the parent index from that node's own Row and Parent. A row is
 * a folder when FolderAt gives a node, otherwise a file. A folder's rows are only reported after
 * fetchMore has opened it, tracked per node in FFetched, while hasChildren answers from the tree
 * so expanders still show. BuildTree fills a fresh tree with the function from SetContent, hands
 * it to the model and expands it; the pop-up menu acts on the view's current row.
 */
#include "ui/FileListWin.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <future>

#include "platform/Volumes.h"
#include "ui/model/FileMarks.h"

namespace kiv {

namespace {

constexpr int kFileRow = -2;  // NodeOfParent of a file row: it has no rows

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The mount points of all volumes become the top folders that TFileTree places records under.
std::vector<std::string> MountPoints() {
  std::vector<std::string> mounts;
  for (const TMountInfo& mount : TVolumes::Default().Mounts()) mounts.push_back(mount.MountPoint);
  return mounts;
}

}  // namespace

// ---- model -------------------------------------------------------------------------

TFileTreeModel::TFileTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FTree(std::make_unique<TFileTree>()) {}

// The reset makes views drop every index into the old tree, which is destroyed by the move;
// Open(-1) opens only the top level, and FFetched holds false for every node, so each folder waits
// for fetchMore.
void TFileTreeModel::SetTree(std::unique_ptr<TFileTree> tree) {
  beginResetModel();
  FTree = std::move(tree);
  FTree->Open(-1);
  FFetched.assign(static_cast<size_t>(FTree->NodeCount()), false);
  endResetModel();
}

// The reset makes views ask every row count again now that all folders count as fetched.
void TFileTreeModel::FetchAll() {
  beginResetModel();
  FTree->OpenAll();
  FFetched.assign(FFetched.size(), true);
  endResetModel();
}

// Node -1, the top level, always counts as fetched because SetTree opened it.
bool TFileTreeModel::IsFetched(int node) const {
  return node < 0 || FFetched[static_cast<size_t>(node)];
}

// Gives -1 for the top level, the folder node for a folder row, or kFileRow; for example, a file
// at row 3 under node 5 gets FolderAt(5, 3) < 0 and so -2, which leaves it without children.
int TFileTreeModel::NodeOfParent(const QModelIndex& parent) const {
  if (!parent.isValid()) return -1;
  const int node = FTree->FolderAt(ParentNode(parent), parent.row());
  return node >= 0 ? node : kFileRow;
}

int TFileTreeModel::FolderNode(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  return FTree->FolderAt(ParentNode(index), index.row());
}

TBackupFileInfo* TFileTreeModel::Record(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  return FTree->FileAt(ParentNode(index), index.row());
}

// A top folder has Parent -1 and so internal id 0, the same id index() gives rows of the invalid
// parent.
QModelIndex TFileTreeModel::IndexOfNode(int node) const {
  if (node < 0) return {};
  const TFileTreeNode& folder = FTree->Node(node);
  return createIndex(folder.Row, 0, static_cast<quintptr>(folder.Parent + 1));
}

QModelIndex TFileTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const int node = NodeOfParent(parent);
  // rowCount is 0 for an unopened folder, so no index into it exists until fetchMore.
  if (column != 0 || node == kFileRow || row < 0 || row >= rowCount(parent)) return {};
  return createIndex(row, 0, static_cast<quintptr>(node + 1));
}

QModelIndex TFileTreeModel::parent(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  return IndexOfNode(ParentNode(index));
}

int TFileTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 carries children.
  if (parent.column() > 0) return 0;
  const int node = NodeOfParent(parent);
  if (node == kFileRow || !IsFetched(node)) return 0;
  return FTree->RowCount(node);
}

bool TFileTreeModel::hasChildren(const QModelIndex& parent) const {
  const int node = NodeOfParent(parent);
  // Ignores FFetched, so an unopened folder still shows an expander; expanding it leads the view
  // to canFetchMore and fetchMore.
  return node != kFileRow && FTree->RowCount(node) > 0;
}

bool TFileTreeModel::canFetchMore(const QModelIndex& parent) const {
  const int node = NodeOfParent(parent);
  // The top level (-1) is never fetched here; SetTree has already opened it.
  return node >= 0 && !IsFetched(node) && FTree->RowCount(node) > 0;
}

void TFileTreeModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  const int node = NodeOfParent(parent);
  // Opening first makes RowCount known for beginInsertRows; FFetched turns true only between begin
  // and end, so rowCount reports 0 until the insertion begins.
  FTree->Open(node);
  beginInsertRows(parent, 0, FTree->RowCount(node) - 1);
  FFetched[static_cast<size_t>(node)] = true;
  endInsertRows();
}

QVariant TFileTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int node = FolderNode(index);
  if (role == Qt::DisplayRole) {
    if (node >= 0) return Text(FTree->Node(node).Text);
    const TBackupFileInfo* record = Record(index);
    return record != nullptr ? Text(record->Name()) : QVariant();
  }
  if (role == Qt::ToolTipRole) {
    if (node >= 0) return Text(FTree->Node(node).Path);
    const TBackupFileInfo* record = Record(index);
    return record != nullptr ? Text(record->FileName()) : QVariant();
  }
  if (role == Qt::DecorationRole) {
    QStyle* style = QApplication::style();
    if (node < 0) return style->standardIcon(QStyle::SP_FileIcon);
    // A folder without a parent is a mount point and gets the drive icon.
    return style->standardIcon(FTree->Node(node).Parent < 0 ? QStyle::SP_DriveHDIcon
                                                            : QStyle::SP_DirIcon);
  }
  return {};
}

TFileTreeRemoval TFileTreeModel::Remove(const QModelIndex& index) {
  if (!index.isValid()) return {};
  // Both lookups run before the removal changes the tree they read, and beginRemoveRows comes
  // before the change as the model contract needs.
  const int parentNode = ParentNode(index);
  const int node = FolderNode(index);
  beginRemoveRows(index.parent(), index.row(), index.row());
  TFileTreeRemoval removal =
      node >= 0 ? FTree->RemoveFolder(node) : FTree->RemoveFile(parentNode, index.row());
  endRemoveRows();
  return removal;
}

// ---- pane --------------------------------------------------------------------------

TFileListForm::TFileListForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FileListForm"));
  setWindowTitle(QStringLiteral("ファイル"));
  FModel = new TFileTreeModel(this);
  FTreeView = new QTreeView(this);
  FTreeView->setObjectName(QStringLiteral("TreeView"));
  FTreeView->setHeaderHidden(true);
  FTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTreeView->setUniformRowHeights(true);  // long trees lay out without measuring each row
  FTreeView->setModel(FModel);
  FTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FTreeView);

  FMenu = new QMenu(this);
  // Names each action, connects it to Slot with this pane as context, and returns it for the
  // actions kept in fields.
  const auto add = [this](const char* name, const char* caption, auto slot) {
    QAction* action = FMenu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  add("FolderOpenItem", "フォルダを開く(&O)", [this] { OpenSelectedFolder(); });
  FMenu->addSeparator();
  add("TreeViewFullExpandItem", "ツリーをすべて展開する(&E)", [this] {
    ExpandAll();
    FTreeView->scrollToTop();
  });
  add("TreeViewFullCollapseItem", "ツリーをすべて折りたたむ(&C)",
      [this] { FTreeView->collapseAll(); });
  FMenu->addSeparator();
  FConditionAction = add("ConditionFileAddItem", "対象ファイル登録", [this] { MarkSelected(true); });
  FNoConditionAction =
      add("NoConditionFileAddItem", "除外ファイル登録", [this] { MarkSelected(false); });
  add("FileNameCopyItem", "ファイル名コピー", [this] { CopySelectedName(); });
  FMenu->addSeparator();
  // Hidden and disabled until SetIsDeleteKey; added to the view with a widget-with-children
  // shortcut, so Del only acts while focus is in the tree.
  FDeleteAction = add("DeleteItem", "削除(&D)", [this] { DeleteSelectedItem(); });
  FDeleteAction->setToolTip(QStringLiteral("削除"));
  FDeleteAction->setShortcut(QKeySequence::Delete);
  FDeleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  FDeleteAction->setVisible(false);
  FDeleteAction->setEnabled(false);
  FTreeView->addAction(FDeleteAction);

  connect(FTreeView, &QWidget::customContextMenuRequested, this, &TFileListForm::ShowMenu);
  // With OnFileActivated set, a folder row does nothing here (the view toggles it); without it,
  // files and folders alike open their folder.
  connect(FTreeView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    const TBackupFileInfo* record = FModel->Record(index);
    if (record != nullptr && OnFileActivated) {
      OnFileActivated(*record);
    } else if (!OnFileActivated) {
      OpenSelectedFolder();
    }
  });
}

TFileListForm::~TFileListForm() = default;

void TFileListForm::SetIsDeleteKey(bool value) {
  FIsDeleteKey = value;
  FDeleteAction->setVisible(value);
  FDeleteAction->setEnabled(value);
}

void TFileListForm::SetTreeFont(const QFont& font) { FTreeView->setFont(font); }

int TFileListForm::Count() const { return FModel->Tree().Count(); }
int64_t TFileListForm::Size() const { return FModel->Tree().Size(); }
int TFileListForm::Lines() const { return FModel->Tree().Lines(); }

// Only stored: nothing changes on screen until BuildTree.
void TFileListForm::SetContent(TFill fill, int recordCount) {
  FFill = std::move(fill);
  FRecordCount = recordCount;
}

void TFileListForm::BuildTree() {
  auto tree = std::make_unique<TFileTree>(MountPoints());
  if (FFill) {
    // Short lists are filled directly on the GUI thread.
    if (FRecordCount <= kTreeProgressLimit) {
      FFill(*tree);
    } else {
      // A long list is sorted into folders on a worker while a progress window shows and
      // the windows keep repainting; nobody changes the records meanwhile (the preview
      // waits for this, the run waits for the preview).
      QProgressDialog progress(QStringLiteral("ファイル一覧を作成しています"), QString(), 0, 0,
                               window());
      progress.setObjectName(QStringLiteral("TreeProgressForm"));
      progress.setWindowTitle(QStringLiteral("ファイル一覧を作成中..."));
      progress.setWindowModality(Qt::WindowModal);
      progress.setMinimumDuration(0);
      progress.show();
      std::future<void> built =
          std::async(std::launch::async, [this, &tree] { FFill(*tree); });
      QEventLoop loop;
      QTimer poll;
      // Every 15 ms the poll checks the build; meanwhile the local loop keeps the windows
      // repainting.
      connect(&poll, &QTimer::timeout, &loop, [&] {
        if (built.wait_for(std::chrono::seconds(0)) == std::future_status::ready) loop.quit();
      });
      poll.start(15);
      // A build that ends within 5 ms skips the event loop altogether.
      if (built.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) loop.exec();
      built.get();  // passes on an exception of the build
    }
  }
  // Read before the move, after which tree is null.
  const bool isExpandAll = tree->IsExpandAll();
  FModel->SetTree(std::move(tree));
  if (isExpandAll) {
    ExpandAll();
  } else {
    // Otherwise only the first top folder is opened and expanded one level.
    const QModelIndex first = FModel->index(0, 0);
    if (FModel->canFetchMore(first)) FModel->fetchMore(first);
    FTreeView->expand(first);
  }
  // Row 0 becomes current so the menu commands have a row to act on.
  if (FModel->rowCount() > 0) FTreeView->setCurrentIndex(FModel->index(0, 0));
}

void TFileListForm::ExpandAll() {
  // The folders are expanded one by one while the view still waits for its layout after
  // the reset: QTreeView::expandAll would remember every file row as expanded too, which
  // costs seconds on a tree of 20,000 files.
  FModel->FetchAll();
  const TFileTree& tree = FModel->Tree();
  for (int node = 0; node < tree.NodeCount(); ++node) {
    // Folders flagged as removed, and folders without rows, are skipped.
    if (tree.RowCount(node) > 0 && !tree.Node(node).IsRemoved) {
      FTreeView->expand(FModel->IndexOfNode(node));
    }
  }
}

void TFileListForm::ShowMenu(const QPoint& position) {
  const QModelIndex under = FTreeView->indexAt(position);
  // A right-click on a row makes it current because every command acts on the current row; a click
  // on empty space keeps the old one.
  if (under.isValid()) FTreeView->setCurrentIndex(under);
  const bool isFile = FModel->Record(FTreeView->currentIndex()) != nullptr;
  FConditionAction->setVisible(!IsHideConditionFileMenu);
  FNoConditionAction->setVisible(!IsHideConditionFileMenu);
  FConditionAction->setEnabled(isFile && Marks != nullptr);
  FNoConditionAction->setEnabled(isFile && Marks != nullptr);
  // Needs the Del key offered, removal allowed and a current row.
  FDeleteAction->setEnabled(FIsDeleteKey && IsDeleteItem && FTreeView->currentIndex().isValid());
  FMenu->popup(FTreeView->viewport()->mapToGlobal(position));
}

void TFileListForm::DeleteSelectedItem() {
  const QModelIndex current = FTreeView->currentIndex();
  // Checked again because the Del shortcut reaches this without the menu.
  if (!IsDeleteItem || !current.isValid()) return;
  TFileTreeRemoval removal = FModel->Remove(current);
  // The records that left the tree are handed to OnRemoved; Changed then lets the label show new
  // counts.
  if (OnRemoved) OnRemoved(std::move(removal));
  emit Changed();
}

void TFileListForm::OpenSelectedFolder() {
  const QModelIndex current = FTreeView->currentIndex();
  std::string folder;
  if (const TBackupFileInfo* record = FModel->Record(current)) {
    // For a file row, the record's Path is opened; for a folder row, the node's Path.
    folder = record->Path();
  } else if (const int node = FModel->FolderNode(current); node >= 0) {
    folder = FModel->Tree().Node(node).Path;
  }
  // The desktop's file manager shows it; a failure there is not ours to report.
  if (!folder.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(Text(folder)));
}

void TFileListForm::MarkSelected(bool isCondition) {
  const TBackupFileInfo* record = FModel->Record(FTreeView->currentIndex());
  if (record == nullptr || Marks == nullptr) return;
  if (isCondition) {
    Marks->AddCondition(*record);
  } else {
    Marks->AddNoCondition(*record);
  }
}

void TFileListForm::CopySelectedName() {
  // Copies the displayed text, a file's Name or a folder's Text, not the full path shown in the
  // tooltip.
  const QString text = FModel->data(FTreeView->currentIndex(), Qt::DisplayRole).toString();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

}  // namespace kiv
