/*
 * Implements the bridge between a run's worker thread and the window. Ask puts a question in both
 * slots and blocks. Take hands it to the window once. Answer marks it answered under the mutex and
 * wakes the worker. Each TMailboxInteraction method builds one question and treats a false Ask as
 * cancelled.
 */
#include "automation/RunInteraction.h"

#include <utility>

namespace kiv {

std::shared_ptr<TRunQuestion> TRunMailbox::Take() {
  std::lock_guard lock(FMutex);
  // Exchange empties FPosted, so the next timer tick gets null. FOpen stays set, so
  // HasOpenQuestion remains true while the dialog is shown.
  return std::exchange(FPosted, nullptr);
}

void TRunMailbox::Answer(const std::shared_ptr<TRunQuestion>& question) {
  if (!question) return;
  {
    std::lock_guard lock(FMutex);
    // The check and the flag are set under the lock, so an answer cannot slip in after Ask has
    // closed the question. A question that is not the open one is ignored as well.
    if (question != FOpen || question->FIsClosed.load()) return;
    question->FIsAnswered.store(true);
  }
  FProgress.Wake();
}

bool TRunMailbox::HasOpenQuestion() const {
  std::lock_guard lock(FMutex);
  return FOpen != nullptr;
}

bool TRunMailbox::Ask(const std::shared_ptr<TRunQuestion>& question) {
  {
    std::lock_guard lock(FMutex);
    FPosted = question;
    FOpen = question;
  }
  const bool isAnswered = FProgress.WaitUntil([&] { return question->FIsAnswered.load(); });
  std::lock_guard lock(FMutex);
  // A stop closes the question: an answer the window gives afterwards changes nothing.
  question->FIsClosed.store(true);
  // A question the window never took is withdrawn, so a later Take cannot return it.
  if (FPosted == question) FPosted = nullptr;
  FOpen = nullptr;
  return isAnswered && question->FIsAnswered.load();
}

void TMailboxInteraction::ShowError(const std::string& message) {
  auto question = std::make_shared<TRunQuestion>(TRunQuestion::rqError);
  question->Message = message;
  FMailbox.Ask(question);
}

std::optional<std::string> TMailboxInteraction::AskCipherKey() {
  auto question = std::make_shared<TRunQuestion>(TRunQuestion::rqCipherKey);
  // A stop and a cancelled dialog both give no key.
  if (!FMailbox.Ask(question) || !question->IsAccepted) return std::nullopt;
  return question->Key;
}

TOverwriteAnswer TMailboxInteraction::AskOverwrite(const TOverwriteQuestion& overwrite) {
  auto question = std::make_shared<TRunQuestion>(TRunQuestion::rqOverwrite);
  question->Overwrite = overwrite;
  if (!FMailbox.Ask(question)) return TOverwriteAnswer::oaStop;
  return question->OverwriteAnswer;
}

bool TMailboxInteraction::Preview(TBackup& plan) {
  // With preview off, nothing is posted and the run goes on at once.
  if (!FIsPreviewShown) return true;
  auto question = std::make_shared<TRunQuestion>(TRunQuestion::rqPreview);
  question->Plan = &plan;
  return FMailbox.Ask(question) && question->IsAccepted;
}

}  // namespace kiv
