/*
 * Edits a folder text made of indirect tokens and shows below it what the text expands to under
 * the given TInDirectContext. The editable combo is filled from InDirectComboItems, and every edit
 * calls RefreshPreview, which runs InDirectPreviewText over the current text. A menu built from
 * the nested InDirectMenu data opens from the list button and on right-click in the combo or its
 * line edit. Choosing an item rewrites the combo text through ApplyInDirectItem, or through
 * ApplyBrowsedFolder for the browse item, and then refreshes or clears the preview as the item
 * asks.
 */
#include "ui/FolderInDirectSetDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/DialogParts.h"
#include "ui/model/InDirectMenu.h"

namespace kiv {

TFolderInDirectSetDialog::TFolderInDirectSetDialog(QWidget* parent, const std::string& text)
    : TFolderInDirectSetDialog(parent, text, TInDirectContext()) {}

TFolderInDirectSetDialog::TFolderInDirectSetDialog(QWidget* parent, const std::string& text,
                                                   const TInDirectContext& context)
    : QDialog(parent), FContext(context) {
  setObjectName(QStringLiteral("FolderInDirectSetDlg"));
  setWindowTitle(Utf8(kInDirectCaption));
  FCombo = Named(new QComboBox(this), "SourceFolderComboBox");
  FCombo->setEditable(true);
  FCombo->setMaxVisibleItems(16);
  FCombo->setCompleter(nullptr);  // tokens are chosen, never completed into half a token
  // NoInsert keeps Enter from adding the typed text to the drop-down list.
  FCombo->setInsertPolicy(QComboBox::NoInsert);
  FCombo->setMinimumWidth(420);
  for (const std::string& item : InDirectComboItems()) FCombo->addItem(Utf8(item));
  FCombo->setEditText(Utf8(text));
  FPreview = NewLabel(this, "SourceFolderLabel", QString());
  FPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FMenu = Named(new QMenu(this), "InDirectPopupMenu");
  AddItems(FMenu, InDirectMenu());
  QToolButton* list = NewHintButton(this, "ListButton", QStringLiteral("間接指定"));
  // The menu opens at the button's lower-left corner, mapped to screen coordinates.
  connect(list, &QToolButton::clicked, this,
          [this, list] { FMenu->popup(list->mapToGlobal(QPoint(0, list->height()))); });
  FCombo->setContextMenuPolicy(Qt::CustomContextMenu);
  // The inner line edit needs the custom policy too, or it would show its own edit menu instead of
  // the token menu.
  FCombo->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
  for (QWidget* widget : {static_cast<QWidget*>(FCombo), static_cast<QWidget*>(FCombo->lineEdit())}) {
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, widget](const QPoint& point) { FMenu->popup(widget->mapToGlobal(point)); });
  }
  connect(FCombo, &QComboBox::editTextChanged, this, &TFolderInDirectSetDialog::RefreshPreview);

  auto* grid = new QGridLayout;
  grid->addWidget(NewLabel(this, "SourceFolderComboLabel", QStringLiteral("フォルダ(&F)"), FCombo),
                  0, 0);
  grid->addWidget(FCombo, 0, 1);
  grid->addWidget(list, 0, 2);
  grid->addWidget(FPreview, 1, 1, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(CreateOkCancelHelpButtons(this));
  // The starting text was set before editTextChanged was connected, so the preview has to be
  // filled once by hand.
  RefreshPreview();
}

TFolderInDirectSetDialog::~TFolderInDirectSetDialog() = default;

std::string TFolderInDirectSetDialog::Text() const { return FCombo->currentText().toStdString(); }

std::string TFolderInDirectSetDialog::PreviewText() const { return FPreview->text().toStdString(); }

void TFolderInDirectSetDialog::AddItems(QMenu* menu, const std::vector<TInDirectMenuItem>& items) {
  for (const TInDirectMenuItem& item : items) {
    if (item.Action == TInDirectAction::iaSubMenu) {
      // A submenu item only adds a nested menu and recurses into it; it gets no action of its own.
      AddItems(menu->addMenu(Utf8(item.Caption)), item.Items);
      continue;
    }
    // The menu data is built once for the process, so the item outlives the menu.
    QAction* action = menu->addAction(Utf8(item.Caption));
    connect(action, &QAction::triggered, this, [this, &item] { Choose(item); });
  }
}

void TFolderInDirectSetDialog::Choose(const TInDirectMenuItem& item) {
  if (item.Action == TInDirectAction::iaBrowseFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("バックアップ元フォルダ選択"), FCombo->currentText());
    if (chosen.isEmpty()) return;
    // The chosen folder goes through ApplyBrowsedFolder rather than into the combo as it stands.
    FCombo->setEditText(Utf8(ApplyBrowsedFolder(chosen.toStdString())));
  } else {
    // Any other item is applied to the current text by ApplyInDirectItem.
    FCombo->setEditText(Utf8(ApplyInDirectItem(Text(), item)));
  }
  // Tokens that need the user's own words ("(Section)", "(環境変数)") are not expanded yet.
  if (item.Preview == TInDirectPreview::ipClear) {
    // Clearing comes after setEditText, whose change signal has already refreshed the preview, so
    // the clear is what stays on screen.
    FPreview->clear();
  } else {
    RefreshPreview();
  }
}

void TFolderInDirectSetDialog::RefreshPreview() {
  FPreview->setText(Utf8(InDirectPreviewText(Text(), FContext)));
}

}  // namespace kiv
