/*
 * Carries out power actions by building systemctl or loginctl argument lists and handing them to
 * the command runner; any non-zero exit becomes EExitError with a fixed message. Suspend and
 * hibernate first read the power-state file and throw without running anything when it lists no
 * matching state. Logging off first looks for a session name in XDG_SESSION_ID, else in the cgroup
 * file. Both files are reread through the file system on each call, so nothing is kept between
 * calls.
 */
#include "automation/ExitWin32.h"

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
  // An unset variable reads as empty and is no session, so LoginSessionId goes on to the cgroup
  // file.
  if (text.empty()) return false;
  for (char c : text) {
    bool isAlnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!isAlnum) return false;
  }
  return true;
}

// With --no-ask-password a request that would need a password fails instead of waiting for an
// answer, and Request turns that failure into EExitError.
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
    // rfind takes the last "/session-" on the line. For "0::/user.slice/session-3.scope", start
    // moves past the prefix onto "3", end stops at ".scope", and the id is "3".
    std::string::size_type start = line.rfind(kPrefix);
    if (start == std::string::npos) continue;
    start += kPrefix.size();
    std::string::size_type end = line.find(kSuffix, start);
    if (end == std::string::npos) continue;
    std::string id = line.substr(start, end - start);
    // A candidate with other characters is skipped and the following lines are still searched.
    if (IsSessionName(id)) return id;
  }
  return std::string();
}

TExitWin::TExitWin(TCommandRunner& runner, TSystemInfo& systemInfo, TFileSystem& fileSystem,
                   std::string powerStateFile, std::string cgroupFile)
    : FRunner(runner),
      FSystemInfo(systemInfo),
      FFileSystem(fileSystem),
      FPowerStateFile(std::move(powerStateFile)),
      FCgroupFile(std::move(cgroupFile)) {}

void TExitWin::PowerOffWindows() { Request(Systemctl("poweroff"), kPowerOffFailed); }

void TExitWin::RebootWindows() { Request(Systemctl("reboot"), kRebootFailed); }

void TExitWin::LogOffWindows() {
  const std::string session = LoginSessionId();
  // Without a session, loginctl is never run.
  if (session.empty()) throw EExitError(kLogOffFailed);
  Request({"loginctl", "--no-ask-password", "terminate-session", session}, kLogOffFailed);
}

void TExitWin::Suspend() {
  if (!IsSuspendAllowed()) throw EExitError(kSuspendNotAllowed);
  Request(Systemctl("suspend"), kSuspendFailed);
}

void TExitWin::Hibernate() {
  if (!IsHibernateAllowed()) throw EExitError(kHibernateNotAllowed);
  Request(Systemctl("hibernate"), kHibernateFailed);
}

// A value outside the five cases returns without doing anything.
void TExitWin::Perform(TPowerAction action) {
  switch (action) {
    case paPowerOff: PowerOffWindows(); return;
    case paSuspend: Suspend(); return;
    case paHibernate: Hibernate(); return;
    case paReboot: RebootWindows(); return;
    case paLogOff: LogOffWindows(); return;
  }
}

bool TExitWin::IsSuspendAllowed() { return HasPowerState({"mem", "standby", "freeze"}); }

bool TExitWin::IsHibernateAllowed() { return HasPowerState({"disk"}); }

std::string TExitWin::LoginSessionId() {
  std::string session = FSystemInfo.EnvironmentValue("XDG_SESSION_ID");
  if (IsSessionName(session)) return session;
  try {
    // An unreadable cgroup file counts as no session, so LogOffWindows throws its own message
    // rather than TSystemError.
    return SessionIdFromCgroup(FFileSystem.ReadWholeFile(FCgroupFile));
  } catch (const TSystemError&) {
    return std::string();
  }
}

void TExitWin::Request(const std::vector<std::string>& argv, const std::string& message) {
  if (FRunner.Run(argv) != 0) throw EExitError(message);
}

bool TExitWin::HasPowerState(const std::vector<std::string>& states) {
  std::string text;
  try {
    text = FFileSystem.ReadWholeFile(FPowerStateFile);
  } catch (const TSystemError&) {
    // Like a power library that cannot be loaded: no permission.
    return false;
  }
  std::istringstream words(text);
  std::string word;
  // The file is split on whitespace and each word is compared whole. So "freeze mem disk" allows
  // both suspend and hibernate, and a part of a word matches nothing.
  while (words >> word) {
    for (const std::string& state : states) {
      if (word == state) return true;
    }
  }
  return false;
}

}  // namespace kiv
