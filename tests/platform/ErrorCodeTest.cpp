/*
 * Checks the mapping from errno to the program's error numbers, the texts SystemErrorMessage gives
 * them, and TSystemError, which carries a code and builds what() from a message, a path and the
 * code's text.
 */
#include "platform/ErrorCode.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kiv {
namespace {

struct TErrnoCase {
  int Errno;
  int Code;
};

// The numbers that logs and the error-code explanation rely on.
TEST(ErrorCodeTest, MapsErrnoToWindowsNumbers) {
  // Several errno values share one number: EACCES, EPERM and EISDIR all give 5, and ESTALE and
  // ENOTCONN give 53.
  const TErrnoCase cases[] = {
      {0, 0},          {ENOENT, 2},      {ENOTDIR, 3},       {EMFILE, 4},
      {EACCES, 5},     {EPERM, 5},       {EISDIR, 5},        {ENOMEM, 8},
      {EXDEV, 17},     {EROFS, 19},      {EBUSY, 32},        {ESTALE, 53},
      {ENOTCONN, 53},  {EEXIST, 80},     {EINVAL, 87},       {ENOSPC, 112},
      {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {ENOMEDIUM, 1005}, {ECANCELED, 1235},
      {EIO, 1392},     {ELOOP, 1921},    {EDQUOT, 1295},     {EILSEQ, 123},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsErrorCode(c.Errno), c.Code) << "errno " << c.Errno;
  }
  EXPECT_EQ(kErrorCancelled, 1235);
  EXPECT_EQ(kErrorInvalidName, 123);
}

TEST(ErrorCodeTest, UnknownErrnoKeepsItsNumberInTheApplicationRange) {
  const int code = WindowsErrorCode(EDOM);
  // An unmapped errno is OR-ed into kErrorUnmappedErrnoBase, so EDOM stays in the low bits and the
  // system's own text for it can be found again.
  EXPECT_EQ(code, kErrorUnmappedErrnoBase | EDOM);
  EXPECT_NE(code, 1);
  // The original failure can still be named.
  EXPECT_EQ(SystemErrorMessage(code), "Numerical argument out of domain");
}

TEST(ErrorCodeTest, MessagesForKnownAndUnknownCodes) {
  EXPECT_EQ(SystemErrorMessage(5), "アクセスが拒否されました");
  EXPECT_EQ(SystemErrorMessage(112), "ディスクの空き領域が不足しています");
  EXPECT_EQ(SystemErrorMessage(1235), "要求は中止されました");
  // A code with no text of its own gets the generic form carrying its number.
  EXPECT_EQ(SystemErrorMessage(99999), "エラー 99999");
  // Every mapped errno has a text of its own.
  for (int e = 1; e < 135; ++e) {
    const int code = WindowsErrorCode(e);
    // Codes with the base bit set are unmapped errno values and are skipped.
    if ((code & kErrorUnmappedErrnoBase) == 0) {
      EXPECT_NE(SystemErrorMessage(code).rfind("エラー ", 0), 0u) << "errno " << e;
    }
  }
}

TEST(ErrorCodeTest, SystemErrorCarriesCodeAndPath) {
  const TSystemError error = MakeSystemError("ファイルを開けません", "/a/b.txt", 2);
  EXPECT_EQ(error.Code(), 2);
  // what() is the message, ": ", the path, then the code's text in parentheses.
  EXPECT_EQ(std::string(error.what()),
            "ファイルを開けません: /a/b.txt (ファイルが見つかりません)");
}

}  // namespace
}  // namespace kiv
