#include "platform/NetworkShares.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Volumes.h"

namespace kiv {
namespace {

using test::TTempDir;

// Network names are cut to their share and never reachable without a log-in (there is no
// connection service); a local folder's root is its mount point, reachable when it exists.
TEST(NetworkSharesTest, RootsAndReachability) {
  TLocalNetworkShares shares;
  const struct {
    const char* Folder;
    const char* Root;
  } cases[] = {
      {"//server/share/a/b", "//server/share"},
      {"//server/share", "//server/share"},
      {"//server", "//server"},
      {"smb://server/share/a", "smb://server/share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    EXPECT_EQ(shares.RootOf(c.Folder), c.Root);
    EXPECT_FALSE(shares.IsReachable(c.Root));
    EXPECT_EQ(shares.Login(c.Root, "u", "p"), 50);
  }

  TTempDir temp;
  const std::string root = shares.RootOf(temp.Path().string());
  EXPECT_EQ(root, TVolumes::Default().MountPointOf(temp.Path().string()));
  EXPECT_TRUE(shares.IsReachable(root));
  EXPECT_FALSE(shares.Logoff(root));
}

}  // namespace
}  // namespace kiv
