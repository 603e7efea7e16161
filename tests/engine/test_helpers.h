// Helpers shared by the engine tests: an independent decode of a JPEG file by
// libjpeg-turbo's djpeg, fitsverify's verdict, a guard for the current
// directory, folder listings.
#pragma once

#include <string>
#include <vector>

/// An image as djpeg writes it: packed R, G, B, top row first.
struct ReferenceImage {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  /// The sample of channel c (0 red, 1 green, 2 blue) at column x of row y, top row 0.
  unsigned char At(int x, int y, int c) const {
    return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
  }
};

/// Decodes `path` with `djpeg -ppm` (greyscale output is widened to R = G = B).
ReferenceImage DecodeWithDjpeg(const std::string& path);

/// Changes the current directory for its lifetime and goes back afterwards.
class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::string& folder);
  ~CurrentDirectoryGuard();
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

 private:
  std::string previous_;
};

/// Names of the entries of a folder, sorted; empty when it cannot be read.
std::vector<std::string> SortedEntryNames(const std::string& folder);

/// Splits a file list text into its lines (without the line feeds).
std::vector<std::string> SplitLines(const std::string& text);
