// Watching folders on Windows: not built yet. Every watch fails with
// ENOSYS, so that `--watch` says that the folder cannot be watched after
// its first pass, instead of waiting for photos it would never see.
#include <cerrno>
#include <thread>

#include "platform/folder_watch.h"

namespace orvane::platform {

struct FolderWatcher::State {};

FolderWatcher::FolderWatcher() : state_(std::make_unique<State>()) {}
FolderWatcher::~FolderWatcher() = default;

WatchStart FolderWatcher::Watch(const std::string&, std::function<bool(std::string_view)>,
                                std::chrono::milliseconds, std::chrono::milliseconds) {
  WatchStart start;
  start.error = ENOSYS;
  return start;
}

void FolderWatcher::Unwatch(int) {}

void FolderWatcher::Wait(std::chrono::milliseconds timeout, std::vector<FolderChange>&) {
  std::this_thread::sleep_for(timeout);
}

bool GetFileSystemKind(const std::string&, FileSystemKind&) { return false; }

bool GetFolderIdentity(const std::string&, FolderIdentity&) { return false; }

std::int64_t SuspendedNanoseconds() { return 0; }

}  // namespace orvane::platform
