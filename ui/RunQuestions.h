#pragma once
// The window's half of a visible run's questions: on each tick of the window's run timer
// it takes the question the working run posted into its mailbox, shows the dialog (error
// box, "暗号キー入力", the overwrite question) and answers. A dialog runs its own event
// loop, so the timer ticks on meanwhile: those ticks only look whether a stop closed the
// open question, and then close its dialog. The working thread never touches a widget.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace kiv {

class TRunMailbox;
class TRunQuestion;

class TRunQuestions : public QObject {
  Q_OBJECT

 public:
  // Dialogs open over Parent (the progress window while it is shown).
  explicit TRunQuestions(QWidget* parent);

  void SetParentWidget(QWidget* parent) { FParent = parent; }
  // Answers the posted question, if any. Returns at once while a dialog is open.
  void Poll(TRunMailbox& mailbox);
  // A dialog of a question is open.
  bool IsAsking() const { return FQuestion != nullptr; }
  // Shows the preview of a plan; true: go on and copy. Unset, the run goes on.
  std::function<bool(TRunQuestion& question)> OnPreview;

 private:
  void Ask(TRunMailbox& mailbox, const std::shared_ptr<TRunQuestion>& question);

  QPointer<QWidget> FParent;
  QPointer<QDialog> FDialog;
  std::shared_ptr<TRunQuestion> FQuestion;
};

}  // namespace kiv
