#pragma once
// What the entry-dialog tests share: an entry with every option set, clicking controls by
// object name, and modal answers that press the dialogs' own OK or read a message box.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <string>

#include "UiTestSupport.h"
#include "settings/BackupInfo.h"
#include "settings/EnvironData.h"

namespace kiv::test {

// Every option away from its default; Source, Dest and History are folders of the test.
inline std::unique_ptr<TBackupInfo> FullEntry(const std::string& source, const std::string& dest,
                                              const std::string& history) {
  auto entry = std::make_unique<TBackupInfo>();
  entry->Title = "全部の設定";
  entry->InputSourceFolder = source;
  entry->InputDestFolder = dest;
  entry->IsSubFolder = false;
  entry->IsHighSpeedFileCheck = false;
  entry->BackupCondition = {.BackupType = btAlways, .IsNew = false, .IsTime = false,
                            .IsSize = false, .IsDifferTime = true, .IsMirroring = true};
  entry->SubJectFileCondition.ConditionList = {"*.txt", "報告*.DOC"};
  entry->SubJectFileCondition.NoConditionList = {"~*"};
  entry->SubJectFolderCondition.NoConditionList = {"cache", source + "/tmp"};
  entry->IsRecycleBin = true;
  entry->IsOverrideHistory = true;
  entry->OverrideHistoryFormat = "'世代' yyyy-mm-dd hh";
  entry->OverrideHistoryPeriod = 30;
  entry->IsOverrideHistoryFolder = true;
  entry->InputOverrideHistoryFolder = history;
  entry->IsOverrideWarning = true;
  entry->IsArchiver = true;
  entry->ArchiverFileName = "週次.zip";
  entry->ArchiverMode = amIncrement;
  entry->IsCipher = true;
  entry->CipherKind = ctCipherDecode;
  entry->CipherKey = "key-1234";
  entry->IsDestFileProtection = true;
  entry->IsNetworkLogin = true;
  entry->IsNetworkLogoff = true;
  entry->NetworkLoginName = "user";
  entry->NetworkLoginPassword = "pass-dest";
  entry->IsSourceNetworkLogin = true;
  entry->IsSourceNetworkLogoff = true;
  entry->SourceNetworkLoginName = "source-user";
  entry->SourceNetworkLoginPassword = "pass-source";
  entry->IsVolumeLabelCheck = true;
  entry->VolumeLabel = "BACKUP";
  entry->IsVolumeShadowCopy = true;
  return entry;
}

// Every view switch of the details dialog on or off.
inline void SetViews(TEnvironData& environ, bool on) {
  for (bool TEnvironData::*view :
       {&TEnvironData::IsMirroringView, &TEnvironData::IsFileCheckHighSpeedView,
        &TEnvironData::IsOverrideWarningView, &TEnvironData::IsDestFileProtectionView,
        &TEnvironData::IsVolumeShadowCopyView, &TEnvironData::IsOverrideHistoryView,
        &TEnvironData::IsSubjectFolderListView, &TEnvironData::IsArchiverBackupView,
        &TEnvironData::IsCipherView, &TEnvironData::IsVolumeLabelCheckView,
        &TEnvironData::IsNetworkLoginView}) {
    environ.*view = on;
  }
}

template <typename TWidget = QWidget>
TWidget* Child(QObject* parent, const char* name) {
  return parent->findChild<TWidget*>(QLatin1String(name));
}

inline void Click(QObject* parent, const char* name) {
  auto* button = Child<QAbstractButton>(parent, name);
  if (button == nullptr) {
    ADD_FAILURE() << "no button " << name;
    return;
  }
  button->click();
}

// Drags Paths from the file manager onto Target, a control of Dialog, and drops them there.
inline void DropOn(QWidget* dialog, QWidget* target, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  data.setUrls(urls);
  const QPoint point = target->mapTo(dialog, target->rect().center());
  QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog, &enter);
  QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog, &drop);
}

// The action of a popup menu by its caption.
inline QAction* MenuAction(QObject* parent, const char* menuName, const QString& caption) {
  if (auto* menu = Child<QMenu>(parent, menuName)) {
    for (QAction* action : menu->actions()) {
      if (action->text() == caption) return action;
    }
  }
  ADD_FAILURE() << "no action in " << menuName;
  return nullptr;
}

// Presses the dialog's own OK button (its accept() runs its checks).
inline TModalAnswers::TAnswer PressOk() {
  return [](QWidget* modal) {
    if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("OKBtn"))) ok->click();
  };
}

// Records a message box's text into Text and presses its OK.
inline TModalAnswers::TAnswer ReadBox(std::vector<std::string>& texts) {
  return [&texts](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      texts.push_back(box->text().toStdString());
      box->button(QMessageBox::Ok)->click();
    }
  };
}

// Types Text into the editable combo box named Field and presses the dialog's OK.
inline TModalAnswers::TAnswer TypeCombo(const char* field, const std::string& text) {
  return [field, text](QWidget* modal) {
    if (auto* combo = modal->findChild<QComboBox*>(QLatin1String(field))) {
      combo->setEditText(QString::fromStdString(text));
    }
    PressOk()(modal);
  };
}

}  // namespace kiv::test
