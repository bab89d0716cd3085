// Names of temporaries a killed run left behind, told apart from those of running
// processes and from the user's own files that only look alike.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"
#include "platform/FileSystem.h"

namespace kiv {
namespace {

// A process id that is no longer running: a child that has ended and been reaped.
std::string EndedPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return std::to_string(child);
}

TEST(AbandonedTemporaryTest, OnlyNamesOfEndedProcessesWithTheirPrefixAreAbandoned) {
  const std::string ended = EndedPid();
  const std::string running = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::string name;
    std::string prefix;
    bool isAbandoned;
  };
  const Case cases[] = {
      {"KivBackup123456." + ended + ".tmp", "KivBackup", true},
      {".Log.txt.42." + ended + ".tmp", ".Log.txt.", true},
      {"Backup.zip.7." + ended + ".tmp", "Backup.zip.", true},
      {"KivBackup123456." + running + ".tmp", "KivBackup", false},  // still being written
      {"KivBackup123456." + self + ".tmp", "KivBackup", false},     // this very run's
      {"KivBackup123456." + ended + ".tmp", "Other", false},        // another prefix
      {"KivBackupHistory1." + ended + ".tmp", "KivBackup", false},  // prefix, then no number
      {"KivBackup123456.tmp", "KivBackup", false},                   // earlier name form
      {"KivBackup." + ended + ".tmp", "KivBackup", false},
      {"KivBackup12x." + ended + ".tmp", "KivBackup", false},
      {"KivBackup123456." + ended + ".txt", "KivBackup", false},
      {"KivBackup1." + ended + "0000000000.tmp", "KivBackup", false},  // no process id
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAbandonedTemporary(c.name, c.prefix), c.isAbandoned) << c.name;
  }
}

TEST(AbandonedTemporaryTest, UniqueFilesCarryThisProcessAndAreNotAbandoned) {
  test::TTempDir dir;
  std::string path;
  ASSERT_EQ(TFileSystem::Default().CreateUniqueFile(dir.Path().string(), "KivBackup", path), 0);
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_TRUE(name.ends_with("." + std::to_string(::getpid()) + ".tmp")) << name;
  EXPECT_FALSE(IsAbandonedTemporary(name, "KivBackup")) << name;
}

}  // namespace
}  // namespace kiv
