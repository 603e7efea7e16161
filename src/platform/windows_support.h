// What the Windows side of the platform layer shares: text between the
// program's UTF-8 and the system's UTF-16, paths in the form that every
// Windows file call takes whatever their length or name, and the system's
// error codes as errno values. Private to src/platform.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::platform::windows {

/// `utf8` in UTF-16 (invalid bytes become U+FFFD).
std::wstring Wide(std::string_view utf8);

/// `wide` in UTF-8 (a lone surrogate becomes U+FFFD).
std::string Utf8(std::wstring_view wide);

/// The program's path `utf8` (UTF-8, '/' or '\' between folders, relative or
/// absolute) as an absolute extended-length path ("\\?\C:\...",
/// "\\?\UNC\server\share\..."): no limit of 260 characters, and every name
/// taken exactly as it is spelt, so that a file named "con.jpg" is that
/// file and not the console, and a name ending in a dot or a blank keeps it.
/// "." and ".." are resolved here, as Windows resolves them in other paths.
/// Empty for an empty path or one holding a NUL.
std::wstring LongPath(std::string_view utf8);

/// The errno value for the system's error code `error` (ERROR_DISK_FULL:
/// ENOSPC, ERROR_ACCESS_DENIED: EACCES, ERROR_SHARING_VIOLATION: EBUSY, ...).
int ErrnoOf(DWORD error);

/// ErrnoOf(GetLastError()), also stored in errno.
int LastErrno();

/// The errno value for the error `error` of a call that makes a file or
/// folder at the extended-length path `path`. Windows says that the path
/// is not found when a name above the last one is a file; that is
/// ENOTDIR, as POSIX systems say, and as the user can see. `path` is
/// looked at in place (cut short for a moment, then as it was), so that
/// nothing is allocated.
int CreationErrno(DWORD error, std::wstring& path) noexcept;

/// Nanoseconds since 1970-01-01 UTC for a FILETIME, and back.
std::int64_t NanosecondsOf(const FILETIME& time);
FILETIME FileTimeOf(std::int64_t nanoseconds);

/// Closes a handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

/// Opens an existing file or folder at `path` (links followed) with
/// `access`, every kind of sharing allowed, so that no other program is
/// kept from reading, renaming or deleting it meanwhile.
HANDLE OpenExisting(const std::wstring& path, DWORD access);

/// Gives the console back the output code page it had before Utf8Console
/// changed it (nothing when it did not).
void RestoreConsoleCodePage();

}  // namespace orvane::platform::windows
