#pragma once
// A file tree pane (TFileListForm): records shown as folders below their mount points,
// through TFileTreeModel, a lazy item model over the Qt-free TFileTree: a folder's rows
// come into being when the folder opens. The pop-up menu opens a folder, expands or
// collapses everything, marks a file as target or excluded, copies a name, and removes
// files and folders from the list it shows.
//
// Removing hands the records that left the tree to OnRemoved, whose owner (the run's
// plan) frees them: the tree and its model hold no pointer to them any more by then.

#include <QAbstractItemModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/model/FileTree.h"

class QAction;
class QMenu;
class QTreeView;

namespace kiv {

class TFileMarks;

class TFileTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TFileTreeModel(QObject* parent = nullptr);

  // Shows Tree (owned from now on); only the top rows exist until a folder opens.
  void SetTree(std::unique_ptr<TFileTree> tree);
  TFileTree& Tree() { return *FTree; }
  // Opens every folder at once (a tree shown fully expanded).
  void FetchAll();

  // The folder node of Index, or -1 for a file row or no index.
  int FolderNode(const QModelIndex& index) const;
  // The record of a file row, or null.
  TBackupFileInfo* Record(const QModelIndex& index) const;
  QModelIndex IndexOfNode(int node) const;
  // Takes the row of Index out of the tree (a folder with all below it).
  TFileTreeRemoval Remove(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& = {}) const override { return 1; }
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  // Parent folder node of the rows of Index's level (-1: the top level).
  static int ParentNode(const QModelIndex& index) {
    return static_cast<int>(index.internalId()) - 1;
  }
  int NodeOfParent(const QModelIndex& parent) const;
  bool IsFetched(int node) const;

  std::unique_ptr<TFileTree> FTree;
  std::vector<bool> FFetched;  // per folder node: its rows exist
};

class TFileListForm : public QWidget {
  Q_OBJECT

 public:
  explicit TFileListForm(QWidget* parent = nullptr);
  ~TFileListForm() override;

  // What a pane shows: the records (a function that fills a tree, run on a worker while
  // a progress window shows when there are more than kTreeProgressLimit records), their
  // number, and the folder list removals also change.
  using TFill = std::function<void(TFileTree& tree)>;
  void SetContent(TFill fill, int recordCount);
  // Builds the tree (again) and shows it: fully expanded up to kFullExpandLimit records,
  // else its first top node one level.
  void BuildTree();

  bool IsDeleteItem = false;            // removing is allowed at all
  bool IsHideConditionFileMenu = false;  // no target / excluded items
  TFileMarks* Marks = nullptr;          // receives marked files (not owned; may be null)
  // Called with what a removal took out of the tree.
  std::function<void(TFileTreeRemoval removal)> OnRemoved;
  // A double click on a file row; without one, a double click opens the folder.
  std::function<void(const TBackupFileInfo& record)> OnFileActivated;

  // The delete command is offered and the Del key removes.
  void SetIsDeleteKey(bool value);
  bool IsDeleteKey() const { return FIsDeleteKey; }
  void SetTreeFont(const QFont& font);

  QTreeView* TreeView() const { return FTreeView; }
  TFileTreeModel& Model() { return *FModel; }
  // Records and bytes still in the tree.
  int Count() const;
  int64_t Size() const;
  int Lines() const;

  // The commands of the pop-up menu, on the current row.
  void DeleteSelectedItem();
  void OpenSelectedFolder();
  void MarkSelected(bool isCondition);
  void CopySelectedName();

 signals:
  void Changed();  // rows were removed: the label shows new counts

 protected:
  QAction* DeleteAction() const { return FDeleteAction; }

 private:
  void ShowMenu(const QPoint& position);
  // Opens every folder of the tree.
  void ExpandAll();

  QTreeView* FTreeView = nullptr;
  TFileTreeModel* FModel = nullptr;
  QMenu* FMenu = nullptr;
  QAction* FConditionAction = nullptr;
  QAction* FNoConditionAction = nullptr;
  QAction* FDeleteAction = nullptr;
  TFill FFill;
  int FRecordCount = 0;
  bool FIsDeleteKey = false;
};

}  // namespace kiv
