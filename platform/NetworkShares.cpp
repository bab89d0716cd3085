/*
 * Gives the default build's answers about shares: a network name's root is cut from its path, and
 * any other folder's root is its mount point from TVolumes. Only local roots that exist as
 * directories count as reachable, and log-in and log-off always refuse.
 */
#include "platform/NetworkShares.h"

#include "platform/Volumes.h"

namespace kiv {
namespace {

// "//server/share/x" -> "//server/share"; "smb://server/share/x" -> "smb://server/share";
// empty for a local path.
std::string ShareRoot(const std::string& folder) {
  size_t start = std::string::npos;
  if (folder.rfind("//", 0) == 0) {
    start = 2;
  } else if (const size_t scheme = folder.find("://"); scheme != std::string::npos) {
    start = scheme + 3;
  }
  if (start == std::string::npos) return {};
  const size_t server = folder.find('/', start);
  // A name with no slash after the server, such as "//srv", is returned whole.
  if (server == std::string::npos) return folder;
  const size_t share = folder.find('/', server + 1);
  return share == std::string::npos ? folder : folder.substr(0, share);
}

constexpr int kErrorNotSupported = 50;

}  // namespace

TNetworkShares& TNetworkShares::Default() {
  static TLocalNetworkShares shares;
  return shares;
}

std::string TLocalNetworkShares::RootOf(const std::string& folder) {
  const std::string share = ShareRoot(folder);
  return share.empty() ? TVolumes::Default().MountPointOf(folder) : share;
}

bool TLocalNetworkShares::IsReachable(const std::string& root) {
  // A network root is never reachable here, even if a directory exists at that path.
  return ShareRoot(root).empty() && FFileSystem.IsDirectory(root);
}

int TLocalNetworkShares::Login(const std::string&, const std::string&, const std::string&) {
  return kErrorNotSupported;
}

bool TLocalNetworkShares::Logoff(const std::string&) { return false; }

}  // namespace kiv
