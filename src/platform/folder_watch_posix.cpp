#include "platform/folder_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

#include "platform/files.h"

namespace orvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// File systems by the magic number statfs gives, and whether inotify misses
// changes made there: those of other machines (network and cluster file
// systems) and those a FUSE file system's own process makes (sshfs, rclone;
// ntfs-3g and exfat-fuse only see local writes, but the kind is the same).
struct KnownFileSystem {
  unsigned long magic;
  const char* name;
  bool missesChanges;
};
constexpr KnownFileSystem kFileSystems[] = {
    {0xEF53, "ext4", false},      {0x58465342, "xfs", false},     {0x9123683E, "btrfs", false},
    {0x01021994, "tmpfs", false}, {0x794C7630, "overlay", false}, {0x4D44, "vfat", false},
    {0x2011BAB0, "exfat", false}, {0x5346544E, "ntfs", false},    {0x7366746E, "ntfs3", false},
    {0x3153464A, "jfs", false},   {0x2FC12FC1, "zfs", false},     {0xF2F52010, "f2fs", false},
    {0x6969, "nfs", true},        {0x517B, "smb", true},          {0xFF534D42, "cifs", true},
    {0xFE534D42, "smb2", true},   {0x65735546, "fuse", true},     {0x01021997, "9p", true},
    {0x00C36400, "ceph", true},   {0x5346414F, "afs", true},      {0x6B414653, "afs", true},
    {0x73757245, "coda", true},   {0x01161970, "gfs2", true},     {0x7461636F, "ocfs2", true},
    {0x0BD00BD0, "lustre", true}, {0x47504653, "gpfs", true},     {0xBACBACBC, "virtiofs", true},
};

// Nanoseconds on a clock of clock_gettime.
std::int64_t ClockNs(clockid_t clock) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// What a polled listing keeps of a file: enough to see that it changed.
struct Seen {
  long long size = 0;
  std::int64_t modified = 0;  // ns since 1970
  std::uint64_t inode = 0;
  bool operator==(const Seen&) const = default;
};

// Lists the entries of `folder` that `wanted` accepts (folders left out),
// links followed; an entry that cannot be examined counts as changed each
// time (its stamp is all zero). 0, or the system's error number.
int ListStamps(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
               std::unordered_map<std::string, Seen>& listing) {
  listing.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno;
  const int fd = ::dirfd(dir);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || entry->d_type == DT_DIR) continue;
    if (wanted && !wanted(name)) continue;
    struct stat info {};
    Seen seen;
    if (::fstatat(fd, entry->d_name, &info, 0) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      seen.size = static_cast<long long>(info.st_size);
      seen.modified =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
      seen.inode = static_cast<std::uint64_t>(info.st_ino);
    } else if (errno == ENOENT && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone while it was listed
    }
    listing.emplace(std::string(name), seen);
  }
  ::closedir(dir);
  return error;
}

}  // namespace

struct FolderWatcher::State {
  struct Watched {
    std::string folder;
    std::function<bool(std::string_view)> wanted;
    int descriptor = -1;  // the inotify watch; -1 when polled or gone
    bool polled = false;
    std::chrono::milliseconds interval{0};
    Clock::time_point due;
    std::unordered_map<std::string, Seen> seen;  // the last listing of a polled folder
  };
  int inotify = -1;      // the inotify instance, made with the first watch that wants one
  int inotifyError = 0;  // why it could not be made
  int nextId = 0;
  std::map<int, Watched> watched;
  std::vector<char> buffer;  // for inotify's events

  // Polls every polled folder that is due, appending its changes.
  void PollDue(std::vector<FolderChange>& changes) {
    const Clock::time_point now = Clock::now();
    std::unordered_map<std::string, Seen> listing;
    for (auto it = watched.begin(); it != watched.end();) {
      const int id = it->first;
      Watched& folder = it->second;
      if (!folder.polled || now < folder.due) {
        ++it;
        continue;
      }
      folder.due = now + folder.interval;
      const int error = ListStamps(folder.folder, folder.wanted, listing);
      if (error == ENOENT || error == ENOTDIR) {
        changes.push_back({FolderChange::Kind::kFolderGone, id, {}});
        it = watched.erase(it);
        continue;
      }
      ++it;
      if (error != 0) continue;  // a passing failure (a network): the next poll tells
      for (const auto& [name, seen] : listing) {
        const auto before = folder.seen.find(name);
        if (before == folder.seen.end() || !(before->second == seen) || seen == Seen{}) {
          changes.push_back({FolderChange::Kind::kWritten, id, name});
        }
      }
      for (const auto& [name, seen] : folder.seen) {
        if (listing.find(name) == listing.end()) {
          changes.push_back({FolderChange::Kind::kRemoved, id, name});
        }
      }
      folder.seen.swap(listing);
    }
  }

  // The earliest moment a polled folder is due; `limit` when none is sooner.
  Clock::time_point NextPoll(Clock::time_point limit) const {
    for (const auto& [id, folder] : watched) {
      if (folder.polled && folder.due < limit) limit = folder.due;
    }
    return limit;
  }

  // Reads every event inotify has, appending the changes they stand for.
  void ReadEvents(std::vector<FolderChange>& changes) {
    if (buffer.empty()) buffer.resize(64 * 1024);
    for (;;) {
      const ssize_t got = ::read(inotify, buffer.data(), buffer.size());
      if (got <= 0) return;  // EAGAIN: nothing more for now
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        inotify_event event;
        std::memcpy(&event, buffer.data() + at, sizeof event);
        const char* nameStart = buffer.data() + at + sizeof event;
        at += static_cast<ssize_t>(sizeof event + event.len);
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
          for (const auto& [id, folder] : watched) {
            if (folder.descriptor >= 0) changes.push_back({FolderChange::Kind::kLost, id, {}});
          }
          continue;
        }
        Handle(
            event,
            event.len > 0 ? std::string(nameStart, ::strnlen(nameStart, event.len)) : std::string(),
            changes);
      }
    }
  }

  void Handle(const inotify_event& event, const std::string& name,
              std::vector<FolderChange>& changes) {
    for (auto it = watched.begin(); it != watched.end();) {
      Watched& folder = it->second;
      const int id = it->first;
      if (folder.descriptor != event.wd) {
        ++it;
        continue;
      }
      if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
        // The watch ends: the folder is gone, renamed (the watch would follow
        // it elsewhere) or unmounted.
        if ((event.mask & IN_IGNORED) == 0) ::inotify_rm_watch(inotify, folder.descriptor);
        changes.push_back({FolderChange::Kind::kFolderGone, id, {}});
        it = watched.erase(it);
        continue;
      }
      ++it;
      if ((event.mask & IN_ISDIR) != 0 || name.empty()) continue;
      if (folder.wanted && !folder.wanted(name)) continue;
      FolderChange::Kind kind = FolderChange::Kind::kWritten;
      if ((event.mask & IN_CLOSE_WRITE) != 0) {
        kind = FolderChange::Kind::kClosed;
      } else if ((event.mask & IN_MOVED_TO) != 0) {
        kind = FolderChange::Kind::kMovedIn;
      } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        kind = FolderChange::Kind::kRemoved;
      } else if ((event.mask & IN_ATTRIB) != 0) {
        kind = FolderChange::Kind::kAttributes;
      }
      // A copy writes a file in many pieces: one change says it all.
      if ((kind == FolderChange::Kind::kWritten || kind == FolderChange::Kind::kAttributes) &&
          !changes.empty() && changes.back().kind == kind && changes.back().folder == id &&
          changes.back().name == name) {
        continue;
      }
      changes.push_back({kind, id, name});
    }
  }
};

FolderWatcher::FolderWatcher() : state_(std::make_unique<State>()) {}

FolderWatcher::~FolderWatcher() {
  if (state_->inotify >= 0) ::close(state_->inotify);
}

WatchStart FolderWatcher::Watch(const std::string& folder,
                                std::function<bool(std::string_view)> wanted,
                                std::chrono::milliseconds poll,
                                std::chrono::milliseconds fallbackPoll) {
  WatchStart start;
  if (folder.find('\0') != std::string::npos) {
    start.error = ENOENT;
    return start;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    start.error = errno;
    return start;
  }
  if (!S_ISDIR(info.st_mode)) {
    start.error = ENOTDIR;
    return start;
  }
  State::Watched watched;
  watched.folder = folder;
  watched.wanted = std::move(wanted);
  bool polled = poll.count() > 0;
  if (!polled) {
    FileSystemKind kind;
    if (GetFileSystemKind(folder, kind) && kind.notificationsMissChanges) {
      polled = true;
      start.why = "the folder is on a " + kind.name +
                  " file system, where the system is not told of every change";
    }
  }
  if (!polled && state_->inotify < 0 && state_->inotifyError == 0) {
    state_->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state_->inotify < 0) state_->inotifyError = errno;
  }
  if (!polled && state_->inotify < 0) {
    polled = true;
    start.why = "the system gives no more notifications (" + ErrorText(state_->inotifyError) +
                "; see fs.inotify.max_user_instances)";
  }
  if (!polled) {
    constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY |
                                    IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR;
    const int descriptor = ::inotify_add_watch(state_->inotify, folder.c_str(), kMask);
    if (descriptor >= 0) {
      watched.descriptor = descriptor;
      start.method = WatchMethod::kNotifications;
    } else if (errno == ENOSPC || errno == ENOMEM) {
      polled = true;
      start.why = "the system's limit of watched folders is reached (fs.inotify.max_user_watches)";
    } else {
      start.error = errno;
      return start;
    }
  }
  if (polled) {
    watched.polled = true;
    watched.interval = poll.count() > 0 ? poll : fallbackPoll;
    if (watched.interval.count() <= 0) watched.interval = std::chrono::seconds(2);
    watched.due = Clock::now() + watched.interval;
    // What is there now is no change.
    if (const int error = ListStamps(folder, watched.wanted, watched.seen); error != 0) {
      start.error = error;
      return start;
    }
    start.method = WatchMethod::kPolling;
  }
  start.folder = state_->nextId++;
  state_->watched.emplace(start.folder, std::move(watched));
  return start;
}

void FolderWatcher::Unwatch(int folder) {
  const auto it = state_->watched.find(folder);
  if (it == state_->watched.end()) return;
  const int descriptor = it->second.descriptor;
  state_->watched.erase(it);
  if (descriptor < 0) return;
  // inotify gives one folder one watch, however often it is asked for.
  const bool shared =
      std::any_of(state_->watched.begin(), state_->watched.end(),
                  [&](const auto& other) { return other.second.descriptor == descriptor; });
  if (!shared) ::inotify_rm_watch(state_->inotify, descriptor);
}

void FolderWatcher::Wait(std::chrono::milliseconds timeout, std::vector<FolderChange>& changes) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point until = state_->NextPoll(start + timeout);
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - start);
  const int waitMs = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
  if (state_->inotify >= 0) {
    pollfd descriptor{state_->inotify, POLLIN, 0};
    if (::poll(&descriptor, 1, waitMs) > 0) state_->ReadEvents(changes);
  } else if (waitMs > 0) {
    timespec pause{waitMs / 1000, static_cast<long>(waitMs % 1000) * 1'000'000};
    ::nanosleep(&pause, nullptr);  // a signal ends it early
  }
  state_->PollDue(changes);
}

bool GetFileSystemKind(const std::string& folder, FileSystemKind& kind) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  const auto magic = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL;
  for (const KnownFileSystem& known : kFileSystems) {
    if (known.magic == magic) {
      kind = FileSystemKind{known.name, known.missesChanges};
      return true;
    }
  }
  char name[32];
  std::snprintf(name, sizeof name, "unknown (0x%lx)", magic);
  kind = FileSystemKind{name, false};
  return true;
}

bool GetFolderIdentity(const std::string& path, FolderIdentity& identity) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 ||
      !S_ISDIR(info.st_mode)) {
    return false;
  }
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

std::int64_t SuspendedNanoseconds() {
  // CLOCK_BOOTTIME goes on while the machine sleeps; CLOCK_MONOTONIC does not.
  const std::int64_t monotonic = ClockNs(CLOCK_MONOTONIC);
  const std::int64_t boot = ClockNs(CLOCK_BOOTTIME);
  return boot > monotonic ? boot - monotonic : 0;
}

}  // namespace orvane::platform
