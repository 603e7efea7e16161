// Listing the entries of a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

/// What a folder entry is.
enum class EntryType {
  kFile,           ///< a regular file
  kFolder,         ///< a folder
  kNamedPipe,      ///< a FIFO
  kSocket,         ///< a socket
  kDevice,         ///< a character or block device
  kOther,          ///< neither a file nor a folder of a kind above
  kLinkToNothing,  ///< a symbolic link whose target is missing
  kLinkThatLoops,  ///< a symbolic link that loops
  kLink,           ///< a symbolic link, when links are not followed
  kUnexaminable,   ///< it could not be examined (see FolderEntry::error)
};

/// One entry of a folder.
struct FolderEntry {
  std::string name;  ///< as stored, whatever bytes it holds
  EntryType type = EntryType::kFile;
  int error = 0;                     ///< kUnexaminable: the system's error number
  std::int64_t modifiedSeconds = 0;  ///< last change of its contents (seconds since 1970)
  std::int64_t changedSeconds = 0;   ///< last change of its contents or its name or times
};

/// Lists the entries of `folder` ("." and ".." left out) whose names
/// `wanted` accepts (every name when it is empty), each examined as it is
/// listed, links followed when `followLinks` is true; an entry that vanishes
/// meanwhile is left out. Returns 0, or the system's error number when the
/// folder cannot be listed (and `entries` is then empty).
int ListFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted,
               bool followLinks, std::vector<FolderEntry>& entries);

}  // namespace orvane::platform
