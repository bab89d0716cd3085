/*
 * Copies a run's entries into the outcome, and chooses the end-of-run display from the switches.
 */
#include "automation/RunOutcome.h"

namespace kiv {

TRunOutcome::TRunOutcome(const TBackupInfoList& entries, const TEnvironData& environ,
                         std::string settingsFileName)
    : FEnviron(environ), FSettingsFileName(std::move(settingsFileName)) {
  // Each entry is assigned into a new object owned by FEntries, so the run never reads the
  // caller's list.
  for (int i = 0; i < entries.Count(); ++i) {
    auto copy = std::make_unique<TBackupInfo>();
    copy->Assign(entries[i]);
    FEntries.Add(std::move(copy));
  }
}

TResultDisplay ResultDisplayOf(const TRunSwitches& switches, bool isSimpleResult,
                               bool hasFailedFiles) {
  // Checks run in order. With IsResultView and IsPreview on, zero failures give rdNone and one
  // failure gives rdResultWindow.
  if (!switches.IsResultView) return TResultDisplay::rdNone;
  if (switches.IsMemorySaving || isSimpleResult) return TResultDisplay::rdSimple;
  // After a preview the person has seen the plan: only failures are news.
  if (switches.IsPreview && !hasFailedFiles) return TResultDisplay::rdNone;
  return TResultDisplay::rdResultWindow;
}

}  // namespace kiv
