#include "engine/records/ThreadSortFileInfoList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv {
namespace {

// Records in several folders, in an order that is sorted by neither key. The folder and
// name texts are chosen so that joining matters: "a" + "/" + "x" against "a-b" + "/" ...,
// ASCII case folding, and a root-level file whose name sorts among the folders.
void Fill(TFileInfoList& list) {
  auto base = std::make_shared<const std::string>("/data/");
  const std::vector<std::pair<std::string, std::vector<std::string>>> folders = {
      {"a-b", {"z", "A"}}, {"", {"b.txt", "A-B", "_x"}}, {"A", {"x", "Y", "a"}},
      {"a/b", {"c", "B2"}}, {"ab", {"0"}}, {"Ä", {"n"}}};
  std::vector<TFolderRef> refs;
  for (const auto& folder : folders) refs.push_back(MakeFolder(base, folder.first));
  // Interleave the folders' records so that no folder is contiguous.
  for (size_t round = 0; round < 3; ++round) {
    for (size_t i = 0; i < folders.size(); ++i) {
      if (round < folders[i].second.size()) {
        auto record = std::make_unique<TBackupFileInfo>();
        record->SetFolder(refs[i]);
        record->SetName(folders[i].second[round]);
        list.Add(std::move(record));
      }
    }
  }
  // One record with a folder object of its own, as a database listing makes them.
  auto loose = std::make_unique<TBackupFileInfo>();
  loose->SetFileName("/data/", "a", "m");
  list.Add(std::move(loose));
}

std::vector<std::string> FileNames(const TFileInfoList& list) {
  std::vector<std::string> names;
  for (const auto& record : list) names.push_back(record->FileName());
  return names;
}

class ThreadSortFileInfoListTest : public ::testing::TestWithParam<bool> {};

// The thread must give the order of the list's own sort by the same key.
TEST_P(ThreadSortFileInfoListTest, SortsLikeTheListsOwnSortAndLeavesTheFlagsToTheOwner) {
  const bool byFileName = GetParam();
  TFileInfoList threaded;
  TFileInfoList reference;
  Fill(threaded);
  Fill(reference);
  const std::vector<std::string> before = FileNames(threaded);
  if (byFileName) {
    reference.SortByFileName();
  } else {
    reference.SortByRelativeName();
  }

  TThreadSortFileInfoList sort(&threaded, byFileName);
  EXPECT_TRUE(sort.WaitFor());

  EXPECT_NE(FileNames(threaded), before);
  EXPECT_EQ(FileNames(threaded), FileNames(reference));
  EXPECT_FALSE(threaded.IsSortedFileName());
  EXPECT_FALSE(threaded.IsSortedRelativeName());
}

INSTANTIATE_TEST_SUITE_P(Keys, ThreadSortFileInfoListTest, ::testing::Values(true, false));

TEST(ThreadSortFileInfoList, StoppedSortLeavesTheListAsItWas) {
  TFileInfoList list;
  Fill(list);
  const std::vector<std::string> before = FileNames(list);
  std::atomic<bool> stop{true};
  EXPECT_FALSE(SortFileInfoList(list, true, stop));
  EXPECT_EQ(FileNames(list), before);
}

TEST(ThreadSortFileInfoList, TerminatedThreadLeavesTheListUnsortedAndUnflagged) {
  // Large enough that the sort is still running when it is told to stop.
  TFileInfoList list;
  auto base = std::make_shared<const std::string>("/data/");
  for (int64_t i = 0; i < 200000; ++i) {
    auto record = std::make_unique<TBackupFileInfo>();
    record->SetFolder(MakeFolder(base, "f" + std::to_string((i * 7919) % 1000)));
    record->SetName(std::to_string((i * 104729) % 200000));
    list.Add(std::move(record));
  }
  const std::vector<std::string> before = FileNames(list);
  {
    TThreadSortFileInfoList sort(&list, true);
    sort.Terminate();
    EXPECT_FALSE(sort.WaitFor());
  }
  EXPECT_EQ(FileNames(list), before);
  EXPECT_FALSE(list.IsSortedFileName());
  // A later lookup sorts the list itself.
  int index = -1;
  EXPECT_TRUE(list.FindFileName("/data/f0/0", index));
  EXPECT_TRUE(list.IsSortedFileName());
}

}  // namespace
}  // namespace kiv
