/*
 * Checks TPowerActions, which turns each power action into a systemctl or loginctl command run
 * through a command runner. Suspend and hibernate are first checked against the sleep states
 * listed in a state file. Log-off needs a session id, taken from XDG_SESSION_ID or from a
 * control-group file. The fixture supplies both files in a temp folder, plus an editable
 * environment read through TLinuxSystemInfo. A refusal or a missing tool surfaces as
 * EPowerActionError with a message specific to the action.
 */
#include "automation/PowerActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "TestSupport.h"

namespace kiv {
namespace {

using test::TTempDir;
using test::WriteBytes;

using TCommands = std::vector<std::vector<std::string>>;

// Every power action runs against a recording runner: no test may switch the machine off,
// suspend it or end the session it runs in.
class PowerActionsTest : public ::testing::Test {
 protected:
  // The environment lambda reads FEnvironment at call time, so cases can edit the map after
  // construction. The defaults offer every sleep state and name session c7 in cgroup v2 form.
  PowerActionsTest()
      : FSystemInfo([this](const std::string& name) { return Env(name); }, "/home/nobody") {
    WriteBytes(PowerStateFile(), "freeze mem disk\n");
    WriteBytes(CgroupFile(), "0::/user.slice/user-1000.slice/session-c7.scope\n");
  }

  // An unknown name gives an empty string, the same as an unset variable.
  std::string Env(const std::string& name) const {
    auto it = FEnvironment.find(name);
    return it == FEnvironment.end() ? std::string() : it->second;
  }
  std::string PowerStateFile() const { return FDir / "state"; }
  std::string CgroupFile() const { return FDir / "cgroup"; }
  // Both paths are handed in so that only the temp files are read, never the machine's own.
  TPowerActions MakePowerActions() {
    return TPowerActions(FRunner, FSystemInfo, TFileSystem::Default(), PowerStateFile(),
                         CgroupFile());
  }

  TTempDir FDir;
  // The session 42 here is why log-off in PowerCases ends session 42 rather than c7.
  std::map<std::string, std::string> FEnvironment{{"XDG_SESSION_ID", "42"}};
  TLinuxSystemInfo FSystemInfo;
  TRecordingCommandRunner FRunner;
};

// The expected argv for one action, and the message expected when that command is refused.
struct TPowerCase {
  TPowerAction Action;
  std::vector<std::string> Argv;
  const char* RefusedMessage;
};

// Built once as a function-local static and shared by every test that walks the actions.
const std::vector<TPowerCase>& PowerCases() {
  static const std::vector<TPowerCase> cases = {
      {paPowerOff, {"systemctl", "--no-ask-password", "poweroff"},
       "コンピュータの電源を切ることができませんでした。"},
      {paReboot, {"systemctl", "--no-ask-password", "reboot"}, "Windows を再起動できませんでした。"},
      {paSuspend, {"systemctl", "--no-ask-password", "suspend"}, "サスペンドに移行できませんでした。"},
      {paHibernate, {"systemctl", "--no-ask-password", "hibernate"}, "休止状態に移行できませんでした。"},
      {paLogOff, {"loginctl", "--no-ask-password", "terminate-session", "42"},
       "Windows をログオフできませんでした。"},
  };
  return cases;
}

// Returns what() of an EPowerActionError, or a fixed marker when nothing was thrown; any other
// exception type passes through.
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EPowerActionError& error) {
    return error.what();
  }
  return "(no EPowerActionError)";
}

// For every action, status 0 gives one command and no error. Status 1 or kCommandNotStarted still
// records exactly one command, with no retry, and yields the action's message.
TEST_F(PowerActionsTest, EachActionRunsItsCommandAndReportsRefusal) {
  for (const TPowerCase& c : PowerCases()) {
    SCOPED_TRACE(c.Argv.back());
    // Accepted: exactly one command, nothing thrown.
    TRecordingCommandRunner accepted(0);
    TPowerActions actions(accepted, FSystemInfo, TFileSystem::Default(), PowerStateFile(),
                     CgroupFile());
    EXPECT_NO_THROW(actions.Perform(c.Action));
    EXPECT_EQ(accepted.Commands(), TCommands{c.Argv});

    // Refused by the system (non-zero status) or the tool missing: the action's message.
    for (int status : {1, kCommandNotStarted}) {
      TRecordingCommandRunner refused(status);
      TPowerActions refusing(refused, FSystemInfo, TFileSystem::Default(), PowerStateFile(),
                        CgroupFile());
      EXPECT_EQ(MessageOf([&] { refusing.Perform(c.Action); }), c.RefusedMessage);
      EXPECT_EQ(refused.Commands(), TCommands{c.Argv});
    }
  }
}

// The expected list is built in the order the named methods were called, by looking each action up
// in the table.
TEST_F(PowerActionsTest, NamedOperationsMatchPerform) {
  TPowerActions actions = MakePowerActions();
  actions.PowerOff();
  actions.Reboot();
  actions.Suspend();
  actions.Hibernate();
  actions.LogOff();
  TCommands expected;
  for (TPowerAction action : {paPowerOff, paReboot, paSuspend, paHibernate, paLogOff}) {
    for (const TPowerCase& c : PowerCases()) {
      if (c.Action == action) expected.push_back(c.Argv);
    }
  }
  EXPECT_EQ(FRunner.Commands(), expected);
}

// Sleep states the kernel does not offer are refused before any request is made.
TEST_F(PowerActionsTest, SleepNotOfferedIsRefusedWithoutRequest) {
  // A suspend case is allowed by "freeze", "mem" or "standby"; hibernate is allowed by "disk".
  // Words are matched whole, so "memory diskette" allows neither, and an empty or missing file
  // allows nothing.
  struct TCase {
    const char* States;  // nullptr: the file is missing
    bool SuspendAllowed;
    bool HibernateAllowed;
  };
  const std::vector<TCase> cases = {
      {"freeze mem disk\n", true, true},
      {"freeze\n", true, false},
      {"standby\n", true, false},
      {"disk\n", false, true},
      {"", false, false},
      {"memory diskette\n", false, false},  // whole words only
      {nullptr, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.States ? c.States : "(missing)");
    // Removing first lets the nullptr case leave no file behind.
    std::filesystem::remove(PowerStateFile());
    if (c.States) WriteBytes(PowerStateFile(), c.States);
    TRecordingCommandRunner runner;
    TPowerActions actions(runner, FSystemInfo, TFileSystem::Default(), PowerStateFile(),
                     CgroupFile());
    EXPECT_EQ(actions.IsSuspendAllowed(), c.SuspendAllowed);
    EXPECT_EQ(actions.IsHibernateAllowed(), c.HibernateAllowed);

    const std::string suspend = MessageOf([&] { actions.Suspend(); });
    const std::string hibernate = MessageOf([&] { actions.Hibernate(); });
    EXPECT_EQ(suspend, c.SuspendAllowed ? "(no EPowerActionError)" : "サスペンドは許可されていません。");
    EXPECT_EQ(hibernate, c.HibernateAllowed ? "(no EPowerActionError)" : "休止状態は許可されていません。");
    // Only allowed actions make a request. For "disk\n" this is 0 + 1 = 1 command, from Hibernate
    // alone.
    EXPECT_EQ(runner.Commands().size(),
              static_cast<std::size_t>(c.SuspendAllowed) + c.HibernateAllowed);
  }
}

// Power-off and restart do not depend on the sleep states.
TEST_F(PowerActionsTest, PowerOffAndRebootIgnoreSleepStates) {
  // Without a state file, sleep would be refused, yet PowerOff and Reboot still give two commands.
  std::filesystem::remove(PowerStateFile());
  TPowerActions actions = MakePowerActions();
  actions.PowerOff();
  actions.Reboot();
  EXPECT_EQ(FRunner.Commands().size(), 2u);
}

// The session to end: $XDG_SESSION_ID, else the process's own session from its control
// groups; a process outside every session cannot log off and runs nothing.
TEST_F(PowerActionsTest, LogOffFindsTheSession) {
  // Cases cover an invalid id in the environment ("-x" falls back to cgroup session 5) and the
  // systemd line chosen among cgroup v1 lines. They also cover user or system services with no
  // session scope, and a session name with odd characters; the last three all give an empty id.
  struct TCase {
    const char* Name;
    const char* Environment;  // XDG_SESSION_ID
    const char* Cgroup;       // nullptr: unreadable
    const char* Session;      // empty: log-off refused
  };
  const std::vector<TCase> cases = {
      {"environment", "42", "0::/user.slice/user-1000.slice/session-c7.scope\n", "42"},
      {"cgroup v2", "", "0::/user.slice/user-1000.slice/session-c7.scope\n", "c7"},
      {"cgroup v1 among others",
       "",
       "12:cpu:/\n1:name=systemd:/user.slice/user-1000.slice/session-3.scope\n0::/\n",
       "3"},
      {"not a session name in environment", "-x", "0::/user.slice/session-5.scope\n", "5"},
      {"user service, no session",
       "",
       "0::/user.slice/user-1000.slice/user@1000.service/app.slice\n",
       ""},
      {"system service", "", "0::/system.slice/kivbackup.service\n", ""},
      {"odd session text", "", "0::/user.slice/session-a;b.scope\n", ""},
      {"unreadable cgroup", "", nullptr, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Takes effect through FSystemInfo, whose lambda reads this map on each lookup.
    FEnvironment["XDG_SESSION_ID"] = c.Environment;
    std::filesystem::remove(CgroupFile());
    if (c.Cgroup) WriteBytes(CgroupFile(), c.Cgroup);
    TRecordingCommandRunner runner;
    TPowerActions actions(runner, FSystemInfo, TFileSystem::Default(), PowerStateFile(),
                     CgroupFile());
    EXPECT_EQ(actions.LoginSessionId(), c.Session);
    // An empty session refuses log-off with the log-off message and runs nothing.
    if (std::string(c.Session).empty()) {
      EXPECT_EQ(MessageOf([&] { actions.LogOff(); }), "Windows をログオフできませんでした。");
      EXPECT_TRUE(runner.Commands().empty());
    } else {
      actions.LogOff();
      EXPECT_EQ(runner.Commands(),
                TCommands({{"loginctl", "--no-ask-password", "terminate-session", c.Session}}));
    }
  }
}

// Catching by TKivError shows that EPowerActionError is a TKivError and keeps its text.
TEST(ExitErrorTest, IsAUserCommandError) {
  try {
    throw EPowerActionError("休止状態に移行できませんでした。");
  } catch (const TKivError& error) {
    EXPECT_STREQ(error.what(), "休止状態に移行できませんでした。");
  }
}

}  // namespace
}  // namespace kiv
