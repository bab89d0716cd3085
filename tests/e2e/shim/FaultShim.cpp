// A fault-injection library for the end-to-end tests, loaded into KivBackup with
// LD_PRELOAD. It stands in front of the libc calls that change the disk and, driven by
// environment variables, counts them, kills the process right before one of them (as a
// power cut or kill -9 would end a run), or makes the disk under one folder run full.
//
//   KIV_FAULT_COUNT_FILE=path       at exit, write the number of disk-changing calls made
//   KIV_FAULT_KILL_AT=N             SIGKILL the process right before the N-th such call
//   KIV_FAULT_ENOSPC_AFTER=bytes    with KIV_FAULT_ENOSPC_UNDER=folder: once that many
//                                   bytes went into files opened below the folder, further
//                                   writes into them fail with ENOSPC (a short write first)
//   KIV_FAULT_EPERM_CHMOD_UNDER=folder  changes of permission bits below the folder fail
//                                   with EPERM, as FAT and exFAT refuse modes they cannot
//                                   hold (not together with KIV_FAULT_ENOSPC_UNDER)
//   KIV_FAULT_CLOCK_OFFSET=seconds  the wall clock (CLOCK_REALTIME) runs that far ahead
//
// Counted calls: opens that create or write, write-family calls on such descriptors,
// copy_file_range and sendfile, rename/link/unlink/mkdir/rmdir families, fsync, fdatasync,
// syncfs, truncation, and changes of mode and times. Writes to descriptors this library did
// not see opened for writing (the terminal, pipes) are not counted, so the count of a run
// stays the same from one run to the next.
//
// Kept free of the C++ runtime and of allocation: it runs inside every thread of the
// program, before main and after exit.

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr int kMaxFd = 65536;

// Per descriptor: 1 = opened for writing by a call seen here, 2 = and it lies below the
// full-disk folder.
std::atomic<unsigned char> gFdKind[kMaxFd];
std::atomic<long> gCount{0};
std::atomic<long long> gBytesUnder{0};
long gKillAt = 0;
long long gSpaceLimit = -1;
bool gRefuseChmod = false;
char gUnder[PATH_MAX];
size_t gUnderLength = 0;
char gCountFile[PATH_MAX];

template <typename T>
T Real(T& slot, const char* name) {
  if (slot == nullptr) slot = reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
  return slot;
}

#define REAL(name) Real(gReal_##name, #name)
#define DECLARE_REAL(name) decltype(&::name) gReal_##name = nullptr

DECLARE_REAL(open);
DECLARE_REAL(open64);
DECLARE_REAL(openat);
DECLARE_REAL(openat64);
DECLARE_REAL(creat);
DECLARE_REAL(creat64);
DECLARE_REAL(fopen);
DECLARE_REAL(fopen64);
DECLARE_REAL(fwrite);
DECLARE_REAL(fclose);
DECLARE_REAL(close);
DECLARE_REAL(write);
DECLARE_REAL(pwrite);
DECLARE_REAL(pwrite64);
DECLARE_REAL(writev);
DECLARE_REAL(pwritev);
DECLARE_REAL(copy_file_range);
DECLARE_REAL(sendfile);
DECLARE_REAL(rename);
DECLARE_REAL(renameat);
DECLARE_REAL(renameat2);
DECLARE_REAL(unlink);
DECLARE_REAL(unlinkat);
DECLARE_REAL(rmdir);
DECLARE_REAL(remove);
DECLARE_REAL(mkdir);
DECLARE_REAL(mkdirat);
DECLARE_REAL(link);
DECLARE_REAL(linkat);
DECLARE_REAL(symlink);
DECLARE_REAL(symlinkat);
DECLARE_REAL(fsync);
DECLARE_REAL(clock_gettime);
DECLARE_REAL(fdatasync);
DECLARE_REAL(syncfs);
DECLARE_REAL(ftruncate);
DECLARE_REAL(ftruncate64);
DECLARE_REAL(truncate);
DECLARE_REAL(chmod);
DECLARE_REAL(fchmod);
DECLARE_REAL(fchmodat);
DECLARE_REAL(utimensat);
DECLARE_REAL(futimens);

// One disk-changing call is about to be made: count it, and die here when asked to.
void Mutation() {
  const long n = gCount.fetch_add(1) + 1;
  if (gKillAt > 0 && n == gKillAt) {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();  // the signal is on its way; nothing more may reach the disk
  }
}

bool IsWriteOpen(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// True when Path (absolute, or relative to the working folder or DirFd) lies below the
// full-disk folder.
bool IsUnder(int dirFd, const char* path) {
  if (gUnderLength == 0 || path == nullptr) return false;
  char full[PATH_MAX * 2];
  if (path[0] == '/') {
    snprintf(full, sizeof full, "%s", path);
  } else {
    char base[PATH_MAX];
    if (dirFd == AT_FDCWD) {
      if (getcwd(base, sizeof base) == nullptr) return false;
    } else {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
      const ssize_t length = readlink(link, base, sizeof base - 1);
      if (length < 0) return false;
      base[length] = '\0';
    }
    snprintf(full, sizeof full, "%s/%s", base, path);
  }
  return strncmp(full, gUnder, gUnderLength) == 0 &&
         (full[gUnderLength] == '/' || full[gUnderLength] == '\0');
}

void Opened(int fd, int flags, int dirFd, const char* path) {
  if (fd < 0 || fd >= kMaxFd) return;
  unsigned char kind = 0;
  if (IsWriteOpen(flags)) kind = IsUnder(dirFd, path) ? 2 : 1;
  gFdKind[fd].store(kind);
}

unsigned char KindOf(int fd) { return fd >= 0 && fd < kMaxFd ? gFdKind[fd].load() : 0; }

// How many of Count bytes may go to Fd before the disk is full; -1 with ENOSPC when none.
ssize_t Allowance(int fd, size_t count) {
  if (KindOf(fd) != 2 || gSpaceLimit < 0 || count == 0) return static_cast<ssize_t>(count);
  const long long used = gBytesUnder.load();
  if (used >= gSpaceLimit) {
    errno = ENOSPC;
    return -1;
  }
  const long long left = gSpaceLimit - used;
  return static_cast<ssize_t>(static_cast<long long>(count) < left ? count : left);
}

void Wrote(int fd, ssize_t done) {
  if (done > 0 && KindOf(fd) == 2) gBytesUnder.fetch_add(done);
}

bool ModeNeeded(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

void WriteCountFile() {
  if (gCountFile[0] == '\0') return;
  const int fd = REAL(open)(gCountFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[32];
  const int length = snprintf(text, sizeof text, "%ld\n", gCount.load());
  (void)!REAL(write)(fd, text, static_cast<size_t>(length));
  REAL(close)(fd);
}

// Seconds added to the wall clock (KIV_FAULT_CLOCK_OFFSET): runs that must date their
// history folders in different seconds get later clocks instead of waiting for them.
long gClockOffset = 0;

__attribute__((constructor)) void Start() {
  if (const char* value = getenv("KIV_FAULT_COUNT_FILE")) {
    snprintf(gCountFile, sizeof gCountFile, "%s", value);
  }
  if (const char* value = getenv("KIV_FAULT_KILL_AT")) gKillAt = atol(value);
  if (const char* value = getenv("KIV_FAULT_CLOCK_OFFSET")) gClockOffset = atol(value);
  const char* after = getenv("KIV_FAULT_ENOSPC_AFTER");
  const char* under = getenv("KIV_FAULT_ENOSPC_UNDER");
  if (after != nullptr && under != nullptr && under[0] == '/') {
    gSpaceLimit = atoll(after);
    snprintf(gUnder, sizeof gUnder, "%s", under);
    gUnderLength = strlen(gUnder);
    while (gUnderLength > 1 && gUnder[gUnderLength - 1] == '/') gUnder[--gUnderLength] = '\0';
  } else if (const char* refused = getenv("KIV_FAULT_EPERM_CHMOD_UNDER");
             refused != nullptr && refused[0] == '/') {
    gRefuseChmod = true;
    snprintf(gUnder, sizeof gUnder, "%s", refused);
    gUnderLength = strlen(gUnder);
    while (gUnderLength > 1 && gUnder[gUnderLength - 1] == '/') gUnder[--gUnderLength] = '\0';
  }
  // Only this process is under test: a helper it starts (systemd-inhibit) must neither be
  // counted nor killed, nor overwrite the count when it ends after the program.
  unsetenv("LD_PRELOAD");
  unsetenv("KIV_FAULT_COUNT_FILE");
  unsetenv("KIV_FAULT_KILL_AT");
  unsetenv("KIV_FAULT_CLOCK_OFFSET");
  unsetenv("KIV_FAULT_ENOSPC_AFTER");
  unsetenv("KIV_FAULT_ENOSPC_UNDER");
  unsetenv("KIV_FAULT_EPERM_CHMOD_UNDER");
}

__attribute__((destructor)) void Finish() { WriteCountFile(); }

}  // namespace

extern "C" {

// --- the clock --------------------------------------------------------------------------

int clock_gettime(clockid_t clock, struct timespec* time) {
  const int result = REAL(clock_gettime)(clock, time);
  if (result == 0 && clock == CLOCK_REALTIME) time->tv_sec += gClockOffset;
  return result;
}

// --- opening -------------------------------------------------------------------------

#define OPEN_BODY(realCall, dirFd)                              \
  mode_t mode = 0;                                             \
  if (ModeNeeded(flags)) {                                     \
    va_list args;                                              \
    va_start(args, flags);                                     \
    mode = static_cast<mode_t>(va_arg(args, int));             \
    va_end(args);                                              \
  }                                                            \
  if (IsWriteOpen(flags)) Mutation();                          \
  const int fd = realCall;                                     \
  Opened(fd, flags, dirFd, path);                              \
  return fd

int open(const char* path, int flags, ...) { OPEN_BODY(REAL(open)(path, flags, mode), AT_FDCWD); }
int open64(const char* path, int flags, ...) {
  OPEN_BODY(REAL(open64)(path, flags, mode), AT_FDCWD);
}
int openat(int dirFd, const char* path, int flags, ...) {
  OPEN_BODY(REAL(openat)(dirFd, path, flags, mode), dirFd);
}
int openat64(int dirFd, const char* path, int flags, ...) {
  OPEN_BODY(REAL(openat64)(dirFd, path, flags, mode), dirFd);
}
int __open_2(const char* path, int flags) { return open(path, flags); }
int __open64_2(const char* path, int flags) { return open64(path, flags); }
int __openat_2(int dirFd, const char* path, int flags) { return openat(dirFd, path, flags); }
int __openat64_2(int dirFd, const char* path, int flags) { return openat64(dirFd, path, flags); }

int creat(const char* path, mode_t mode) {
  Mutation();
  const int fd = REAL(creat)(path, mode);
  Opened(fd, O_WRONLY | O_CREAT | O_TRUNC, AT_FDCWD, path);
  return fd;
}
int creat64(const char* path, mode_t mode) {
  Mutation();
  const int fd = REAL(creat64)(path, mode);
  Opened(fd, O_WRONLY | O_CREAT | O_TRUNC, AT_FDCWD, path);
  return fd;
}

static bool IsWriteMode(const char* mode) {
  return mode != nullptr && (strchr(mode, 'w') != nullptr || strchr(mode, 'a') != nullptr ||
                             strchr(mode, '+') != nullptr);
}

// A stream opened through Open (the real fopen or fopen64), counted when it may write.
static FILE* OpenStream(FILE* (*open)(const char*, const char*), const char* path,
                        const char* mode) {
  const bool isWrite = IsWriteMode(mode);
  if (isWrite) Mutation();
  FILE* file = open(path, mode);
  if (file != nullptr) Opened(fileno(file), isWrite ? O_WRONLY : O_RDONLY, AT_FDCWD, path);
  return file;
}

FILE* fopen(const char* path, const char* mode) { return OpenStream(REAL(fopen), path, mode); }
FILE* fopen64(const char* path, const char* mode) {
  return OpenStream(REAL(fopen64), path, mode);
}

int close(int fd) {
  if (fd >= 0 && fd < kMaxFd) gFdKind[fd].store(0);
  return REAL(close)(fd);
}
int fclose(FILE* file) {
  const int fd = fileno(file);
  if (fd >= 0 && fd < kMaxFd) gFdKind[fd].store(0);
  return REAL(fclose)(file);
}

// --- writing -------------------------------------------------------------------------

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
  if (KindOf(fileno(file)) != 0) Mutation();
  return REAL(fwrite)(data, size, count, file);
}

// A write on Fd of Count bytes through Call(allowed): counted, and cut short or failed
// with ENOSPC once the full-disk folder has no room left.
extern "C++" {
template <typename TCall>
ssize_t LimitedWrite(int fd, size_t count, TCall call) {
  Mutation();
  const ssize_t allowed = Allowance(fd, count);
  if (allowed < 0) return -1;
  const ssize_t done = call(static_cast<size_t>(allowed));
  Wrote(fd, done);
  return done;
}
}

ssize_t write(int fd, const void* data, size_t count) {
  if (KindOf(fd) == 0) return REAL(write)(fd, data, count);
  return LimitedWrite(fd, count, [&](size_t allowed) { return REAL(write)(fd, data, allowed); });
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  if (KindOf(fd) == 0) return REAL(pwrite)(fd, data, count, offset);
  return LimitedWrite(fd, count,
                      [&](size_t allowed) { return REAL(pwrite)(fd, data, allowed, offset); });
}
ssize_t pwrite64(int fd, const void* data, size_t count, off64_t offset) {
  if (KindOf(fd) == 0) return REAL(pwrite64)(fd, data, count, offset);
  return LimitedWrite(fd, count,
                      [&](size_t allowed) { return REAL(pwrite64)(fd, data, allowed, offset); });
}

// Vectored writes are rare here; under the full-disk folder they fail whole.
extern "C++" {
template <typename TCall>
ssize_t WholeWrite(int fd, const struct iovec* vector, int count, TCall call) {
  Mutation();
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += vector[i].iov_len;
  if (Allowance(fd, total) != static_cast<ssize_t>(total)) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t done = call();
  Wrote(fd, done);
  return done;
}
}

ssize_t writev(int fd, const struct iovec* vector, int count) {
  if (KindOf(fd) == 0) return REAL(writev)(fd, vector, count);
  return WholeWrite(fd, vector, count, [&] { return REAL(writev)(fd, vector, count); });
}
ssize_t pwritev(int fd, const struct iovec* vector, int count, off_t offset) {
  if (KindOf(fd) == 0) return REAL(pwritev)(fd, vector, count, offset);
  return WholeWrite(fd, vector, count,
                    [&] { return REAL(pwritev)(fd, vector, count, offset); });
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count,
                        unsigned int flags) {
  Mutation();
  const ssize_t allowed = Allowance(out, count);
  if (allowed < 0) return -1;
  const ssize_t done =
      REAL(copy_file_range)(in, inOffset, out, outOffset, static_cast<size_t>(allowed), flags);
  Wrote(out, done);
  return done;
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
  Mutation();
  const ssize_t allowed = Allowance(out, count);
  if (allowed < 0) return -1;
  const ssize_t done = REAL(sendfile)(out, in, offset, static_cast<size_t>(allowed));
  Wrote(out, done);
  return done;
}

// --- names ---------------------------------------------------------------------------

int rename(const char* from, const char* to) {
  Mutation();
  return REAL(rename)(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  Mutation();
  return REAL(renameat)(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  Mutation();
  return REAL(renameat2)(fromDir, from, toDir, to, flags);
}
int unlink(const char* path) {
  Mutation();
  return REAL(unlink)(path);
}
int unlinkat(int dirFd, const char* path, int flags) {
  Mutation();
  return REAL(unlinkat)(dirFd, path, flags);
}
int rmdir(const char* path) {
  Mutation();
  return REAL(rmdir)(path);
}
int remove(const char* path) {
  Mutation();
  return REAL(remove)(path);
}
int mkdir(const char* path, mode_t mode) {
  Mutation();
  return REAL(mkdir)(path, mode);
}
int mkdirat(int dirFd, const char* path, mode_t mode) {
  Mutation();
  return REAL(mkdirat)(dirFd, path, mode);
}
int link(const char* from, const char* to) {
  Mutation();
  return REAL(link)(from, to);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  Mutation();
  return REAL(linkat)(fromDir, from, toDir, to, flags);
}
int symlink(const char* target, const char* path) {
  Mutation();
  return REAL(symlink)(target, path);
}
int symlinkat(const char* target, int dirFd, const char* path) {
  Mutation();
  return REAL(symlinkat)(target, dirFd, path);
}

// --- flushing, sizes, modes and times --------------------------------------------------

int fsync(int fd) {
  Mutation();
  return REAL(fsync)(fd);
}
int fdatasync(int fd) {
  Mutation();
  return REAL(fdatasync)(fd);
}
int syncfs(int fd) {
  Mutation();
  return REAL(syncfs)(fd);
}
int ftruncate(int fd, off_t length) {
  Mutation();
  return REAL(ftruncate)(fd, length);
}
int ftruncate64(int fd, off64_t length) {
  Mutation();
  return REAL(ftruncate64)(fd, length);
}
int truncate(const char* path, off_t length) {
  Mutation();
  return REAL(truncate)(path, length);
}
// A permission change the refusing folder does not take: -1 with EPERM.
int Refused() {
  errno = EPERM;
  return -1;
}

int chmod(const char* path, mode_t mode) {
  Mutation();
  if (gRefuseChmod && IsUnder(AT_FDCWD, path)) return Refused();
  return REAL(chmod)(path, mode);
}
int fchmod(int fd, mode_t mode) {
  Mutation();
  if (gRefuseChmod && KindOf(fd) == 2) return Refused();
  return REAL(fchmod)(fd, mode);
}
int fchmodat(int dirFd, const char* path, mode_t mode, int flags) {
  Mutation();
  if (gRefuseChmod && IsUnder(dirFd, path)) return Refused();
  return REAL(fchmodat)(dirFd, path, mode, flags);
}
int utimensat(int dirFd, const char* path, const struct timespec times[2], int flags) {
  Mutation();
  return REAL(utimensat)(dirFd, path, times, flags);
}
int futimens(int fd, const struct timespec times[2]) {
  Mutation();
  return REAL(futimens)(fd, times);
}

}  // extern "C"
