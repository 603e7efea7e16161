// Folder listings on Windows: FindFirstFileExW over the extended-length
// path, names converted to UTF-8.
#include <cerrno>

#include "platform/folders.h"
#include "windows_support.h"

namespace orvane::platform {
namespace {

using windows::Handle;

// Ends the search on each way out of ListFolder once it has begun. Made only after the
// INVALID_HANDLE_VALUE test, since it closes whatever it holds.
struct FindCloser {
  HANDLE find;
  ~FindCloser() { ::FindClose(find); }
};

// dwReserved0 holds the reparse tag only when the attribute is set, so that is tested first.
// Reparse points with other tags count as the plain file or folder their attributes show.
bool IsLink(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
          found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

// What a symbolic link or junction leads to; false when the entry itself is gone.
bool ExamineTarget(const std::wstring& path, FolderEntry& entry) {
  const Handle target(windows::OpenExisting(path, FILE_READ_ATTRIBUTES));
  if (!target.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_CANT_RESOLVE_FILENAME) {
      entry.type = EntryType::kLinkThatLoops;
    } else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      // A link whose target is missing; otherwise the entry itself went away.
      if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
      // GetFileAttributesW does not follow the link, so its success shows that the link is still
      // there and only the target is missing.
      entry.type = EntryType::kLinkToNothing;
    } else {
      entry.type = EntryType::kUnexaminable;
      entry.error = windows::ErrnoOf(error);
    }
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(target.get(), &info)) {
    entry.type = EntryType::kUnexaminable;
    entry.error = windows::ErrnoOf(::GetLastError());
    return true;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.type = EntryType::kFolder;
  } else {
    entry.type = ::GetFileType(target.get()) == FILE_TYPE_DISK ? EntryType::kFile
                                                                 : EntryType::kDevice;
  }
  // Whole seconds: 1,999,999,999 ns gives 1. This structure has no separate change time, so the
  // last write stands for both.
  const std::int64_t seconds = windows::NanosecondsOf(info.ftLastWriteTime) / 1'000'000'000;
  entry.modifiedSeconds = seconds;
  entry.changedSeconds = seconds;
  return true;
}

}  // namespace

int ListFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
               bool followLinks, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::wstring path = windows::LongPath(folder);
  if (path.empty()) return ENOENT;
  // One separator serves both the search pattern and the entry paths given to ExamineTarget: a
  // folder ending in "photos" is searched as "photos\*", and its link "a" is examined as
  // "photos\a".
  if (path.back() != L'\\') path += L'\\';
  WIN32_FIND_DATAW found{};
  // FindExInfoBasic leaves out the short 8.3 names, which nothing here reads. The call already
  // delivers the first entry, hence the do-while below.
  const HANDLE find = ::FindFirstFileExW((path + L'*').c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // An empty folder (a drive's root has not even "." and "..").
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return 0;
    return windows::ErrnoOf(error);
  }
  const FindCloser closer{find};
  do {
    const std::wstring_view wide = found.cFileName;
    // In a do-while, continue still runs the condition, so the next entry is fetched.
    if (wide == L"." || wide == L"..") continue;
    std::string name = windows::Utf8(wide);
    if (wanted && !wanted(name)) continue;
    FolderEntry entry;
    if (IsLink(found)) {
      if (!followLinks) {
        entry.type = EntryType::kLink;
      } else if (!ExamineTarget(path + found.cFileName, entry)) {
        continue;
      }
    } else {
      entry.type = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::kFolder
                                                                             : EntryType::kFile;
    }
    if (entry.type == EntryType::kFile || entry.type == EntryType::kFolder ||
        entry.type == EntryType::kLink) {
      // Zero means that no time came from a target, so the search data fills it in; a followed
      // link keeps the nonzero time of its target. Dangling, looping and unexaminable links stay
      // at zero.
      if (entry.modifiedSeconds == 0) {
        entry.modifiedSeconds = windows::NanosecondsOf(found.ftLastWriteTime) / 1'000'000'000;
        entry.changedSeconds = entry.modifiedSeconds;
      }
    }
    entry.name = std::move(name);
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &found));
  // The loop ends only when FindNextFileW fails, so this is its error, read before FindClose can
  // replace it.
  const DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES) {
    entries.clear();  // a part of a folder is no listing of it
    return windows::ErrnoOf(error);
  }
  return 0;
}

}  // namespace orvane::platform
