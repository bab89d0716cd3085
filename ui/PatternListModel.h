#pragma once
// The rows of a pattern or folder list, read straight from the core's list: nothing is
// copied into the view. The owner calls Reset after every change of the list.

#include <QAbstractListModel>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

class TPatternListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using TRows = std::function<const std::vector<std::string>&()>;

  TPatternListModel(TRows rows, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void Reset();

 private:
  TRows FRows;
};

}  // namespace kiv
