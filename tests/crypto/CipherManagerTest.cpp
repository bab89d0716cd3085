// The encrypted format is shared by every program of the suite and by files already on
// backup media, so the chaining is checked against an independent reference built from
// the library's block function and its own CBC mode, not against itself.

#include "crypto/CipherManager.h"

#include <crypto++/blowfish.h>
#include <crypto++/modes.h>
#include <crypto++/ripemd.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CipherReference.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::TReference;

// Progress in these tests is expected after each kChunk bytes, so this value has to stay equal to
// the chunk size the manager reads at once.
constexpr size_t kChunk = 65536;

// Keeps the low eight bits of each Mersenne Twister draw. The same seed always gives the same
// bytes, so a failing case repeats exactly and the reference sees identical input.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// Sets the mode before the key, as every test here does. CBC is the default, and the format tests
// use it.
std::unique_ptr<TCipherManager> Keyed(const std::string& key, TCipherMode mode = cmCBC) {
  auto manager = std::make_unique<TCipherManager>();
  manager->SetMode(mode);
  manager->InitKey(key);
  return manager;
}

// Passes the exact plain size as the byte count, so the result holds only what the manager wrote.
// Example: 10 plain bytes give 10 cipher bytes.
std::string EncodeBytes(TCipherManager& manager, const std::string& plain) {
  std::istringstream in(plain);
  std::ostringstream out;
  manager.EncodeStream(in, out, static_cast<int64_t>(plain.size()));
  return out.str();
}

// Passes the cipher's length as the count. It equals the plain length because the format adds no
// header or padding.
std::string DecodeBytes(TCipherManager& manager, const std::string& cipher) {
  std::istringstream in(cipher);
  std::ostringstream out;
  manager.DecodeStream(in, out, static_cast<int64_t>(cipher.size()));
  return out.str();
}

// mkdtemp gives each test its own folder in SetUp, and TearDown removes it with its contents. That
// way fixed names such as "dest" never meet another test's files.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kivcrypto.XXXXXX";
    // mkdtemp fills in the XXXXXX in place and returns null on failure. The ASSERT ends SetUp, so
    // no test runs against an unset folder path.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FFolder = pattern;
  }
  void TearDown() override { fs::remove_all(FFolder); }

  std::string PathOf(const std::string& name) const { return FFolder + "/" + name; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed and flushed at the end of the statement, before the manager
    // opens the file. trunc lets shorter data replace longer old content.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads up to end of file. A missing file yields an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string FFolder;
};

// Lengths around the block size and around the 64 KiB chunks of file streaming.
const size_t kLengths[] = {0,  1,  2,  7,    8,     9,          15,         16,        17,
                           63, 64, 65, 1000, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 13};

using CipherFormatTest = TempFolderTest;

// For each length, both the stream path and the file path must equal the independent reference and
// decode back to the plain data. Lengths 0 to 17 cover block edges. kChunk-1 to kChunk+1 and
// 3*kChunk+13 cover chunk edges, where the chain must carry on from one read to the next.
TEST_F(CipherFormatTest, StreamsAndFilesMatchTheReferenceForEveryLength) {
  const TReference reference("key");
  auto manager = Keyed("key");
  for (size_t length : kLengths) {
    SCOPED_TRACE(length);
    // Seeding with the length keeps each case's data distinct yet repeatable.
    const std::string plain = RandomBytes(length, static_cast<unsigned>(length));
    const std::string expected = reference.CbcEncrypt(plain);

    const std::string cipher = EncodeBytes(*manager, plain);
    ASSERT_EQ(cipher.size(), plain.size());  // no header, no padding
    // EXPECT_TRUE with == keeps a failure from printing megabytes of binary values.
    EXPECT_TRUE(cipher == expected);
    EXPECT_TRUE(DecodeBytes(*manager, cipher) == plain);

    WriteFile(PathOf("plain"), plain);
    // The same keyed manager is reused after the stream calls. The file output can only match the
    // fixed expectation if each call starts a fresh chain.
    manager->EncodeFile(PathOf("plain"), PathOf("cipher"));
    EXPECT_TRUE(ReadFile(PathOf("cipher")) == expected);
    manager->DecodeFile(PathOf("cipher"), PathOf("back"));
    EXPECT_TRUE(ReadFile(PathOf("back")) == plain);
  }
}

// Below 8 bytes there is no full block, so each cipher byte is the plain byte XOR the same byte of
// the encrypted initial vector. Example: for length 3, cipher[0..2] = plain[0..2] ^ E(IV)[0..2].
// The local named key holds that keystream.
TEST(CipherChainingTest, ShortDataIsXoredWithTheEncryptedInitialVector) {
  const TReference reference("");
  const std::string key = reference.E(reference.InitialVector());
  auto manager = Keyed("");
  for (size_t length = 1; length <= 7; ++length) {
    const std::string plain = RandomBytes(length, 100 + static_cast<unsigned>(length));
    const std::string cipher = EncodeBytes(*manager, plain);
    for (size_t i = 0; i < length; ++i) {
      EXPECT_EQ(static_cast<char>(plain[i] ^ key[i]), cipher[i]) << length << " byte " << i;
    }
  }
}

// Adding a 1-to-7-byte tail must leave the cipher of the full blocks before it unchanged. With 0
// blocks the compared prefix is empty.
TEST(CipherChainingTest, FullBlocksAreEncryptedLikeTheirPrefixAlone) {
  auto manager = Keyed("prefix");
  const std::string plain = RandomBytes(8 * 5 + 7, 7);
  for (size_t blocks = 0; blocks <= 5; ++blocks) {
    for (size_t tail = 1; tail <= 7; ++tail) {
      const std::string longer = EncodeBytes(*manager, plain.substr(0, 8 * blocks + tail));
      const std::string whole = EncodeBytes(*manager, plain.substr(0, 8 * blocks));
      EXPECT_EQ(longer.substr(0, 8 * blocks), whole) << blocks << " blocks + " << tail;
    }
  }
}

// The output depends on the key's exact bytes, so "Same" differs from "same". Earlier use of the
// same manager has no effect.
TEST(CipherChainingTest, OutputDependsOnlyOnKeyAndData) {
  const std::string plain = RandomBytes(100, 3);
  auto manager = Keyed("same");
  const std::string first = manager->EncodeString(plain);
  // The chain restarts for every text: the same manager gives the same output again.
  EXPECT_EQ(manager->EncodeString(plain), first);
  EXPECT_EQ(Keyed("same")->EncodeString(plain), first);
  EXPECT_NE(Keyed("Same")->EncodeString(plain), first);
}

// A zero-length key encrypts like the reference keyed with "". It differs from a one-byte zero
// key, so the key's length counts too.
TEST(CipherChainingTest, EmptyKeyIsAValidKey) {
  auto manager = Keyed("");
  const std::string plain = RandomBytes(29, 4);
  EXPECT_EQ(EncodeBytes(*manager, plain), TReference("").CbcEncrypt(plain));
  EXPECT_NE(EncodeBytes(*manager, plain), EncodeBytes(*Keyed(std::string(1, '\0')), plain));
}

// Output must equal a manager keyed only with "second", so nothing of the first key survives.
TEST(CipherChainingTest, ReKeyingReplacesTheKey) {
  auto manager = Keyed("first");
  manager->InitKey("second");
  const std::string plain = RandomBytes(20, 5);
  EXPECT_EQ(EncodeBytes(*manager, plain), TReference("second").CbcEncrypt(plain));
}

// CTS must match its reference and round-trip at lengths on, below and above block edges. The
// first 8 bytes agree with CBC. Past them the feedback differs, which the length > 8 guard checks
// only where such bytes exist.
TEST(CipherChainingTest, CtsVariantFollowsItsFeedbackRule) {
  const TReference reference("cts key");
  auto cts = Keyed("cts key", cmCTS);
  auto cbc = Keyed("cts key", cmCBC);
  for (size_t length : {size_t{0}, size_t{5}, size_t{8}, size_t{9}, size_t{16}, size_t{23}, size_t{1000}}) {
    SCOPED_TRACE(length);
    const std::string plain = RandomBytes(length, 50 + static_cast<unsigned>(length));
    const std::string cipher = EncodeBytes(*cts, plain);
    EXPECT_EQ(cipher, reference.CtsEncrypt(plain));
    EXPECT_EQ(DecodeBytes(*cts, cipher), plain);
    const std::string cbcCipher = EncodeBytes(*cbc, plain);
    // The first block is the same in both; from the second block (or a tail after it) on
    // the feedback differs.
    EXPECT_EQ(cipher.substr(0, 8), cbcCipher.substr(0, 8));
    if (length > 8) {
      EXPECT_NE(cipher.substr(8), cbcCipher.substr(8));
    }
  }
  // The string helpers must honour CTS mode as well, not only the stream calls.
  EXPECT_EQ(cts->DecodeString(cts->EncodeString("settings key")), "settings key");
}

// Example: 12 plain bytes give 12 cipher bytes, which Base64 turns into 12/3*4 = 16 characters
// from the standard alphabet. Empty text maps to empty text in both directions.
TEST(CipherManagerTest, StringsAreBase64OfTheStreamEncryption) {
  auto manager = Keyed("text key");
  const std::string plain = "password-123";
  const std::string base64 = manager->EncodeString(plain);
  EXPECT_EQ(base64.size(), 16u);
  EXPECT_EQ(base64.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(manager->DecodeString(base64), plain);
  EXPECT_EQ(manager->EncodeString(""), "");
  EXPECT_EQ(manager->DecodeString(""), "");
  // Hand-wrapped text without padding still decodes.
  std::string wrapped = base64;
  while (!wrapped.empty() && wrapped.back() == '=') wrapped.pop_back();
  // Removing the padding and inserting CR, LF and a space at position 6 imitates hand-wrapped
  // text. The decoder must skip all of it.
  wrapped.insert(6, "\r\n ");
  EXPECT_EQ(manager->DecodeString(wrapped), plain);
}

// Without InitKey, the string and stream calls throw TKivError. The first is checked for its exact
// message.
TEST(CipherManagerTest, UsingTheCipherWithoutKeyFails) {
  TCipherManager manager;
  EXPECT_FALSE(manager.IsInitialized());
  try {
    manager.EncodeString("x");
    FAIL() << "no exception";
  } catch (const TKivError& e) {
    EXPECT_STREQ(e.what(), "TBlowfish is not initialized call Init() or InitKey() before.");
  }
  std::istringstream in("data");
  std::ostringstream out;
  // A size of -1 still reaches the key check on the stream path.
  EXPECT_THROW(manager.DecodeStream(in, out, -1), TKivError);
  EXPECT_THROW(manager.DecodeString("AAAA"), TKivError);
}

// A new manager starts in CBC. Each other listed mode makes encryption throw TKivError, leaving
// CBC and CTS as the modes tested to work.
TEST(CipherManagerTest, OnlyChainingModesOfTheFormatAreImplemented) {
  auto manager = Keyed("k");
  EXPECT_EQ(TCipherManager().Mode(), cmCBC);
  for (TCipherMode mode : {cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
    manager->SetMode(mode);
    EXPECT_THROW(manager->EncodeString("x"), TKivError) << mode;
  }
}

// The upper-case name is accepted and reported back as "Blowfish". Any other algorithm is refused
// with TKivError.
TEST(CipherManagerTest, AlgorithmIsBlowfishOnly) {
  TCipherManager manager;
  EXPECT_EQ(manager.Algorithm(), "Blowfish");
  manager.SetAlgorithm("BLOWFISH");
  EXPECT_EQ(manager.Algorithm(), "Blowfish");
  EXPECT_THROW(manager.SetAlgorithm("Rijndael"), TKivError);
}

// Reading starts at the input's current position (byte 5) and writing goes after the output's
// current content ("head").
TEST(CipherManagerTest, StreamsWorkFromTheirCurrentPositions) {
  const std::string plain = RandomBytes(40, 9);
  const TReference reference("pos");
  auto manager = Keyed("pos");

  std::istringstream in(plain);
  in.seekg(5);
  std::ostringstream out;
  out << "head";
  manager->EncodeStream(in, out, 20);
  EXPECT_EQ(out.str(), "head" + reference.CbcEncrypt(plain.substr(5, 20)));

  // A negative size means the whole source from its start, wherever it stands.
  in.clear();
  // Seeking to 30 first shows that a size of -1 rewinds. All 40 bytes are encrypted, not the last
  // 10.
  in.seekg(30);
  std::ostringstream whole;
  manager->EncodeStream(in, whole, -1);
  EXPECT_EQ(whole.str(), reference.CbcEncrypt(plain));

  // Asking for 11 bytes from a 10-byte stream throws TSystemError "File Read Error" rather than
  // returning a short cipher.
  std::istringstream shorter(plain.substr(0, 10));
  std::ostringstream sink;
  try {
    manager->EncodeStream(shorter, sink, 11);
    FAIL() << "no exception";
  } catch (const TSystemError& e) {
    EXPECT_STREQ(e.what(), "File Read Error");
  }
}

using CipherFileTest = TempFolderTest;

// The work happens on the source file itself in four cases: an empty destination, the same path, a
// symbolic link to it, or a hard link to it. kChunk+100 bytes make each in-place pass span two
// chunks.
TEST_F(CipherFileTest, InPlaceWhenDestinationIsEmptySameNameOrSameFile) {
  const std::string plain = RandomBytes(kChunk + 100, 11);
  const std::string expected = TReference("inplace").CbcEncrypt(plain);
  auto manager = Keyed("inplace");
  const std::string file = PathOf("data.bin");
  WriteFile(file, plain);
  fs::create_symlink(file, PathOf("link.bin"));
  fs::create_hard_link(file, PathOf("hard.bin"));
  const std::pair<const char*, std::string> destinations[] = {
      {"same name", file}, {"empty", ""}, {"symbolic link", PathOf("link.bin")},
      {"hard link", PathOf("hard.bin")}};
  for (const auto& [what, dest] : destinations) {
    SCOPED_TRACE(what);
    WriteFile(file, plain);
    manager->EncodeFile(file, dest);
    EXPECT_TRUE(ReadFile(file) == expected);
    manager->DecodeFile(file, dest);
    EXPECT_TRUE(ReadFile(file) == plain);
  }
  // The link must still be a symbolic link afterwards, not replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(PathOf("link.bin")));
}

// The destination's old 5000 bytes must give way to exactly the 16 cipher bytes. Its permission
// bits must become the source's 0640, and the source must be left unchanged.
TEST_F(CipherFileTest, SeparateDestinationIsReplacedAndTakesTimeAndMode) {
  const std::string source = PathOf("source");
  const std::string dest = PathOf("dest");
  WriteFile(source, "short plain text");
  WriteFile(dest, std::string(5000, 'o'));  // longer old content must not survive
  ASSERT_EQ(chmod(source.c_str(), 0640), 0);
  // An odd second with a fraction: the copy keeps the even second below it.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000001, 700000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

  Keyed("k")->EncodeFile(source, dest);

  EXPECT_EQ(ReadFile(dest), TReference("k").CbcEncrypt("short plain text"));
  struct stat st {};
  ASSERT_EQ(stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
  EXPECT_EQ(ReadFile(source), "short plain text");
}

// A disk image is mostly zeros: its decrypted copy keeps the holes instead of filling
// the disk. Zero runs that do not fill a 4 KiB block, and a zero tail, still come back.
TEST_F(CipherFileTest, DecodedFileKeepsTheZeroBlocksOfASparseFileAsHoles) {
  const std::string sparse = PathOf("image");
  // ftruncate below extends the file without writing, so the file starts as one hole of this size.
  const int64_t size = (int64_t{8} << 20) + 1000;  // 8 MiB and an odd tail of zeros
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    const std::string data = RandomBytes(4096 + 100, 5);  // straddles a block edge
    // Writes 4196 random bytes at 2 MiB, one byte at offset 3000, and two block-aligned random
    // blocks at 5 MiB + 4096. Everything else stays zero.
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 2 << 20), static_cast<ssize_t>(data.size()));
    ASSERT_EQ(::pwrite(fd, "x", 1, 3000), 1);  // one byte among zeros in the first block
    const std::string twoBlocks = RandomBytes(8192, 7);
    ASSERT_EQ(::pwrite(fd, twoBlocks.data(), twoBlocks.size(), (5 << 20) + 4096), 8192);
    ::close(fd);
  }
  const auto manager = Keyed("sparse");
  manager->EncodeFile(sparse, PathOf("image.enc"));
  manager->DecodeFile(PathOf("image.enc"), PathOf("image.out"));

  EXPECT_TRUE(ReadFile(PathOf("image.out")) == ReadFile(sparse));
  struct stat st {};
  ASSERT_EQ(::stat(PathOf("image.out").c_str(), &st), 0);
  // The full length must survive even though the trailing zeros may stay a hole.
  EXPECT_EQ(st.st_size, size);
  // 6 blocks of data and some file-system slack: far below the 8 MiB a filled file takes.
  EXPECT_LE(st.st_blocks * 512, 128 * 1024) << st.st_blocks;
  // The encrypted copy has no zeros to leave out; encoding writes every byte.
  ASSERT_EQ(::stat(PathOf("image.enc").c_str(), &st), 0);
  // The encrypted copy must occupy at least its whole size on disk.
  EXPECT_GE(st.st_blocks * 512, size);
}

// A replaced destination holding data where the plain file has zeros must not show
// through the holes: the destination is emptied first.
TEST_F(CipherFileTest, HolesNeverShowTheReplacedDestination) {
  // Three zero blocks and "end" make 12291 bytes. The old destination holds 20480 bytes of 'o', so
  // it must both shrink and show zeros where it had data.
  const std::string plain = std::string(3 * 4096, '\0') + "end";
  WriteFile(PathOf("plain"), plain);
  const auto manager = Keyed("k");
  manager->EncodeFile(PathOf("plain"), PathOf("enc"));
  WriteFile(PathOf("out"), std::string(5 * 4096, 'o'));
  manager->DecodeFile(PathOf("enc"), PathOf("out"));
  EXPECT_TRUE(ReadFile(PathOf("out")) == plain);
}

// Calls come as (0, size) first, then after each chunk, then (size, size), then (0, 0). Example:
// 2*65536+500 = 131572 bytes gives 0, 65536, 131072, 131572 and then the reset. An empty file
// gives only the start and the reset. A stream with size -1 reports its own length as the maximum.
TEST_F(CipherFileTest, ProgressIsReportedPerChunk) {
  const std::string source = PathOf("source");
  const int64_t size = 2 * kChunk + 500;
  WriteFile(source, RandomBytes(size, 12));
  auto manager = Keyed("k");
  std::vector<std::pair<int64_t, int64_t>> calls;
  manager->SetOnProgress([&](int64_t current, int64_t maximal) { calls.emplace_back(current, maximal); });

  manager->EncodeFile(source, PathOf("dest"));
  const std::vector<std::pair<int64_t, int64_t>> expected = {
      {0, size}, {kChunk, size}, {2 * kChunk, size}, {size, size}, {0, 0}};
  EXPECT_EQ(calls, expected);

  calls.clear();
  WriteFile(PathOf("empty"), "");
  manager->EncodeFile(PathOf("empty"), PathOf("empty.out"));
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {0, 0}}));
  EXPECT_EQ(ReadFile(PathOf("empty.out")), "");

  calls.clear();
  std::istringstream in(std::string(kChunk + 1, 'a'));
  std::ostringstream out;
  manager->EncodeStream(in, out, -1);
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{
                       {0, kChunk + 1}, {kChunk, kChunk + 1}, {kChunk + 1, kChunk + 1}, {0, 0}}));
}

// A type of the test's own, so the abort it causes cannot be mistaken for an error raised by the
// manager.
struct TStop {};

// Throwing from the callback at kChunk aborts the encoding. The exception reaches the caller
// unchanged, the old destination is gone as well, and the source is intact.
TEST_F(CipherFileTest, ExceptionFromProgressAbortsAndRemovesTheDestination) {
  const std::string source = PathOf("source");
  const std::string plain = RandomBytes(3 * kChunk, 13);
  WriteFile(source, plain);
  const std::string dest = PathOf("dest");
  WriteFile(dest, "old destination");
  auto manager = Keyed("k");
  std::vector<std::pair<int64_t, int64_t>> calls;
  manager->SetOnProgress([&](int64_t current, int64_t maximal) {
    calls.emplace_back(current, maximal);
    if (current == static_cast<int64_t>(kChunk)) throw TStop();
  });

  EXPECT_THROW(manager->EncodeFile(source, dest), TStop);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_TRUE(ReadFile(source) == plain);
  // The display is reset even though the run failed.
  EXPECT_EQ(calls.back(), (std::pair<int64_t, int64_t>{0, 0}));

  // The manager is usable again afterwards and starts a fresh chain.
  manager->SetOnProgress(nullptr);
  manager->EncodeFile(source, dest);
  EXPECT_TRUE(ReadFile(dest) == TReference("k").CbcEncrypt(plain));
}

// Truncating the source to kChunk+10 after the first chunk leaves fewer bytes than the size taken
// at the start. That is reported as "File Read Error", and no partial destination remains.
TEST_F(CipherFileTest, SourceEndingEarlyIsAReadErrorAndLeavesNoDestination) {
  const std::string source = PathOf("source");
  WriteFile(source, RandomBytes(3 * kChunk, 14));
  auto manager = Keyed("k");
  // The file shrinks while it is being read.
  manager->SetOnProgress([&](int64_t current, int64_t) {
    if (current == static_cast<int64_t>(kChunk)) {
      ASSERT_EQ(truncate(source.c_str(), kChunk + 10), 0);
    }
  });
  try {
    manager->EncodeFile(source, PathOf("dest"));
    FAIL() << "no exception";
  } catch (const TSystemError& e) {
    EXPECT_STREQ(e.what(), "File Read Error");
  }
  EXPECT_FALSE(fs::exists(PathOf("dest")));
}

// A source rewritten while it is read would give an encrypted file of two versions under
// the time of the older one: the transformation fails with a sharing violation instead,
// and leaves no destination; the next one encrypts the new version whole.
TEST_F(CipherFileTest, SourceChangedWhileReadIsASharingViolation) {
  const std::string source = PathOf("source");
  const std::string dest = PathOf("dest");
  WriteFile(source, RandomBytes(3 * kChunk, 15));
  // The modification time is set far in the past, so the in-place write below gives the file a
  // different time.
  const struct timespec old[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), old, 0), 0);
  auto manager = Keyed("k");
  manager->SetOnProgress([&](int64_t current, int64_t) {
    if (current == static_cast<int64_t>(kChunk)) {
      // Overwrites the first seven bytes in place after the first chunk has been read. The size
      // stays the same, so no short read occurs.
      std::fstream file(source, std::ios::binary | std::ios::in | std::ios::out);
      file << "CHANGED";
    }
  });
  try {
    manager->EncodeFile(source, dest);
    FAIL() << "no exception";
  } catch (const TSystemError& e) {
    EXPECT_EQ(e.Code(), 32);
  }
  EXPECT_FALSE(fs::exists(dest));

  manager->SetOnProgress(nullptr);
  int metadataError = -1;
  // Without the callback the source is stable, and the third argument receives 0.
  manager->EncodeFile(source, dest, &metadataError);
  EXPECT_EQ(metadataError, 0);
  EXPECT_TRUE(ReadFile(dest) == TReference("k").CbcEncrypt(ReadFile(source)));
}

// The file-size limit makes the destination's disk "full" in the middle of a chunk.
class FileSizeLimit {
 public:
  // Lowers only the soft RLIMIT_FSIZE. SIGXFSZ is ignored first because its default action ends
  // the process; with it ignored, a write past the limit fails with EFBIG instead.
  explicit FileSizeLimit(rlim_t bytes) {
    FOldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limited = FOld;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Restores the limit, then the old handler, undoing the constructor in reverse order.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  sighandler_t FOldHandler;
};

TEST_F(CipherFileTest, FailingWriteIsAWriteErrorAndLeavesNoDestination) {
  const std::string source = PathOf("source");
  WriteFile(source, RandomBytes(3 * kChunk, 15));
  auto manager = Keyed("k");
  try {
    // The limit is scoped to the try block, so it is lifted before the catch block and the exists
    // check run. kChunk+1000 lets the first chunk through and fails the second partway.
    FileSizeLimit limit(kChunk + 1000);
    manager->EncodeFile(source, PathOf("dest"));
    FAIL() << "no exception";
  } catch (const TSystemError& e) {
    EXPECT_STREQ(e.what(), "File Write Error");
    EXPECT_NE(e.Code(), 0);
  }
  EXPECT_FALSE(fs::exists(PathOf("dest")));
}

// Each case throws TSystemError: a missing source, a destination folder that does not exist, and a
// folder given as the source. None of them leaves a destination; the missing source reports code
// 2.
TEST_F(CipherFileTest, UnopenableFilesRaiseSystemErrors) {
  auto manager = Keyed("k");
  try {
    manager->EncodeFile(PathOf("missing"), PathOf("dest"));
    FAIL() << "no exception";
  } catch (const TSystemError& e) {
    EXPECT_EQ(e.Code(), 2);
  }
  EXPECT_FALSE(fs::exists(PathOf("dest")));

  WriteFile(PathOf("source"), "abc");
  EXPECT_THROW(manager->EncodeFile(PathOf("source"), PathOf("no/such/folder/dest")), TSystemError);
  EXPECT_THROW(manager->EncodeFile(FFolder, PathOf("dest")), TSystemError);  // a folder
  EXPECT_FALSE(fs::exists(PathOf("dest")));

  // No key: nothing is opened or created.
  TCipherManager unkeyed;
  EXPECT_THROW(unkeyed.EncodeFile(PathOf("source"), PathOf("dest")), TKivError);
  EXPECT_FALSE(fs::exists(PathOf("dest")));
}

}  // namespace
}  // namespace kiv
