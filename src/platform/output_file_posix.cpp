/*
 * File access by descriptor at explicit offsets, so reads and writes neither use nor move the
 * shared file position. Calls that can fail mostly return 0 or an errno value and pass results out
 * through references. The transfer loops carry on after short counts and after EINTR.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::platform {
namespace {

int Fd(FileHandle file) { return static_cast<int>(file); }

}  // namespace

// O_EXCL makes an existing path fail with EEXIST instead of being overwritten. The descriptor is
// also readable, so ReadAt works on it.
int CreateNewFile(const std::string& path, FileHandle& handle) noexcept {
  handle = kNoFile;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int OpenExistingFile(const std::string& path, FileHandle& handle) noexcept {
  handle = kNoFile;
  // Without waiting: a named pipe put where a file was must not hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int WriteAt(FileHandle file, const void* data, std::size_t bytes, long long offset) noexcept {
  const char* next = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t written = ::pwrite(Fd(file), next, bytes, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    // A count of zero makes no progress and would loop forever, so it is reported as a full disk.
    if (written == 0) return ENOSPC;
    next += written;
    bytes -= static_cast<std::size_t>(written);
    offset += written;
  }
  return 0;
}

// Gathers both buffers into one call while any of the first remains, then leaves the rest of the
// second to WriteAt. With 100 and 50 bytes and 120 written, the first is done, tail moves on by 20
// and WriteAt gets the last 30 at offset + 120.
int WriteBothAt(FileHandle file, const void* first, std::size_t firstBytes, const void* second,
                std::size_t secondBytes, long long offset) noexcept {
  const char* head = static_cast<const char*>(first);
  const char* tail = static_cast<const char*>(second);
  while (firstBytes > 0) {
    iovec parts[2] = {{const_cast<char*>(head), firstBytes},
                      {const_cast<char*>(tail), secondBytes}};
    const ssize_t written = ::pwritev(Fd(file), parts, 2, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    const auto done = static_cast<std::size_t>(written);
    offset += written;
    if (done < firstBytes) {
      head += done;
      firstBytes -= done;
      continue;
    }
    tail += done - firstBytes;
    secondBytes -= done - firstBytes;
    firstBytes = 0;
  }
  return WriteAt(file, tail, secondBytes, offset);
}

// Returning 0 with `got` below `bytes` means the file ended there; after an error `got` still
// counts what was read before it.
int ReadAt(FileHandle file, void* into, std::size_t bytes, long long offset,
           std::size_t& got) noexcept {
  got = 0;
  char* next = static_cast<char*>(into);
  while (got < bytes) {
    const ssize_t read =
        ::pread(Fd(file), next + got, bytes - got, offset + static_cast<long long>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return 0;
}

int TruncateFile(FileHandle file, long long size) noexcept {
  return ::ftruncate(Fd(file), size) == 0 ? 0 : errno;
}

int SizeOfFile(FileHandle file, long long& size) noexcept {
  struct stat info {};
  if (::fstat(Fd(file), &info) != 0) return errno;
  size = static_cast<long long>(info.st_size);
  return 0;
}

// fdatasync also writes the metadata needed to read the data back, such as a changed size, but may
// skip timestamps.
int FlushToDisk(FileHandle file) noexcept { return ::fdatasync(Fd(file)) == 0 ? 0 : errno; }

int CloseFile(FileHandle file) noexcept {
  // After EINTR the descriptor is closed all the same on Linux.
  return ::close(Fd(file)) == 0 || errno == EINTR ? 0 : errno;
}

// The duplicate needs its own CloseFile. Failure shows only as kNoFile, without an error number.
FileHandle DuplicateFileHandle(FileHandle file) noexcept {
  const int fd = ::fcntl(Fd(file), F_DUPFD_CLOEXEC, 0);
  return fd < 0 ? kNoFile : fd;
}

void StartWritingOut(FileHandle file) noexcept {
  ::sync_file_range(Fd(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void DropFromCache(FileHandle file) noexcept {
  ::posix_fadvise(Fd(file), 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace orvane::platform
