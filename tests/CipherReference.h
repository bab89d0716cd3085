#pragma once
// The suite's cipher format written out from its definition with Crypto++'s own block
// function and CBC mode, so that the format's tests compare with something that is not
// the code under test (the cipher's tests and the decode tool's).

#include <crypto++/blowfish.h>
#include <crypto++/modes.h>
#include <crypto++/ripemd.h>

#include <string>

namespace kiv::test {

inline const CryptoPP::byte* Bytes(const std::string& s) {
  return reinterpret_cast<const CryptoPP::byte*>(s.data());
}
inline CryptoPP::byte* Bytes(std::string& s) { return reinterpret_cast<CryptoPP::byte*>(s.data()); }

// The format written out from its definition with the library's primitives.
class TReference {
 public:
  explicit TReference(const std::string& keyBytes) : FKey(32, '\0') {
    CryptoPP::RIPEMD256().CalculateDigest(Bytes(FKey), Bytes(keyBytes), keyBytes.size());
    FBlock.SetKey(Bytes(FKey), FKey.size());
    FInitialVector = E(std::string(8, '\xff'));
  }

  std::string E(const std::string& block) const {
    std::string out(8, '\0');
    FBlock.ProcessBlock(Bytes(block), Bytes(out));
    return out;
  }
  const std::string& InitialVector() const { return FInitialVector; }

  // Plain CBC over the full blocks, then the tail XORed with E(last ciphertext block).
  std::string CbcEncrypt(const std::string& plain) const {
    const size_t full = plain.size() / 8 * 8;
    std::string out(plain.size(), '\0');
    if (full > 0) {
      CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption cbc(Bytes(FKey), FKey.size(),
                                                             Bytes(FInitialVector));
      cbc.ProcessData(Bytes(out), Bytes(plain), full);
    }
    const std::string last = full > 0 ? out.substr(full - 8, 8) : FInitialVector;
    XorTail(plain, full, E(last), out);
    return out;
  }

  // Feedback F0 = IV, Ci = E(Pi ^ Fi-1), Fi = Ci ^ Fi-1, tail XORed with E(Fn).
  std::string CtsEncrypt(const std::string& plain) const {
    const size_t full = plain.size() / 8 * 8;
    std::string out(plain.size(), '\0');
    std::string feedback = FInitialVector;
    for (size_t i = 0; i < full; i += 8) {
      std::string block = plain.substr(i, 8);
      for (int k = 0; k < 8; ++k) block[k] ^= feedback[k];
      const std::string cipher = E(block);
      out.replace(i, 8, cipher);
      for (int k = 0; k < 8; ++k) feedback[k] ^= cipher[k];
    }
    XorTail(plain, full, E(feedback), out);
    return out;
  }

 private:
  static void XorTail(const std::string& plain, size_t from, const std::string& key,
                      std::string& out) {
    for (size_t i = from; i < plain.size(); ++i) out[i] = plain[i] ^ key[i - from];
  }

  std::string FKey;
  CryptoPP::BlowfishEncryption FBlock;
  std::string FInitialVector;
};

}  // namespace kiv::test
