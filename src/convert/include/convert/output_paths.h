// Where the FITS files of a photo go.
#pragma once

#include <ctime>
#include <string>

#include "convert/channels.h"

namespace orvane {

/// The folder of one channel's files: `fitsPath` ("." when empty), '/' and
/// the channel letter (L, R, G or B).
std::string ChannelFolder(std::string fitsPath, ChannelIndex channel);

/// The letter of a channel: 'R', 'G', 'B' or 'L'.
char ChannelLetter(ChannelIndex channel);

/// Reads a list of channel letters, such as "L" or "L,R,G,B" (commas between
/// them, each one of L, R, G and B in either case, blanks around them
/// allowed, none twice). False, with `why` in a person's words, for anything
/// else.
bool ParseChannelList(const std::string& text, ChannelSet& channels, std::string& why);

/// The letters of `channels` in the order their folders are made: "L",
/// "L,R,G,B".
std::string ChannelListText(ChannelSet channels);

/// The output path of one channel: ChannelFolder, "/X_" for the channel
/// letter X, `outName` without its final ".jpg", and ".fit".
std::string ChannelFitsPath(std::string fitsPath, std::string outName, ChannelIndex channel);

/// A new hidden name under which this process writes the file of
/// `channelPath` before it takes its final name, in the same folder: "." +
/// the file's name (cut where the whole would be longer than 255 bytes) +
/// "." + a tag + ".part". The tag names the machine (with the container or
/// sandbox whose process numbers it uses) and the process, and counts the
/// names made, so that no two writers, in one run or in runs at once, ever
/// share a temporary file.
std::string TemporaryFitsPath(const std::string& channelPath);

/// True when `name`, a file last modified at `modified`, is a temporary file
/// (TemporaryFitsPath, its name exactly in that form) that no writer will
/// finish: made on this machine, in this container, by a process that is
/// gone, or untouched for a day. Names of any other form are never stale.
bool IsStaleTemporaryFile(const std::string& name, std::time_t modified, std::time_t now);

/// Removes the stale temporary files (IsStaleTemporaryFile) directly inside
/// `folder`, never one that a live run writes; returns how many it removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

/// The part of a photo's output file names after the channel's "X_", such as
/// "F_img_0001.fit" for the prefix "F_" and the lower-cased name
/// "img_0001.jpg".
std::string OutputFileName(const std::string& prefix, const std::string& name);

/// Why `prefix` cannot be put before the output names ("/" would put the
/// files into other folders, a NUL byte would cut the name); empty when it
/// can.
std::string PrefixProblem(const std::string& prefix);

}  // namespace orvane
