#pragma once
// Network shares of folders: the share a folder lies on, whether it can be reached, and
// log-in and log-off. The log-in test of the details dialog and the run procedure both go
// through it, so a test hands them a table of shares instead of a network.
//
// This build has no share log-in service yet: the default answers "reachable" for a
// folder whose root exists and "not supported" (50) for network names.

#include <string>

#include "platform/FileSystem.h"

namespace kiv {

// Root is the share root of a folder ("//server/share" or "smb://server/share" for
// network names, the folder's mount point otherwise).
class TNetworkShares {
 public:
  virtual ~TNetworkShares() = default;
  static TNetworkShares& Default();

  // The root of Folder.
  virtual std::string RootOf(const std::string& folder) = 0;
  // True when Root can be reached already (before any log-in).
  virtual bool IsReachable(const std::string& root) = 0;
  // Connects Root with User and Password; 0 on success, else the Windows-numbered code.
  virtual int Login(const std::string& root, const std::string& user,
                    const std::string& password) = 0;
  // Disconnects Root; true on success.
  virtual bool Logoff(const std::string& root) = 0;
};

// The default: roots from the file system, no connection service (Login gives 50, not
// supported).
class TLocalNetworkShares : public TNetworkShares {
 public:
  explicit TLocalNetworkShares(TFileSystem& fileSystem = TFileSystem::Default())
      : FFileSystem(fileSystem) {}
  std::string RootOf(const std::string& folder) override;
  bool IsReachable(const std::string& root) override;
  int Login(const std::string& root, const std::string& user, const std::string& password) override;
  bool Logoff(const std::string& root) override;

 private:
  TFileSystem& FFileSystem;
};

}  // namespace kiv
