#pragma once
// Where the preview and the result window and their panes were left: the window's
// rectangle, each pane's rectangle and floating flag, and the dock layout itself (bytes
// the window's docking facility writes and reads back; nothing here looks inside them).
// Kept in TAppData ("KivBackup.ini", section "Window"), read before the window shows and
// written back after it closes; "表示をリセット" returns to the default layout.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/AppData.h"

namespace kiv {

struct TPanePlacement {
  TWindowRect Rect;
  bool IsFloating = false;
  bool operator==(const TPanePlacement&) const = default;
};

enum class TDockWindowKind { dkPreview, dkResult };

struct TDockLayout {
  // Size of a window after a reset, and the undocked size of a pane.
  static constexpr int32_t kResetWidth = 640, kResetHeight = 480;
  static constexpr int32_t kPaneWidth = 640, kPaneHeight = 450;

  TWindowRect Window;
  TPanePlacement Copy;
  TPanePlacement Mirroring;
  TPanePlacement Error;  // the result window only
  std::string State;     // the docking facility's own bytes; empty: the default layout

  static TDockLayout Load(const TAppData& appData, TDockWindowKind kind);
  void Store(TAppData& appData, TDockWindowKind kind) const;
  // The default layout: every pane docked, the window 640 x 480 where it is.
  void Reset();
  bool operator==(const TDockLayout&) const = default;
};

// Which parts of a stored rectangle a window takes on a desktop: nothing unless both its
// width and height are set; then width and height, the top only when it lies on the
// desktop, the left only when some of the window stays on it.
struct TPlacement {
  bool IsApplied = false;
  bool IsLeft = false;
  bool IsTop = false;
};
TPlacement PlaceStored(const TWindowRect& stored, const TWindowRect& desktop);

}  // namespace kiv

namespace kiv {

// The separator line between the recently chosen fonts and all fonts in the chooser.
inline constexpr const char* kFontSeparatorLine = "------------------------------------------";

// Name was chosen as the tree font: a new name goes to the front of the recent list; a
// name already in it at position p changes places with the first one.
void PromoteRecentFont(std::vector<std::string>& recent, const std::string& name);

}  // namespace kiv
