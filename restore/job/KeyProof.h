#pragma once
// The proof of a cipher key before a restore puts decrypted data where a file already is.
// The suite's cipher format holds no check value: a wrong key decrypts into garbage as
// readily as the right one into the file. The one proof there is: a backup file whose
// original still stands at its place with the same size and time decrypts into exactly
// the original's bytes (IsKeyProvenBy).

#include <string>

#include "platform/FileSystem.h"

namespace kiv {

// Up to this size a candidate ends the search at once: its decryption costs next to
// nothing beside the restore. Larger ones are kept only until a smaller one turns up.
inline constexpr int64_t kCheapKeyProofSize = 64 * 1024;

// A backup file of at least kKeyProofMinimumSize bytes (history markers and links left
// out) below Backup whose original below Original is a regular file with the same size
// and a last-write time within the suite's tolerance. The search enters only folders the
// original side still has (a restore after a total loss costs one look) and stops at the
// first candidate of at most kCheapKeyProofSize, else gives the smallest one found.
// Links are never followed on either side. False when there is none.
bool FindKeyProof(TFileSystem& fs, const std::string& backup, const std::string& original,
                  std::string& backupFile, std::string& originalFile);

}  // namespace kiv
