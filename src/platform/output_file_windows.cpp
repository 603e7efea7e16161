// Output files on Windows: a file handle, written and read at offsets.
//
// Windows has no call that starts writing a file out without waiting for
// it, nor one that drops a file from the cache: its cache manager writes
// and drops files on its own, so nothing is written behind here
// (DuplicateFileHandle gives no second handle). Nothing here allocates.
#include <cerrno>
#include <limits>

#include "platform/output_file.h"
#include "windows_support.h"

namespace orvane::platform {
namespace {

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// The most one ReadFile or WriteFile call takes: a whole number of
// mebibytes below 4 GiB.
constexpr std::size_t kMostPerCall = std::size_t{4095} << 20;

OVERLAPPED At(long long offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFU);
  at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  return at;
}

// `path` as Windows' long form, in `wide`; ENOMEM when memory runs out (the
// callers promise not to throw).
int LongPathOf(const std::string& path, std::wstring& wide) noexcept {
  try {
    wide = windows::LongPath(path);
  } catch (...) {
    return ENOMEM;
  }
  return 0;
}

}  // namespace

int CreateNewFile(const std::string& path, FileHandle& handle) noexcept {
  handle = kNoFile;
  std::wstring wide;
  if (const int error = LongPathOf(path, wide); error != 0) return error;
  if (wide.empty()) return ENOENT;
  // Shared for deleting too: the finished file is renamed while another
  // handle of this program may still be open on it.
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windows::CreationErrno(::GetLastError(), wide);
  handle = reinterpret_cast<FileHandle>(file);
  return 0;
}

int OpenExistingFile(const std::string& path, FileHandle& handle) noexcept {
  handle = kNoFile;
  std::wstring wide;
  if (const int error = LongPathOf(path, wide); error != 0) return error;
  const HANDLE file = windows::OpenExisting(wide, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return windows::ErrnoOf(::GetLastError());
  handle = reinterpret_cast<FileHandle>(file);
  return 0;
}

int WriteAt(FileHandle file, const void* data, std::size_t bytes, long long offset) noexcept {
  const char* next = static_cast<const char*>(data);
  while (bytes > 0) {
    const DWORD part = static_cast<DWORD>(bytes < kMostPerCall ? bytes : kMostPerCall);
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!::WriteFile(HandleOf(file), next, part, &written, &at)) {
      return windows::ErrnoOf(::GetLastError());
    }
    if (written == 0) return ENOSPC;
    next += written;
    bytes -= written;
    offset += written;
  }
  return 0;
}

int WriteBothAt(FileHandle file, const void* first, std::size_t firstBytes, const void* second,
                std::size_t secondBytes, long long offset) noexcept {
  // Windows gathers only unbuffered, aligned writes: two calls.
  if (const int error = WriteAt(file, first, firstBytes, offset); error != 0) return error;
  return WriteAt(file, second, secondBytes, offset + static_cast<long long>(firstBytes));
}

int ReadAt(FileHandle file, void* into, std::size_t bytes, long long offset,
           std::size_t& got) noexcept {
  got = 0;
  char* next = static_cast<char*>(into);
  while (got < bytes) {
    const std::size_t left = bytes - got;
    const DWORD part = static_cast<DWORD>(left < kMostPerCall ? left : kMostPerCall);
    OVERLAPPED at = At(offset + static_cast<long long>(got));
    DWORD read = 0;
    if (!::ReadFile(HandleOf(file), next + got, part, &read, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return windows::ErrnoOf(error);
    }
    if (read == 0) break;
    got += read;
  }
  return 0;
}

int TruncateFile(FileHandle file, long long size) noexcept {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  return ::SetFileInformationByHandle(HandleOf(file), FileEndOfFileInfo, &end, sizeof end)
             ? 0
             : windows::ErrnoOf(::GetLastError());
}

int SizeOfFile(FileHandle file, long long& size) noexcept {
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(HandleOf(file), &value)) return windows::ErrnoOf(::GetLastError());
  size = value.QuadPart;
  return 0;
}

int FlushToDisk(FileHandle file) noexcept {
  return ::FlushFileBuffers(HandleOf(file)) ? 0 : windows::ErrnoOf(::GetLastError());
}

int CloseFile(FileHandle file) noexcept {
  return ::CloseHandle(HandleOf(file)) ? 0 : windows::ErrnoOf(::GetLastError());
}

FileHandle DuplicateFileHandle(FileHandle) noexcept { return kNoFile; }

void StartWritingOut(FileHandle) noexcept {}

void DropFromCache(FileHandle) noexcept {}

}  // namespace orvane::platform
