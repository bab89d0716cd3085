#pragma once
// Helpers for widget tests under the offscreen platform: answering modal dialogs. A modal
// dialog runs its own loop, so a test cannot answer it after the call that opens it; a
// TModalAnswers polls QApplication::activeModalWidget() from a timer and hands each new
// modal widget to the next answer of its script, in order.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kiv::test {

class TModalAnswers {
 public:
  using TAnswer = std::function<void(QWidget* modal)>;

  TModalAnswers() {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  ~TModalAnswers() { FTimer.stop(); }
  TModalAnswers(const TModalAnswers&) = delete;
  TModalAnswers& operator=(const TModalAnswers&) = delete;

  void Add(TAnswer answer) { FAnswers.push_back(std::move(answer)); }
  // Object name and caption of every modal widget seen ("ConfirmBox 確認"), in order. A
  // modal widget with no answer left is rejected and recorded with "unexpected ".
  const std::vector<std::string>& Seen() const { return FSeen; }
  bool IsDone() const { return FAnswers.empty(); }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == FLast) return;
    FLast = modal;
    std::string seen = modal->objectName().toStdString() + " " + modal->windowTitle().toStdString();
    if (FAnswers.empty()) {
      FSeen.push_back("unexpected " + seen);
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    FSeen.push_back(seen);
    TAnswer answer = std::move(FAnswers.front());
    FAnswers.pop_front();
    answer(modal);
  }

  QTimer FTimer;
  std::deque<TAnswer> FAnswers;
  QPointer<QWidget> FLast;
  std::vector<std::string> FSeen;
};

// Presses Button of a message box.
inline TModalAnswers::TAnswer Press(QMessageBox::StandardButton button) {
  return [button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box != nullptr && box->button(button) != nullptr) {
      box->button(button)->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    }
  };
}

// Cancels any dialog.
inline TModalAnswers::TAnswer Reject() {
  return [](QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  };
}

// Types Text into the line edit named Field and presses OK.
inline TModalAnswers::TAnswer Type(const char* field, const std::string& text) {
  return [field, text](QWidget* modal) {
    if (auto* edit = modal->findChild<QLineEdit*>(QLatin1String(field))) {
      edit->setText(QString::fromStdString(text));
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->accept();
  };
}

}  // namespace kiv::test
