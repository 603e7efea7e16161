// The photographs the benchmarks convert: photo-like colour JPEG files (a sky
// gradient, sensor noise and a few thousand stars), made once and cached.
#pragma once

#include <cstdint>
#include <string>

/// How the benchmark photographs are made.
struct BenchPhotoSettings {
  int width = 6000;  ///< 24 megapixels, as 6000 x 4000
  int height = 4000;
  int stars = 3000;
  int quality = 92;  ///< encoded 4:2:0, one baseline scan
  /// Sensor noise in 8-bit steps, alike in all channels and per channel; a
  /// high-sensitivity sky frame has much more of both.
  double noise = 2.5;
  double colourNoise = 0.0;
};

/// File name of photograph number `index` (from 1): "photo_0001.jpg".
std::string BenchPhotoName(int index);

/// Folder below `dataFolder` that caches photographs made with `settings`; its
/// name holds every setting, so that other settings never reuse the files.
std::string BenchPhotoPool(const std::string& dataFolder, const BenchPhotoSettings& settings);

/// Makes photograph number `index` (its seed) at `path` unless a file is
/// there already; the file appears whole or not at all. Returns false, with
/// `error` saying why, when it cannot be written.
bool EnsureBenchPhoto(const std::string& path, const BenchPhotoSettings& settings, int index,
                      std::string& error);
