/*
 * Checks that TFileMarks gathers the file names a backup run wants added to its entries. Names go
 * into either the condition list or the no-condition list of the TBackupInfo that each record
 * points to. ApplyTo then takes a resolver that maps each run copy to the entry in the open list.
 * It appends the names there and returns how many it added, leaving the copies untouched.
 */
#include "ui/model/FileMarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/records/FileInfo.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

TEST(FileMarksTest, MarksReachTheEntryThatOwnsTheFile) {
  TBackupInfo first, second, openFirst, openSecond;
  openFirst.SubJectFileCondition.ConditionList = {"keep.txt"};
  auto record = [](const TBackupInfo* entry, const std::string& name) {
    TBackupFileInfo info;
    info.SetFileName("/s/", "", name);
    info.BackupInfo = entry;
    return info;
  };
  TFileMarks marks;
  EXPECT_TRUE(marks.AddCondition(record(&first, "a.txt")));
  // A name is accepted once per entry, so the same name under a second entry is still new.
  EXPECT_FALSE(marks.AddCondition(record(&first, "a.txt")));  // once per entry
  EXPECT_TRUE(marks.AddCondition(record(&second, "a.txt")));
  EXPECT_TRUE(marks.AddCondition(record(&first, "keep.txt")));
  EXPECT_TRUE(marks.AddNoCondition(record(&second, "big.iso")));
  // A record with no entry has nowhere to go and is refused.
  EXPECT_FALSE(marks.AddNoCondition(record(nullptr, "log-only.txt")));  // no entry

  // The run worked on copies; Resolve leads back to the open list's entries.
  const int added = marks.ApplyTo([&](const TBackupInfo* copy) -> TBackupInfo* {
    return copy == &first ? &openFirst : copy == &second ? &openSecond : nullptr;
  });
  // Of the four marks, keep.txt was already in openFirst's list and is not counted again. That
  // leaves a.txt for openFirst, plus a.txt and big.iso for openSecond, which makes 3.
  EXPECT_EQ(added, 3);
  EXPECT_EQ(openFirst.SubJectFileCondition.ConditionList,
            (std::vector<std::string>{"keep.txt", "a.txt"}));
  EXPECT_EQ(openSecond.SubJectFileCondition.ConditionList, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(openSecond.SubJectFileCondition.NoConditionList,
            (std::vector<std::string>{"big.iso"}));
  EXPECT_TRUE(first.SubJectFileCondition.ConditionList.empty());
}

}  // namespace
}  // namespace kiv
