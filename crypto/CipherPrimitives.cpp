#include "crypto/CipherPrimitives.h"

#include <crypto++/blowfish.h>
#include <crypto++/ripemd.h>

#include <cstring>

#include "platform/KivError.h"

namespace kiv {

std::string Ripemd256(std::string_view bytes) {
  CryptoPP::RIPEMD256 hash;
  std::string digest(kRipemd256DigestSize, '\0');
  hash.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                       reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
  return digest;
}

// Crypto++ keeps the key schedule in SecBlocks, which are zeroed when the objects die.
struct TBlowfish::TImpl {
  CryptoPP::BlowfishEncryption Encryption;
  CryptoPP::BlowfishDecryption Decryption;
};

TBlowfish::TBlowfish(std::string_view key) : FImpl(std::make_unique<TImpl>()) {
  if (key.size() < CryptoPP::Blowfish::MIN_KEYLENGTH ||
      key.size() > CryptoPP::Blowfish::MAX_KEYLENGTH) {
    throw TKivError("Blowfish key length " + std::to_string(key.size()) + " is not supported");
  }
  const auto* k = reinterpret_cast<const CryptoPP::byte*>(key.data());
  FImpl->Encryption.SetKey(k, key.size());
  FImpl->Decryption.SetKey(k, key.size());
}

TBlowfish::~TBlowfish() = default;

void TBlowfish::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  FImpl->Encryption.ProcessBlock(in, out);
}

void TBlowfish::DecryptBlock(const uint8_t* in, uint8_t* out) const {
  FImpl->Decryption.ProcessBlock(in, out);
}

void TBlowfish::DecryptCbc(uint8_t* data, size_t count, uint8_t* previous) const {
  if (count == 0) return;
  uint8_t last[kBlowfishBlockSize];
  std::memcpy(last, data + (count - 1) * kBlowfishBlockSize, kBlowfishBlockSize);
  // From the last block back to the second, each XORed with the ciphertext before it,
  // which a backwards pass has not overwritten yet.
  if (count > 1) {
    FImpl->Decryption.AdvancedProcessBlocks(
        data + kBlowfishBlockSize, data, data + kBlowfishBlockSize, (count - 1) * kBlowfishBlockSize,
        CryptoPP::BlockTransformation::BT_ReverseDirection | CryptoPP::BlockTransformation::BT_AllowParallel);
  }
  FImpl->Decryption.ProcessAndXorBlock(data, previous, data);
  std::memcpy(previous, last, kBlowfishBlockSize);
}

}  // namespace kiv
