#include "ui/model/DockLayout.h"

#include <algorithm>

namespace kiv {

namespace {

void Copy(TWindowRect& rect, int32_t& left, int32_t& top, int32_t& width, int32_t& height,
          bool isStore) {
  if (isStore) {
    left = rect.Left, top = rect.Top, width = rect.Width, height = rect.Height;
  } else {
    rect = {left, top, width, height};
  }
}

void CopyPane(TPanePlacement& pane, int32_t& left, int32_t& top, int32_t& width,
              int32_t& height, bool& floating, bool isStore) {
  Copy(pane.Rect, left, top, width, height, isStore);
  if (isStore) {
    floating = pane.IsFloating;
  } else {
    pane.IsFloating = floating;
  }
}

// One table of the TAppData fields of each window, read or written.
void Exchange(TDockLayout& layout, TAppData& a, TDockWindowKind kind, bool isStore) {
  if (kind == TDockWindowKind::dkPreview) {
    Copy(layout.Window, a.PreviewWindowLeft, a.PreviewWindowTop, a.PreviewWindowWidth,
         a.PreviewWindowHeight, isStore);
    CopyPane(layout.Copy, a.PreviewCopyWindowLeft, a.PreviewCopyWindowTop,
             a.PreviewCopyWindowWidth, a.PreviewCopyWindowHeight, a.PreviewCopyWindowFloating,
             isStore);
    CopyPane(layout.Mirroring, a.PreviewMirroringWindowLeft, a.PreviewMirroringWindowTop,
             a.PreviewMirroringWindowWidth, a.PreviewMirroringWindowHeight,
             a.PreviewMirroringWindowFloating, isStore);
    if (isStore) {
      a.PreviewDockingWindowInfo = layout.State;
    } else {
      layout.State = a.PreviewDockingWindowInfo;
    }
    return;
  }
  Copy(layout.Window, a.BackupResultWindowLeft, a.BackupResultWindowTop,
       a.BackupResultWindowWidth, a.BackupResultWindowHeight, isStore);
  CopyPane(layout.Copy, a.BackupResultCopyWindowLeft, a.BackupResultCopyWindowTop,
           a.BackupResultCopyWindowWidth, a.BackupResultCopyWindowHeight,
           a.BackupResultCopyWindowFloating, isStore);
  CopyPane(layout.Mirroring, a.BackupResultMirroringWindowLeft, a.BackupResultMirroringWindowTop,
           a.BackupResultMirroringWindowWidth, a.BackupResultMirroringWindowHeight,
           a.BackupResultMirroringWindowFloating, isStore);
  CopyPane(layout.Error, a.BackupResultErrorWindowLeft, a.BackupResultErrorWindowTop,
           a.BackupResultErrorWindowWidth, a.BackupResultErrorWindowHeight,
           a.BackupResultErrorWindowFloating, isStore);
  if (isStore) {
    a.BackupResultDockingWindowInfo = layout.State;
  } else {
    layout.State = a.BackupResultDockingWindowInfo;
  }
}

}  // namespace

TDockLayout TDockLayout::Load(const TAppData& appData, TDockWindowKind kind) {
  TDockLayout layout;
  Exchange(layout, const_cast<TAppData&>(appData), kind, false);
  return layout;
}

void TDockLayout::Store(TAppData& appData, TDockWindowKind kind) const {
  Exchange(const_cast<TDockLayout&>(*this), appData, kind, true);
}

void TDockLayout::Reset() {
  Window.Width = kResetWidth;
  Window.Height = kResetHeight;
  Copy = Mirroring = Error = TPanePlacement{};
  State.clear();
}

TPlacement PlaceStored(const TWindowRect& stored, const TWindowRect& desktop) {
  TPlacement placement;
  if (stored.Width == 0 || stored.Height == 0) return placement;
  placement.IsApplied = true;
  const int32_t bottom = desktop.Top + desktop.Height;
  const int32_t right = desktop.Left + desktop.Width;
  placement.IsTop = stored.Top >= desktop.Top && stored.Top <= bottom;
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
    std::iter_swap(recent.begin(), found);
  }
}

}  // namespace kiv
