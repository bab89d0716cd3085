/*
 * Lets the user turn each function entry on or off with check boxes, backed by a
 * TFunctionSelectModel that is loaded from and stored back to the environment. ShowChecks copies
 * the model to the boxes, ReadChecks copies the boxes to the model, and each menu change is
 * wrapped by both so that hand-made ticks are not lost. Each group box and the dialog itself carry
 * check-all and uncheck-all actions. A separate function shows the notice dialog and returns the
 * state of its opt-out box.
 */
#include "ui/FunctionSelectDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "settings/EnvironData.h"
#include "ui/app/DialogButtons.h"

namespace kiv {

namespace {

QString Text(std::string_view text) {
  // The length is passed explicitly, so the view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Long explanations stay readable this long.
constexpr int kHintMilliseconds = 10000;

}  // namespace

TFunctionSelectDialog::TFunctionSelectDialog(QWidget* parent, TEnvironData& environ)
    : QDialog(parent), FEnviron(environ) {
  setObjectName(QStringLiteral("FunctionSelectDialog"));
  setWindowTitle(QStringLiteral("機能表示設定"));
  FModel.Load(environ);

  // "Check all" and "uncheck all" on a widget, for one group or (no group) for every one.
  const auto addCheckAllMenu = [this](QWidget* widget, const TFunctionGroup* group) {
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const bool checked : {true, false}) {
      auto* action = new QAction(checked ? QStringLiteral("すべてチェックする")
                                         : QStringLiteral("すべてのチェックを外す"), widget);
      action->setObjectName(checked ? QStringLiteral("CheckAllItem") : QStringLiteral("UncheckAllItem"));
      const bool isGroup = group != nullptr;
      // The group is copied by value because the pointer refers to the constructor's loop
      // variable. fgMenu is not used when isGroup is false.
      const TFunctionGroup which = isGroup ? *group : TFunctionGroup::fgMenu;
      connect(action, &QAction::triggered, this, [this, checked, isGroup, which] {
        // Reading the boxes first keeps unsaved ticks in the other groups before the model
        // changes.
        ReadChecks();
        if (isGroup) {
          FModel.SetGroup(which, checked);
        } else {
          FModel.SetAll(checked);
        }
        ShowChecks();
      });
      widget->addAction(action);
    }
  };

  auto* intro = new QLabel(QStringLiteral("各機能の設定項目(またはメニュー)の表示・非表示を選択してください"), this);
  intro->setObjectName(QStringLiteral("Label1"));
  auto* groups = new QHBoxLayout;
  const auto& switches = FunctionSwitches();
  // Slots are indexed by position in FunctionSwitches, and each group's loop fills the slots of
  // its own switches.
  FChecks.resize(switches.size());
  for (const TFunctionGroup group :
       {TFunctionGroup::fgBackupSetting, TFunctionGroup::fgEnvironSetting, TFunctionGroup::fgMenu}) {
    auto* box = new QGroupBox(Text(FunctionGroupCaption(group)), this);
    box->setObjectName(Text(FunctionGroupName(group)));
    addCheckAllMenu(box, &group);
    auto* boxLayout = new QVBoxLayout(box);
    for (size_t i = 0; i < switches.size(); ++i) {
      const TFunctionSwitch& s = switches[i];
      if (s.Group != group) continue;
      auto* check = new QCheckBox(Text(s.Caption), box);
      check->setObjectName(Text(s.CheckName));
      // CRLF breaks in the hint text become plain LF for the tool tip.
      check->setToolTip(Text(s.Hint).replace(QLatin1String("\r\n"), QLatin1String("\n")));
      check->setToolTipDuration(kHintMilliseconds);
      // A switch without a setting has nothing to show or hide.
      check->setVisible(s.Flag != nullptr);
      boxLayout->addWidget(check);
      FChecks[i] = check;
    }
    boxLayout->addStretch(1);
    // Only the backup-setting group takes extra width when the dialog grows.
    groups->addWidget(box, group == TFunctionGroup::fgBackupSetting ? 1 : 0);
  }
  // The dialog-wide menu has no group, so its actions change every switch through SetAll.
  addCheckAllMenu(this, nullptr);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(groups);
  layout->addWidget(CreateOkCancelButtons(this));
  ShowChecks();
}

void TFunctionSelectDialog::ShowChecks() {
  for (size_t i = 0; i < FChecks.size(); ++i) FChecks[i]->setChecked(FModel.IsChecked(i));
}

void TFunctionSelectDialog::ReadChecks() {
  for (size_t i = 0; i < FChecks.size(); ++i) FModel.SetChecked(i, FChecks[i]->isChecked());
}

void TFunctionSelectDialog::accept() {
  // The model holds only what the last ReadChecks or menu action put there, so the boxes are read
  // before Store.
  ReadChecks();
  FModel.Store(FEnviron);
  QDialog::accept();
}

bool ShowFunctionSelectNotice(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("FunctionSelectAttentionDialog"));
  dialog.setWindowTitle(QString::fromUtf8(kFunctionNoticeCaption));
  auto* layout = new QVBoxLayout(&dialog);
  for (const char* line : kFunctionNoticeLines) {
    layout->addWidget(new QLabel(QString::fromUtf8(line), &dialog));
  }
  auto* noMore = new QCheckBox(QString::fromUtf8(kFunctionNoticeNoMore), &dialog);
  noMore->setObjectName(QStringLiteral("CheckBox"));
  layout->addWidget(noMore);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  // The notice has only OK, and its result is ignored. Whether it is closed by OK or by the
  // window, the state of the check box is what gets returned.
  dialog.exec();
  return noMore->isChecked();
}

}  // namespace kiv
