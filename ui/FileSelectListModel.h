#pragma once
// The list box of the file-selection panel over TFileSelectList: the files of the chosen
// category by name, the full path as tool tip. Rows can be dragged to reorder only where
// the list allows it (under "すべてを表示").

#include <QAbstractListModel>

namespace kiv {

class TFileSelectList;

inline constexpr const char* kFileSelectRowMimeType = "application/x-kivbackup-file-row";

class TFileSelectListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  TFileSelectListModel(TFileSelectList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  void Reset();

 signals:
  // The lines changed order (the window stores them).
  void RowMoved(int row);

 private:
  TFileSelectList& FList;
};

}  // namespace kiv
