/*
 * Wraps POSIX calls so that paths and open streams can be examined, renamed, stamped and removed,
 * with no state kept between calls. RenameOver and SetModifiedTime return the errno value itself,
 * 0 meaning success; the others report failure as false, null or -1. Both stamp getters fill their
 * result through StampOf, so a stamp taken by path and one taken from an open stream compare field
 * by field.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace orvane::platform {

bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool FileCanBeOpened(const std::string& path) {
  struct stat info {};
  // Folders are ruled out first, because open with O_RDONLY succeeds on them too.
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The umask narrows 0777, so 022 gives 0755. An existing path fails with EEXIST, and missing
// parents are not made.
bool CreateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An existing target is replaced in one step; across file systems this fails with EXDEV.
int RenameOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::FILE* OpenForReading(const std::string& path) {
  // Without waiting: a named pipe put where a file was must not hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    // close may overwrite errno, so fdopen's reason is kept across it.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

long long FileSize(const std::string& path) {
  struct stat info {};
  // -1 stays distinct from 0, the size of an empty file.
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

namespace {

bool StampOf(const struct stat& info, FileStamp& stamp) {
  // Tested before any field is written, so a refused folder or pipe leaves the caller's stamp
  // unchanged.
  if (!S_ISREG(info.st_mode)) return false;
  stamp.size = static_cast<long long>(info.st_size);
  stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

}  // namespace

bool GetFileStamp(const std::string& path, FileStamp& stamp) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && StampOf(info, stamp);
}

bool GetOpenFileStamp(std::FILE* file, FileStamp& stamp) {
  struct stat info {};
  return ::fstat(::fileno(file), &info) == 0 && StampOf(info, stamp);
}

int SetModifiedTime(const std::string& path, const FileStamp& stamp) {
  // utimensat takes the access time first, then the modification time; both get the stamp's.
  const struct timespec times[2] = {
      {static_cast<time_t>(stamp.modifiedSeconds), static_cast<long>(stamp.modifiedNanoseconds)},
      {static_cast<time_t>(stamp.modifiedSeconds), static_cast<long>(stamp.modifiedNanoseconds)}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
}


std::int64_t NowNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Widened before multiplying: 2 s and 5 ns give 2'000'000'005.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}


// unlink, not remove: an empty folder of that name must not be taken away.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace orvane::platform
