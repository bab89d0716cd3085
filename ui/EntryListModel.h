#pragma once
// The entry list as the list view sees it: one row per entry of TMainFormModel, columns
// title, source and destination as entered; check boxes when the view shows them. Rows
// are read from the core's list on every call; nothing is copied. Dragging a row onto
// another moves it before that row; dropped folders and files are handed on as paths
// (PathsDropped, delivered after the drop has ended, since its question is a dialog).

#include <QAbstractTableModel>
#include <QStringList>

namespace kiv {

class TMainFormModel;

inline constexpr const char* kEntryRowMimeType = "application/x-kivbackup-entry-row";

class TEntryListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TEntryListModel(TMainFormModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  bool IsCheckBoxView() const { return FIsCheckBoxView; }
  // Switching off unchecks every row.
  void SetCheckBoxView(bool isCheckBoxView);

  // Called by the window for the core's notifications.
  void Reset();
  void RowChanged(int row);

 signals:
  void PathsDropped(const QStringList& paths);
  // A dragged row landed at Row.
  void RowMoved(int row);

 private:
  TMainFormModel& FModel;
  bool FIsCheckBoxView = false;
};

}  // namespace kiv
