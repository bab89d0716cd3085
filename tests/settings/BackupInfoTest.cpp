/*
 * Checks the defaults of a new TBackupInfo, how Assign copies one entry into another, and how
 * TBackupInfoList keeps entries by index and hands ownership back on removal or replacement.
 */
#include "settings/BackupInfo.h"
#include "settings/BackupInfoList.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(BackupInfoTest, FreshEntryHasTheDocumentedDefaults) {
  // Besides the stored fields, the derived folders and the three portable-device fields also start
  // empty or false.
  const TBackupInfo info;
  EXPECT_TRUE(info.IsSubFolder);
  EXPECT_EQ(info.BackupCondition.BackupType, btCondition);
  EXPECT_TRUE(info.BackupCondition.IsNew);
  EXPECT_TRUE(info.BackupCondition.IsTime);
  EXPECT_TRUE(info.BackupCondition.IsSize);
  EXPECT_FALSE(info.BackupCondition.IsDifferTime);
  EXPECT_FALSE(info.BackupCondition.IsMirroring);
  EXPECT_EQ(info.OverrideHistoryFormat, "'世代' yyyy-mm-dd");
  EXPECT_EQ(info.OverrideHistoryPeriod, 0);
  EXPECT_EQ(info.ArchiverFileName, "Backup.zip");
  EXPECT_EQ(info.ArchiverMode, amFull);
  EXPECT_EQ(info.CipherKind, ctCipherEncode);
  EXPECT_EQ(info.CipherAlgorism, "Blowfish");
  for (bool flag : {info.IsHighSpeedFileCheck, info.IsRecycleBin, info.IsOverrideHistory,
                    info.IsOverrideHistoryFolder, info.IsOverrideWarning, info.IsArchiver,
                    info.IsCipher, info.IsDestFileProtection, info.IsNetworkLogin,
                    info.IsNetworkLogoff, info.IsSourceNetworkLogin, info.IsSourceNetworkLogoff,
                    info.IsVolumeLabelCheck, info.IsVolumeShadowCopy, info.IsWpdSourceFolder}) {
    EXPECT_FALSE(flag);
  }
  for (const std::string* text :
       {&info.Title, &info.InputSourceFolder, &info.InputDestFolder, &info.SourceFolder,
        &info.DestFolder, &info.InputOverrideHistoryFolder, &info.OverrideHistoryFolder,
        &info.CipherKey, &info.NetworkLoginName, &info.NetworkLoginPassword,
        &info.SourceNetworkLoginName, &info.SourceNetworkLoginPassword, &info.VolumeLabel,
        &info.WpdSourceDeviceName, &info.WpdSourcePath}) {
    EXPECT_TRUE(text->empty());
  }
  EXPECT_TRUE(info.SubJectFileCondition.ConditionList.empty());
  EXPECT_TRUE(info.SubJectFileCondition.NoConditionList.empty());
  EXPECT_TRUE(info.SubJectFolderCondition.ConditionList.empty());
  EXPECT_TRUE(info.SubJectFolderCondition.NoConditionList.empty());
}

// Assign copies stored and derived fields, including SourceFolder, but leaves the target's
// portable-device fields as they were. Here that is a false flag, an empty device name and the
// path "own".
TEST(BackupInfoTest, AssignCopiesStoredFieldsButNotPortableDeviceFields) {
  TBackupInfo source;
  source.Title = "写真";
  source.SourceFolder = "/home/u/Pictures";
  source.BackupCondition.IsMirroring = true;
  source.SubJectFileCondition.ConditionList = {"*.jpg"};
  source.SubJectFolderCondition.NoConditionList = {"cache"};
  source.CipherKey = "secret";
  source.IsVolumeShadowCopy = true;
  source.IsWpdSourceFolder = true;
  source.WpdSourceDeviceName = "phone";
  source.WpdSourcePath = "DCIM";

  TBackupInfo copy;
  copy.WpdSourcePath = "own";
  copy.Assign(source);
  EXPECT_EQ(copy.Title, "写真");
  EXPECT_EQ(copy.SourceFolder, "/home/u/Pictures");
  EXPECT_TRUE(copy.BackupCondition.IsMirroring);
  EXPECT_EQ(copy.CipherKey, "secret");
  EXPECT_TRUE(copy.IsVolumeShadowCopy);
  EXPECT_FALSE(copy.IsWpdSourceFolder);
  EXPECT_EQ(copy.WpdSourceDeviceName, "");
  EXPECT_EQ(copy.WpdSourcePath, "own");

  // The copy has lists of its own.
  copy.SubJectFileCondition.ConditionList.push_back("*.png");
  copy.SubJectFolderCondition.NoConditionList.clear();
  EXPECT_EQ(source.SubJectFileCondition.ConditionList, std::vector<std::string>{"*.jpg"});
  EXPECT_EQ(source.SubJectFolderCondition.NoConditionList, std::vector<std::string>{"cache"});
}

TEST(BackupInfoListTest, OrderedOperationsAndRemoveKeepsEntryAlive) {
  TBackupInfoList list;
  auto make = [](const char* title) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = title;
    return info;
  };
  // Add returns the index of the new entry. Insert at 1 shifts "c" to index 2.
  EXPECT_EQ(list.Add(make("a")), 0);
  EXPECT_EQ(list.Add(make("c")), 1);
  list.Insert(1, make("b"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1].Title, "b");

  TBackupInfo* middle = &list[1];
  EXPECT_EQ(list.IndexOf(middle), 1);
  // Remove looks the entry up by pointer and gives ownership back to the caller. A second Remove
  // of the same pointer returns nullptr.
  std::unique_ptr<TBackupInfo> removed = list.Remove(middle);
  ASSERT_EQ(removed.get(), middle);
  EXPECT_EQ(removed->Title, "b");  // still alive, now the caller's
  EXPECT_EQ(list.IndexOf(middle), -1);
  EXPECT_EQ(list.Remove(middle), nullptr);
  EXPECT_EQ(list.Count(), 2);

  // Put replaces in place and returns the entry it displaced.
  std::unique_ptr<TBackupInfo> old = list.Put(0, make("z"));
  EXPECT_EQ(old->Title, "a");
  EXPECT_EQ(list[0].Title, "z");
  // Index 5 is past the end of a two-entry list, so Insert throws out_of_range.
  EXPECT_THROW(list.Insert(5, make("x")), std::out_of_range);
}

}  // namespace
}  // namespace kiv
