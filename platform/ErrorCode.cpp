/*
 * Turns errno values into Windows error numbers and Windows numbers into short texts.
 * MakeSystemError joins a description, a path and that text into a TSystemError. WindowsErrorCode
 * and SystemErrorMessage each scan their table from the front, so the first matching row wins. A
 * number with no row falls back to bit 29 plus the C library's untranslated text, or to a plain
 * numbered text.
 */
#include "platform/ErrorCode.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace kiv {

namespace {

// Several errno values share one code, so a code cannot be turned back into its errno. EPERM,
// EACCES and EISDIR all give 5.
struct TErrnoCode {
  int Errno;
  int Code;
};

// Nearest Windows meaning of each errno value that file, volume and network work meets.
constexpr TErrnoCode kErrnoTable[] = {
    {EPERM, kErrorAccessDenied},
    {EACCES, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},  // Windows refuses file calls on folders as access denied
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EBADF, kErrorInvalidHandle},
    {ENOMEM, kErrorNotEnoughMemory},
    {ENODEV, 15},  // ERROR_INVALID_DRIVE
    {EXDEV, kErrorNotSameDevice},
    {EROFS, kErrorWriteProtect},
    {ENXIO, kErrorNotReady},
    {ESPIPE, 25},  // ERROR_SEEK
    {EBUSY, kErrorSharingViolation},
    {ETXTBSY, kErrorSharingViolation},
    {EAGAIN, kErrorLockViolation},  // a lock held by someone else
    {ENOTSUP, kErrorNotSupported},
#if EOPNOTSUPP != ENOTSUP
    {EOPNOTSUPP, kErrorNotSupported},
#endif
    {ESTALE, kErrorBadNetPath},
    {ENOTCONN, kErrorBadNetPath},
    {ECONNRESET, kErrorNetNameDeleted},
    {ECONNABORTED, kErrorNetNameDeleted},
    {EEXIST, kErrorFileExists},
    {EINVAL, kErrorInvalidParameter},
    {EFAULT, kErrorInvalidParameter},
    {EPIPE, kErrorBrokenPipe},
    {ENOSPC, kErrorDiskFull},
    {ENOSYS, kErrorCallNotImplemented},
    {ERANGE, kErrorInsufficientBuffer},
    {EILSEQ, kErrorInvalidName},  // a name the file system cannot hold
    {ENOTEMPTY, kErrorDirNotEmpty},
    {ENAMETOOLONG, kErrorFilenameExcedRange},
    {EFBIG, kErrorFileTooLarge},
    {EOVERFLOW, 534},  // ERROR_ARITHMETIC_OVERFLOW
    {EINTR, 995},      // ERROR_OPERATION_ABORTED
    {ENOMEDIUM, kErrorUnrecognizedVolume},
    {EMEDIUMTYPE, 1785},  // ERROR_UNRECOGNIZED_MEDIA
    {EDEADLK, 1131},      // ERROR_POSSIBLE_DEADLOCK
    {EMLINK, 1142},       // ERROR_TOO_MANY_LINKS
    {ENODATA, kErrorNotFound},  // also ENOATTR: no such extended attribute
    {ECONNREFUSED, kErrorConnectionRefused},
    {ENETUNREACH, kErrorNetworkUnreachable},
    {EHOSTUNREACH, kErrorNetworkUnreachable},
    {ENETDOWN, kErrorNetworkUnreachable},
    {EHOSTDOWN, kErrorNetworkUnreachable},
    {ECANCELED, kErrorCancelled},
    {EDQUOT, kErrorDiskQuotaExceeded},
    {EIO, kErrorFileCorrupt},
    {EUCLEAN, kErrorFileCorrupt},  // file system needs checking
    {EBADMSG, kErrorFileCorrupt},
    {ETIMEDOUT, kErrorTimeout},
    {ELOOP, kErrorCantResolveFilename},
};

struct TCodeText {
  int Code;
  const char* Text;
};

// Every code kErrnoTable can produce has a row here, so only unmapped errno values and other codes
// reach the fallbacks. For example, kErrorHandleEof has no row.
constexpr TCodeText kCodeTexts[] = {
    {kErrorSuccess, "正常に終了しました"},
    {kErrorFileNotFound, "ファイルが見つかりません"},
    {kErrorPathNotFound, "パスが見つかりません"},
    {kErrorTooManyOpenFiles, "開いているファイルが多すぎます"},
    {kErrorAccessDenied, "アクセスが拒否されました"},
    {kErrorInvalidHandle, "ハンドルが無効です"},
    {kErrorNotEnoughMemory, "メモリが不足しています"},
    {15, "ドライブが見つかりません"},
    {kErrorNotSameDevice, "別のディスクドライブに移動できません"},
    {kErrorWriteProtect, "メディアが書き込み禁止になっています"},
    {kErrorNotReady, "デバイスの準備ができていません"},
    {25, "ファイルの指定位置に移動できません"},
    {kErrorSharingViolation, "別のプロセスが使用中のためアクセスできません"},
    {kErrorLockViolation, "ファイルの一部がロックされています"},
    {kErrorNotSupported, "サポートされていない操作です"},
    {kErrorBadNetPath, "ネットワークパスが見つかりません"},
    {kErrorNetNameDeleted, "ネットワーク名が利用できなくなりました"},
    {kErrorFileExists, "ファイルが既に存在します"},
    {kErrorInvalidParameter, "パラメーターが間違っています"},
    {kErrorBrokenPipe, "パイプが切断されました"},
    {kErrorDiskFull, "ディスクの空き領域が不足しています"},
    {kErrorCallNotImplemented, "この機能はサポートされていません"},
    {kErrorInsufficientBuffer, "領域が小さすぎます"},
    {kErrorInvalidName, "ファイル名、フォルダ名、またはボリュームラベルの構文が間違っています"},
    {kErrorDirNotEmpty, "フォルダが空ではありません"},
    {kErrorFilenameExcedRange, "ファイル名または拡張子が長すぎます"},
    {kErrorFileTooLarge, "ファイルが大きすぎます"},
    {534, "値が大きすぎます"},
    {995, "操作が中断されました"},
    {kErrorUnrecognizedVolume, "ボリュームのファイルシステムを認識できません"},
    {1131, "デッドロックが検出されました"},
    {1142, "ハードリンクが多すぎます"},
    {kErrorNotFound, "要素が見つかりません"},
    {kErrorConnectionRefused, "接続が拒否されました"},
    {kErrorNetworkUnreachable, "ネットワークに到達できません"},
    {kErrorCancelled, "要求は中止されました"},
    {kErrorDiskQuotaExceeded, "ディスククォータを超えました"},
    {kErrorFileCorrupt, "ファイルまたはフォルダが壊れているため読み取れません"},
    {kErrorTimeout, "タイムアウトしました"},
    {1785, "メディアを認識できません"},
    {kErrorCantResolveFilename, "シンボリックリンクをたどれません"},
};

}  // namespace

int WindowsErrorCode(int errnoValue) {
  // No table row holds 0, so success is answered before the scan.
  if (errnoValue == 0) return kErrorSuccess;
  for (const auto& entry : kErrnoTable) {
    if (entry.Errno == errnoValue) return entry.Code;
  }
  // An errno absent from the table keeps its number. On Linux ENOLCK (37) gives 0x20000000 | 37 =
  // 536870949.
  return kErrorUnmappedErrnoBase | errnoValue;
}

std::string SystemErrorMessage(int windowsCode) {
  for (const auto& entry : kCodeTexts) {
    if (entry.Code == windowsCode) return entry.Text;
  }
  // The positive test keeps negative numbers, which could also carry bit 29, away from the errno
  // lookup. Masking the bit recovers the errno: 536870949 gives back 37.
  if (windowsCode > 0 && (windowsCode & kErrorUnmappedErrnoBase) != 0) {
    // strerrordesc_np is the untranslated text, independent of the user's locale.
    if (const char* text = strerrordesc_np(windowsCode & ~kErrorUnmappedErrnoBase)) {
      return text;
    }
  }
  // Reached for codes without a row, such as 38, which yields "エラー 38". It is also reached for a
  // marked errno that strerrordesc_np does not know, since it returns null then.
  return "エラー " + std::to_string(windowsCode);
}

TSystemError MakeSystemError(const std::string& what, const std::string& path,
                             int windowsCode) {
  // The code travels with the text, so callers can still test the number. For example, "X",
  // "/tmp/a" and 2 give "X: /tmp/a (ファイルが見つかりません)".
  return TSystemError(what + ": " + path + " (" + SystemErrorMessage(windowsCode) + ")",
                      windowsCode);
}

}  // namespace kiv
