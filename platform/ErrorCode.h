#pragma once
// System error codes. Logs, result lists and the error-code explanation of the utility
// tool show one set of numbers on every system: the Windows error numbers. On Linux every
// errno value is mapped to the nearest Windows code here, once, at the place where the
// failing call is made.

#include <string>

#include "platform/KivError.h"

namespace kiv {

// Windows codes the suite refers to by name.
constexpr int kErrorSuccess = 0;
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyOpenFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorNotEnoughMemory = 8;
constexpr int kErrorNotSameDevice = 17;
constexpr int kErrorWriteProtect = 19;
constexpr int kErrorNotReady = 21;
constexpr int kErrorSharingViolation = 32;
constexpr int kErrorLockViolation = 33;
constexpr int kErrorHandleEof = 38;
constexpr int kErrorNotSupported = 50;
constexpr int kErrorBadNetPath = 53;
constexpr int kErrorNetNameDeleted = 64;
constexpr int kErrorFileExists = 80;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorBrokenPipe = 109;
constexpr int kErrorDiskFull = 112;
constexpr int kErrorCallNotImplemented = 120;
constexpr int kErrorInsufficientBuffer = 122;
constexpr int kErrorInvalidName = 123;
constexpr int kErrorDirNotEmpty = 145;
constexpr int kErrorFilenameExcedRange = 206;
constexpr int kErrorFileTooLarge = 223;
constexpr int kErrorUnrecognizedVolume = 1005;
constexpr int kErrorNotFound = 1168;
constexpr int kErrorConnectionRefused = 1225;
constexpr int kErrorNetworkUnreachable = 1231;
constexpr int kErrorCancelled = 1235;
constexpr int kErrorDiskQuotaExceeded = 1295;
constexpr int kErrorFileCorrupt = 1392;
constexpr int kErrorTimeout = 1460;
constexpr int kErrorCantResolveFilename = 1921;

// An errno value that has no Windows counterpart keeps its own number with bit 29 set.
// Windows reserves that bit for application-defined codes, so such a code never clashes
// with a real Windows error and SystemErrorMessage can still name the original failure.
constexpr int kErrorUnmappedErrnoBase = 0x20000000;

// Windows code of an errno value: 0 for 0, the table's code for a known value, and
// kErrorUnmappedErrnoBase | errnoValue for anything else. Never fails.
int WindowsErrorCode(int errnoValue);

// Short text for a Windows code, for error records and messages: Japanese for the codes
// the suite meets, the C library's text for unmapped errno values, else "エラー <n>".
std::string SystemErrorMessage(int windowsCode);

// A TSystemError for a failed call on Path: "<what>: <path> (<text of the code>)".
TSystemError MakeSystemError(const std::string& what, const std::string& path,
                             int windowsCode);

}  // namespace kiv
