// Being told of changes to the files of folders: by the system's
// notifications where they see every change, else by listing the folders
// again at an interval (polling). Also what tells a folder from another
// that takes its place, and the time the machine spent asleep, by which a
// watcher knows when to look at everything again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

/// How a folder is watched.
enum class WatchMethod {
  kNotifications,  ///< the system tells of each change as it happens (inotify on Linux)
  kPolling,        ///< the folder is listed again at an interval, and the listings compared
};

/// One change in a watched folder.
struct FolderChange {
  enum class Kind {
    /// A file was made or written to; its writer may still have it open. A
    /// polled folder reports every new or changed file so.
    kWritten,
    kAttributes,  ///< a file's times or permissions were set, not its contents
    kClosed,      ///< a file that was open for writing was closed
    kMovedIn,     ///< a file was renamed into the folder: it is whole at once
    kRemoved,     ///< a file was removed or renamed away
    kLost,        ///< changes were lost (the system's queue overflowed): look at every file
    kFolderGone,  ///< the folder was removed, renamed or unmounted: its watch has ended
  };
  Kind kind = Kind::kWritten;
  int folder = 0;    ///< the watch, as FolderWatcher::Watch numbered it
  std::string name;  ///< the file's name, for the changes of one file
};

/// How a watch started.
struct WatchStart {
  int folder = -1;  ///< the watch's number; -1 when the folder cannot be watched
  WatchMethod method = WatchMethod::kPolling;
  /// Why a folder is polled that was not asked to be (its file system, the
  /// system's limits), in words that follow "polled because"; empty
  /// otherwise.
  std::string why;
  int error = 0;  ///< when it cannot be watched: the system's error number
};

/// Watches folders for changes to the files directly inside them. Not for
/// use by several threads at once.
class FolderWatcher {
 public:
  FolderWatcher();
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  /// Watches the files directly inside `folder` whose names `wanted`
  /// accepts (every name when it is empty; sub-folders are never reported).
  /// With `poll` above zero, the folder is polled at that interval;
  /// otherwise notifications are used where the folder's file system
  /// delivers them for every change and the system allows one more watch,
  /// and elsewhere the folder is polled every `fallbackPoll`. Changes are
  /// reported from the moment the watch starts.
  WatchStart Watch(const std::string& folder, std::function<bool(std::string_view)> wanted,
                   std::chrono::milliseconds poll, std::chrono::milliseconds fallbackPoll);

  /// Ends the watch `folder` (one whose folder is gone is ended already).
  void Unwatch(int folder);

  /// Waits until changes come or `timeout` has passed, whichever is first,
  /// and appends the changes to `changes` in the order they came. The
  /// polled folders that are due are listed in here. A signal may end the
  /// wait early.
  void Wait(std::chrono::milliseconds timeout, std::vector<FolderChange>& changes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The file system that a folder is on.
struct FileSystemKind {
  std::string name;  ///< "ext4", "nfs", "cifs", "fuse", ... ("unknown" when not known)
  /// Notifications miss changes made there by other machines (NFS, SMB/CIFS,
  /// 9p, cluster file systems) or through the file system's own process
  /// (FUSE: sshfs, ntfs-3g, ...): such folders are polled.
  bool notificationsMissChanges = false;
};

/// Fills `kind` for the file system of `folder`; false when it cannot be
/// examined.
bool GetFileSystemKind(const std::string& folder, FileSystemKind& kind);

/// What tells a folder from another one that takes its place at the same
/// path: removed and made again, or a card unmounted and mounted again.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

/// Fills `identity` for the folder at `path` (links followed); false when
/// there is no folder there.
bool GetFolderIdentity(const std::string& path, FolderIdentity& identity);

/// The time the machine has spent suspended (asleep) since it started, in
/// nanoseconds, as far as the system tells; 0 where it does not.
std::int64_t SuspendedNanoseconds();

}  // namespace orvane::platform
