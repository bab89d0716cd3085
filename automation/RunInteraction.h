#pragma once
// Everything a visible run asks of the person at the screen, and tells them, goes through
// TRunInteraction: the message of a failed check (the run then ends), the cipher key of
// encrypted entries that store none, the overwrite question and the preview of the plan.
// A silent run has no interaction and asks nothing.
//
// The run works on a thread of its own, and windows may only be touched from theirs. The
// bridge between the two is TRunMailbox: the worker side (TMailboxInteraction) posts one
// question and waits; the window polls the mailbox on its timer, shows the dialog and
// answers. A stop asked meanwhile (TProgress::RequestStop) wakes the waiting worker, which
// then takes the question as cancelled: the key as not given, the overwrite question as
// oaStop, the preview as cancelled. No window library is involved on either side.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/records/Progress.h"
#include "engine/run/CopyFiles.h"

namespace kiv {

class TBackup;

// The message with which a visible run ends when the key question is cancelled.
inline constexpr const char* kCipherKeyCancelledMessage = "暗号キーを入力してください";

class TRunInteraction {
 public:
  virtual ~TRunInteraction() = default;

  // A check failed (or the log record could not be written): shows Message in an error
  // box and returns once the person has seen it (or the run was stopped meanwhile).
  virtual void ShowError(const std::string& message) = 0;

  // The cipher-key dialog ("暗号キー入力"): the typed key, or nothing when it was cancelled.
  // Asked at most once per run, for the first encrypted entry that stores no key.
  virtual std::optional<std::string> AskCipherKey() = 0;

  // Whether an existing destination file may be overwritten: one of the four answers, or
  // oaStop when the run was stopped while the question was open.
  virtual TOverwriteAnswer AskOverwrite(const TOverwriteQuestion& question) = 0;

  // Shows the plan of a prepared run before anything is written; the person may drop
  // items from it (TBackup::DeleteCopyFileList). True: go on and copy; false: the run ends
  // as a stop does, with no log record. Plan stays untouched by the run meanwhile.
  virtual bool Preview(TBackup& plan) { return true; }
};

// One question of a run, posted by the worker and answered by the window. The window reads
// the kind and its data, and writes the answer before TRunMailbox::Answer.
class TRunQuestion {
 public:
  enum TKind { rqError, rqCipherKey, rqOverwrite, rqPreview };

  explicit TRunQuestion(TKind kind) : Kind(kind) {}

  const TKind Kind;
  std::string Message;           // rqError: the text of the error box
  TOverwriteQuestion Overwrite;  // rqOverwrite: what is asked
  TBackup* Plan = nullptr;       // rqPreview: the plan, left alone by the run while open

  // The answer. rqCipherKey: IsAccepted (OK) and Key; rqOverwrite: OverwriteAnswer;
  // rqPreview: IsAccepted (go on); rqError: nothing.
  bool IsAccepted = false;
  std::string Key;
  TOverwriteAnswer OverwriteAnswer = TOverwriteAnswer::oaNo;

  // True once the worker no longer waits for this question: it was answered, or a stop
  // closed it. A window still showing its dialog then closes it; its answer is ignored.
  bool IsClosed() const { return FIsClosed.load(); }

 private:
  friend class TRunMailbox;
  std::atomic<bool> FIsAnswered{false};
  std::atomic<bool> FIsClosed{false};
};

// The place where a run's one open question waits for the window. One per run; the
// worker and the window hold it by reference for the life of the run.
class TRunMailbox {
 public:
  // Progress carries the run's stop flag, which wakes a waiting worker.
  explicit TRunMailbox(TProgress& progress) : FProgress(progress) {}
  TRunMailbox(const TRunMailbox&) = delete;
  TRunMailbox& operator=(const TRunMailbox&) = delete;

  // --- The window's side (its thread) ---
  // The question posted since the last call, once; null when there is none. The window
  // calls this from its timer, shows the dialog and then calls Answer.
  std::shared_ptr<TRunQuestion> Take();
  // Hands the answer written into Question to the waiting worker. Ignored when the
  // question was already closed by a stop.
  void Answer(const std::shared_ptr<TRunQuestion>& question);
  // True while a question is posted or shown and not yet answered.
  bool HasOpenQuestion() const;

  // --- The worker's side ---
  // Posts Question and waits until the window answers it or a stop is requested. True
  // when it was answered; false on a stop (the question is then closed and its answer
  // fields stay as they were).
  bool Ask(const std::shared_ptr<TRunQuestion>& question);

 private:
  TProgress& FProgress;
  mutable std::mutex FMutex;
  std::shared_ptr<TRunQuestion> FPosted;  // posted, not yet taken
  std::shared_ptr<TRunQuestion> FOpen;    // posted or taken, not yet answered
};

// The worker side of the bridge: each question goes into Mailbox and waits there.
class TMailboxInteraction : public TRunInteraction {
 public:
  explicit TMailboxInteraction(TRunMailbox& mailbox) : FMailbox(mailbox) {}

  void ShowError(const std::string& message) override;
  std::optional<std::string> AskCipherKey() override;
  TOverwriteAnswer AskOverwrite(const TOverwriteQuestion& question) override;
  bool Preview(TBackup& plan) override;
  // Whether the preview is shown at all; off (the default) until a window can show it,
  // so that Preview goes straight on.
  void SetIsPreviewShown(bool value) { FIsPreviewShown = value; }

 private:
  TRunMailbox& FMailbox;
  bool FIsPreviewShown = false;
};

}  // namespace kiv
