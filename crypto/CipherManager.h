#pragma once
// The cipher manager: Blowfish under a RIPEMD-256 hash of the key, in the suite's own
// chaining, over files, streams and texts. The format has no header, no padding and no
// check value: the output is exactly as long as the input, and a wrong key is not detected.
//
// Chaining (cmCBC, everything the suite stores): full blocks are ordinary cipher block
// chaining from the initial vector E(FF FF FF FF FF FF FF FF); a tail of r < 8 bytes is
// XORed with the first r bytes of E(last ciphertext block), or of E(initial vector) when
// the data is shorter than a block. cmCTS keeps a feedback block F (F0 = initial vector,
// Ci = E(Pi xor Fi-1), Fi = Ci xor Fi-1, tail XORed with E(Fn)); only the decode tool's own
// settings use it. Each file, stream and text starts again from the initial vector.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace kiv {

// Stored by ordinal: keep the order. Only cmCBC and cmCTS are implemented.
enum TCipherMode {
  cmCTS = 0,
  cmCBC = 1,
  cmCFB = 2,
  cmOFB = 3,
  cmECB = 4,
  cmCTSMAC = 5,
  cmCBCMAC = 6,
  cmCFBMAC = 7
};

// Progress of a file or stream transformation: (0, total) before, (bytes done, total)
// after each chunk, (0, 0) at the end, also after a failure so that a display is reset.
// An exception thrown by the handler aborts the transformation and reaches the caller
// unchanged (a throw from the final (0, 0) of a failed run is dropped).
using TCipherProgressEvent = std::function<void(int64_t current, int64_t maximal)>;

class TBlowfish;

class TCipherManager {
 public:
  // Files are read and written through FileSystem.
  explicit TCipherManager(TFileSystem& fileSystem = TFileSystem::Default());
  ~TCipherManager();
  // Holds a key schedule: one owner only.
  TCipherManager(const TCipherManager&) = delete;
  TCipherManager& operator=(const TCipherManager&) = delete;

  // The cipher's short name. Only "Blowfish" exists (ASCII case ignored); any other name
  // throws TKivError.
  const std::string& Algorithm() const { return FAlgorithm; }
  void SetAlgorithm(const std::string& name);

  // The chaining of every later transformation; default cmCBC. Modes other than cmCBC and
  // cmCTS are accepted here but make any transformation throw TKivError.
  TCipherMode Mode() const { return FMode; }
  void SetMode(TCipherMode mode) { FMode = mode; }

  const TCipherProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TCipherProgressEvent handler) { FOnProgress = std::move(handler); }

  // Derives the Blowfish key (the RIPEMD-256 digest of KeyBytes) and the initial vector.
  // KeyBytes are the key text already in CP932, without terminator; empty is a valid key.
  // The manager keeps the key until it is freed or keyed again.
  void InitKey(const std::string& keyBytes);
  bool IsInitialized() const { return FCipher != nullptr; }

  // Transforms the whole file Source into Dest, streamed in 64 KiB chunks.
  // - Dest empty, equal to Source, or naming the same file (same device and inode, e.g. a
  //   hard or symbolic link): the file is transformed in place. A failure then leaves it
  //   partly transformed.
  // - Otherwise Dest is created or replaced and, on success, truncated to the bytes written
  //   and given Source's permission bits and last-write time (cut to 2 seconds) as they
  //   were when Source was opened. On any failure, including an exception from
  //   OnProgress, Dest is removed and the error rethrown, so no half-written file stays
  //   under the destination's name. Source is examined again after its last byte: when
  //   its size, last-write or status-change time changed meanwhile, Dest would mix two
  //   versions, and the transformation fails with code 32 (sharing violation).
  //   A mode or time that Dest's file system refuses is no failure: its Windows code goes
  //   to MetadataError (may be null; 0 when both were set).
  // Throws TSystemError: the system's code for open failures, "File Read Error" when the
  // source ends before its size at the start or cannot be read, "File Write Error" when
  // a write fails. Throws TKivError when no key is set or the mode is not implemented.
  // A manager transforms one file at a time; threads that work at once each use their own.
  void EncodeFile(const std::string& source, const std::string& dest,
                  int* metadataError = nullptr);
  // Permission bits a separate Dest of EncodeFile and DecodeFile has from its open on and
  // keeps, instead of Source's; 0 (the default): Source's bits at the end. A plain working
  // copy gets 0600, so that it is its owner's alone also while it is written.
  void SetDestPermissions(uint32_t permissions) { FDestPermissions = permissions; }
  void DecodeFile(const std::string& source, const std::string& dest,
                  int* metadataError = nullptr);

  // Whether Source decrypts into exactly the bytes of Plain. The format has no check of its
  // own, so this is the only way to tell a wrong key from the right one: decrypt a backup
  // whose original still exists and compare. False when the sizes differ or at the first
  // chunk that differs (the rest is not read). Throws TSystemError when either file cannot
  // be read, TKivError as DecodeFile.
  bool DecodesTo(const std::string& source, const std::string& plain);

  // Transforms DataSize bytes from Source's read position to Dest's write position. A
  // negative DataSize means the whole of Source from offset 0 (Source must then be
  // seekable). Throws TSystemError "File Read Error" when Source ends early or fails and
  // "File Write Error" when Dest fails; TKivError as above.
  void EncodeStream(std::istream& source, std::ostream& dest, int64_t dataSize = -1);
  void DecodeStream(std::istream& source, std::ostream& dest, int64_t dataSize = -1);

  // Bytes <-> Base64 text of their encryption (one stream). The bytes are whatever the
  // caller encrypts; the suite passes CP932 text (CipherEncodeString converts). Empty
  // gives empty both ways; decoding skips characters outside Base64 and tolerates
  // missing padding. Throws TKivError when no key is set or the mode is not implemented.
  std::string EncodeString(const std::string& bytes);
  std::string DecodeString(const std::string& base64);

 private:
  class TChain;
  using TReadChunk = std::function<size_t(int64_t offset, char* buffer, size_t count)>;
  using TWriteChunk = std::function<void(int64_t offset, const char* buffer, size_t count)>;

  TChain StartChain(bool encode) const;
  void TransformFile(const std::string& source, const std::string& dest, bool encode,
                     int* metadataError);
  void TransformStream(std::istream& source, std::ostream& dest, int64_t dataSize, bool encode);
  void Pump(TChain& chain, int64_t total, const TReadChunk& read, const TWriteChunk& write);
  void Progress(int64_t current, int64_t maximal) const;
  void ResetProgressAfterFailure() const noexcept;

  TFileSystem& FFs;
  std::string FAlgorithm = "Blowfish";
  TCipherMode FMode = cmCBC;
  TCipherProgressEvent FOnProgress;
  std::unique_ptr<TBlowfish> FCipher;
  uint8_t FInitialVector[8] = {};
  uint32_t FDestPermissions = 0;
};

}  // namespace kiv
