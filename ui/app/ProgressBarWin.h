#pragma once
// "コピー中": the progress window every long operation of the suite shows. It never hears
// from the working thread: a ~100 ms timer polls a TPolledProgress and redraws only when
// the progress changed, so a run of a million small files costs the window at most ten
// repaints a second. Stop and pause act on the same progress object, which the worker
// checks between files and inside copies.
//
// Stop ("中止", Escape, closing the window) asks the worker to stop; the window stays
// until its owner, having seen the run end, hides or deletes it. Pause ("一時停止") holds
// the worker at its next check and turns into "再開"; stop while paused ends the pause
// (the button keeps "再開").

#include <QDialog>
#include <cstdint>

#include "engine/records/PolledProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kiv {

class TProgressBarForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPollInterval = 100;  // ms

  // Progress must outlive the window.
  explicit TProgressBarForm(TPolledProgress& progress, QWidget* parent = nullptr);

  // Reads the progress and redraws what changed; the timer calls it, tests may too.
  void Poll();
  void Stop();
  // Pauses or resumes (the pause button).
  void TogglePause();

  bool IsStop() const { return FProgress.IsStop(); }
  bool IsHalting() const { return FIsHalting; }
  // The progress of the work this window shows.
  TPolledProgress& Progress() const { return FProgress; }
  // How often the window redrew since it was made (for tests and the benchmark).
  int RepaintCount() const { return FRepaintCount; }

 public slots:
  // Escape.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetStateText(const QString& text);

  TPolledProgress& FProgress;
  QLabel* FStateLabel;
  QProgressBar* FProgressBar;
  QPushButton* FStopBtn;
  QPushButton* FHaltBtn;
  QTimer* FTimer;
  QString FStateText;
  uint64_t FShownGeneration = ~uint64_t{0};
  bool FIsHalting = false;
  int FRepaintCount = 0;
};

}  // namespace kiv
