// A small JPEG encoder over libjpeg, for making test and sample images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// How EncodeJpeg writes a file.
struct JpegEncodeOptions {
  int quality = 92;          ///< 1..100
  bool progressive = false;  ///< progressive scans instead of one baseline scan
  bool arithmetic = false;   ///< arithmetic instead of Huffman coding
  int restartRows = 0;       ///< restart marker every N MCU rows (0: none)
  bool subsample420 = true;  ///< 4:2:0 chroma (colour images only); 4:4:4 otherwise
  bool ycck = false;         ///< 4-component input written as YCCK instead of CMYK
  /// Contents of an APP1 marker written after the file's header (an EXIF
  /// block, say), at most 65533 bytes; none when empty.
  std::vector<unsigned char> app1;
};

/// Encodes `samples` (height rows of width x components bytes, top row first)
/// as a JPEG file in memory. components is 1 (grey), 3 (RGB), 4 (CMYK, as
/// Adobe files store it) or any other count up to 10, written without a
/// colour space. Returns an empty vector when libjpeg refuses.
std::vector<unsigned char> EncodeJpeg(const unsigned char* samples, int width, int height,
                                      int components, const JpegEncodeOptions& options = {});

/// Writes bytes to a file; false when it cannot be written.
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
