/*
 * Checks the main-window command table. Every command has a unique name and a caption, and no two
 * commands share a shortcut. CommandState derives whether a command is visible and enabled from a
 * TCommandContext: whether a backup is running, focus and selection, checked counts, the check box
 * view, and the environment's switches.
 */
#include "ui/model/MainFormCommands.h"

#include <gtest/gtest.h>

#include <set>

#include "settings/EnvironData.h"

namespace kiv {
namespace {

TEST(MainFormCommandsTest, EveryCommandHasOneRowWithACaption) {
  std::set<std::string_view> names;
  std::set<std::string_view> shortcuts;
  for (const TCommandInfo& info : MainFormCommands()) {
    SCOPED_TRACE(std::string(info.Name));
    EXPECT_TRUE(names.insert(info.Name).second);
    EXPECT_FALSE(info.Caption.empty());
    // An empty shortcut may repeat, but a set one must be unique.
    if (!info.Shortcut.empty()) {
      EXPECT_TRUE(shortcuts.insert(info.Shortcut).second);
    }
  }
  EXPECT_EQ(FindMainFormCommand("SaveItem")->Shortcut, "Ctrl+S");
  EXPECT_EQ(FindMainFormCommand("nothing"), nullptr);
}

TEST(MainFormCommandsTest, StateTable) {
  TEnvironData environ;  // created defaults: most feature switches off
  environ.IsSelectBackupView = true;
  struct TCase {
    const char* Name;
    TCommandContext Context;
    bool Visible;
    bool Enabled;
  };
  // Three contexts: nothing selected, one focused row, and that row while a backup runs.
  const TCommandContext idle{.Environ = &environ};
  const TCommandContext focused{.HasFocusedSelected = true, .SelectedCount = 1, .Environ = &environ};
  const TCommandContext running{.Backuping = true, .HasFocusedSelected = true,
                                .SelectedCount = 1, .Environ = &environ};
  // A run disables the list-changing commands but leaves Save and About enabled. In check box
  // view, SelectBackupItem follows the checked count, so 2 selected with 0 checked is disabled.
  // Some commands are never visible. AllSilentBackupItem needs the file select view.
  const TCase cases[] = {
      {"EditItem", idle, true, false},
      {"EditItem", focused, true, true},
      {"DellItem", running, true, false},
      {"AddItem", running, true, false},
      {"PathReplaceItem", running, true, false},
      {"SaveItem", running, true, true},
      {"SelectBackupItem", focused, true, true},
      {"SelectBackupItem",
       {.SelectedCount = 2, .CheckedCount = 0, .IsCheckBoxView = true, .Environ = &environ},
       true, false},
      {"SelectBackupItem", {.CheckedCount = 1, .IsCheckBoxView = true, .Environ = &environ},
       true, true},
      {"ResetBuildingBackupHistoryDBItem", idle, false, true},
      {"KivBackupExitBackupItem", idle, false, true},
      {"MemorySavingBackupItem", idle, true, true},
      {"ViewCheckBoxItem", idle, true, true},
      {"ToolBarIconNormItem", idle, false, true},
      {"AllSilentBackupItem", idle, true, false},
      {"AllSilentBackupItem", {.IsFileSelectView = true, .Environ = &environ}, true, true},
      {"AboutItem", running, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCommandState state = CommandState(c.Name, c.Context);
    EXPECT_EQ(state.Visible, c.Visible);
    EXPECT_EQ(state.Enabled, c.Enabled);
  }
  // The file select panel is disabled while a backup runs.
  EXPECT_FALSE(FileSelectPanelEnabled(running));
}

}  // namespace
}  // namespace kiv
