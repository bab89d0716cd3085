#include "crypto/CipherManager.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

#include "crypto/Base64.h"
#include "crypto/CipherFile.h"
#include "crypto/CipherPrimitives.h"
#include "platform/AsciiCase.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {

namespace {

// Every chunk but the last is a whole number of blocks, so chunked output equals the
// output of the whole data at once.
constexpr size_t kChunkSize = 65536;
static_assert(kChunkSize % kBlowfishBlockSize == 0);

// Decrypted output is written in blocks of this size; a block of zeros is left a hole.
constexpr size_t kHoleBlockSize = 4096;
static_assert(kChunkSize % kHoleBlockSize == 0);

constexpr char kReadError[] = "File Read Error";
constexpr char kWriteError[] = "File Write Error";
// Windows codes for a stream that fails to read, fails to write or to seek (one that ends
// early gives kErrorHandleEof).
constexpr int kErrorReadFault = 30;
constexpr int kErrorWriteFault = 29;
constexpr int kErrorSeek = 25;

const char* ModeName(TCipherMode mode) {
  switch (mode) {
    case cmCTS: return "cmCTS";
    case cmCBC: return "cmCBC";
    case cmCFB: return "cmCFB";
    case cmOFB: return "cmOFB";
    case cmECB: return "cmECB";
    case cmCTSMAC: return "cmCTSMAC";
    case cmCBCMAC: return "cmCBCMAC";
    case cmCFBMAC: return "cmCFBMAC";
  }
  return "unknown";
}

// The one chunk buffer of a transformation. It holds plain data, so it is wiped however
// the transformation ends.
class TWipedBuffer {
 public:
  explicit TWipedBuffer(size_t size) : FBytes(size) {}
  ~TWipedBuffer() {
    if (!FBytes.empty()) explicit_bzero(FBytes.data(), FBytes.size());
  }
  TWipedBuffer(const TWipedBuffer&) = delete;
  TWipedBuffer& operator=(const TWipedBuffer&) = delete;
  char* data() { return FBytes.data(); }

 private:
  std::vector<char> FBytes;
};

bool IsAllZero(const char* bytes, size_t count) {
  // A block that holds data almost always shows it in its first byte; the rest is one
  // compare of the block with itself shifted by a byte.
  return count == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// Writes Count bytes at Offset (a multiple of kHoleBlockSize) into a new, empty file,
// leaving out the blocks that are all zeros: they stay holes, which read as zeros, and the
// final truncate gives the file its size. A disk image of a few kilobytes of data in a
// gigabyte of zeros then takes a few kilobytes again once decrypted.
void WriteWithHoles(TCipherFile& file, int64_t offset, const char* buffer, size_t count) {
  size_t start = 0;  // first byte of the run of data blocks not yet written
  for (size_t at = 0; at < count; at += kHoleBlockSize) {
    const size_t length = std::min(kHoleBlockSize, count - at);
    if (!IsAllZero(buffer + at, length)) continue;
    if (at > start) file.WriteAt(offset + static_cast<int64_t>(start), buffer + start, at - start);
    start = at + length;
  }
  if (count > start) file.WriteAt(offset + static_cast<int64_t>(start), buffer + start, count - start);
}

}  // namespace

// The chaining state of one file, stream or text. Data is fed in order; only the last
// piece may end in a partial block.
class TCipherManager::TChain {
 public:
  TChain(const TBlowfish& cipher, TCipherMode mode, bool encode, const uint8_t* initialVector)
      : FCipher(cipher), FIsCts(mode == cmCTS), FEncode(encode) {
    std::copy(initialVector, initialVector + kBlowfishBlockSize, FFeedback);
  }
  ~TChain() { explicit_bzero(FFeedback, sizeof FFeedback); }

  void Transform(char* data, size_t count) {
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    const size_t full = count / kBlowfishBlockSize * kBlowfishBlockSize;
    if (!FEncode && !FIsCts) {
      FCipher.DecryptCbc(bytes, full / kBlowfishBlockSize, FFeedback);
    } else {
      for (size_t i = 0; i < full; i += kBlowfishBlockSize) {
        FEncode ? EncodeBlock(bytes + i) : DecodeBlock(bytes + i);
      }
    }
    if (count > full) XorTail(bytes + full, count - full);
  }

 private:
  // After a block, CBC feeds back the ciphertext block; the CTS variant feeds back the
  // ciphertext XOR the previous feedback.
  void Feed(const uint8_t* cipherBlock) {
    for (size_t k = 0; k < kBlowfishBlockSize; ++k) {
      FFeedback[k] = FIsCts ? static_cast<uint8_t>(cipherBlock[k] ^ FFeedback[k]) : cipherBlock[k];
    }
  }

  void EncodeBlock(uint8_t* block) {
    for (size_t k = 0; k < kBlowfishBlockSize; ++k) block[k] ^= FFeedback[k];
    FCipher.EncryptBlock(block, block);
    Feed(block);
  }

  void DecodeBlock(uint8_t* block) {
    uint8_t cipherBlock[kBlowfishBlockSize];
    std::copy(block, block + kBlowfishBlockSize, cipherBlock);
    FCipher.DecryptBlock(block, block);
    for (size_t k = 0; k < kBlowfishBlockSize; ++k) block[k] ^= FFeedback[k];
    Feed(cipherBlock);
  }

  // Both directions: the tail is XORed with E(feedback), so the output keeps the length.
  void XorTail(uint8_t* tail, size_t count) {
    uint8_t key[kBlowfishBlockSize];
    FCipher.EncryptBlock(FFeedback, key);
    for (size_t k = 0; k < count; ++k) tail[k] ^= key[k];
    explicit_bzero(key, sizeof key);
  }

  const TBlowfish& FCipher;
  const bool FIsCts;
  const bool FEncode;
  uint8_t FFeedback[kBlowfishBlockSize];
};

TCipherManager::TCipherManager(TFileSystem& fileSystem) : FFs(fileSystem) {}
TCipherManager::~TCipherManager() { explicit_bzero(FInitialVector, sizeof FInitialVector); }

void TCipherManager::SetAlgorithm(const std::string& name) {
  if (!AsciiSameText(name, "blowfish")) throw TKivError("Cipher algorithm \"" + name + "\" is not supported");
  FAlgorithm = "Blowfish";
}

void TCipherManager::InitKey(const std::string& keyBytes) {
  std::string digest = Ripemd256(keyBytes);
  FCipher = std::make_unique<TBlowfish>(digest);
  // The digest is the key itself: do not leave it lying in freed memory.
  explicit_bzero(digest.data(), digest.size());
  std::fill(FInitialVector, FInitialVector + kBlowfishBlockSize, 0xFF);
  FCipher->EncryptBlock(FInitialVector, FInitialVector);
}

TCipherManager::TChain TCipherManager::StartChain(bool encode) const {
  if (!FCipher) throw TKivError("TBlowfish is not initialized call Init() or InitKey() before.");
  if (FMode != cmCBC && FMode != cmCTS) {
    throw TKivError(std::string("Cipher mode ") + ModeName(FMode) + " is not implemented");
  }
  return TChain(*FCipher, FMode, encode, FInitialVector);
}

void TCipherManager::Progress(int64_t current, int64_t maximal) const {
  if (FOnProgress) FOnProgress(current, maximal);
}

void TCipherManager::ResetProgressAfterFailure() const noexcept {
  try {
    Progress(0, 0);
  } catch (...) {
    // The first error is the one the caller must see.
  }
}

void TCipherManager::Pump(TChain& chain, int64_t total, const TReadChunk& read,
                          const TWriteChunk& write) {
  Progress(0, total);
  TWipedBuffer buffer(static_cast<size_t>(std::min<int64_t>(total, kChunkSize)));
  int64_t done = 0;
  while (done < total) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(total - done, kChunkSize));
    const size_t got = read(done, buffer.data(), want);
    if (got < want) throw TSystemError(kReadError, kErrorHandleEof);
    chain.Transform(buffer.data(), got);
    write(done, buffer.data(), got);
    done += static_cast<int64_t>(got);
    Progress(done, total);
  }
}

void TCipherManager::TransformFile(const std::string& source, const std::string& dest,
                                   bool encode, int* metadataError) {
  if (metadataError != nullptr) *metadataError = 0;
  TChain chain = StartChain(encode);
  // On Linux names are case-sensitive, so "the same file" is decided by identity rather
  // than by comparing names without case; links to the source count as the source too,
  // which keeps the truncating open of a separate destination away from the source.
  const bool inPlace = dest.empty() || dest == source || TCipherFile::IsSameFile(FFs, source, dest);
  if (inPlace) {
    try {
      TCipherFile file(FFs, source, TCipherFileMode::cfReadWrite);
      Pump(chain, file.Size(),
           [&](int64_t offset, char* buffer, size_t count) { return file.ReadAt(offset, buffer, count); },
           [&](int64_t offset, const char* buffer, size_t count) { file.WriteAt(offset, buffer, count); });
      file.Close();
    } catch (...) {
      ResetProgressAfterFailure();
      throw;
    }
    Progress(0, 0);
    return;
  }

  std::optional<TCipherFile> output;
  try {
    TCipherFile input(FFs, source, TCipherFileMode::cfRead);
    TFileStat opened = input.Status();
    const int64_t total = opened.Size;
    output.emplace(FFs, dest, TCipherFileMode::cfCreate, FDestPermissions);
    if (FDestPermissions != 0) opened.Mode = (opened.Mode & ~07777u) | FDestPermissions;
    // Only plain output has zero blocks worth a hole, and only a regular file (created
    // empty) reads its holes as zeros; a device or pipe gets every byte.
    const bool keepsHoles = !encode && output->IsRegular();
    Pump(chain, total,
         [&](int64_t offset, char* buffer, size_t count) { return input.ReadAt(offset, buffer, count); },
         [&](int64_t offset, const char* buffer, size_t count) {
           if (keepsHoles) {
             WriteWithHoles(*output, offset, buffer, count);
           } else {
             output->WriteAt(offset, buffer, count);
           }
         });
    if (input.IsRegular() && !IsSameVersion(opened, input.Status())) {
      throw TSystemError("Source changed while it was read", kErrorSharingViolation);
    }
    output->Truncate(total);
    const int refused = output->CopyTimeAndModeFrom(opened);
    if (metadataError != nullptr) *metadataError = refused;
    output->Close();
  } catch (...) {
    if (output) {
      output.reset();
      TCipherFile::RemovePartial(FFs, dest);
    }
    ResetProgressAfterFailure();
    throw;
  }
  Progress(0, 0);
}

void TCipherManager::TransformStream(std::istream& source, std::ostream& dest, int64_t dataSize,
                                     bool encode) {
  TChain chain = StartChain(encode);
  try {
    int64_t total = dataSize;
    if (total < 0) {
      source.seekg(0, std::ios::end);
      const std::streamoff end = source.tellg();
      source.seekg(0, std::ios::beg);
      if (end < 0 || !source) throw TSystemError(kReadError, kErrorSeek);
      total = static_cast<int64_t>(end);
    }
    Pump(chain, total,
         [&](int64_t, char* buffer, size_t count) {
           source.read(buffer, static_cast<std::streamsize>(count));
           const auto got = static_cast<size_t>(source.gcount());
           if (got < count && source.bad()) throw TSystemError(kReadError, kErrorReadFault);
           return got;
         },
         [&](int64_t, const char* buffer, size_t count) {
           dest.write(buffer, static_cast<std::streamsize>(count));
           if (!dest) throw TSystemError(kWriteError, kErrorWriteFault);
         });
    dest.flush();
    if (!dest) throw TSystemError(kWriteError, kErrorWriteFault);
  } catch (...) {
    ResetProgressAfterFailure();
    throw;
  }
  Progress(0, 0);
}

void TCipherManager::EncodeFile(const std::string& source, const std::string& dest,
                                int* metadataError) {
  TransformFile(source, dest, true, metadataError);
}

void TCipherManager::DecodeFile(const std::string& source, const std::string& dest,
                                int* metadataError) {
  TransformFile(source, dest, false, metadataError);
}

bool TCipherManager::DecodesTo(const std::string& source, const std::string& plain) {
  struct TMismatch {};
  TChain chain = StartChain(false);
  TCipherFile input(FFs, source, TCipherFileMode::cfRead);
  TCipherFile original(FFs, plain, TCipherFileMode::cfRead);
  const int64_t total = input.Size();
  if (total != original.Size()) return false;
  std::vector<char> expected(static_cast<size_t>(std::min<int64_t>(total, kChunkSize)));
  try {
    Pump(chain, total,
         [&](int64_t offset, char* buffer, size_t count) { return input.ReadAt(offset, buffer, count); },
         [&](int64_t offset, const char* buffer, size_t count) {
           if (original.ReadAt(offset, expected.data(), count) != count ||
               std::memcmp(buffer, expected.data(), count) != 0) {
             throw TMismatch();
           }
         });
  } catch (const TMismatch&) {
    ResetProgressAfterFailure();
    return false;
  } catch (...) {
    ResetProgressAfterFailure();
    throw;
  }
  Progress(0, 0);
  return true;
}

void TCipherManager::EncodeStream(std::istream& source, std::ostream& dest, int64_t dataSize) {
  TransformStream(source, dest, dataSize, true);
}

void TCipherManager::DecodeStream(std::istream& source, std::ostream& dest, int64_t dataSize) {
  TransformStream(source, dest, dataSize, false);
}

std::string TCipherManager::EncodeString(const std::string& bytes) {
  TChain chain = StartChain(true);
  std::string data = bytes;
  chain.Transform(data.data(), data.size());
  return Base64Encode(data);
}

std::string TCipherManager::DecodeString(const std::string& base64) {
  TChain chain = StartChain(false);
  std::string data = Base64Decode(base64);
  chain.Transform(data.data(), data.size());
  return data;
}

}  // namespace kiv
