/*
 * Shows the icon from the resource file, scaled to 64 by 64, beside the name, version and
 * description, above an OK button that accepts the dialog.
 */
#include "ui/VersionDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace kiv {

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("VersionDlg"));
  setWindowTitle(QStringLiteral("バージョン情報"));
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("IconLabel"));
  icon->setPixmap(QIcon(QStringLiteral(":/kivbackup.svg")).pixmap(64, 64));
  auto* text = new QLabel(
      QStringLiteral("KivBackup\nVer. %1\n\nフォルダのバックアップ").arg(QStringLiteral(KIV_VERSION)),
      this);
  text->setObjectName(QStringLiteral("VersionLabel"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  // The text takes all spare width (stretch 1), while the icon keeps its own size.
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace kiv
