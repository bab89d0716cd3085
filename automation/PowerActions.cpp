/*
 * Power actions for the end of an unattended run. Each public operation builds a systemctl or
 * loginctl command and passes it to the command runner; a non-zero status becomes
 * EPowerActionError with that operation's message. Suspend and Hibernate consult the kernel's
 * power-state file first and throw without running a command when the state is missing. LogOff
 * needs a session name, taken from XDG_SESSION_ID or, failing that, from the cgroup file. Nothing
 * is cached, so every call reads the files again.
 */
#include "automation/PowerActions.h"

#include <sstream>
#include <utility>
#include <vector>

namespace kiv {

namespace {

constexpr const char* kPowerOffFailed = "コンピュータの電源を切ることができませんでした。";
constexpr const char* kRebootFailed = "Windows を再起動できませんでした。";
constexpr const char* kLogOffFailed = "Windows をログオフできませんでした。";
constexpr const char* kSuspendNotAllowed = "サスペンドは許可されていません。";
constexpr const char* kSuspendFailed = "サスペンドに移行できませんでした。";
constexpr const char* kHibernateNotAllowed = "休止状態は許可されていません。";
constexpr const char* kHibernateFailed = "休止状態に移行できませんでした。";

// logind names sessions with letters and digits only ("3", "c12"); anything else in the
// environment is not a session name and must not reach loginctl, where a leading "-"
// would be read as an option.
bool IsSessionName(const std::string& text) {
  // An empty environment value means the variable is absent, and the cgroup file is tried instead.
  if (text.empty()) return false;
  for (char c : text) {
    bool isAlnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!isAlnum) return false;
  }
  return true;
}

// --no-ask-password keeps systemctl from waiting on a password prompt; it fails instead, and
// Request reports that as refusal.
std::vector<std::string> Systemctl(const char* verb) {
  return {"systemctl", "--no-ask-password", verb};
}

}  // namespace

std::string SessionIdFromCgroup(const std::string& cgroupText) {
  static const std::string kPrefix = "/session-";
  static const std::string kSuffix = ".scope";
  std::istringstream lines(cgroupText);
  std::string line;
  while (std::getline(lines, line)) {
    // The last "/session-" on each line is used. E.g.
    // "0::/user.slice/user-1000.slice/session-c12.scope" gives start at "c", end at ".scope", id
    // "c12".
    std::string::size_type start = line.rfind(kPrefix);
    if (start == std::string::npos) continue;
    start += kPrefix.size();
    std::string::size_type end = line.find(kSuffix, start);
    if (end == std::string::npos) continue;
    std::string id = line.substr(start, end - start);
    // A non-alphanumeric candidate is ignored and scanning continues with the next line; empty
    // comes back when none qualifies.
    if (IsSessionName(id)) return id;
  }
  return std::string();
}

TPowerActions::TPowerActions(TCommandRunner& runner, TSystemInfo& systemInfo,
                             TFileSystem& fileSystem, std::string powerStateFile,
                             std::string cgroupFile)
    : FRunner(runner),
      FSystemInfo(systemInfo),
      FFileSystem(fileSystem),
      FPowerStateFile(std::move(powerStateFile)),
      FCgroupFile(std::move(cgroupFile)) {}

void TPowerActions::PowerOff() { Request(Systemctl("poweroff"), kPowerOffFailed); }

void TPowerActions::Reboot() { Request(Systemctl("reboot"), kRebootFailed); }

void TPowerActions::LogOff() {
  const std::string session = LoginSessionId();
  // No session means loginctl is not run at all.
  if (session.empty()) throw EPowerActionError(kLogOffFailed);
  Request({"loginctl", "--no-ask-password", "terminate-session", session}, kLogOffFailed);
}

void TPowerActions::Suspend() {
  if (!IsSuspendAllowed()) throw EPowerActionError(kSuspendNotAllowed);
  Request(Systemctl("suspend"), kSuspendFailed);
}

void TPowerActions::Hibernate() {
  if (!IsHibernateAllowed()) throw EPowerActionError(kHibernateNotAllowed);
  Request(Systemctl("hibernate"), kHibernateFailed);
}

// An action value outside the five cases falls through and does nothing.
void TPowerActions::Perform(TPowerAction action) {
  switch (action) {
    case paPowerOff: PowerOff(); return;
    case paSuspend: Suspend(); return;
    case paHibernate: Hibernate(); return;
    case paReboot: Reboot(); return;
    case paLogOff: LogOff(); return;
  }
}

bool TPowerActions::IsSuspendAllowed() { return HasPowerState({"mem", "standby", "freeze"}); }

bool TPowerActions::IsHibernateAllowed() { return HasPowerState({"disk"}); }

std::string TPowerActions::LoginSessionId() {
  std::string session = FSystemInfo.EnvironmentValue("XDG_SESSION_ID");
  if (IsSessionName(session)) return session;
  try {
    // A read failure is treated like no session, so LogOff reports its own message instead of
    // TSystemError.
    return SessionIdFromCgroup(FFileSystem.ReadWholeFile(FCgroupFile));
  } catch (const TSystemError&) {
    return std::string();
  }
}

void TPowerActions::Request(const std::vector<std::string>& argv, const std::string& message) {
  // Only status 0 counts as accepted; every other status throws the given message.
  if (FRunner.Run(argv) != 0) throw EPowerActionError(message);
}

bool TPowerActions::HasPowerState(const std::vector<std::string>& states) {
  std::string text;
  try {
    text = FFileSystem.ReadWholeFile(FPowerStateFile);
  } catch (const TSystemError&) {
    // Like a power library that cannot be loaded: no permission.
    return false;
  }
  std::istringstream words(text);
  std::string word;
  // Words are whitespace-separated and matched exactly, e.g. "freeze mem disk" satisfies both
  // {"mem", …} and {"disk"}.
  while (words >> word) {
    for (const std::string& state : states) {
      if (word == state) return true;
    }
  }
  return false;
}

}  // namespace kiv
