/*
 * Lists each failed file as one row of a list widget, rewriting "code<TAB>name" as "name  (code)".
 * A single default 閉じる button accepts the dialog and closes it.
 */
#include "ui/app/ErrorListDlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiv {

TErrorListDialog::TErrorListDialog(const std::vector<std::string>& files, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("ErrorListDlg"));
  setWindowTitle(QStringLiteral("リストアに失敗したファイル"));
  auto* list = new QListWidget(this);
  list->setObjectName(QStringLiteral("ListBox"));
  for (const std::string& line : files) {
    // Only the first tab splits the line: "32\tD:\x\y.txt" shows as "D:\x\y.txt  (32)". A line
    // without a tab shows unchanged, and an empty code before the tab adds no parentheses.
    const size_t tab = line.find('\t');
    const std::string name = tab == std::string::npos ? line : line.substr(tab + 1);
    const std::string code = tab == std::string::npos ? "" : line.substr(0, tab);
    list->addItem(QString::fromStdString(name + (code.empty() ? "" : "  (" + code + ")")));
  }
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::AcceptRole);
  close->setObjectName(QStringLiteral("CloseBtn"));
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list);
  layout->addWidget(buttons);
  resize(560, 320);
}

}  // namespace kiv
