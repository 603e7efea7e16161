#include "windows_support.h"

#include <cerrno>
#include <vector>

namespace orvane::platform::windows {
namespace {

// FILETIME counts 100 ns steps since 1601-01-01 UTC.
constexpr std::int64_t kFileTimeTo1970 = 116'444'736'000'000'000;  // 100 ns steps
constexpr std::int64_t kStep = 100;                                 // ns

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The current folder, as the system keeps it ("C:\Users\me", "\\server\share\x").
std::wstring CurrentFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      return folder;
    }
    folder.resize(length);
  }
}

// The full path of the current folder of drive `drive` ("C:" gives the
// current folder on C:).
std::wstring CurrentFolderOn(wchar_t drive) {
  const wchar_t relative[] = {drive, L':', L'\0'};
  const DWORD length = ::GetFullPathNameW(relative, 0, nullptr, nullptr);
  if (length == 0) return std::wstring{drive, L':', L'\\'};
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(relative, length, full.data(), nullptr);
  full.resize(written);
  return full;
}

// The position after `count` components of `path` from `start`, each ended
// by '\' or the end.
std::size_t AfterComponents(std::wstring_view path, std::size_t start, int count) {
  std::size_t end = start;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && end < path.size()) ++end;  // the separator
    while (end < path.size() && path[end] != L'\\') ++end;
  }
  return end;
}

// The part of an extended-length path that ".." cannot climb above:
// "\\?\C:" or "\\?\UNC\server\share".
std::size_t RootLength(std::wstring_view path) {
  return path.starts_with(L"\\\\?\\UNC\\") ? AfterComponents(path, 8, 2) : 6;
}

// Appends the components of `path` ('\' between them) to the
// extended-length folder `root`; "." and empty components are dropped and
// ".." takes the last one away, never the root's.
void AppendComponents(std::wstring& root, std::wstring_view path) {
  const std::size_t fixed = RootLength(root);
  while (root.size() > fixed && root.back() == L'\\') root.pop_back();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && path[end] != L'\\') ++end;
    const std::wstring_view part = path.substr(start, end - start);
    if (part == L"..") {
      const std::size_t last = root.rfind(L'\\');
      if (last != std::wstring::npos && last >= fixed) root.resize(last);
    } else if (!part.empty() && part != L".") {
      root += L'\\';
      root += part;
    }
    start = end + 1;
  }
  // A drive alone needs its separator: "\\?\C:" is no folder, "\\?\C:\" is.
  if (root.size() == fixed) root += L'\\';
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                        length, nullptr, nullptr);
  return utf8;
}

std::wstring LongPath(std::string_view utf8) {
  if (utf8.empty() || utf8.find('\0') != std::string_view::npos) return {};
  std::wstring path = Wide(utf8);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  // Already in the system's own form ("\\?\..."), or a device ("\\.\...").
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
  std::wstring base;  // an extended-length folder
  std::wstring_view rest = path;
  if (path.starts_with(L"\\\\")) {
    // \\server\share\...
    const std::size_t end = AfterComponents(path, 2, 2);
    base = L"\\\\?\\UNC\\" + path.substr(2, end - 2);
    rest = rest.substr(end);
  } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
    if (path.size() >= 3 && path[2] == L'\\') {
      base = L"\\\\?\\" + path.substr(0, 2);
    } else {
      base = LongPath(Utf8(CurrentFolderOn(path[0])));  // C:name: on that drive's current folder
    }
    rest = rest.substr(2);
  } else {
    const std::wstring current = LongPath(Utf8(CurrentFolder()));
    if (current.empty()) return {};
    // \name: from the root of the current folder's drive or share.
    base = path[0] == L'\\' ? current.substr(0, RootLength(current)) : current;
  }
  if (base.empty()) return {};
  AppendComponents(base, rest);
  return base;
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DELETE_PENDING:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return EBUSY;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_QUOTA:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    default:
      return EIO;
  }
}

int LastErrno() {
  const int error = ErrnoOf(::GetLastError());
  errno = error;
  return error;
}

int CreationErrno(DWORD error, std::wstring& path) noexcept {
  if (error != ERROR_PATH_NOT_FOUND) return ErrnoOf(error);
  // The nearest name above that exists: a file there is what stands in
  // the way.
  const std::size_t root = RootLength(path);
  int found = ENOENT;
  for (std::size_t end = path.size(); end > root;) {
    const std::size_t cut = path.rfind(L'\\', end - 1);
    if (cut == std::wstring::npos || cut <= root) break;
    const wchar_t kept = path[cut];
    path[cut] = L'\0';
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    path[cut] = kept;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) found = ENOTDIR;
      break;
    }
    end = cut;
  }
  return found;
}

std::int64_t NanosecondsOf(const FILETIME& time) {
  const std::int64_t steps =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
  return (steps - kFileTimeTo1970) * kStep;
}

FILETIME FileTimeOf(std::int64_t nanoseconds) {
  // Down to the step below: a time before 1970 too.
  std::int64_t steps = nanoseconds / kStep;
  if (nanoseconds % kStep < 0) --steps;
  const auto value = static_cast<std::uint64_t>(steps + kFileTimeTo1970);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFU);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

HANDLE OpenExisting(const std::wstring& path, DWORD access) {
  if (path.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Backup semantics: folders open too.
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace orvane::platform::windows
