#include <cerrno>
#include <cstring>
#include <string>

#include "convert/convert.h"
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

bool CreateChannelFolders(std::string fitsPath, std::string* why) {
  if (fitsPath.empty()) fitsPath.assign(1, '.');  // the current folder, not the file-system root
  bool result = true;
  for (const char* suffix : {"/L", "/R", "/G", "/B"}) {
    int error = 0;
    if (!CreateDirectoryTree(fitsPath + suffix, &error)) {
      if (result && why != nullptr) *why = fitsPath + suffix + ": " + std::strerror(error);
      result = false;
    }
  }
  return result;
}

}  // namespace orvane
