/*
 * Checks that TLinuxPasswordDatabase lists account home folders from a passwd-format file given by
 * its path. Also checks that the default database reads the real system one.
 */
#include "platform/PasswordDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"

namespace kiv {
namespace {

TEST(PasswordDatabaseTest, ReadsEveryAccountsHomeFromAFile) {
  test::TTempDir dir;
  test::WriteBytes(dir.Path() / "passwd",
                   "root:x:0:0:root:/root:/bin/bash\n"
                   "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
                   "nohome:x:2:2:nobody::/bin/false\n"
                   "ann:x:1000:1000:Ann,,,:/home/ann:/bin/bash\n"
                   "bob:x:1001:1001::/data/users/bob:/bin/sh\n");
  TLinuxPasswordDatabase database((dir.Path() / "passwd").string());
  // Homes come back in file order. The nohome line, whose home field is empty, is left out rather
  // than giving an empty string.
  EXPECT_EQ(database.HomeFolders(), (std::vector<std::string>{"/root", "/usr/sbin", "/home/ann",
                                                              "/data/users/bob"}));
  // A file that doesn't exist gives an empty list, not an error.
  TLinuxPasswordDatabase missing((dir.Path() / "none").string());
  EXPECT_TRUE(missing.HomeFolders().empty());
}

TEST(PasswordDatabaseTest, TheSystemDatabaseKnowsRoot) {
  const std::vector<std::string> homes = TPasswordDatabase::Default().HomeFolders();
  EXPECT_NE(std::find(homes.begin(), homes.end(), "/root"), homes.end());
}

}  // namespace
}  // namespace kiv
