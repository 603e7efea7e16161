// Where the FITS files of a photo go.
#pragma once

#include <string>

#include "convert/channels.h"

namespace orvane {

/// The output path of one channel: `fitsPath` ("." when empty), "/X/X_" for
/// the channel letter X, `outName` without its final ".jpg", and ".fit".
std::string ChannelFitsPath(std::string fitsPath, std::string outName, ChannelIndex channel);

/// The hidden name under which the file of `channelPath` is written before it
/// takes its final name: "." + its name + ".part", in the same folder.
std::string TemporaryFitsPath(const std::string& channelPath);

/// The part of a photo's output file names after the channel's "X_", such as
/// "F_img_0001.fit" for the prefix "F_" and the lower-cased name
/// "img_0001.jpg".
std::string OutputFileName(const std::string& prefix, const std::string& name);

}  // namespace orvane
