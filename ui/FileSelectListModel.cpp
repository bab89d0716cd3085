/*
 * Shows the visible lines of a TFileSelectList as a flat Qt list model, with the caption as
 * display text and the path as tool tip, both read from the list on every request. A drag carries
 * only the dragged row number, in a private MIME type. A drop asks the list to move that line,
 * resets the whole model and emits RowMoved with the row the list reports.
 */
#include "ui/FileSelectListModel.h"

#include <QMimeData>

#include "ui/model/FileSelectList.h"

namespace kiv {

TFileSelectListModel::TFileSelectListModel(TFileSelectList& list, QObject* parent)
    : QAbstractListModel(parent), FList(list) {}

int TFileSelectListModel::rowCount(const QModelIndex& parent) const {
  // A list model has no children, so any valid parent has zero rows.
  return parent.isValid() ? 0 : FList.VisibleCount();
}

QVariant TFileSelectListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FList.VisibleCount()) return QVariant();
  if (role == Qt::DisplayRole) return QString::fromStdString(FList.VisibleCaption(index.row()));
  if (role == Qt::ToolTipRole) return QString::fromStdString(FList.VisiblePath(index.row()));
  return QVariant();
}

Qt::ItemFlags TFileSelectListModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags move = FList.CanReorder() ? Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
                                                : Qt::NoItemFlags;
  // The invalid index stands for the space around the rows, and it accepts a drop only while the
  // list allows reordering.
  if (!index.isValid()) return FList.CanReorder() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | move;
}

Qt::DropActions TFileSelectListModel::supportedDropActions() const { return Qt::MoveAction; }

QStringList TFileSelectListModel::mimeTypes() const {
  return {QLatin1String(kFileSelectRowMimeType)};
}

QMimeData* TFileSelectListModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  // Only the first selected row travels, as decimal text: row 3 becomes "3".
  data->setData(QLatin1String(kFileSelectRowMimeType), QByteArray::number(indexes.first().row()));
  return data;
}

bool TFileSelectListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                        int column, const QModelIndex& parent) {
  if (!data->hasFormat(QLatin1String(kFileSelectRowMimeType))) return false;
  bool isNumber = false;
  const int from = data->data(QLatin1String(kFileSelectRowMimeType)).toInt(&isNumber);
  if (!isNumber || from < 0 || from >= FList.VisibleCount()) return false;
  // A drop onto a row puts the line before that row. A drop below the last row comes with row -1
  // and no parent, which gives VisibleCount, the end of the list.
  const int before = parent.isValid() ? parent.row() : (row >= 0 ? row : FList.VisibleCount());
  const int moved = FList.Move(from, before);
  // Only a result of zero or more resets the model and emits RowMoved.
  if (moved >= 0) {
    Reset();
    emit RowMoved(moved);
  }
  return false;  // moved here; the view removes nothing
}

void TFileSelectListModel::Reset() {
  beginResetModel();
  endResetModel();
}

}  // namespace kiv
