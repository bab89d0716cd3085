/*
 * Adapts TMainFormModel to a Qt table model. Every query reads the core directly, giving three
 * text columns per entry, and the title column becomes checkable while the check-box view is on.
 * Check-state edits go back to the core through setData. A drag carries either a row number in a
 * private MIME type, which the core moves, or local file URLs, which are re-emitted as
 * PathsDropped on a later event-loop turn. The window calls Reset and RowChanged when the core
 * changes, so that views re-read it.
 */
#include "ui/EntryListModel.h"

#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/model/MainFormModel.h"

namespace kiv {

namespace {

// The column order used by data and headerData; kColumnCount must stay last because it counts the
// columns.
enum TColumn { kTitleColumn, kSourceColumn, kDestColumn, kColumnCount };

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TEntryListModel::TEntryListModel(TMainFormModel& model, QObject* parent)
    : QAbstractTableModel(parent), FModel(model) {}

int TEntryListModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent has no children.
  return parent.isValid() ? 0 : FModel.Count();
}

int TEntryListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TEntryListModel::data(const QModelIndex& index, int role) const {
  // The row bound guards against an index that is past the core's current list.
  if (!index.isValid() || index.row() >= FModel.Count()) return QVariant();
  const TBackupInfo& entry = FModel.Entry(index.row());
  // Tooltips carry the same text as the cells.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    switch (index.column()) {
      case kTitleColumn: return Text(entry.Title);
      case kSourceColumn: return Text(entry.InputSourceFolder);
      case kDestColumn: return Text(entry.InputDestFolder);
    }
  }
  // Only the title column has a check box, and only in the check-box view.
  if (role == Qt::CheckStateRole && FIsCheckBoxView && index.column() == kTitleColumn) {
    return FModel.IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
  }
  return QVariant();
}

QVariant TEntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Any other orientation or role gets an empty value, so the vertical header shows no row
  // numbers.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  switch (section) {
    case kTitleColumn: return QStringLiteral("タイトル");
    case kSourceColumn: return QStringLiteral("バックアップ元");
    case kDestColumn: return QStringLiteral("バックアップ先");
  }
  return QVariant();
}

bool TEntryListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only check-state edits are accepted, and only while check boxes are shown.
  if (role != Qt::CheckStateRole || !FIsCheckBoxView || !index.isValid()) return false;
  // Any value other than Qt::Checked, partial included, counts as unchecked.
  FModel.SetChecked(index.row(), value.toInt() == Qt::Checked);
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags TEntryListModel::flags(const QModelIndex& index) const {
  // An invalid index is the empty area of the view; allowing drops there lets a row or path land
  // below the last row.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                        Qt::ItemIsDropEnabled;
  if (FIsCheckBoxView && index.column() == kTitleColumn) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

Qt::DropActions TEntryListModel::supportedDropActions() const {
  // Move, copy and link are all accepted, so a drop works whichever of them the source offers.
  return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

// Rows can only be dragged as a move.
Qt::DropActions TEntryListModel::supportedDragActions() const { return Qt::MoveAction; }

QStringList TEntryListModel::mimeTypes() const {
  return {QLatin1String(kEntryRowMimeType), QStringLiteral("text/uri-list")};
}

QMimeData* TEntryListModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  // The row of the first dragged cell; one entry moves at a time.
  data->setData(QLatin1String(kEntryRowMimeType), QByteArray::number(indexes.first().row()));
  return data;
}

bool TEntryListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                      int column, const QModelIndex& parent) const {
  // Nothing may be dropped while a backup is running.
  if (FModel.Backuping()) return false;
  return data->hasFormat(QLatin1String(kEntryRowMimeType)) || data->hasUrls();
}

bool TEntryListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                   int column, const QModelIndex& parent) {
  // The check runs again here because a drop can reach this method without a prior
  // canDropMimeData.
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  // Onto a row: before it; below the last row (no row): to the end.
  const int before = parent.isValid() ? parent.row() : (row >= 0 ? row : FModel.Count());
  if (data->hasFormat(QLatin1String(kEntryRowMimeType))) {
    bool isNumber = false;
    // The payload is the decimal row written by mimeData; for example "3" gives from = 3.
    const int from = data->data(QLatin1String(kEntryRowMimeType)).toInt(&isNumber);
    // A payload that is not a number, or that names no current row, is refused.
    if (!isNumber || from < 0 || from >= FModel.Count()) return false;
    // MoveRow reports the row where the entry landed; RowMoved is emitted only for a non-negative
    // result.
    const int moved = FModel.MoveRow(from, before);
    if (moved >= 0) emit RowMoved(moved);
    // The view must not remove the dragged row itself: the core already moved it.
    return false;
  }
  QStringList paths;
  for (const QUrl& url : data->urls()) {
    // URLs that are not local files are skipped.
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  // A drop with no local path at all is refused.
  if (paths.isEmpty()) return false;
  // The drop's questions are dialogs; they must not run inside the drag's own loop.
  QTimer::singleShot(0, this, [this, paths] { emit PathsDropped(paths); });
  // The paths are copied into the lambda, so they remain valid after the drop data has gone.
  return true;
}

void TEntryListModel::SetCheckBoxView(bool isCheckBoxView) {
  // Setting the current mode again does nothing and causes no reset.
  if (isCheckBoxView == FIsCheckBoxView) return;
  // The core is unchecked before the flag changes and before the reset, so the views never read a
  // stale checked row.
  if (!isCheckBoxView) FModel.UncheckAll();
  FIsCheckBoxView = isCheckBoxView;
  // The flags and check roles of every row change, so the whole model is reset.
  Reset();
}

void TEntryListModel::Reset() {
  // The pair is empty because the core has already changed; views simply read everything again.
  beginResetModel();
  endResetModel();
}

void TEntryListModel::RowChanged(int row) {
  // A row outside the core's list is ignored.
  if (row < 0 || row >= FModel.Count()) return;
  // The whole row is reported, from the first column to the last.
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

}  // namespace kiv
