// The output folder tree: the channel folders below a FITS path, and every
// missing folder above them.
#pragma once

#include <string>

#include "convert/channels.h"

namespace orvane {

/// Creates every missing folder along `path` ('/' separates folders); false,
/// with the system's error number in `error`, when one cannot be created. An
/// existing file counts as present; so does a folder that another process
/// makes at the same moment.
bool CreateDirectoryTree(const std::string& path, int* error = nullptr);

/// A folder that could not be made or written into, and why.
struct FolderFailure {
  std::string folder;
  int error = 0;  ///< the system's error number
};

/// Creates the channel folders L, R, G and B below `fitsPath` ("." when
/// empty), in that order (those of `channels` only), with every missing
/// folder above them; false when any of them could not be made, with
/// `failure` naming the first such folder.
bool CreateChannelFolders(const std::string& fitsPath, FolderFailure* failure = nullptr,
                          ChannelSet channels = {});

}  // namespace orvane
