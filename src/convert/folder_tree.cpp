#include <string>

#include "convert/convert.h"
#include "platform/files.h"

namespace orvane {

bool CreateDirectoryTree(const std::string& path) {
  const std::size_t length = path.size();
  std::size_t position = 0;
  for (;;) {
    if (position < length) {
      // Step over the character here, then on to the next separator or the end.
      ++position;
      while (position < length && path[position] != '/') ++position;
    }
    const std::string prefix = path.substr(0, position);
    if (!platform::PathExists(prefix) && !platform::CreateFolder(prefix)) return false;
    if (position == length) return true;
  }
}

bool CreateChannelFolders(std::string fitsPath) {
  if (fitsPath.empty()) fitsPath.assign(1, '.');  // the current folder, not the file-system root
  bool result = true;
  for (const char* suffix : {"/L", "/R", "/G", "/B"}) {
    if (!CreateDirectoryTree(fitsPath + suffix)) result = false;
  }
  return result;
}

}  // namespace orvane
