/*
 * Names and makes the JPEG files the benchmarks read, and reuses those already on disk. A caller
 * joins a folder, such as the one BenchPhotoPool names, with BenchPhotoName and passes the path to
 * EnsureBenchPhoto. A file found there is accepted without comparing it with the settings, so a
 * folder must keep to one set of them.
 */
#include "bench_photos.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "support/jpeg_encoder.h"
#include "support/synthetic.h"

std::string BenchPhotoName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "photo_%04d.jpg", index);
  return name;
}

std::string BenchPhotoPool(const std::string& dataFolder, const BenchPhotoSettings& settings) {
  std::string name = dataFolder + "/pool-" + std::to_string(settings.width) + "x" +
                     std::to_string(settings.height) + "-s" + std::to_string(settings.stars) +
                     "-q" + std::to_string(settings.quality);
  // These literals equal the defaults in BenchPhotoSettings. The defaults give
  // "pool-6000x4000-s3000-q92"; a noise of 4 appends "-n4-c0".
  if (settings.noise != 2.5 || settings.colourNoise != 0.0) {
    char noise[64];
    std::snprintf(noise, sizeof noise, "-n%g-c%g", settings.noise, settings.colourNoise);
    name += noise;
  }
  return name;
}

bool EnsureBenchPhoto(const std::string& path, const BenchPhotoSettings& settings, int index,
                      std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty file is made again. On failure file_size returns the largest value, which passes the
  // > 0 test, so ec is checked last.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec) return true;
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has no parent, and needs no folder.
  if (!parent.empty()) fs::create_directories(parent, ec);

  const SyntheticImage image = MakeNoisyStarField(
      settings.width, settings.height, settings.stars, static_cast<std::uint32_t>(index),
      static_cast<float>(settings.noise), static_cast<float>(settings.colourNoise));
  JpegEncodeOptions options;
  options.quality = settings.quality;
  options.subsample420 = true;
  const auto bytes =
      EncodeJpeg(image.samples.data(), image.width, image.height, image.components, options);
  if (bytes.empty()) {
    error = "the encoder refused " + path;
    return false;
  }
  // Written under a temporary name and renamed, so that an interrupted run
  // never leaves a cut-off photograph in the cache.
  const std::string partial = path + ".part";
  if (!WriteBytes(partial, bytes)) {
    error = "cannot write " + partial;
    return false;
  }
  fs::rename(partial, path, ec);
  if (ec) {
    fs::remove(partial, ec);
    error = "cannot rename " + partial + " to " + path;
    return false;
  }
  return true;
}
