/*
 * Lists home folders from the passwd database. It reads a given passwd-format file with fgetpwent,
 * or the system enumeration when no file was given. Entries with a missing or empty home are
 * skipped, and duplicates are kept.
 */
#include "platform/PasswordDatabase.h"

#include <pwd.h>
#include <stdio.h>

#include <memory>
#include <mutex>

namespace kiv {

namespace {

// getpwent keeps one enumeration per process: two callers at once would share it.
std::mutex& EnumerationMutex() {
  static std::mutex mutex;
  return mutex;
}

void AddHome(const passwd* entry, std::vector<std::string>& homes) {
  if (entry->pw_dir != nullptr && entry->pw_dir[0] != '\0') homes.emplace_back(entry->pw_dir);
}

}  // namespace

TPasswordDatabase& TPasswordDatabase::Default() {
  static TLinuxPasswordDatabase database;
  return database;
}

TLinuxPasswordDatabase::TLinuxPasswordDatabase(std::string passwdFile)
    : FPasswdFile(std::move(passwdFile)) {}

std::vector<std::string> TLinuxPasswordDatabase::HomeFolders() {
  std::vector<std::string> homes;
  if (!FPasswdFile.empty()) {
    // "re" opens the file close-on-exec; a file that cannot be opened gives an empty list.
    std::unique_ptr<FILE, int (*)(FILE*)> file(::fopen(FPasswdFile.c_str(), "re"), &::fclose);
    if (!file) return homes;
    while (const passwd* entry = ::fgetpwent(file.get())) AddHome(entry, homes);
    return homes;
  }
  // The lock is held from setpwent to endpwent, so two calls cannot interleave their enumerations.
  std::lock_guard<std::mutex> lock(EnumerationMutex());
  ::setpwent();
  while (const passwd* entry = ::getpwent()) AddHome(entry, homes);
  ::endpwent();
  return homes;
}

}  // namespace kiv
