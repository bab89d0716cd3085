/*
 * Checks the function switch table against everything that reads it. Each switch has a check box
 * name, a caption, a group, an optional pointer to a bool member of TEnvironData, and the items it
 * shows in the main window and the dialogs. TFunctionSelectModel loads the boxes from an
 * environment and stores them back. CommandState and IsFunctionItemShown hide items whose flag is
 * off. The tests turn one flag on at a time and compare what appears against lists written out
 * here.
 */
#include "ui/model/FunctionSelectModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "settings/EnvironData.h"
#include "ui/model/EnvironSetModel.h"
#include "ui/model/MainFormCommands.h"

namespace kiv {
namespace {

using TNames = std::set<std::string_view>;

// An environment with every switch off (the memory-saving one is on by default).
TEnvironData AllOff() {
  TEnvironData environ;
  for (const TFunctionSwitch& s : FunctionSwitches()) {
    // The flag is a pointer to a data member, and .* writes that member of this object. The switch
    // without a flag is skipped.
    if (s.Flag) environ.*s.Flag = false;
  }
  return environ;
}

// The main-window items that are hidden under Environ, asked the way the window asks.
TNames HiddenMainWindowItems(const TEnvironData& environ) {
  TNames hidden;
  // Only the environment is set, so the other context fields keep their defaults.
  const TCommandContext context{.Environ = &environ};
  for (const TCommandInfo& command : MainFormCommands()) {
    if (!CommandState(command.Name, context).Visible) hidden.insert(command.Name);
  }
  // The entry check boxes item is not a command, so it is asked through the item table instead.
  if (!IsFunctionItemShown(TFunctionScope::fsMainWindow, kEntryCheckBoxesItem, environ)) {
    hidden.insert(kEntryCheckBoxesItem);
  }
  return hidden;
}

TEST(FunctionSelectModelTest, TwentyTwoSwitchesEachOnItsOwnSetting) {
  const auto& switches = FunctionSwitches();
  // The table holds 22 switches: 21 flags plus one switch without a setting, split 12, 7 and 3
  // across the groups.
  ASSERT_EQ(switches.size(), static_cast<size_t>(kFunctionSwitchCount));
  TNames names;
  std::vector<bool TEnvironData::*> flags;  // member pointers have no order, only equality
  int perGroup[3] = {};
  for (const TFunctionSwitch& s : switches) {
    SCOPED_TRACE(std::string(s.CheckName));
    EXPECT_TRUE(names.insert(s.CheckName).second);
    EXPECT_FALSE(s.Caption.empty());
    if (s.Flag) {
      // No two switches may share a flag.
      EXPECT_EQ(std::count(flags.begin(), flags.end(), s.Flag), 0);
      flags.push_back(s.Flag);
      EXPECT_FALSE(s.Hint.empty());
    }
    // The group enum is used as an index from 0 to 2.
    ++perGroup[static_cast<int>(s.Group)];
  }
  EXPECT_EQ(flags.size(), 21u);  // every view switch of the environment, once
  EXPECT_EQ(perGroup[0], 12);
  EXPECT_EQ(perGroup[1], 7);
  EXPECT_EQ(perGroup[2], 3);

  // Each box reads and writes its own flag and no other.
  for (size_t i = 0; i < switches.size(); ++i) {
    if (!switches[i].Flag) continue;
    SCOPED_TRACE(std::string(switches[i].CheckName));
    TEnvironData environ = AllOff();
    environ.*switches[i].Flag = true;
    TFunctionSelectModel model;
    model.Load(environ);
    // IsChecked takes the switch's index in FunctionSwitches order.
    for (size_t j = 0; j < switches.size(); ++j) EXPECT_EQ(model.IsChecked(j), i == j);
    TEnvironData stored = AllOff();
    stored.IsMemorySavingBackupView = true;  // overwritten by the unchecked box
    model.Store(stored);
    for (size_t j = 0; j < switches.size(); ++j) {
      if (switches[j].Flag) {
        EXPECT_EQ(stored.*switches[j].Flag, i == j);
      }
    }
  }
}

TEST(FunctionSelectModelTest, CheckAllAndUncheckAllByGroup) {
  TFunctionSelectModel model;
  model.Load(AllOff());
  // Only the switches of the menu group turn on.
  model.SetGroup(TFunctionGroup::fgMenu, true);
  const auto& switches = FunctionSwitches();
  for (size_t i = 0; i < switches.size(); ++i) {
    EXPECT_EQ(model.IsChecked(i), switches[i].Group == TFunctionGroup::fgMenu);
  }
  model.SetAll(true);
  for (size_t i = 0; i < switches.size(); ++i) {
    SCOPED_TRACE(std::string(switches[i].CheckName));
    // The fast file copy has no setting: its box never turns on.
    EXPECT_EQ(model.IsChecked(i), switches[i].Flag != nullptr);
  }
  // After SetAll, clearing the backup setting group leaves mirroring off, while the log and select
  // backup switches in other groups stay on.
  model.SetGroup(TFunctionGroup::fgBackupSetting, false);
  TEnvironData environ = AllOff();
  model.Store(environ);
  EXPECT_FALSE(environ.IsMirroringView);
  EXPECT_TRUE(environ.IsLogView);
  EXPECT_TRUE(environ.IsSelectBackupView);
}

// Each switch alone shows exactly the main-window items it lists, read through the same
// CommandState the window uses.
TEST(FunctionSelectModelTest, EachSwitchHidesExactlyItsMainWindowItems) {
  // With every switch off, each listed main-window item must be a real command or the check box
  // item, and must be hidden.
  const TNames allHidden = HiddenMainWindowItems(AllOff());
  for (std::string_view item : FunctionItems(TFunctionScope::fsMainWindow)) {
    SCOPED_TRACE(std::string(item));
    EXPECT_TRUE(item == kEntryCheckBoxesItem || FindMainFormCommand(item) != nullptr);
    EXPECT_TRUE(allHidden.contains(item));
  }
  for (const TFunctionSwitch& s : FunctionSwitches()) {
    if (!s.Flag) continue;
    SCOPED_TRACE(std::string(s.CheckName));
    TEnvironData environ = AllOff();
    environ.*s.Flag = true;
    const TNames hidden = HiddenMainWindowItems(environ);
    TNames shownBySwitch;
    // The items this switch brings back are the ones hidden with all switches off but shown with
    // this flag on. They must equal its MainWindowItems exactly, so the switch shows neither more
    // nor less than it lists.
    for (std::string_view name : allHidden) {
      if (!hidden.contains(name)) shownBySwitch.insert(name);
    }
    EXPECT_EQ(shownBySwitch, TNames(s.MainWindowItems.begin(), s.MainWindowItems.end()));
  }
  // The commands the main window never shows stay hidden with every switch on.
  TEnvironData everything;
  for (const TFunctionSwitch& s : FunctionSwitches()) {
    if (s.Flag) everything.*s.Flag = true;
  }
  EXPECT_EQ(HiddenMainWindowItems(everything), (TNames{"ToolBarIconNormItem", "LanguageEnglishItem"}));
}

// The entry dialogs hide their tabs and controls by this table; written out here as the
// visibility rules of those dialogs read, so a change on either side shows.
TEST(FunctionSelectModelTest, EntryDialogVisibilityAgreesWithTheEntryDialogRules) {
  using E = TEnvironData;
  // A row's items are shown when any of the listed flags is on.
  struct TRow {
    std::vector<bool E::*> ShownByAny;  // empty: never shown
    std::vector<std::string_view> Items;
  };
  const TRow rows[] = {
      {{&E::IsMirroringView}, {"MirroringTabSheet"}},
      {{&E::IsFileCheckHighSpeedView}, {"HighSpeedCheck"}},
      {{&E::IsOverrideWarningView}, {"OverrideWarningCheck"}},
      {{&E::IsDestFileProtectionView}, {"DestFileProtectionCheck"}},
      {{&E::IsVolumeShadowCopyView}, {"VolumeShadowCopyCheck"}},
      {{&E::IsFileCheckHighSpeedView, &E::IsOverrideWarningView, &E::IsDestFileProtectionView,
        &E::IsVolumeShadowCopyView},
       {"FileCheckHighSpeedTab"}},
      {{&E::IsOverrideHistoryView},
       {"OverrideHistoryTab", "OverrideHistoryCheck", "OverrideHistoryEdit",
        "OverrideHistoryFolderCheck", "OverrideHistoryFolderEdit"}},
      {{&E::IsSubjectFolderListView}, {"SubjectFolderTab"}},
      {{&E::IsArchiverBackupView}, {"ArchiverTab"}},
      {{&E::IsCipherView}, {"CipherTab"}},
      {{&E::IsVolumeLabelCheckView}, {"VolumeLabelTab"}},
      {{&E::IsNetworkLoginView}, {"NetworkLoginTab"}},
      {{}, {"HighSpeedCopyTab"}},
  };
  // The table's items must match the entry dialog's item list exactly, so an item added on either
  // side fails here.
  TNames expectedItems;
  for (const TRow& row : rows) expectedItems.insert(row.Items.begin(), row.Items.end());
  const std::vector<std::string_view> items = FunctionItems(TFunctionScope::fsEntryDialog);
  EXPECT_EQ(TNames(items.begin(), items.end()), expectedItems);

  for (const TFunctionSwitch& s : FunctionSwitches()) {
    if (!s.Flag) continue;
    SCOPED_TRACE(std::string(s.CheckName));
    TEnvironData environ = AllOff();
    environ.*s.Flag = true;
    for (const TRow& row : rows) {
      // With one flag on, an item shows only when that flag is in its row. FileCheckHighSpeedTab
      // answers to any of four flags, and HighSpeedCopyTab to none.
      const bool shown = std::find(row.ShownByAny.begin(), row.ShownByAny.end(), s.Flag) !=
                         row.ShownByAny.end();
      for (std::string_view item : row.Items) {
        SCOPED_TRACE(std::string(item));
        EXPECT_EQ(IsFunctionItemShown(TFunctionScope::fsEntryDialog, item, environ), shown);
      }
    }
  }
  // Controls no switch governs are always there.
  EXPECT_TRUE(IsFunctionItemShown(TFunctionScope::fsEntryDialog, "BackupWayTab", AllOff()));
}

TEST(FunctionSelectModelTest, EnvironmentDialogTabs) {
  using E = TEnvironData;
  const std::pair<bool E::*, std::string_view> governed[] = {
      {&E::IsAutoBackupView, kAutoBackupTab},   {&E::IsLogView, kLogTab},
      {&E::IsTaskBarIconView, kTaskTrayTab},    {&E::IsFileHistoryMenuNumberView, kFileHistoryTab},
      {&E::IsPriorityView, kPriorityTab},       {&E::IsSoundView, kNotificationTab},
      {&E::IsWatchDeviceConnectView, kWatchDeviceTab},
  };
  const auto items = FunctionItems(TFunctionScope::fsEnvironDialog);
  // Each of the seven governed tabs is hidden with all flags off and shown with its own flag. The
  // font and association tabs are outside the list and always shown.
  EXPECT_EQ(items.size(), std::size(governed));
  for (const auto& [flag, tab] : governed) {
    SCOPED_TRACE(std::string(tab));
    TEnvironData environ = AllOff();
    EXPECT_FALSE(IsFunctionItemShown(TFunctionScope::fsEnvironDialog, tab, environ));
    environ.*flag = true;
    EXPECT_TRUE(IsFunctionItemShown(TFunctionScope::fsEnvironDialog, tab, environ));
  }
  for (std::string_view tab : {kFontTab, kAssociationTab}) {
    EXPECT_TRUE(IsFunctionItemShown(TFunctionScope::fsEnvironDialog, tab, AllOff()));
  }
}

}  // namespace
}  // namespace kiv
