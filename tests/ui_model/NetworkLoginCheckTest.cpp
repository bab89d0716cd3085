/*
 * Checks RunNetworkLoginTest against a table of folders, reachability and log-in codes. A fake
 * share set records each log-in and log-off as text, so the order and arguments of the calls can
 * be compared along with the outcome. It then checks TLocalNetworkShares, whose root is the
 * scheme, server and share part of a path and which cannot log in.
 */
#include "ui/model/NetworkLoginCheck.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Shares answering from a table, recording log-ins and log-offs.
class TTableShares : public TNetworkShares {
 public:
  // The first 14 characters of "//server/share/x" are exactly "//server/share", the root that the
  // expected Calls strings name.
  std::string RootOf(const std::string& folder) override { return folder.substr(0, 14); }
  bool IsReachable(const std::string& root) override { return Reachable; }
  int Login(const std::string& root, const std::string& user, const std::string& password) override {
    Calls += "login " + root + " " + user + " " + password + ";";
    return Code;
  }
  bool Logoff(const std::string& root) override {
    Calls += "logoff " + root + ";";
    return true;
  }
  bool Reachable = false;
  int Code = 0;
  std::string Calls;
};

TEST(NetworkLoginCheckTest, Outcomes) {
  struct TCase {
    const char* Name;
    bool IsSource;
    std::string Folder;
    bool Reachable;
    int Code;
    TLoginTestOutcome Expected;
    std::string Calls;
  };
  // Code 86 yields its own message text, while 9999 falls back to kMsgLoginFailed. An empty folder
  // or an already reachable root makes no call at all, and only a successful log-in is followed by
  // a log-off.
  const TCase cases[] = {
      {"no destination", false, "", false, 0, {false, kMsgDestFolderNotSet}, ""},
      {"no source", true, "", false, 0, {false, kMsgSourceFolderNotSet}, ""},
      {"already reachable", false, "//server/share/x", true, 0, {false, kMsgAlreadyLoggedIn}, ""},
      {"wrong password", false, "//server/share/x", false, 86, {false, "指定したパスワードが無効です"},
       "login //server/share u p;"},
      {"unknown failure", false, "//server/share/x", false, 9999, {false, kMsgLoginFailed},
       "login //server/share u p;"},
      {"success logs off again", true, "//server/share/x", false, 0,
       {true, kMsgSourceLoginSucceeded}, "login //server/share u p;logoff //server/share;"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableShares shares;
    shares.Reachable = c.Reachable;
    shares.Code = c.Code;
    const TLoginTestOutcome outcome = RunNetworkLoginTest(c.IsSource, c.Folder, "u", "p", shares);
    EXPECT_EQ(outcome.IsSuccess, c.Expected.IsSuccess);
    EXPECT_EQ(outcome.Message, c.Expected.Message);
    // The recorded calls are compared as one string, so both their order and their arguments are
    // checked.
    EXPECT_EQ(shares.Calls, c.Calls);
  }

  // Without a log-in service a share cannot be reached; a local folder counts as reached.
  TLocalNetworkShares local;
  EXPECT_EQ(local.RootOf("//server/share/a/b"), "//server/share");
  EXPECT_EQ(local.RootOf("smb://server/share/a"), "smb://server/share");
  EXPECT_EQ(RunNetworkLoginTest(false, "//server/share/a", "u", "p", local).Message, kMsgLoginFailed);
  EXPECT_EQ(RunNetworkLoginTest(false, "/tmp", "u", "p", local).Message, kMsgAlreadyLoggedIn);
}

}  // namespace
}  // namespace kiv
