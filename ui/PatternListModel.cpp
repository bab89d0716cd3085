/*
 * Serves a list view straight from the vector the TRows callback returns, calling it again on
 * every query so the view sees the list as it is now; Reset makes attached views drop and re-read
 * all rows.
 */
#include "ui/PatternListModel.h"

namespace kiv {

TPatternListModel::TPatternListModel(TRows rows, QObject* parent)
    : QAbstractListModel(parent), FRows(std::move(rows)) {}

int TPatternListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows().size());
}

QVariant TPatternListModel::data(const QModelIndex& index, int role) const {
  const std::vector<std::string>& rows = FRows();
  // An index past the end, possible when the list shrank before Reset ran, yields an empty value.
  if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const std::string& row = rows[static_cast<size_t>(index.row())];
  return QString::fromUtf8(row.data(), static_cast<qsizetype>(row.size()));
}

void TPatternListModel::Reset() {
  beginResetModel();
  endResetModel();
}

}  // namespace kiv
