#pragma once
// System helpers that every program of the suite calls: forced deletion, time and
// attribute copying, volume facts, the trash, shortcuts and free memory. All of them go
// through the platform interfaces; the last parameter of each lets a test hand in a
// wrapped implementation and defaults to the real one.
//
// Failures are reported by the result (false, empty, 0); only RemoveFolder throws, for a
// missing folder name, which is a fault of the caller rather than of the disk.

#include <cstdint>
#include <string>

#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"
#include "settings/DateTime.h"

namespace kiv {

// Bits of GetFileAttributeClass: the Windows attribute numbers, so that stored filter
// conditions mean the same on every system.
constexpr uint16_t kAttrClassReadOnly = 1u << 0;
constexpr uint16_t kAttrClassHidden = 1u << 1;
constexpr uint16_t kAttrClassSystem = 1u << 2;
constexpr uint16_t kAttrClassDirectory = 1u << 3;
constexpr uint16_t kAttrClassArchive = 1u << 4;
constexpr uint16_t kAttrClassNormal = 1u << 6;
constexpr uint16_t kAttrClassTemporary = 1u << 7;
constexpr uint16_t kAttrClassCompressed = 1u << 10;
constexpr uint16_t kAttrClassEncrypted = 1u << 13;
constexpr uint16_t kAttrClassReparsePoint = 1u << 14;

// Deletes Folder with everything below it: files (and links, never what they point at)
// by ForceDeleteFile, then each folder by ForceRemoveDir, deepest first. A link given as
// Folder is removed as a link. Throws TKivError("フォルダ名が設定されていません") for an
// empty name; otherwise true when Folder is gone afterwards.
bool RemoveFolder(const std::string& folder, TFileSystem& fs = TFileSystem::Default());

// Deletes a file or link. When access is denied it clears the read-only attribute of the
// file and tries again, then (for a read-only folder, which Linux lets guard its entries)
// opens the folder for the one deletion and gives it back its mode. True on success.
bool ForceDeleteFile(const std::string& file, TFileSystem& fs = TFileSystem::Default());

// Removes an empty folder, with the same second tries as ForceDeleteFile for a read-only
// folder or parent. True on success; callers may ignore the result.
bool ForceRemoveDir(const std::string& folder, TFileSystem& fs = TFileSystem::Default());

// Copies the last-write time (nanoseconds included) of Source to Dest. When Dest refuses
// it because it is read-only, the attribute is cleared for the change and then restored.
// False on failure.
bool CopyFileTime(const std::string& source, const std::string& dest,
                  TFileSystem& fs = TFileSystem::Default());

// The same for folders.
bool CopyFolderTime(const std::string& source, const std::string& dest,
                    TFileSystem& fs = TFileSystem::Default());

// Copies the permission bits (which hold the read-only attribute) of Source to Dest.
// False on failure.
bool CopyFileAttributes(const std::string& source, const std::string& dest,
                        TFileSystem& fs = TFileSystem::Default());

// Last-write time of a file or folder (links followed) as a local date-time; 0 when it
// cannot be read.
TDateTime GetFolderTime(const std::string& folder, TFileSystem& fs = TFileSystem::Default());

// Total size of the volume holding Path and the bytes free to the caller; false on failure.
bool GetDiskFreeSize(const std::string& path, int64_t& total, int64_t& free,
                     TVolumes& volumes = TVolumes::Default());

// Label of the volume holding Path; empty when it has none or it cannot be read.
std::string GetVolumeLabel(const std::string& path, TVolumes& volumes = TVolumes::Default());

// File-system type of the volume holding Path ("ext4", "vfat", "ntfs3", ...); empty on failure.
std::string GetFileSystemName(const std::string& path, TVolumes& volumes = TVolumes::Default());

// One bit for the first attribute the entry has (a link is not followed), tested in this
// order: read-only, hidden, system, archive, temporary, reparse point (a link), compressed,
// encrypted, directory, normal. Linux files have no system, archive, temporary, compressed
// or encrypted attribute, so a writable, visible regular file is "normal" (bit 6). Other
// entries (devices, pipes, sockets) and entries that cannot be read give 0.
uint16_t GetFileAttributeClass(const std::string& path, TFileSystem& fs = TFileSystem::Default());

// Moves a file or folder into the trash, asking nothing; false when that fails (the item
// then stays where it was).
bool MoveToRecycleBin(const std::string& path, TTrash& trash = TTrash::Default());

// Writes Folder/Name.desktop starting Target with Arguments (one command-line text: words
// split at blanks outside double quotes), working folder the folder of Target. The folder
// (a special folder such as the autostart folder) is created when missing. True on success.
bool CreateShortcut(const std::string& name, const std::string& target,
                    const std::string& arguments, const std::string& folder,
                    TDesktopEntries& entries = TDesktopEntries::Default());

// Program that a .desktop file starts; empty when it cannot be read.
std::string GetShortcutTarget(const std::string& linkFile,
                              TDesktopEntries& entries = TDesktopEntries::Default());

// Physical memory currently available, in bytes; 0 when unknown.
int64_t GetFreePhysicalMemory(TSystemInfo& system = TSystemInfo::Default());

}  // namespace kiv
