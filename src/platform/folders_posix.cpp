/*
 * Lists a folder with opendir and readdir and examines each accepted entry with fstatat, relative
 * to the same open folder. ListFolder drops ".", ".." and the names the filter refuses before
 * Examine spends a system call on them. Examine sorts the mode into an EntryType through TypeOf,
 * or gives a failure a type of its own. A failing entry does not end the listing, whereas a
 * failing readdir discards it.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace orvane::platform {
namespace {

struct FolderCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

EntryType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::kFile;
  if (S_ISDIR(mode)) return EntryType::kFolder;
  if (S_ISFIFO(mode)) return EntryType::kNamedPipe;
  if (S_ISSOCK(mode)) return EntryType::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryType::kDevice;
  if (S_ISLNK(mode)) return EntryType::kLink;
  return EntryType::kOther;
}

// Examines `name` in the open folder `fd`; false when it is gone.
bool Examine(int fd, const char* name, bool followLinks, FolderEntry& entry) {
  struct stat info {};
  if (::fstatat(fd, name, &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0) {
    entry.type = TypeOf(info.st_mode);
    entry.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    entry.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    return true;
  }
  const int error = errno;
  if (error == ELOOP) {
    entry.type = EntryType::kLinkThatLoops;
    return true;
  }
  if (error == ENOENT) {
    // A link whose target is missing; otherwise the entry itself went away.
    struct stat link {};
    if (::fstatat(fd, name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
      entry.type = EntryType::kLinkToNothing;
      return true;
    }
    return false;
  }
  // A refusal such as EACCES stays in the listing with its number, so the caller can tell it from
  // an entry that is gone.
  entry.type = EntryType::kUnexaminable;
  entry.error = error;
  return true;
}

}  // namespace

int ListFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
               bool followLinks, std::vector<FolderEntry>& entries) {
  entries.clear();
  // c_str() would end at the embedded NUL, and opendir would list the shorter path in front of it.
  if (folder.find('\0') != std::string::npos) return ENOENT;
  const std::unique_ptr<DIR, FolderCloser> dir(::opendir(folder.c_str()));
  if (!dir) return errno;
  const int fd = ::dirfd(dir.get());
  for (;;) {
    // readdir returns null both at the end and on failure, and fstatat in an earlier round may
    // have left errno set.
    errno = 0;
    const dirent* listed = ::readdir(dir.get());
    if (listed == nullptr) {
      const int error = errno;
      if (error != 0) entries.clear();  // a part of a folder is no listing of it
      return error;
    }
    const std::string_view name = listed->d_name;
    if (name == "." || name == "..") continue;
    if (wanted && !wanted(name)) continue;
    FolderEntry entry;
    if (!Examine(fd, listed->d_name, followLinks, entry)) continue;
    entry.name = name;
    entries.push_back(std::move(entry));
  }
}

}  // namespace orvane::platform
