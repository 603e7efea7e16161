// The file services on Windows: every path through LongPath (UTF-16,
// extended length, names exactly as spelt), failures as errno values.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "windows_support.h"

namespace orvane::platform {

using windows::CreationErrno;
using windows::Handle;
using windows::LastErrno;
using windows::LongPath;
using windows::OpenExisting;

namespace {

// What a file's handle says about it, as a stamp; false for a folder or
// anything that is no file on a disk.
bool StampOf(HANDLE file, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  stamp.size = static_cast<long long>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow);
  const std::int64_t time = windows::NanosecondsOf(info.ftLastWriteTime);
  // Seconds down to the second below, so that the nanoseconds are never negative.
  stamp.modifiedSeconds = time / 1'000'000'000;
  stamp.modifiedNanoseconds = time % 1'000'000'000;
  if (stamp.modifiedNanoseconds < 0) {
    stamp.modifiedNanoseconds += 1'000'000'000;
    --stamp.modifiedSeconds;
  }
  stamp.device = info.dwVolumeSerialNumber;
  stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

DWORD AttributesOf(const std::string& path) {
  const std::wstring wide = LongPath(path);
  return wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
}

// True when the file at `path` is open in a program that keeps others from
// deleting or replacing it (a viewer showing it).
bool HeldOpenElsewhere(const std::wstring& path) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

bool PathExists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool FileCanBeOpened(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  const Handle file(OpenExisting(LongPath(path), GENERIC_READ));
  return file.valid();
}

bool CreateFolder(const std::string& path) {
  std::wstring wide = LongPath(path);
  if (wide.empty()) {
    errno = ENOENT;
    return false;
  }
  if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
  errno = CreationErrno(::GetLastError(), wide);
  return false;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int RenameOver(const std::string& from, const std::string& to) {
  const std::wstring source = LongPath(from);
  const std::wstring target = LongPath(to);
  if (source.empty() || target.empty()) return ENOENT;
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  // A virus scanner or an indexer may hold a file just written for a
  // moment: a few tries, a fifth of a second in all, before giving up.
  DWORD error = ERROR_SUCCESS;
  for (DWORD wait = 10; wait <= 80; wait *= 2) {
    if (::MoveFileExW(source.c_str(), target.c_str(), kFlags)) return 0;
    error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      // As on other systems, a read-only file is replaced like any other:
      // the folder decides, not the file.
      const DWORD attributes = ::GetFileAttributesW(target.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        continue;
      }
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
      }
      // Denied because another program has the file open, not by the folder.
      if (HeldOpenElsewhere(target)) error = ERROR_SHARING_VIOLATION;
    }
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
        error != ERROR_LOCK_VIOLATION) {
      break;
    }
    ::Sleep(wait);
  }
  return windows::ErrnoOf(error);
}

std::FILE* OpenForReading(const std::string& path) {
  // Every kind of sharing: a program that renames or deletes the photo
  // meanwhile is not refused because of this run.
  const HANDLE file = OpenExisting(LongPath(path), GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) {
    LastErrno();
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(file);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(fd, "rb");
  if (stream == nullptr) {
    const int error = errno;
    ::_close(fd);
    errno = error;
  }
  return stream;
}

long long FileSize(const std::string& path) {
  const std::wstring wide = LongPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (wide.empty() || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    return -1;
  }
  return static_cast<long long>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

bool GetFileStamp(const std::string& path, FileStamp& stamp) {
  const Handle file(OpenExisting(LongPath(path), FILE_READ_ATTRIBUTES));
  if (!file.valid()) {
    LastErrno();
    return false;
  }
  return StampOf(file.get(), stamp);
}

bool GetOpenFileStamp(std::FILE* file, FileStamp& stamp) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && StampOf(handle, stamp);
}

int SetModifiedTime(const std::string& path, const FileStamp& stamp) {
  const Handle file(OpenExisting(LongPath(path), FILE_WRITE_ATTRIBUTES));
  if (!file.valid()) return LastErrno();
  // NTFS keeps 100 ns steps: the time goes down to its step.
  const FILETIME time =
      windows::FileTimeOf(stamp.modifiedSeconds * 1'000'000'000 + stamp.modifiedNanoseconds);
  return ::SetFileTime(file.get(), nullptr, &time, &time) ? 0 : LastErrno();
}

std::int64_t NowNanoseconds() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return windows::NanosecondsOf(now);
}

bool RemoveFile(const std::string& path) {
  const std::wstring wide = LongPath(path);
  if (wide.empty()) {
    errno = ENOENT;
    return false;
  }
  if (::DeleteFileW(wide.c_str())) return true;
  LastErrno();
  return false;
}

std::string ErrorText(int error) {
  // The runtime's texts, in the words other systems use where its own
  // would say too little.
  switch (error) {
    case EBUSY:
      return "The file is open in another program, which keeps it from being replaced";
    case ELOOP:
      return "Too many levels of symbolic links";
    default:
      return std::strerror(error);
  }
}

}  // namespace orvane::platform
