#pragma once
// The accounts of the machine as the password database knows them (files, LDAP and the
// other sources the C library is configured for): what a restore needs to know to keep
// its hands off every user's home folder, not only the running user's.

#include <string>
#include <vector>

namespace kiv {

class TPasswordDatabase {
 public:
  virtual ~TPasswordDatabase() = default;

  // The process-wide Linux implementation.
  static TPasswordDatabase& Default();

  // The home folder of every account, in database order, as stored (not resolved);
  // accounts without one left out. Never throws; an unreadable database gives what was
  // read. May be called from several threads.
  virtual std::vector<std::string> HomeFolders() = 0;
};

// The Linux implementation: the C library's enumeration (getpwent), or, for tests, a file
// in the passwd(5) format read with fgetpwent.
class TLinuxPasswordDatabase : public TPasswordDatabase {
 public:
  // PasswdFile empty: the system's database.
  explicit TLinuxPasswordDatabase(std::string passwdFile = std::string());
  TLinuxPasswordDatabase(const TLinuxPasswordDatabase&) = delete;
  TLinuxPasswordDatabase& operator=(const TLinuxPasswordDatabase&) = delete;

  std::vector<std::string> HomeFolders() override;

 private:
  std::string FPasswdFile;
};

}  // namespace kiv
