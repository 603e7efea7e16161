// Broken, hostile and unusual JPEG files, made from the project's own encoder
// output, each with what the decoder must say about it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "jpeg/decoder.h"

using namespace orvane;

/// One marker segment of a JPEG file. For a start-of-scan segment the range
/// also covers the entropy-coded data after it, up to the next marker.
struct JpegSegment {
  unsigned char marker = 0;   ///< the byte after 0xFF (0xD8 start, 0xDA scan, ...)
  std::size_t start = 0;      ///< offset of the 0xFF
  std::size_t end = 0;        ///< offset just past the segment (and its data)
  std::size_t dataStart = 0;  ///< for a scan: first byte of entropy-coded data
};

/// Walks the markers of a well-formed file, from the start marker to the end
/// marker included.
std::vector<JpegSegment> ParseJpeg(const std::vector<unsigned char>& bytes);

/// The first segment with `marker`; fails the calling test when there is none.
const JpegSegment& FindSegment(const std::vector<JpegSegment>& segments, unsigned char marker);

/// A baseline colour file of `width` x `height` (a star field).
std::vector<unsigned char> BaselineJpeg(int width, int height);

/// The same file with the frame header declaring another size.
std::vector<unsigned char> WithDeclaredSize(std::vector<unsigned char> bytes, unsigned width,
                                            unsigned height);

/// A small progressive file whose last scan is repeated until the file has
/// `scans` scans.
std::vector<unsigned char> ProgressiveWithScans(int scans);

/// What loading a file must give.
struct MalformedCase {
  std::string name;                   ///< file name, after the fault
  std::vector<unsigned char> bytes;   ///< the file
  std::vector<std::string> messages;  ///< "caption|text" of every message, in order
  int width = 0;                      ///< size of a successful load; 0 when it fails
  int height = 0;
  /// With camera data (and a UTC offset of +00:00 given): the message that
  /// follows `messages` for a file that loads, if any ...
  std::vector<std::string> cameraMessages = {};
  /// ... and the keywords of the cards after EXPOSURE.
  std::vector<std::string> cameraKeys = {"HISTORY"};
};

/// True for a case that decodes with rows the library made up for data that
/// is missing: its warning says that the file or a segment of its data ended
/// early, or that its data is damaged. A run counts such a file incomplete.
bool IsIncomplete(const MalformedCase& c);

/// Every case of the malformed-input table. Deterministic.
std::vector<MalformedCase> MalformedCases();
