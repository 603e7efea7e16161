// Fault injection for tests of orvane-convert, loaded into the program with
// LD_PRELOAD. It stands between the program and the C library: it follows the
// files the program opens, writes and renames, and at the moments the test
// asks for it raises a signal, holds a thread or makes a call fail. Only the
// environment configures it; with none of the variables below set it passes
// every call straight on and changes nothing.
//
// Files are named by TEXT that ends their path ("a suffix"); a relative path
// is first put after the path of the folder it is relative to. An output
// file is written under another name first: a file created in the same
// folder whose name holds the final name. So the suffix
// "/G/G_F_p2.fit" stands for G/G_F_p2.fit and for every file created in a
// folder ending in "/G/" whose name contains "G_F_p2.fit" (".G_F_p2.fit.part"
// and whatever unique temporary names the program uses); ".fit" stands for
// every FITS file. "Created" means opened with O_CREAT (open, openat, creat,
// or fopen with "w" or "a", the last two without following the writes) or
// made by mkstemp and its kin.
//
// ORVANE_FAULT_SIGNAL=POINT:FILE:SIGNAL
//     Raises SIGNAL (a number) in the thread writing the output file FILE
//     when that file reaches POINT, once in the process:
//       created        its temporary file has just been created;
//       half           the header and half of the data unit are on disk:
//                      the header cards BITPIX and NAXISn are read as they
//                      are written, and the write that goes past the middle
//                      of the data unit is split there (the first part is
//                      written, the signal raised, then the rest is written;
//                      the program sees one whole write). Were the header not
//                      written first, the point is the first write past what
//                      was seen of it;
//       before-rename  just before the rename onto FILE;
//       after-rename   just after that rename succeeded.
//     SIGNAL may end in "x2" (the signal is raised twice, at once) or "x2@MS"
//     (the second time MS milliseconds after the first).
//
// ORVANE_FAULT_HOLD=TEXT[@N]
//     A thread that opens for reading a file whose path contains TEXT (open
//     or fopen without write access) first creates a marker file and then
//     waits until the marker is removed, at most 60 seconds; then it opens
//     the file. Each path is held once in a process; with @N, only the Nth
//     such opening (counted from 1 over the process) is held.
// ORVANE_FAULT_HOLD_MARKERS=FOLDER
//     Where the markers go: FOLDER/NAME.held, NAME being the held file's
//     name. Without it the marker is the file's path followed by ".held".
//
// ORVANE_FAULT_FAIL=OPERATION:FILE:ERROR[:N][;OPERATION:FILE:ERROR[:N]...]
//     Makes calls fail with the errno ERROR, a name (EACCES, EROFS, ENOSPC,
//     EIO, ...) or a number, instead of making them:
//       open    any open or fopen of a path ending in FILE;
//       create  the creation of the output file FILE (its temporary file);
//       write   each write into the created output file FILE (write,
//               writev, pwrite, pwritev);
//       rename  a rename onto a path ending in FILE;
//       mkdir   the making of a folder whose path ends in FILE;
//       utime   the setting of the times of a file whose path ends in FILE
//               (utimensat);
//       watch   the watching of a folder whose path ends in FILE by the
//               system's notifications (inotify_add_watch; ENOSPC is the
//               limit of watches reached).
//     N: only the Nth matching call fails (counted from 1 over the whole
//     process); "N+": the Nth and every later one; none: every one.
//
// ORVANE_FAULT_CFITSIO_NOT_THREAD_SAFE=1
//     fits_is_reentrant() returns 0, as it does in a CFITSIO built without
//     thread support.
//
// ORVANE_FAULT_CREATORS=LOG
//     Appends a line "TID PATH" to the file LOG for every FITS file created
//     (any file whose name contains ".fit"): TID is the creating thread's id
//     (gettid; the main thread's is the process id).
//
// A mistake in a variable ends the program with a line on standard error and
// SIGABRT. The calls made from signal handlers (write) and the paths followed
// while a signal is raised take no lock and allocate nothing.
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE  // its inline forms of open() would clash with the ones below
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

// ---------------------------------------------------------------------------
// The real functions, found behind this library.

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);
typedef FILE* (*FopenFn)(const char*, const char*);
typedef ssize_t (*WriteFn)(int, const void*, size_t);
typedef ssize_t (*PwriteFn)(int, const void*, size_t, off_t);
typedef ssize_t (*WritevFn)(int, const struct iovec*, int);
typedef ssize_t (*PwritevFn)(int, const struct iovec*, int, off_t);
typedef ssize_t (*Pwritev2Fn)(int, const struct iovec*, int, off_t, int);
typedef int (*RenameFn)(const char*, const char*);
typedef int (*RenameAtFn)(int, const char*, int, const char*);
typedef int (*RenameAt2Fn)(int, const char*, int, const char*, unsigned int);
typedef int (*CloseFn)(int);
typedef int (*MkdirFn)(const char*, mode_t);
typedef int (*MkdirAtFn)(int, const char*, mode_t);
typedef int (*UtimensatFn)(int, const char*, const struct timespec[2], int);
typedef int (*InotifyAddWatchFn)(int, const char*, uint32_t);
typedef int (*ReentrantFn)(void);
typedef int (*MkostempsFn)(char*, int, int);

// Looks a real function up once; the lookup itself may allocate, so every
// one is made when the library is loaded, before any signal handler runs.
#define REAL(type, name)                                         \
  static type Real_##name(void) {                                \
    static _Atomic(type) found;                                  \
    type f = atomic_load_explicit(&found, memory_order_acquire); \
    if (f == NULL) {                                             \
      f = (type)dlsym(RTLD_NEXT, #name);                         \
      atomic_store_explicit(&found, f, memory_order_release);    \
    }                                                            \
    return f;                                                    \
  }

REAL(OpenFn, open)
REAL(OpenFn, open64)
REAL(OpenAtFn, openat)
REAL(OpenAtFn, openat64)
REAL(FopenFn, fopen)
REAL(FopenFn, fopen64)
REAL(WriteFn, write)
REAL(PwriteFn, pwrite)
REAL(PwriteFn, pwrite64)
REAL(WritevFn, writev)
REAL(PwritevFn, pwritev)
REAL(PwritevFn, pwritev64)
REAL(Pwritev2Fn, pwritev2)
REAL(Pwritev2Fn, pwritev64v2)
REAL(RenameFn, rename)
REAL(RenameAtFn, renameat)
REAL(RenameAt2Fn, renameat2)
REAL(CloseFn, close)
REAL(MkdirFn, mkdir)
REAL(MkdirAtFn, mkdirat)
REAL(UtimensatFn, utimensat)
REAL(InotifyAddWatchFn, inotify_add_watch)
REAL(ReentrantFn, fits_is_reentrant)
REAL(MkostempsFn, mkostemps)
REAL(MkostempsFn, mkostemps64)

// ---------------------------------------------------------------------------
// Small helpers that are safe in a signal handler.

static size_t Length(const char* s) { return s == NULL ? 0 : strlen(s); }

static int EndsWith(const char* text, size_t length, const char* suffix) {
  const size_t n = strlen(suffix);
  return n <= length && memcmp(text + length - n, suffix, n) == 0;
}

// Appends `text` to `out` (capacity PATH_MAX); false when it does not fit.
static int Append(char* out, size_t* used, const char* text, size_t n) {
  if (*used + n >= PATH_MAX) return 0;
  memcpy(out + *used, text, n);
  *used += n;
  out[*used] = '\0';
  return 1;
}

static void AppendNumber(char* out, size_t* used, long long value) {
  char digits[24];
  size_t n = 0;
  unsigned long long v = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) Append(out, used, "-", 1);
  while (n > 0) Append(out, used, &digits[--n], 1);
}

static void SleepMs(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static pid_t ThreadId(void) { return (pid_t)syscall(SYS_gettid); }

// `path` as a whole path: a relative one follows the path of the folder it
// is relative to (as spelt after that: "./" and ".." stay). Returns `path`
// or `buffer`.
static const char* WholePath(int dirfd, const char* path, char* buffer) {
  if (path == NULL || path[0] == '/') return path;
  size_t used = 0;
  if (dirfd == AT_FDCWD) {
    // The system call: the C library's getcwd may allocate.
    const long n = syscall(SYS_getcwd, buffer, PATH_MAX - 1);
    if (n <= 0 || buffer[0] != '/') return path;
    used = strlen(buffer);
  } else {
    char link[64];
    size_t linkUsed = 0;
    link[0] = '\0';
    Append(link, &linkUsed, "/proc/self/fd/", 14);
    AppendNumber(link, &linkUsed, dirfd);
    const ssize_t n = readlink(link, buffer, PATH_MAX - 1);
    if (n <= 0) return path;
    used = (size_t)n;
    buffer[used] = '\0';
  }
  if (!Append(buffer, &used, "/", 1) || !Append(buffer, &used, path, strlen(path))) return path;
  return buffer;
}

// The length of `path` without trailing slashes (but at least 1).
static size_t TrimmedLength(const char* path) {
  size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') --n;
  return n;
}

static int PathEndsWith(const char* path, const char* suffix) {
  return path != NULL && EndsWith(path, TrimmedLength(path), suffix);
}

// True when `path`, created, is the output file FILE or a file written for
// it: the same folder, a name that holds FILE's name.
static int IsWrittenFor(const char* path, const char* file) {
  if (path == NULL) return 0;
  const char* fileName = strrchr(file, '/');
  fileName = fileName == NULL ? file : fileName + 1;
  const size_t fileFolder = (size_t)(fileName - file);  // "/G/" of "/G/G_F_p2.fit"
  const char* name = strrchr(path, '/');
  name = name == NULL ? path : name + 1;
  const size_t folder = (size_t)(name - path);
  if (*fileName != '\0' && strstr(name, fileName) == NULL) return 0;
  return fileFolder <= folder && memcmp(path + folder - fileFolder, file, fileFolder) == 0;
}

static void Complain(const char* what, const char* text) {
  char line[PATH_MAX];
  size_t used = 0;
  line[0] = '\0';
  Append(line, &used, "orvane fault injection: ", 24);
  Append(line, &used, what, strlen(what));
  if (text != NULL) {
    Append(line, &used, ": ", 2);
    Append(line, &used, text, strlen(text));
  }
  Append(line, &used, "\n", 1);
  const WriteFn write_ = Real_write();
  if (write_ != NULL) (void)write_(2, line, used);
}

static void Refuse(const char* variable, const char* value) {
  Complain(variable, value);
  abort();
}

// ---------------------------------------------------------------------------
// The settings, read from the environment once.

enum Point { kCreated, kHalf, kBeforeRename, kAfterRename };
enum Operation { kOpen, kCreate, kWrite, kRename, kMkdir, kUtime, kWatch };

#define kMostRules 16

struct FailRule {
  enum Operation operation;
  char file[PATH_MAX];
  int error;
  long nth;           // 0: every matching call
  int andLater;       // the Nth and every later one
  atomic_long calls;  // matching calls so far
};

static struct {
  int active;  // any variable set
  // ORVANE_FAULT_SIGNAL
  int signal;
  enum Point point;
  char signalFile[PATH_MAX];
  int twice;
  long secondAfterMs;
  atomic_int raised;
  // ORVANE_FAULT_HOLD
  char hold[PATH_MAX];
  long holdNth;              // 0: the first opening of each path
  atomic_long holdOpenings;  // openings of matching paths so far, with holdNth
  char holdMarkers[PATH_MAX];
  // ORVANE_FAULT_FAIL
  struct FailRule rules[kMostRules];
  int ruleCount;
  // ORVANE_FAULT_CFITSIO_NOT_THREAD_SAFE
  int notThreadSafe;
  // ORVANE_FAULT_CREATORS
  char creators[PATH_MAX];
} g;

static atomic_int g_loaded;  // 0: not yet, 1: being read, 2: read

static void CopySetting(char* into, const char* value, const char* variable) {
  if (Length(value) >= PATH_MAX) Refuse(variable, "too long");
  strcpy(into, value);
}

static int ParseErrno(const char* text) {
  static const struct {
    const char* name;
    int value;
  } names[] = {
      {"EACCES", EACCES}, {"EPERM", EPERM},   {"EROFS", EROFS},   {"ENOSPC", ENOSPC},
      {"EDQUOT", EDQUOT}, {"EIO", EIO},       {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR},
      {"EEXIST", EEXIST}, {"EISDIR", EISDIR}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE},
      {"EINTR", EINTR},   {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM}, {"EXDEV", EXDEV},
      {"EBUSY", EBUSY},   {"EFBIG", EFBIG},   {"ESTALE", ESTALE}, {"ENAMETOOLONG", ENAMETOOLONG},
  };
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    if (strcmp(text, names[i].name) == 0) return names[i].value;
  }
  char* end = NULL;
  const long value = strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && value > 0 && value < 4096 ? (int)value : 0;
}

static void ReadSignal(const char* value) {
  static const char* const kVariable = "ORVANE_FAULT_SIGNAL";
  static const char* const points[] = {"created", "half", "before-rename", "after-rename"};
  char text[PATH_MAX];
  CopySetting(text, value, kVariable);
  char* file = strchr(text, ':');
  char* signal = file == NULL ? NULL : strrchr(file + 1, ':');
  if (signal == NULL) Refuse(kVariable, "expected POINT:FILE:SIGNAL");
  *file++ = '\0';
  *signal++ = '\0';
  int found = 0;
  for (int i = 0; i < 4; ++i) {
    if (strcmp(text, points[i]) == 0) {
      g.point = (enum Point)i;
      found = 1;
    }
  }
  if (!found) Refuse(kVariable, "POINT is created, half, before-rename or after-rename");
  if (*file == '\0') Refuse(kVariable, "FILE is empty");
  strcpy(g.signalFile, file);
  char* end = NULL;
  g.signal = (int)strtol(signal, &end, 10);
  if (end == signal || g.signal <= 0 || g.signal >= NSIG) Refuse(kVariable, "bad SIGNAL");
  if (strncmp(end, "x2", 2) == 0) {
    g.twice = 1;
    end += 2;
    if (*end == '@') {
      char* after = NULL;
      g.secondAfterMs = strtol(end + 1, &after, 10);
      if (after == end + 1 || g.secondAfterMs < 0) Refuse(kVariable, "bad x2@MS");
      end = after;
    }
  }
  if (*end != '\0') Refuse(kVariable, "SIGNAL is N, Nx2 or Nx2@MS");
}

static void ReadRules(const char* value) {
  static const char* const kVariable = "ORVANE_FAULT_FAIL";
  static const char* const operations[] = {"open",  "create", "write", "rename",
                                           "mkdir", "utime",  "watch"};
  char text[PATH_MAX];
  CopySetting(text, value, kVariable);
  char* save = NULL;
  for (char* rule = strtok_r(text, ";", &save); rule != NULL; rule = strtok_r(NULL, ";", &save)) {
    if (g.ruleCount == kMostRules) Refuse(kVariable, "too many rules");
    struct FailRule* r = &g.rules[g.ruleCount++];
    char* parts[4] = {rule, NULL, NULL, NULL};
    int count = 1;
    for (char* p = rule; *p != '\0' && count < 4; ++p) {
      if (*p == ':') {
        *p = '\0';
        parts[count++] = p + 1;
      }
    }
    if (count < 3) Refuse(kVariable, "expected OPERATION:FILE:ERROR[:N]");
    int found = 0;
    for (int i = 0; i < 7; ++i) {
      if (strcmp(parts[0], operations[i]) == 0) {
        r->operation = (enum Operation)i;
        found = 1;
      }
    }
    if (!found) {
      Refuse(kVariable, "OPERATION is open, create, write, rename, mkdir, utime or watch");
    }
    if (*parts[1] == '\0') Refuse(kVariable, "FILE is empty");
    strcpy(r->file, parts[1]);
    r->error = ParseErrno(parts[2]);
    if (r->error == 0) Refuse(kVariable, "unknown ERROR");
    if (count == 4) {
      char* end = NULL;
      r->nth = strtol(parts[3], &end, 10);
      if (end == parts[3] || r->nth <= 0) Refuse(kVariable, "N counts from 1");
      if (*end == '+') {
        r->andLater = 1;
        ++end;
      }
      if (*end != '\0') Refuse(kVariable, "N is a number, or a number and '+'");
    }
  }
}

static void LoadSettings(void) {
  int expected = 0;
  if (!atomic_compare_exchange_strong(&g_loaded, &expected, 1)) {
    while (atomic_load(&g_loaded) != 2) {
    }
    return;
  }
  const char* value = getenv("ORVANE_FAULT_SIGNAL");
  if (value != NULL && *value != '\0') {
    ReadSignal(value);
    g.active = 1;
  }
  value = getenv("ORVANE_FAULT_HOLD");
  if (value != NULL && *value != '\0') {
    CopySetting(g.hold, value, "ORVANE_FAULT_HOLD");
    char* at = strrchr(g.hold, '@');
    if (at != NULL) {
      char* end = NULL;
      g.holdNth = strtol(at + 1, &end, 10);
      if (end == at + 1 || *end != '\0' || g.holdNth <= 0) {
        Refuse("ORVANE_FAULT_HOLD", "N after @ counts from 1");
      }
      *at = '\0';
    }
    g.active = 1;
  }
  value = getenv("ORVANE_FAULT_HOLD_MARKERS");
  if (value != NULL && *value != '\0') {
    CopySetting(g.holdMarkers, value, "ORVANE_FAULT_HOLD_MARKERS");
  }
  value = getenv("ORVANE_FAULT_FAIL");
  if (value != NULL && *value != '\0') {
    ReadRules(value);
    g.active = 1;
  }
  value = getenv("ORVANE_FAULT_CFITSIO_NOT_THREAD_SAFE");
  g.notThreadSafe = value != NULL && strcmp(value, "1") == 0;
  value = getenv("ORVANE_FAULT_CREATORS");
  if (value != NULL && *value != '\0') {
    CopySetting(g.creators, value, "ORVANE_FAULT_CREATORS");
    g.active = 1;
  }
  atomic_store(&g_loaded, 2);
}

static int Active(void) {
  if (atomic_load_explicit(&g_loaded, memory_order_acquire) != 2) LoadSettings();
  return g.active;
}

__attribute__((constructor)) static void Load(void) {
  LoadSettings();
  // Every real function is looked up now, outside any signal handler.
  Real_open(), Real_open64(), Real_openat(), Real_openat64(), Real_fopen(), Real_fopen64();
  Real_write(), Real_pwrite(), Real_pwrite64(), Real_writev(), Real_pwritev(), Real_pwritev64();
  Real_pwritev2(), Real_pwritev64v2(), Real_rename(), Real_renameat(), Real_renameat2();
  Real_close(), Real_mkdir(), Real_mkdirat(), Real_utimensat(), Real_fits_is_reentrant();
  Real_inotify_add_watch();
  Real_mkostemps(), Real_mkostemps64();
}

// ---------------------------------------------------------------------------
// Failures.

static int OperationMatches(const struct FailRule* r, enum Operation operation, const char* path) {
  if (r->operation != operation || path == NULL) return 0;
  return operation == kCreate ? IsWrittenFor(path, r->file) : PathEndsWith(path, r->file);
}

// Counts the call against the rule; true when this call is to fail.
static int CountCall(struct FailRule* r) {
  const long call = atomic_fetch_add(&r->calls, 1) + 1;
  return r->nth == 0 || call == r->nth || (r->andLater && call > r->nth);
}

// The errno this call on `path` fails with, or 0 when it is made.
static int FailureFor(enum Operation operation, const char* path) {
  for (int i = 0; i < g.ruleCount; ++i) {
    struct FailRule* r = &g.rules[i];
    if (OperationMatches(r, operation, path) && CountCall(r)) return r->error;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Output files being written, by file descriptor.

#define kMostFiles 1024

struct Written {
  atomic_int followed;  // set last, when the rest is filled in
  int forSignal;        // the signal's file, at the point "half"
  int writeRules;       // bit i: write rule i applies
  // Reading the header, for the point "half".
  long long headerRead;  // bytes of the header read, from offset 0 on
  char card[80];         // the card being read
  int bitpix;
  int axisCount;
  long long values;  // product of the NAXISn read so far
  long long middle;  // offset of the middle of the data unit; -1: unknown
};

static struct Written g_written[kMostFiles];

static void Raise(void) {
  if (atomic_exchange(&g.raised, 1) != 0) return;
  raise(g.signal);
  if (!g.twice) return;
  if (g.secondAfterMs > 0) SleepMs(g.secondAfterMs);
  raise(g.signal);
}

static void RaiseAt(enum Point point, const char* path, int created) {
  if (g.signal == 0 || g.point != point || atomic_load(&g.raised) != 0) return;
  if (created ? IsWrittenFor(path, g.signalFile) : PathEndsWith(path, g.signalFile)) Raise();
}

static void Follow(int fd, const char* path) {
  if (fd < 0 || fd >= kMostFiles) return;
  struct Written* w = &g_written[fd];
  atomic_store(&w->followed, 0);
  w->forSignal = g.signal != 0 && g.point == kHalf && IsWrittenFor(path, g.signalFile);
  w->writeRules = 0;
  for (int i = 0; i < g.ruleCount; ++i) {
    if (g.rules[i].operation == kWrite && IsWrittenFor(path, g.rules[i].file)) {
      w->writeRules |= 1 << i;
    }
  }
  w->headerRead = 0;
  w->bitpix = 0;
  w->axisCount = -1;
  w->values = 1;
  w->middle = -1;
  if (w->forSignal || w->writeRules != 0) atomic_store(&w->followed, 1);
}

static struct Written* Followed(int fd) {
  if (fd < 0 || fd >= kMostFiles || !atomic_load(&g_written[fd].followed)) return NULL;
  return &g_written[fd];
}

static long long CardValue(const char* card) {
  // "KEYWORD = value": the value from column 11 on.
  long long value = 0;
  int negative = 0;
  int i = 10;
  while (i < 80 && card[i] == ' ') ++i;
  if (i < 80 && (card[i] == '-' || card[i] == '+')) negative = card[i++] == '-';
  while (i < 80 && card[i] >= '0' && card[i] <= '9') value = value * 10 + (card[i++] - '0');
  return negative ? -value : value;
}

static void ReadCard(struct Written* w, long long cardStart) {
  const char* c = w->card;
  if (memcmp(c, "END     ", 8) == 0) {
    const long long dataStart = (cardStart + 80 + 2879) / 2880 * 2880;
    const int bytes = w->bitpix < 0 ? -w->bitpix / 8 : w->bitpix / 8;
    const long long values = w->axisCount > 0 ? w->values : 0;
    w->middle = dataStart + values / 2 * bytes;
  } else if (memcmp(c, "BITPIX  =", 9) == 0) {
    w->bitpix = (int)CardValue(c);
  } else if (memcmp(c, "NAXIS   =", 9) == 0) {
    w->axisCount = (int)CardValue(c);
  } else if (memcmp(c, "NAXIS", 5) == 0 && c[5] >= '1' && c[5] <= '9' && c[8] == '=') {
    w->values *= CardValue(c);
  }
}

// Reads the header cards in bytes written at `offset`, as long as they go
// on from what was read. A write past the header's unread part settles the
// middle at that write.
static void ReadHeader(struct Written* w, const struct iovec* iov, int count, long long offset) {
  if (w->middle >= 0) return;
  if (offset > w->headerRead) {
    w->middle = offset;
    return;
  }
  long long at = offset;
  for (int i = 0; i < count && w->middle < 0; ++i) {
    const char* bytes = (const char*)iov[i].iov_base;
    for (size_t k = 0; k < iov[i].iov_len && w->middle < 0; ++k, ++at) {
      if (at < w->headerRead) continue;
      w->card[at % 80] = bytes[k];
      w->headerRead = at + 1;
      if (at % 80 == 79) ReadCard(w, at - 79);
    }
  }
}

enum WriteKind { kWriteCall, kWritevCall, kPwriteCall, kPwritevCall, kPwritev2Call };

struct WriteCall {
  enum WriteKind kind;
  int fd;
  const struct iovec* iov;
  int count;
  off_t offset;  // for the positioned calls
  int flags;     // for pwritev2
};

// Makes the call with another vector and offset, through the real function.
static ssize_t WriteVector(const struct WriteCall* call, const struct iovec* iov, int count,
                           off_t offset) {
  switch (call->kind) {
    case kWriteCall:
    case kWritevCall:
      return Real_writev()(call->fd, iov, count);
    case kPwriteCall:
    case kPwritevCall:
      return Real_pwritev()(call->fd, iov, count, offset);
    case kPwritev2Call:
      return Real_pwritev2()(call->fd, iov, count, offset, call->flags);
  }
  return -1;
}

// A write into a followed file: fails it, or raises the signal at the
// middle of the data unit. Returns 1 and sets *result when it dealt with the
// call; 0 when the real call is to be made as it is.
static int WriteFollowed(const struct WriteCall* call, ssize_t* result) {
  struct Written* w = Followed(call->fd);
  if (w == NULL) return 0;
  for (int i = 0; i < g.ruleCount; ++i) {
    if ((w->writeRules & (1 << i)) != 0 && CountCall(&g.rules[i])) {
      errno = g.rules[i].error;
      *result = -1;
      return 1;
    }
  }
  if (!w->forSignal || atomic_load(&g.raised) != 0) return 0;
  long long offset = call->offset;
  if (call->kind == kWriteCall || call->kind == kWritevCall || offset < 0) {
    offset = lseek(call->fd, 0, SEEK_CUR);
    if (offset < 0) return 0;
  }
  size_t total = 0;
  for (int i = 0; i < call->count; ++i) total += call->iov[i].iov_len;
  ReadHeader(w, call->iov, call->count, offset);
  if (w->middle < 0 || offset + (long long)total <= w->middle) return 0;
  if (offset >= w->middle) {
    Raise();
    return 0;
  }
  // The part before the middle, then the signal, then the rest.
  size_t first = (size_t)(w->middle - offset);
  struct iovec part[64];
  int n = 0;
  size_t taken = 0;
  int i = 0;
  for (; i < call->count && taken < first; ++i) {
    if (n == 64) {
      Raise();  // too many pieces to split: the signal before the write
      return 0;
    }
    part[n] = call->iov[i];
    if (taken + part[n].iov_len > first) part[n].iov_len = first - taken;
    taken += part[n].iov_len;
    ++n;
  }
  const ssize_t written = WriteVector(call, part, n, call->offset);
  if (written < 0 || (size_t)written < first) {
    *result = written;  // a short write: the program writes the rest again
    return 1;
  }
  Raise();
  // The rest: the pieces from where the first part ended.
  n = 0;
  size_t skip = first;
  for (i = 0; i < call->count; ++i) {
    if (skip >= call->iov[i].iov_len) {
      skip -= call->iov[i].iov_len;
      continue;
    }
    if (n == 64) break;
    part[n].iov_base = (char*)call->iov[i].iov_base + skip;
    part[n].iov_len = call->iov[i].iov_len - skip;
    skip = 0;
    ++n;
  }
  const off_t restOffset = call->offset < 0 ? call->offset : call->offset + (off_t)first;
  const ssize_t rest = n == 0 ? 0 : WriteVector(call, part, n, restOffset);
  *result = rest < 0 ? written : written + rest;
  return 1;
}

// ---------------------------------------------------------------------------
// Holding a thread that opens a photo.

#define kMostHeld 256
static atomic_ullong g_heldPaths[kMostHeld];  // hashes of the paths held so far

static unsigned long long Hash(const char* text) {
  unsigned long long h = 1469598103934665603ULL;
  for (; *text != '\0'; ++text) h = (h ^ (unsigned char)*text) * 1099511628211ULL;
  return h == 0 ? 1 : h;
}

// True the first time for each path.
static int FirstTimeHeld(const char* path) {
  const unsigned long long h = Hash(path);
  for (int i = 0; i < kMostHeld; ++i) {
    unsigned long long seen = atomic_load(&g_heldPaths[i]);
    if (seen == h) return 0;
    if (seen == 0) {
      if (atomic_compare_exchange_strong(&g_heldPaths[i], &seen, h)) return 1;
      if (seen == h) return 0;
    }
  }
  return 0;
}

static void HoldIfAsked(const char* path, int reading) {
  if (!reading || g.hold[0] == '\0' || path == NULL || strstr(path, g.hold) == NULL) return;
  if (g.holdNth > 0 ? atomic_fetch_add(&g.holdOpenings, 1) + 1 != g.holdNth
                    : !FirstTimeHeld(path)) {
    return;
  }
  char marker[PATH_MAX];
  size_t used = 0;
  marker[0] = '\0';
  int fits = 1;
  if (g.holdMarkers[0] != '\0') {
    const char* name = strrchr(path, '/');
    name = name == NULL ? path : name + 1;
    fits = Append(marker, &used, g.holdMarkers, strlen(g.holdMarkers)) &&
           Append(marker, &used, "/", 1) && Append(marker, &used, name, strlen(name));
  } else {
    fits = Append(marker, &used, path, strlen(path));
  }
  if (!fits || !Append(marker, &used, ".held", 5)) {
    Complain("marker path too long", path);
    return;
  }
  const int fd = Real_open()(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Complain("cannot create the marker", marker);
    return;
  }
  char line[32];
  size_t n = 0;
  line[0] = '\0';
  AppendNumber(line, &n, ThreadId());
  Append(line, &n, "\n", 1);
  (void)Real_write()(fd, line, n);
  Real_close()(fd);
  for (int waited = 0; waited < 60 * 200 && access(marker, F_OK) == 0; ++waited) SleepMs(5);
}

// ---------------------------------------------------------------------------
// Opening and creating files.

static void RecordCreator(const char* path) {
  if (g.creators[0] == '\0') return;
  const char* name = strrchr(path, '/');
  if (strstr(name == NULL ? path : name + 1, ".fit") == NULL) return;
  char line[PATH_MAX];
  size_t used = 0;
  line[0] = '\0';
  AppendNumber(line, &used, ThreadId());
  Append(line, &used, " ", 1);
  Append(line, &used, path, strlen(path));
  Append(line, &used, "\n", 1);
  const int fd = Real_open()(g.creators, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)Real_write()(fd, line, used);
  Real_close()(fd);
}

// Before an open: holds, or fails it (returns the errno, 0 to go on).
static int BeforeOpen(const char* path, int creating, int reading) {
  HoldIfAsked(path, reading);
  int error = FailureFor(kOpen, path);
  if (error == 0 && creating) error = FailureFor(kCreate, path);
  return error;
}

// After a successful open.
static void AfterOpen(int fd, const char* path, int creating) {
  if (!creating) {
    if (fd < kMostFiles) atomic_store(&g_written[fd].followed, 0);
    return;
  }
  RecordCreator(path);
  Follow(fd, path);
  RaiseAt(kCreated, path, 1);
}

static int OpenAt(int dirfd, const char* path, int flags, mode_t mode, int kind) {
  if (!Active()) {
    switch (kind) {
      case 0:
        return Real_open()(path, flags, mode);
      case 1:
        return Real_open64()(path, flags, mode);
      case 2:
        return Real_openat()(dirfd, path, flags, mode);
      default:
        return Real_openat64()(dirfd, path, flags, mode);
    }
  }
  char buffer[PATH_MAX];
  const char* whole = WholePath(dirfd, path, buffer);
  const int creating = (flags & O_CREAT) != 0;
  const int reading = (flags & O_ACCMODE) == O_RDONLY && !creating;
  const int error = BeforeOpen(whole, creating, reading);
  if (error != 0) {
    errno = error;
    return -1;
  }
  int fd;
  switch (kind) {
    case 0:
      fd = Real_open()(path, flags, mode);
      break;
    case 1:
      fd = Real_open64()(path, flags, mode);
      break;
    case 2:
      fd = Real_openat()(dirfd, path, flags, mode);
      break;
    default:
      fd = Real_openat64()(dirfd, path, flags, mode);
      break;
  }
  if (fd >= 0) AfterOpen(fd, whole, creating);
  return fd;
}

static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

EXPORT int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAt(AT_FDCWD, path, flags, mode, 0);
}

EXPORT int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAt(AT_FDCWD, path, flags, mode, 1);
}

EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAt(dirfd, path, flags, mode, 2);
}

EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAt(dirfd, path, flags, mode, 3);
}

// The checked forms that _FORTIFY_SOURCE calls when the flags are not known
// at compile time (never with O_CREAT, which needs the mode).
EXPORT int __open_2(const char* path, int flags) { return OpenAt(AT_FDCWD, path, flags, 0, 0); }
EXPORT int __open64_2(const char* path, int flags) { return OpenAt(AT_FDCWD, path, flags, 0, 1); }
EXPORT int __openat_2(int dirfd, const char* path, int flags) {
  return OpenAt(dirfd, path, flags, 0, 2);
}
EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
  return OpenAt(dirfd, path, flags, 0, 3);
}

EXPORT int creat(const char* path, mode_t mode) {
  return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, 0);
}
EXPORT int creat64(const char* path, mode_t mode) {
  return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, 1);
}

static FILE* Fopen(const char* path, const char* mode, int large) {
  const FopenFn real = large ? Real_fopen64() : Real_fopen();
  if (!Active() || path == NULL || mode == NULL) return real(path, mode);
  char buffer[PATH_MAX];
  const char* whole = WholePath(AT_FDCWD, path, buffer);
  const int creating = mode[0] == 'w' || mode[0] == 'a';
  const int reading = mode[0] == 'r' && strchr(mode, '+') == NULL;
  const int error = BeforeOpen(whole, creating, reading);
  if (error != 0) {
    errno = error;
    return NULL;
  }
  FILE* file = real(path, mode);
  if (file != NULL && creating) {
    RecordCreator(whole);
    RaiseAt(kCreated, whole, 1);
  }
  return file;
}

EXPORT FILE* fopen(const char* path, const char* mode) { return Fopen(path, mode, 0); }
EXPORT FILE* fopen64(const char* path, const char* mode) { return Fopen(path, mode, 1); }

// Unique temporary files: the template (".G_F_p2.fit.XXXXXX") holds the
// final name already, so that a failure is decided on it; the file is
// followed under the name it got.
static int MakeTemporary(char* pattern, int suffixLength, int flags, int large) {
  const MkostempsFn real = large ? Real_mkostemps64() : Real_mkostemps();
  if (!Active() || pattern == NULL) return real(pattern, suffixLength, flags);
  char buffer[PATH_MAX];
  const int error = BeforeOpen(WholePath(AT_FDCWD, pattern, buffer), 1, 0);
  if (error != 0) {
    errno = error;
    return -1;
  }
  const int fd = real(pattern, suffixLength, flags);
  if (fd >= 0) AfterOpen(fd, WholePath(AT_FDCWD, pattern, buffer), 1);
  return fd;
}

EXPORT int mkstemp(char* pattern) { return MakeTemporary(pattern, 0, 0, 0); }
EXPORT int mkstemp64(char* pattern) { return MakeTemporary(pattern, 0, 0, 1); }
EXPORT int mkostemp(char* pattern, int flags) { return MakeTemporary(pattern, 0, flags, 0); }
EXPORT int mkostemp64(char* pattern, int flags) { return MakeTemporary(pattern, 0, flags, 1); }
EXPORT int mkstemps(char* pattern, int suffixLength) {
  return MakeTemporary(pattern, suffixLength, 0, 0);
}
EXPORT int mkstemps64(char* pattern, int suffixLength) {
  return MakeTemporary(pattern, suffixLength, 0, 1);
}
EXPORT int mkostemps(char* pattern, int suffixLength, int flags) {
  return MakeTemporary(pattern, suffixLength, flags, 0);
}
EXPORT int mkostemps64(char* pattern, int suffixLength, int flags) {
  return MakeTemporary(pattern, suffixLength, flags, 1);
}

EXPORT int close(int fd) {
  if (fd >= 0 && fd < kMostFiles) atomic_store(&g_written[fd].followed, 0);
  return Real_close()(fd);
}

// ---------------------------------------------------------------------------
// Writing.

EXPORT ssize_t write(int fd, const void* data, size_t bytes) {
  ssize_t result = 0;
  if (Active() && Followed(fd) != NULL) {
    const struct iovec one = {(void*)data, bytes};
    const struct WriteCall call = {kWriteCall, fd, &one, 1, -1, 0};
    if (WriteFollowed(&call, &result)) return result;
  }
  return Real_write()(fd, data, bytes);
}

EXPORT ssize_t writev(int fd, const struct iovec* iov, int count) {
  ssize_t result = 0;
  if (Active() && Followed(fd) != NULL) {
    const struct WriteCall call = {kWritevCall, fd, iov, count, -1, 0};
    if (WriteFollowed(&call, &result)) return result;
  }
  return Real_writev()(fd, iov, count);
}

static ssize_t Pwrite(int fd, const void* data, size_t bytes, off_t offset, PwriteFn real) {
  ssize_t result = 0;
  if (Active() && Followed(fd) != NULL) {
    const struct iovec one = {(void*)data, bytes};
    const struct WriteCall call = {kPwriteCall, fd, &one, 1, offset, 0};
    if (WriteFollowed(&call, &result)) return result;
  }
  return real(fd, data, bytes, offset);
}

EXPORT ssize_t pwrite(int fd, const void* data, size_t bytes, off_t offset) {
  return Pwrite(fd, data, bytes, offset, Real_pwrite());
}
EXPORT ssize_t pwrite64(int fd, const void* data, size_t bytes, off_t offset) {
  return Pwrite(fd, data, bytes, offset, Real_pwrite64());
}

static ssize_t Pwritev(int fd, const struct iovec* iov, int count, off_t offset, PwritevFn real) {
  ssize_t result = 0;
  if (Active() && Followed(fd) != NULL) {
    const struct WriteCall call = {kPwritevCall, fd, iov, count, offset, 0};
    if (WriteFollowed(&call, &result)) return result;
  }
  return real(fd, iov, count, offset);
}

EXPORT ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
  return Pwritev(fd, iov, count, offset, Real_pwritev());
}
EXPORT ssize_t pwritev64(int fd, const struct iovec* iov, int count, off_t offset) {
  return Pwritev(fd, iov, count, offset, Real_pwritev64());
}

static ssize_t Pwritev2(int fd, const struct iovec* iov, int count, off_t offset, int flags,
                        Pwritev2Fn real) {
  ssize_t result = 0;
  if (Active() && Followed(fd) != NULL) {
    const struct WriteCall call = {kPwritev2Call, fd, iov, count, offset, flags};
    if (WriteFollowed(&call, &result)) return result;
  }
  return real(fd, iov, count, offset, flags);
}

EXPORT ssize_t pwritev2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
  return Pwritev2(fd, iov, count, offset, flags, Real_pwritev2());
}
EXPORT ssize_t pwritev64v2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
  return Pwritev2(fd, iov, count, offset, flags, Real_pwritev64v2());
}

// ---------------------------------------------------------------------------
// Renaming and making folders.

// kind 0: rename, 1: renameat, 2: renameat2.
static int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags,
                    int kind) {
  const int active = Active();
  char buffer[PATH_MAX];
  const char* whole = active ? WholePath(toDir, to, buffer) : to;
  if (active) {
    const int error = FailureFor(kRename, whole);
    if (error != 0) {
      errno = error;
      return -1;
    }
    RaiseAt(kBeforeRename, whole, 0);
  }
  int result;
  switch (kind) {
    case 0:
      result = Real_rename()(from, to);
      break;
    case 1:
      result = Real_renameat()(fromDir, from, toDir, to);
      break;
    default:
      result = Real_renameat2()(fromDir, from, toDir, to, flags);
      break;
  }
  if (active && result == 0) {
    const int saved = errno;
    RaiseAt(kAfterRename, whole, 0);
    errno = saved;
  }
  return result;
}

EXPORT int rename(const char* from, const char* to) {
  return RenameAt(AT_FDCWD, from, AT_FDCWD, to, 0, 0);
}
EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return RenameAt(fromDir, from, toDir, to, 0, 1);
}
EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  return RenameAt(fromDir, from, toDir, to, flags, 2);
}

EXPORT int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) {
  // utimensat takes a null path for the file of dirfd itself (futimens).
  const char* named = path;
  if (Active() && named != NULL) {
    char buffer[PATH_MAX];
    const int error = FailureFor(kUtime, WholePath(dirfd, named, buffer));
    if (error != 0) {
      errno = error;
      return -1;
    }
  }
  return Real_utimensat()(dirfd, path, times, flags);
}

EXPORT int mkdir(const char* path, mode_t mode) {
  if (Active()) {
    char buffer[PATH_MAX];
    const int error = FailureFor(kMkdir, WholePath(AT_FDCWD, path, buffer));
    if (error != 0) {
      errno = error;
      return -1;
    }
  }
  return Real_mkdir()(path, mode);
}

EXPORT int mkdirat(int dirfd, const char* path, mode_t mode) {
  if (Active()) {
    char buffer[PATH_MAX];
    const int error = FailureFor(kMkdir, WholePath(dirfd, path, buffer));
    if (error != 0) {
      errno = error;
      return -1;
    }
  }
  return Real_mkdirat()(dirfd, path, mode);
}

EXPORT int inotify_add_watch(int fd, const char* path, uint32_t mask) {
  if (Active()) {
    char buffer[PATH_MAX];
    const int error = FailureFor(kWatch, WholePath(AT_FDCWD, path, buffer));
    if (error != 0) {
      errno = error;
      return -1;
    }
  }
  return Real_inotify_add_watch()(fd, path, mask);
}

// ---------------------------------------------------------------------------
// CFITSIO.

EXPORT int fits_is_reentrant(void) {
  if (atomic_load_explicit(&g_loaded, memory_order_acquire) != 2) LoadSettings();
  if (g.notThreadSafe) return 0;
  const ReentrantFn real = Real_fits_is_reentrant();
  return real == NULL ? 0 : real();
}
