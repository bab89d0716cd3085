#pragma once
// Power actions after an unattended run: power off, restart, log off, suspend and
// hibernate. The requests go to systemd (systemctl, loginctl) through a command runner,
// which tests replace with one that only records the commands.
//
// Each operation returns once the system has accepted the request, so that the caller can
// still end the program by itself; waiting before the action and ending the program
// afterwards are the caller's business. A refused request throws EPowerActionError and leaves
// the computer running. Requests never ask for a password: an unattended run may have
// nobody in front of the screen, and a prompt would keep the machine on forever.

#include <string>

#include "platform/CommandRunner.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"

namespace kiv {

// A power action that the system refused or that is not permitted on this computer.
class EPowerActionError : public TKivError {
 public:
  explicit EPowerActionError(const std::string& message) : TKivError(message) {}
};

enum TPowerAction { paPowerOff, paSuspend, paHibernate, paReboot, paLogOff };

class TPowerActions {
 public:
  // Runner carries the requests out. The session to log off is $XDG_SESSION_ID (through
  // SystemInfo), else the session that CgroupFile (the process's control groups) names.
  // PowerStateFile lists the sleep states the kernel offers ("freeze mem disk").
  explicit TPowerActions(TCommandRunner& runner = TCommandRunner::Default(),
                         TSystemInfo& systemInfo = TSystemInfo::Default(),
                         TFileSystem& fileSystem = TFileSystem::Default(),
                         std::string powerStateFile = "/sys/power/state",
                         std::string cgroupFile = "/proc/self/cgroup");
  TPowerActions(const TPowerActions&) = delete;
  TPowerActions& operator=(const TPowerActions&) = delete;

  // Shuts the system down and switches the power off.
  // Throws EPowerActionError "コンピュータの電源を切ることができませんでした。" when refused.
  void PowerOff();
  // Shuts the system down and restarts it.
  // Throws EPowerActionError "Windows を再起動できませんでした。" when refused.
  void Reboot();
  // Ends the user's login session. Throws EPowerActionError "Windows をログオフできませんでした。"
  // when refused or when the process belongs to no session.
  void LogOff();
  // Suspends to memory. Throws EPowerActionError "サスペンドは許可されていません。" (no request
  // made) when the kernel offers no suspend state, "サスペンドに移行できませんでした。"
  // when the request is refused. Returns after the computer has woken up again or at once.
  void Suspend();
  // Hibernates to disk. Throws EPowerActionError "休止状態は許可されていません。" (no request
  // made) when the kernel offers no hibernation, "休止状態に移行できませんでした。" when
  // the request is refused.
  void Hibernate();

  // The operation for Action.
  void Perform(TPowerAction action);

  // True when the power-state file lists a sleep-to-memory state ("mem", "standby" or
  // "freeze"); false when it cannot be read.
  bool IsSuspendAllowed();
  // True when the power-state file lists "disk"; false when it cannot be read.
  bool IsHibernateAllowed();
  // The login session to end: $XDG_SESSION_ID, else the session of the control groups of
  // the process; empty when the process runs outside any session (a system service).
  std::string LoginSessionId();

 private:
  // Runs Argv; throws EPowerActionError(Message) unless it exits with status 0.
  void Request(const std::vector<std::string>& argv, const std::string& message);
  // Whether the power-state file lists one of States.
  bool HasPowerState(const std::vector<std::string>& states);

  TCommandRunner& FRunner;
  TSystemInfo& FSystemInfo;
  TFileSystem& FFileSystem;
  std::string FPowerStateFile;
  std::string FCgroupFile;
};

// The logind session named in the text of /proc/<pid>/cgroup ("…/session-3.scope" gives
// "3"); empty when no line names one.
std::string SessionIdFromCgroup(const std::string& cgroupText);

}  // namespace kiv
