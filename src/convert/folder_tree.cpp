#include "convert/folder_tree.h"

#include <cerrno>
#include <string>

#include "convert/channels.h"
#include "convert/output_paths.h"
#include "platform/files.h"

namespace orvane {

bool CreateDirectoryTree(const std::string& path, int* error) {
  const std::size_t length = path.size();
  std::size_t position = 0;
  for (;;) {
    if (position < length) {
      // Step over the character here, then on to the next separator or the end.
      ++position;
      while (position < length && path[position] != '/') ++position;
    }
    const std::string prefix = path.substr(0, position);
    // Another run may make the same folder at the same moment: a folder
    // that exists once the making failed is as good as one made.
    if (!platform::PathExists(prefix) && !platform::CreateFolder(prefix)) {
      const int failed = errno;
      if (failed != EEXIST || !platform::PathExists(prefix)) {
        if (error != nullptr) *error = failed;
        return false;
      }
    }
    if (position == length) return true;
  }
}

bool CreateChannelFolders(const std::string& fitsPath, FolderFailure* failure,
                          ChannelSet channels) {
  bool made = true;
  for (ChannelIndex channel : kChannelFolderOrder) {
    if (!channels.Has(channel)) continue;
    const std::string folder = ChannelFolder(fitsPath, channel);
    int error = 0;
    if (!CreateDirectoryTree(folder, &error)) {
      if (made && failure != nullptr) *failure = FolderFailure{folder, error};
      made = false;
    }
  }
  return made;
}

}  // namespace orvane
