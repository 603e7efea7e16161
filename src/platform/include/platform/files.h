// File-system services: wildcard folder search, existence test, folder
// creation and file removal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

/// Attribute bit of a folder entry that is itself a folder.
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
/// Attribute bit of an entry that cannot be written.
inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
/// Attribute value of an ordinary file with no other bit set.
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

/// One entry reported by a folder search.
struct FindData {
  std::string name;                 ///< the entry's name as stored
  std::uint32_t attributes = 0;     ///< attribute bits (FILE_ATTRIBUTE_*)
  std::uint64_t creationTime = 0;   ///< 100-ns intervals since 1601-01-01 UTC
  std::uint64_t lastWriteTime = 0;  ///< same unit
  std::uint32_t sizeHigh = 0;       ///< size in bytes, upper 32 bits
  std::uint32_t sizeLow = 0;        ///< size in bytes, lower 32 bits
};

/// Wildcard search over the entries directly inside one folder.
///
/// The search text is a folder, one '/', and a pattern with '*' and '?'; the
/// pattern matches names without regard to letter case (ASCII), also on a
/// file system that tells case apart. Entries are reported in name order (see
/// NameOrderLess), whatever order the file system keeps them in. "." and ".."
/// are reported like any entry.
class FolderSearch {
 public:
  FolderSearch();
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  /// Starts the search and reports the first match in `data`. Returns false,
  /// reporting nothing, when the folder cannot be read or nothing matches.
  bool First(const std::string& searchText, FindData& data);
  /// Reports the next match; false when there is none.
  bool Next(FindData& data);
  /// Ends the search (also done by the destructor).
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The order in which folder entries are reported: names compared as a person
/// reads them, runs of digits by their value (img_9 before img_10, img_0010
/// with img_10) and other bytes by their ASCII lower-case value; names that
/// tie (img_10 and IMG_010) are ordered by leading zeros, fewer first, then
/// byte by byte.
bool NameOrderLess(const std::string& a, const std::string& b);

/// Matches `name` against a pattern of '*' and '?' ignoring ASCII letter case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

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
int ReplaceFile(const std::string& from, const std::string& to);

/// Size in bytes of the file at `path`, or -1 when it cannot be examined.
long long FileSize(const std::string& path);

/// Size and last modification time of a regular file, the time to the
/// nanosecond as the file system keeps it.
struct FileStamp {
  long long size = 0;                ///< bytes
  std::int64_t modifiedSeconds = 0;  ///< seconds since 1970-01-01 UTC
  std::int64_t modifiedNanoseconds = 0;
};

/// Fills `stamp` for the regular file at `path` (links followed); false when
/// it is no regular file or cannot be examined.
bool GetFileStamp(const std::string& path, FileStamp& stamp);

/// True when `later` was modified after `earlier`, to the nanosecond.
bool ModifiedAfter(const FileStamp& later, const FileStamp& earlier);

/// Deletes a file; true when it was deleted.
bool RemoveFile(const std::string& path);

/// Lower-cases ASCII letters; other bytes are left as they are.
std::string AsciiLower(std::string text);

}  // namespace platform
