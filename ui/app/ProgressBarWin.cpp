/*
 * Shows a worker's progress without being told of it: a timer started in the constructor calls
 * Poll every kPollInterval ms, and Poll compares the progress generation with the last one drawn
 * and redraws only on change. Stop, pause, Escape and closing act only on the shared
 * TPolledProgress; neither Escape nor closing hides the window.
 */
#include "ui/app/ProgressBarWin.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kiv {

namespace {

const char* const kDefaultCaption = "コピー中";
const char* const kPauseCaption = "一時停止";
const char* const kResumeCaption = "再開";

}  // namespace

TProgressBarForm::TProgressBarForm(TPolledProgress& progress, QWidget* parent)
    : QDialog(parent), FProgress(progress) {
  setObjectName(QStringLiteral("ProgressBarForm"));
  setWindowTitle(QString::fromUtf8(kDefaultCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(false);

  FStateLabel = new QLabel(this);
  FStateLabel->setObjectName(QStringLiteral("StateLabel"));
  FStateLabel->setMinimumWidth(397);
  FStateLabel->setTextFormat(Qt::PlainText);
  FProgressBar = new QProgressBar(this);
  FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
  FStopBtn = new QPushButton(QStringLiteral("中止"), this);
  FStopBtn->setObjectName(QStringLiteral("StopBtn"));
  // Without auto-default, Enter in the window presses neither Stop nor Pause.
  FStopBtn->setAutoDefault(false);
  FHaltBtn = new QPushButton(QString::fromUtf8(kPauseCaption), this);
  FHaltBtn->setObjectName(QStringLiteral("HaltBtn"));
  FHaltBtn->setAutoDefault(false);
  connect(FStopBtn, &QPushButton::clicked, this, &TProgressBarForm::Stop);
  connect(FHaltBtn, &QPushButton::clicked, this, &TProgressBarForm::TogglePause);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FStopBtn);
  buttons->addWidget(FHaltBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FStateLabel);
  layout->addWidget(FProgressBar);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  resize(423, 120);

  FTimer = new QTimer(this);
  FTimer->setInterval(kPollInterval);
  connect(FTimer, &QTimer::timeout, this, &TProgressBarForm::Poll);
  FTimer->start();
}

void TProgressBarForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Draws at once on showing rather than up to one poll interval later.
  Poll();
}

void TProgressBarForm::Poll() {
  // Cheap check first; the full state is read only when its generation moved. FShownGeneration
  // starts at all ones, so the first Poll draws for any other generation.
  if (FProgress.Generation() == FShownGeneration) return;
  const TPolledProgress::TState state = FProgress.State();
  // The snapshot's own generation is remembered, not the one read above, so a change between the
  // two reads is drawn on the next poll.
  FShownGeneration = state.Generation;
  ++FRepaintCount;
  const QString caption = state.Caption.empty() ? QString::fromUtf8(kDefaultCaption)
                                                : QString::fromStdString(state.Caption);
  // Every setter is guarded by a comparison, so an unchanged value costs no repaint.
  if (windowTitle() != caption) setWindowTitle(caption);
  SetStateText(QString::fromStdString(state.Text));
  // Unknown progress (scanning, zip members) shows the busy bar instead of a frozen 0 %.
  if (state.IsMarquee) {
    // A range of 0 to 0 makes the bar show its busy animation.
    if (FProgressBar->maximum() != 0) FProgressBar->setRange(0, 0);
  } else {
    if (FProgressBar->maximum() != 100) FProgressBar->setRange(0, 100);
    const int percent = state.Percent();
    if (FProgressBar->value() != percent) FProgressBar->setValue(percent);
  }
  FStopBtn->setEnabled(state.IsStopEnabled);
}

void TProgressBarForm::SetStateText(const QString& text) {
  if (text == FStateText) return;
  FStateText = text;
  // Long paths lose their middle, so both the drive and the file name stay readable.
  const int width = std::max(FStateLabel->width(), FStateLabel->minimumWidth());
  // Before layout the label can be narrower than its minimum, so the larger width is used for
  // eliding; the tooltip keeps the full text.
  FStateLabel->setText(FStateLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
  FStateLabel->setToolTip(text);
}

void TProgressBarForm::Stop() {
  // Some steps must not be cut short (history expiry); they disable the stop button, and
  // Escape and closing follow the button.
  if (FStopBtn->isEnabled()) FProgress.RequestStop();
}

void TProgressBarForm::TogglePause() {
  // FIsHalting and the button text flip together; the worker learns of it only through SetPaused.
  if (!FIsHalting) {
    FIsHalting = true;
    FHaltBtn->setText(QString::fromUtf8(kResumeCaption));
    FProgress.SetPaused(true);
  } else {
    FIsHalting = false;
    FHaltBtn->setText(QString::fromUtf8(kPauseCaption));
    FProgress.SetPaused(false);
  }
}

void TProgressBarForm::reject() { Stop(); }

void TProgressBarForm::closeEvent(QCloseEvent* event) {
  // The run decides when it has ended; closing only asks it to stop.
  Stop();
  event->ignore();
}

}  // namespace kiv
