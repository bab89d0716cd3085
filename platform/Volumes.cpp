/*
 * Answers volume questions for paths by reading the kernel mount table, the udev label links and
 * the file-system table afresh on every call, with no cache between calls. Every path query first
 * goes through NormalizeAbsolute and SplitExisting so that a path that does not exist yet is
 * judged by its nearest existing parent with links resolved. MountOf then picks the longest
 * matching mount point from Mounts(), and the public queries read one field of that mount. The
 * removable-volume and file-system-table checks compare both the unresolved and the resolved form,
 * so a link that points into a mount folder is caught too.
 */
#include "platform/Volumes.h"

#include <dirent.h>
#include <limits.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"

namespace kiv {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "/a//b/./c/../d/" -> "/a/b/d"; a relative path is taken from the current folder.
std::string NormalizeAbsolute(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    // When getcwd fails, the relative path is taken from "/".
    std::string base = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    full = base + "/" + full;
  }
  std::vector<std::string> parts;
  std::stringstream stream(full);
  std::string part;
  while (std::getline(stream, part, '/')) {
    // Empty parts from "//" or a trailing "/" are dropped, and ".." at the top stays at the top,
    // so "/.." gives "/".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const auto& p : parts) result += "/" + p;
  // A path made only of separators, dots or ".." leaves no parts and comes out as "/".
  return result.empty() ? "/" : result;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                        &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Splits Path into its nearest existing parent (links resolved) and the missing rest
// ("" or "/name/...").
void SplitExisting(const std::string& path, std::string& existing, std::string& missing) {
  std::string head = NormalizeAbsolute(path);
  missing.clear();
  for (;;) {
    existing = RealPath(head);
    // The walk stops at the first part that realpath resolves, or at "/" when not even that
    // resolves.
    if (!existing.empty() || head == "/") break;
    std::string::size_type slash = head.rfind('/');
    // The head is always absolute, so rfind finds a slash; for "/media/usb/new/f" with only
    // "/media/usb" existing, two passes give missing "/new/f".
    missing = head.substr(slash) + missing;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
  if (existing.empty()) existing.assign(1, '/');  // also quiets a false -Wrestrict
}

// Path with links resolved as far as it exists and the missing rest appended, so a
// destination not yet created finds its volume.
std::string ResolveExisting(const std::string& path) {
  std::string existing, missing;
  SplitExisting(path, existing, missing);
  if (missing.empty()) return existing;
  // When only "/" exists, the missing rest already starts with "/", so joining them would give
  // "//".
  return existing == "/" ? missing : existing + missing;
}

bool IsStrictlyBelow(const std::string& path, const std::string& folder) {
  return path != folder && IsAtOrBelow(path, folder);
}

// Device path -> label, from the links of the label folder.
std::map<std::string, std::string> ReadLabels(const std::string& byLabelFolder) {
  std::map<std::string, std::string> labels;
  DIR* dir = ::opendir(byLabelFolder.c_str());
  if (dir == nullptr) return labels;
  // Closes the folder on every return from here on.
  std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Each entry is a link to its device node, so the resolved target is the map key; links that
    // do not resolve are skipped.
    std::string device = RealPath(byLabelFolder + "/" + name);
    if (device.empty()) continue;
    // emplace keeps the first label when two links point at the same device.
    labels.emplace(device, UnescapeHex(name));
  }
  return labels;
}

}  // namespace

std::string UnescapeOctal(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decodes only a backslash followed by three octal digits; any other backslash is copied as it
    // is.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
      // A first digit of 0 to 3 keeps the value at most 255 ("\377"); "\040" gives 4*8 = 32, a
      // blank.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        result += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

std::string UnescapeHex(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "\x41" gives 4*16 + 1 = 65, "A"; a backslash not followed by "x" and two hex digits stays as
    // it is.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      const int high = HexValue(text[i + 2]), low = HexValue(text[i + 3]);
      if (high >= 0 && low >= 0) {
        result += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

TVolumes& TVolumes::Default() {
  // A function-local static, built on first use with the default paths and shared by every later
  // caller.
  static TLinuxVolumes volumes;
  return volumes;
}

TLinuxVolumes::TLinuxVolumes(std::string mountInfoPath, std::string byLabelFolder,
                             std::vector<std::string> removableRoots, std::string fstabPath)
    : FMountInfoPath(std::move(mountInfoPath)),
      FByLabelFolder(std::move(byLabelFolder)),
      FRemovableRoots(std::move(removableRoots)),
      FFstabPath(std::move(fstabPath)) {}

std::vector<TMountInfo> TLinuxVolumes::Mounts() {
  std::vector<TMountInfo> mounts;
  std::ifstream table(FMountInfoPath);
  if (!table) return mounts;
  // Labels are read once per table read and matched by device path below.
  const std::map<std::string, std::string> labels = ReadLabels(FByLabelFolder);
  std::string line;
  while (std::getline(table, line)) {
    // id parent major:minor root mount-point options [optional fields...] - type source super
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (stream >> field) fields.push_back(field);
    // The optional fields start at index 6 and end at "-"; for "36 35 98:0 /a /b rw master:1 -
    // ext3 /dev/root rw" the separator is found at 7, giving type "ext3" and source "/dev/root".
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    // Lines too short, or with no type and source after the separator, are skipped.
    if (fields.size() < 5 || separator + 2 >= fields.size()) continue;
    TMountInfo mount;
    mount.MountPoint = UnescapeOctal(fields[4]);
    mount.FileSystemType = UnescapeOctal(fields[separator + 1]);
    mount.Device = UnescapeOctal(fields[separator + 2]);
    if (!mount.Device.empty() && mount.Device[0] == '/') {
      // Sources such as /dev/mapper/x or /dev/disk/by-uuid/... are links to the device.
      std::string device = RealPath(mount.Device);
      // When the source does not resolve, it is looked up as written.
      auto found = labels.find(device.empty() ? mount.Device : device);
      if (found != labels.end()) mount.Label = found->second;
    }
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

bool TLinuxVolumes::MountOf(const std::string& path, TMountInfo& mount) {
  const std::string resolved = ResolveExisting(path);
  bool found = false;
  // Mounts() is read again on each call, so the answer follows the current table.
  for (auto& candidate : Mounts()) {
    if (!IsAtOrBelow(resolved, candidate.MountPoint)) continue;
    // A later mount on the same point hides the earlier one.
    if (!found || candidate.MountPoint.size() >= mount.MountPoint.size()) {
      mount = std::move(candidate);
      found = true;
    }
  }
  return found;
}

std::string TLinuxVolumes::MountPointOf(const std::string& path) {
  TMountInfo mount;
  return MountOf(path, mount) ? mount.MountPoint : std::string("/");
}

std::string TLinuxVolumes::PathBelowMountPoint(const std::string& path) {
  const std::string resolved = ResolveExisting(path);
  TMountInfo mount;
  // The path is already resolved here; the mount point falls back to "/" when no mount matches.
  const std::string mountPoint = MountOf(resolved, mount) ? mount.MountPoint : std::string("/");
  if (!IsAtOrBelow(resolved, mountPoint) || resolved == mountPoint) return std::string();
  // For mount "/media/u/USB" and "/media/u/USB/a/b" this gives "a/b"; below "/" only the first
  // slash is cut, so "/etc/x" gives "etc/x".
  return resolved.substr(mountPoint == "/" ? 1 : mountPoint.size() + 1);
}

std::string TLinuxVolumes::LabelOf(const std::string& path) {
  TMountInfo mount;
  return MountOf(path, mount) ? mount.Label : std::string();
}

std::string TLinuxVolumes::FindMountByLabel(const std::string& label) {
  if (label.empty()) return std::string();
  const std::string wanted = AsciiLowerCase(label);
  for (const auto& mount : Mounts()) {
    // Volumes without a label never match, and the first match in mount order wins.
    if (!mount.Label.empty() && AsciiLowerCase(mount.Label) == wanted) return mount.MountPoint;
  }
  return std::string();
}

std::string TLinuxVolumes::FileSystemNameOf(const std::string& path) {
  TMountInfo mount;
  return MountOf(path, mount) ? mount.FileSystemType : std::string();
}

bool TLinuxVolumes::DiskFreeSize(const std::string& path, int64_t& total, int64_t& free) {
  std::string existing, missing;
  // statvfs needs an existing path, so the nearest existing parent stands for a path not yet made.
  SplitExisting(path, existing, missing);
  struct statvfs info {};
  if (::statvfs(existing.c_str(), &info) != 0) return false;
  total = static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
  // f_bavail counts the blocks free to an unprivileged caller; 1000 such blocks of 4096 bytes give
  // 4096000.
  free = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  return true;
}

bool TLinuxVolumes::IsOnMountedVolume(const std::string& path) {
  const std::string normalized = NormalizeAbsolute(path);
  const std::string resolved = ResolveExisting(path);
  bool belowRoot = false;
  for (const std::string& root : FRemovableRoots) {
    // Checking both forms catches a link into /media as well as a path below it; a root folder
    // itself does not count as below.
    if (IsStrictlyBelow(normalized, root) || IsStrictlyBelow(resolved, root)) belowRoot = true;
  }
  // Paths outside every root are taken as mounted.
  if (!belowRoot) return true;
  const std::string mountPoint = MountPointOf(path);
  for (const std::string& root : FRemovableRoots) {
    // With the volume unplugged, the holding mount falls back to a mount above the root, such as
    // "/", which lies below no root, so the answer is false.
    if (IsAtOrBelow(mountPoint, root)) return true;
  }
  return false;
}

std::vector<std::string> TLinuxVolumes::ListedMountPoints() {
  std::vector<std::string> points;
  std::ifstream table(FFstabPath);
  if (!table) return points;
  std::string line;
  while (std::getline(table, line)) {
    // source mount-point type options [dump [pass]]; "#" starts a comment line
    std::stringstream stream(line);
    std::string source, point, type;
    // Skips empty lines, lines whose first word starts with "#" and lines with fewer than three
    // words.
    if (!(stream >> source) || source[0] == '#' || !(stream >> point >> type)) continue;
    // Drops swap entries and mount points such as "none" that are no absolute folder.
    if (type == "swap" || point.empty() || point[0] != '/') continue;
    points.push_back(NormalizeAbsolute(UnescapeOctal(point)));
  }
  return points;
}

bool TLinuxVolumes::IsOnUnmountedListedVolume(const std::string& path) {
  const std::vector<std::string> listed = ListedMountPoints();
  if (listed.empty()) return false;
  const std::string normalized = NormalizeAbsolute(path);
  const std::string resolved = ResolveExisting(path);
  const std::vector<TMountInfo> mounts = Mounts();
  for (const std::string& point : listed) {
    // "/" is skipped, since every path lies below it.
    if (point == "/") continue;
    if (!IsAtOrBelow(normalized, point) && !IsAtOrBelow(resolved, point)) continue;
    bool isMounted = false;
    for (const TMountInfo& mount : mounts) {
      // A listed point counts as mounted only when the table has a mount on exactly that point.
      if (mount.MountPoint == point) isMounted = true;
    }
    // A listed point that is mounted does not end the search; another listed point above or below
    // the path can still be unmounted.
    if (!isMounted) return true;
  }
  return false;
}

}  // namespace kiv
