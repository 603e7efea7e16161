// File-system services of the engine: existence tests, folder creation,
// renaming, removal and the times of files. Paths are UTF-8 with '/' between
// folders; failures are the system's error numbers (errno values).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane::platform {

/// True when a file or folder of that path exists.
bool PathExists(const std::string& path);

/// True when `path` names an existing regular file that can be opened for reading.
bool FileCanBeOpened(const std::string& path);

/// Creates the last component of `path`; fails when the folder above it is
/// missing or the name exists.
bool CreateFolder(const std::string& path);

/// True when `path` names a folder (links followed).
bool IsFolder(const std::string& path);

/// Gives the file at `from` the name `to` in one step, replacing any file of
/// that name; 0 on success, else the system's error number.
int RenameOver(const std::string& from, const std::string& to);

/// Opens the file at `path` for reading, as std::fopen(path, "rb") does;
/// null, with errno set, when it cannot be opened.
std::FILE* OpenForReading(const std::string& path);

/// Size in bytes of the file at `path`, or -1 when it cannot be examined.
long long FileSize(const std::string& path);

/// Size and last modification time of a regular file, the time to the
/// nanosecond as the file system keeps it.
struct FileStamp {
  long long size = 0;                ///< bytes
  std::int64_t modifiedSeconds = 0;  ///< seconds since 1970-01-01 UTC
  std::int64_t modifiedNanoseconds = 0;
  std::uint64_t device = 0;  ///< which file it is: device ...
  std::uint64_t inode = 0;   ///< ... and inode
  bool operator==(const FileStamp&) const = default;
};

/// Fills `stamp` for the regular file at `path` (links followed); false when
/// it is no regular file or cannot be examined.
bool GetFileStamp(const std::string& path, FileStamp& stamp);

/// Fills `stamp` for the open file `file`; false when it is no regular file.
bool GetOpenFileStamp(std::FILE* file, FileStamp& stamp);

/// The system's clock as file times count it: nanoseconds since 1970-01-01 UTC.
std::int64_t NowNanoseconds();

/// True when `later` was modified after `earlier`, to the nanosecond.
bool ModifiedAfter(const FileStamp& later, const FileStamp& earlier);

/// Gives the file at `path` the modification time of `stamp` (its access
/// time too); 0 on success, else the system's error number.
int SetModifiedTime(const std::string& path, const FileStamp& stamp);

/// The coarsest step of file-system times that the time of `stamp` is a
/// whole number of (1 ns, 100 ns, 1 us, 1 ms, 10 ms, 1 s or 2 s): the step
/// of the file system that keeps it, or a finer one.
std::int64_t TimeStepOf(const FileStamp& stamp);

/// True when a file that was given the time of `source` (SetModifiedTime)
/// and now has the time of `copy` kept it as exactly as its file system can:
/// the two are less than one step of the copy's time (TimeStepOf) apart.
/// NTFS keeps 100 ns, exFAT 10 ms, FAT two seconds; ext4 the nanosecond.
bool KeptTheTimeOf(const FileStamp& copy, const FileStamp& source);

/// Deletes a file (never a folder); true when it was deleted, else errno
/// tells why.
bool RemoveFile(const std::string& path);

/// The system's words for the error number `error` ("No space left on device").
std::string ErrorText(int error);

/// True when `error` says that the disk, or the user's quota on it, is full.
bool IsDiskFull(int error);

}  // namespace orvane::platform
