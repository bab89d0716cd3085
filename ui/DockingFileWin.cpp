/*
 * Builds the shared pane window and carries its layout and tree font in and out. The constructor
 * sets up a top panel and a QMainWindow used as the dock area. exec places the window, has the
 * subclass add panes through AddPane, builds their trees, restores the dock state and floating
 * panes, lets the subclass pick the visible panes, and then fills the font chooser. done writes
 * the window geometry, pane placements and dock state back into Layout. ResetLayout deletes every
 * dock and repeats the pane build.
 */
#include "ui/DockingFileWin.h"

#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/DesktopPlacement.h"
#include "ui/LabelFileListWin.h"

namespace kiv {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

TWindowRect RectOf(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

TDockingFileForm::TDockingFileForm(TDockWindowKind kind, QWidget* parent)
    : QDialog(parent), FKind(kind) {
  setWindowTitle(QStringLiteral("ファイル"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  // The starting size applies only until exec places the window from Layout.
  resize(635, 412);
  FMainLayout = new QVBoxLayout(this);
  FMainLayout->setContentsMargins(0, 0, 0, 0);
  FMainLayout->setSpacing(0);

  FTopPanel = new QWidget(this);
  FTopPanel->setObjectName(QStringLiteral("TopPanel"));
  FTopPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter turns a double click on the top panel into the font chooser toggle.
  FTopPanel->installEventFilter(this);
  auto* top = new QHBoxLayout(FTopPanel);
  top->setContentsMargins(4, 2, 4, 2);
  FFontNameCombo = new QComboBox(FTopPanel);
  FFontNameCombo->setObjectName(QStringLiteral("FontNameCombo"));
  FFontNameCombo->setMaxVisibleItems(16);
  FFontSizeCombo = new QComboBox(FTopPanel);
  FFontSizeCombo->setObjectName(QStringLiteral("FontSizeCombo"));
  // The size combo is editable so any number can be typed; FontChanged ignores text that is not a
  // positive integer.
  FFontSizeCombo->setEditable(true);
  FFontSizeCombo->setMaxVisibleItems(16);
  for (int size : {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 22, 24, 26, 28, 30, 36, 48, 72}) {
    FFontSizeCombo->addItem(QString::number(size));
  }
  top->addWidget(FFontNameCombo);
  top->addWidget(FFontSizeCombo);
  top->addStretch();
  // The choosers stay hidden until exec applies IsSelectFontFileListWindow.
  FFontNameCombo->hide();
  FFontSizeCombo->hide();
  FMainLayout->addWidget(FTopPanel);

  auto* menu = new QMenu(this);
  QAction* fontItem = menu->addAction(QStringLiteral("フォント(&F)"));
  fontItem->setObjectName(QStringLiteral("FontItem"));
  connect(fontItem, &QAction::triggered, this,
          [this] { SetFontChoosersVisible(!IsSelectFontFileListWindow); });
  menu->addSeparator();
  QAction* resetItem = menu->addAction(QStringLiteral("表示をリセット(&R)"));
  resetItem->setObjectName(QStringLiteral("ResetWindowItem"));
  connect(resetItem, &QAction::triggered, this, &TDockingFileForm::ResetLayout);
  connect(FTopPanel, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(FTopPanel->mapToGlobal(at)); });
  connect(FFontNameCombo, &QComboBox::activated, this, &TDockingFileForm::FontChanged);
  // activated fires only on a user choice, but currentTextChanged also fires on code's
  // setCurrentText, which is why FIsFilling guards FontChanged.
  connect(FFontSizeCombo, &QComboBox::currentTextChanged, this, &TDockingFileForm::FontChanged);

  // The dock area: a main window used as a plain widget, so panes dock, float and nest.
  FDockPanel = new QMainWindow(this);
  FDockPanel->setWindowFlags(Qt::Widget);  // its constructor always makes a window
  FDockPanel->setObjectName(QStringLiteral("DockPanel"));
  FDockPanel->setDockNestingEnabled(true);
  FDockPanel->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                             QMainWindow::AllowTabbedDocks);
  FMainLayout->addWidget(FDockPanel, 1);
}

TDockingFileForm::~TDockingFileForm() = default;

TLabelFileListForm* TDockingFileForm::AddPane(const char* name, const std::string& title,
                                              TPanePlacement* placement,
                                              Qt::DockWidgetArea area) {
  auto* dock = new QDockWidget(Text(title), FDockPanel);
  // saveState and restoreState match docks by object name, so each dock needs a stable one, formed
  // as Name + "Dock"; Pane and Dock look panes up by the form's name.
  dock->setObjectName(QString::fromLatin1(name) + QStringLiteral("Dock"));
  // The features leave out DockWidgetClosable, so a pane can be moved or floated but not closed by
  // the user.
  dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  auto* form = new TLabelFileListForm(dock);
  form->setObjectName(QString::fromLatin1(name));
  form->SetLabelTitle(title);
  // All panes share the window's single Marks.
  form->Marks = &Marks;
  dock->setWidget(form);
  FDockPanel->addDockWidget(area, dock);
  // A pane the user pulls out gets a size one can work with.
  connect(dock, &QDockWidget::topLevelChanged, dock, [dock](bool isFloating) {
    // This runs only when a shown pane starts floating, not for a dock that is hidden.
    if (isFloating && dock->isVisible()) dock->resize(TDockLayout::kPaneWidth, TDockLayout::kPaneHeight);
  });
  // Placement may be null; such a pane's floating state and rect are neither saved nor restored.
  FPanes.push_back({dock, form, placement});
  return form;
}

// Linear search by the form's object name; the first pane with that name wins.
TLabelFileListForm* TDockingFileForm::Pane(const char* name) const {
  for (const TPane& pane : FPanes) {
    if (pane.Form->objectName() == QLatin1String(name)) return pane.Form;
  }
  return nullptr;
}

QDockWidget* TDockingFileForm::Dock(const char* name) const {
  for (const TPane& pane : FPanes) {
    if (pane.Form->objectName() == QLatin1String(name)) return pane.Dock;
  }
  return nullptr;
}

void TDockingFileForm::BuildPanes() {
  CreatePanes();
  // The font is set before the trees are built, so they are built with it.
  ApplyTreeFont();
  for (const TPane& pane : FPanes) {
    pane.Form->BuildTree();
    pane.Form->DisplayLabel();
  }
}

int TDockingFileForm::exec() {
  // Placement comes first. The panes must exist before restoreState can match them, and
  // UpdatePanes runs after it so that its choice of visible panes overrides the restored state.
  PlaceOnDesktop(*this, Layout.Window);
  BuildPanes();
  LoadDockingLayout();
  UpdatePanes();
  FillFontChooser();
  SetFontChoosersVisible(IsSelectFontFileListWindow);
  return QDialog::exec();
}

void TDockingFileForm::LoadDockingLayout() {
  if (!Layout.State.empty()) {
    // With an empty State the panes stay in the areas AddPane gave them.
    FDockPanel->restoreState(QByteArray(Layout.State.data(), static_cast<int>(Layout.State.size())));
  }
  for (const TPane& pane : FPanes) {
    // Floating panes are set after the dock state and placed with their stored rect on the current
    // desktop.
    if (pane.Placement == nullptr || !pane.Placement->IsFloating) continue;
    pane.Dock->setFloating(true);
    PlaceOnDesktop(*pane.Dock, pane.Placement->Rect);
  }
}

void TDockingFileForm::SaveDockingLayout() {
  // Saved in done, so both OK and cancel write the layout back.
  Layout.Window = RectOf(geometry());
  for (const TPane& pane : FPanes) {
    if (pane.Placement == nullptr) continue;
    pane.Placement->IsFloating = pane.Dock->isFloating();
    pane.Placement->Rect = RectOf(pane.Dock->geometry());
  }
  const QByteArray state = FDockPanel->saveState();
  Layout.State.assign(state.constData(), static_cast<size_t>(state.size()));
}

void TDockingFileForm::done(int result) {
  SaveDockingLayout();
  QDialog::done(result);
}

void TDockingFileForm::ResetLayout() {
  Layout.Reset();
  resize(TDockLayout::kResetWidth, TDockLayout::kResetHeight);
  for (const TPane& pane : FPanes) {
    // Each form is a child of its dock and is deleted with it; pointers returned earlier by Pane
    // or Dock no longer hold.
    FDockPanel->removeDockWidget(pane.Dock);
    delete pane.Dock;
  }
  FPanes.clear();
  // LoadDockingLayout is not called here, so the docks stay in the areas AddPane gives them.
  BuildPanes();
  UpdatePanes();
}

bool TDockingFileForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FTopPanel && event->type() == QEvent::MouseButtonDblClick) {
    SetFontChoosersVisible(!IsSelectFontFileListWindow);
    // Returning true consumes the double click.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TDockingFileForm::SetFontChoosersVisible(bool visible) {
  IsSelectFontFileListWindow = visible;
  FFontNameCombo->setVisible(visible);
  FFontSizeCombo->setVisible(visible);
}

void TDockingFileForm::FillFontChooser() {
  // FIsFilling stops FontChanged while the combos are cleared and refilled.
  FIsFilling = true;
  FFontNameCombo->clear();
  if (SelectFontList != nullptr && !SelectFontList->empty()) {
    for (const std::string& name : *SelectFontList) FFontNameCombo->addItem(Text(name));
    // Recent names come first, then a separator line, then every installed family, so a recent
    // name appears twice.
    FFontNameCombo->addItem(QString::fromLatin1(kFontSeparatorLine));
  }
  FFontNameCombo->addItems(QFontDatabase::families());
  // A FontName that is not listed gives index -1, and FontChanged then does nothing until a name
  // is chosen.
  FFontNameCombo->setCurrentIndex(FFontNameCombo->findText(Text(FontName)));
  // A FontSize of 0 leaves the size box blank.
  FFontSizeCombo->setCurrentText(FontSize > 0 ? QString::number(FontSize) : QString());
  FIsFilling = false;
}

void TDockingFileForm::ChooseFont(const std::string& name, int size) {
  FFontNameCombo->setCurrentText(Text(name));
  FFontSizeCombo->setCurrentText(QString::number(size));
  // Programmatic changes do not emit activated, so FontChanged is called directly.
  FontChanged();
}

void TDockingFileForm::FontChanged() {
  if (FIsFilling || FFontNameCombo->currentIndex() < 0) return;
  const std::string name = FFontNameCombo->currentText().toStdString();
  // Choosing the separator line keeps the old name while a new size can still apply. For example,
  // with the separator line chosen and "14" typed, FontName stays as it was and FontSize becomes
  // 14.
  if (name != kFontSeparatorLine) FontName = name;
  bool isNumber = false;
  const int size = FFontSizeCombo->currentText().toInt(&isNumber);
  if (isNumber && size > 0) FontSize = size;  // text that is no size keeps the old one
  // With no font name yet, the default tree font stays.
  if (FontName.empty()) return;
  ApplyTreeFont();
  if (SelectFontList != nullptr) {
    PromoteRecentFont(*SelectFontList, FontName);
    FillFontChooser();
    // After the refill, index 0 is the first recent name. setCurrentIndex does not emit activated,
    // so this does not call FontChanged again.
    FFontNameCombo->setCurrentIndex(0);
  }
}

void TDockingFileForm::ApplyTreeFont() {
  if (FontName.empty()) return;
  QFont font(Text(FontName));
  // A size of 0 keeps QFont's default point size.
  if (FontSize > 0) font.setPointSize(FontSize);
  for (const TPane& pane : FPanes) pane.Form->SetTreeFont(font);
}

}  // namespace kiv
