/*
 * Moves each window's placement between its TAppData fields and a TDockLayout through a single
 * Exchange table, used in both directions, so Load and Store always agree on which fields belong
 * to which window. Reset restores the default size and layout, PlaceStored decides which parts of
 * a stored rectangle a window takes on a desktop, and PromoteRecentFont keeps the recently chosen
 * fonts in order. The preview window has no error pane, so its Exchange leaves layout.Error
 * untouched.
 */
#include "ui/model/DockLayout.h"

#include <algorithm>

namespace kiv {

namespace {

// With isStore the pane is written into the two TAppData fields; otherwise those fields are read
// into the pane.
void CopyPane(TPanePlacement& pane, TWindowRect& rect, bool& floating, bool isStore) {
  if (isStore) {
    rect = pane.Rect;
    floating = pane.IsFloating;
  } else {
    pane.Rect = rect;
    pane.IsFloating = floating;
  }
}

// One table of the TAppData fields of each window, read or written.
void Exchange(TDockLayout& layout, TAppData& a, TDockWindowKind kind, bool isStore) {
  const bool isPreview = kind == TDockWindowKind::dkPreview;
  TWindowRect& window = isPreview ? a.PreviewWindow : a.BackupResultWindow;
  std::string& state = isPreview ? a.PreviewDockingWindowInfo : a.BackupResultDockingWindowInfo;
  if (isStore) {
    window = layout.Window;
    state = layout.State;
  } else {
    layout.Window = window;
    layout.State = state;
  }
  if (isPreview) {
    CopyPane(layout.Copy, a.PreviewCopyWindow, a.PreviewCopyWindowFloating, isStore);
    CopyPane(layout.Mirroring, a.PreviewMirroringWindow, a.PreviewMirroringWindowFloating,
             isStore);
    return;
  }
  CopyPane(layout.Copy, a.BackupResultCopyWindow, a.BackupResultCopyWindowFloating, isStore);
  CopyPane(layout.Mirroring, a.BackupResultMirroringWindow,
           a.BackupResultMirroringWindowFloating, isStore);
  CopyPane(layout.Error, a.BackupResultErrorWindow, a.BackupResultErrorWindowFloating, isStore);
}

}  // namespace

TDockLayout TDockLayout::Load(const TAppData& appData, TDockWindowKind kind) {
  TDockLayout layout;
  // With isStore false Exchange writes only into layout, so appData's fields are only read.
  Exchange(layout, const_cast<TAppData&>(appData), kind, false);
  return layout;
}

void TDockLayout::Store(TAppData& appData, TDockWindowKind kind) const {
  // With isStore true Exchange writes only into appData, so this layout is only read.
  Exchange(const_cast<TDockLayout&>(*this), appData, kind, true);
}

void TDockLayout::Reset() {
  Window.Width = kResetWidth;
  Window.Height = kResetHeight;
  // Left and Top are left alone, so the window keeps its position; an empty State stands for the
  // default docking.
  Copy = Mirroring = Error = TPanePlacement{};
  State.clear();
}

TPlacement PlaceStored(const TWindowRect& stored, const TWindowRect& desktop) {
  TPlacement placement;
  // A stored rectangle with zero width or height leaves IsApplied false, so the window keeps its
  // own size and position.
  if (stored.Width == 0 || stored.Height == 0) return placement;
  placement.IsApplied = true;
  const int32_t bottom = desktop.Top + desktop.Height;
  const int32_t right = desktop.Left + desktop.Width;
  placement.IsTop = stored.Top >= desktop.Top && stored.Top <= bottom;
  // Example: a desktop at Left 0, Width 1920 and a stored Width of 640 accept any Left from -640
  // to 1920.
  placement.IsLeft = stored.Left >= desktop.Left - stored.Width && stored.Left <= right;
  return placement;
}

}  // namespace kiv

namespace kiv {

void PromoteRecentFont(std::vector<std::string>& recent, const std::string& name) {
  if (name.empty() || name == kFontSeparatorLine) return;
  const auto found = std::find(recent.begin(), recent.end(), name);
  if (found == recent.end()) {
    recent.insert(recent.begin(), name);
  } else {
    // A swap, not a move: with {A, B, C}, choosing C gives {C, B, A}, so the list never holds a
    // name twice.
    std::iter_swap(recent.begin(), found);
  }
}

}  // namespace kiv
