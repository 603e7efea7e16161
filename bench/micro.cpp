// Micro-benchmarks of the stages of converting one 24-megapixel photograph:
// the making of each channel's values, the decoder and the FITS writer, plus
// the cost of first touching a fresh image-sized buffer, of
// flushing every file to the disk and of the camera data. Each
// later change to one stage can be shown here on its own.
//
//   orvane-bench-micro [--benchmark_filter=REGEX] [other Google Benchmark flags]
//
// The decoder and the writer use bench/data's first cached photograph (made
// there when missing); ORVANE_BENCH_PHOTO names another JPEG file instead.
// Times are wall-clock times. items_per_second counts pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_photos.h"
#include "convert/channels.h"
#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "convert/folder_tree.h"
#include "convert/output_paths.h"
#include "fits_file_driver.h"
#include "jpeg/camera_data.h"
#include "jpeg/decoder.h"
#include "platform/memory.h"
#include "support/exif.h"
#include "support/jpeg_encoder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

constexpr std::int32_t kWidth = 6000;
constexpr std::int32_t kHeight = 4000;
constexpr std::int64_t kPixels = std::int64_t{kWidth} * kHeight;

// Photo-like bytes (not a constant, so that nothing can be skipped); also
// touches every page of the buffer before timing.
void FillNoise(unsigned char* bytes, std::size_t count) {
  std::uint32_t state = 2463534242U;
  for (std::size_t i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    bytes[i] = static_cast<unsigned char>(state >> 24);
  }
}

// A 24-megapixel image in memory, as the decoder leaves it: every page
// already touched.
class TouchedImage {
 public:
  TouchedImage() : image(RgbImage::Allocate(kWidth, kHeight)) {
    if (!image.empty()) FillNoise(image.pixels(), static_cast<std::size_t>(kPixels) * 3U);
  }
  RgbImage image;
};

// A scratch folder below the system's temporary folder, removed with its contents.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "orvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string path;
};

// The JPEG file that the decoder and writer benchmarks read; empty when it
// could not be made (the error is then in `error`).
const std::string& BenchPhoto(std::string& error) {
  static std::string path;
  static std::string failure;
  static bool done = false;
  if (!done) {
    done = true;
    if (const char* chosen = std::getenv("ORVANE_BENCH_PHOTO"); chosen != nullptr && *chosen) {
      path = chosen;
    } else {
      const BenchPhotoSettings settings;
      const std::string candidate =
          BenchPhotoPool(ORVANE_BENCH_DATA_DIR, settings) + "/" + BenchPhotoName(1);
      if (EnsureBenchPhoto(candidate, settings, 1, failure)) path = candidate;
    }
  }
  error = failure;
  return path;
}

// The benchmark photograph with an EXIF block as a camera writes one: the
// usual tags with an offset and the fraction of a second, and a 160 x 120
// thumbnail (about 7 KB in all), made with exiftool next to the photograph
// when it is missing. Empty when it could not be made.
const std::string& BenchPhotoWithExif(std::string& error) {
  static std::string path;
  static std::string failure;
  static bool done = false;
  if (!done) {
    done = true;
    const std::string& photo = BenchPhoto(failure);
    namespace fs = std::filesystem;
    const std::string candidate =
        photo.empty() ? "" : photo.substr(0, photo.size() - 4) + "_exif.jpg";
    std::error_code ec;
    if (!candidate.empty() && fs::exists(candidate, ec)) {
      path = candidate;
    } else if (!candidate.empty()) {
      const std::string making = candidate + ".part";
      const std::string thumbnail = candidate + ".thumb.jpg";
      const SyntheticImage small = MakeStarField(160, 120, 40, 5);
      fs::copy_file(photo, making, fs::copy_options::overwrite_existing, ec);
      const bool made = !ec &&
                        WriteBytes(thumbnail, EncodeJpeg(small.samples.data(), 160, 120, 3)) &&
                        WriteExifTags(making, {"-Make=Canon",
                                               "-Model=Canon EOS 600D",
                                               "-Software=Firmware 1.0.2",
                                               "-Artist=",
                                               "-Copyright=",
                                               "-Orientation#=1",
                                               "-XResolution=72",
                                               "-YResolution=72",
                                               "-ResolutionUnit=inches",
                                               "-ModifyDate=2024:03:09 22:14:35",
                                               "-DateTimeOriginal=2024:03:09 22:14:05",
                                               "-CreateDate=2024:03:09 22:14:05",
                                               "-SubSecTimeOriginal=12",
                                               "-SubSecTime=12",
                                               "-OffsetTimeOriginal=+01:00",
                                               "-OffsetTime=+01:00",
                                               "-ExposureTime=30",
                                               "-FNumber=5.6",
                                               "-ExposureProgram=Manual",
                                               "-ISO=1600",
                                               "-SensitivityType=2",
                                               "-RecommendedExposureIndex=1600",
                                               "-FocalLength=50",
                                               "-ExposureCompensation=0",
                                               "-MeteringMode=Pattern",
                                               "-Flash=No Flash",
                                               "-WhiteBalance=Auto",
                                               "-SceneCaptureType=Standard",
                                               "-LensModel=EF50mm f/1.8 STM",
                                               "-SerialNumber=123456789012",
                                               "-ThumbnailImage<=" + thumbnail});
      fs::remove(thumbnail, ec);
      if (made) fs::rename(making, candidate, ec);
      if (made && !ec) {
        path = candidate;
      } else {
        fs::remove(making, ec);
        if (failure.empty()) failure = "exiftool could not write " + candidate;
      }
    }
  }
  error = failure;
  return path;
}

void SetPixelCounts(benchmark::State& state, std::int64_t pixels, std::int64_t bytesPerIteration) {
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * bytesPerIteration);
}

// --- Channel values -------------------------------------------------------------

// One channel's values of a touched image, made in FITS form band by band
// into one 256 KiB band (as the writer makes them). Bytes: 3 read + 2
// written per pixel.
void BM_FillFitsData(benchmark::State& state) {
  const auto channel = static_cast<ChannelIndex>(state.range(0));
  TouchedImage source;
  if (source.image.empty()) {
    state.SkipWithError("out of memory");
    return;
  }
  constexpr std::size_t kBand = 2880 / 2 * 91;
  std::vector<std::uint16_t> band(kBand);
  const std::size_t total = source.image.pixelCount();
  for (auto _ : state) {
    for (std::size_t first = 0; first < total; first += kBand) {
      FillFitsData(band.data(), source.image, channel, first, std::min(kBand, total - first));
      benchmark::DoNotOptimize(band.data());
      benchmark::ClobberMemory();
    }
  }
  SetPixelCounts(state, kPixels, kPixels * 5);
}
BENCHMARK(BM_FillFitsData)
    ->ArgName("channel")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- Fresh buffers -------------------------------------------------------------

// Allocating, first touching (one write per byte) and releasing an image of
// 6000 x 4000 pixels, as the decoder does for every file. When the
// allocation reuses memory that is already mapped, this falls to the cost of
// the writes alone.
void BM_PixelBufferFirstTouch(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(kPixels) * 3U;
  for (auto _ : state) {
    RgbImage image = RgbImage::Allocate(kWidth, kHeight);
    if (image.empty()) {
      state.SkipWithError("out of memory");
      break;
    }
    std::memset(image.pixels(), 0x55, bytes);
    benchmark::DoNotOptimize(image.pixels());
    benchmark::ClobberMemory();
  }
  SetPixelCounts(state, kPixels, static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PixelBufferFirstTouch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// --- Decoder ------------------------------------------------------------------

// Finds the photograph and its size; false (with the reason set
// on `state`) when there is none or it does not decode.
bool CheckPhoto(benchmark::State& state, std::string& path, std::int64_t& fileBytes) {
  std::string error;
  path = BenchPhoto(error);
  if (path.empty()) {
    state.SkipWithError(("no photograph: " + error).c_str());
    return false;
  }
  std::error_code ec;
  fileBytes = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
  if (ec) {
    state.SkipWithError(("cannot read " + path).c_str());
    return false;
  }
  return true;
}

// The whole decoder as the batch calls it: the file decoded into a new
// image, bottom row first (each row straight into its place), which is then
// released. Bytes: the JPEG file's size.
void BM_DecodeJpegFile(benchmark::State& state) {
  std::string path;
  std::int64_t fileBytes = 0;
  if (!CheckPhoto(state, path, fileBytes)) return;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    const DecodedPhoto photo = DecodeJpegFile(path);
    if (photo.image.empty()) {
      state.SkipWithError(("cannot decode " + path).c_str());
      break;
    }
    pixels = static_cast<std::int64_t>(photo.image.pixelCount());
    benchmark::DoNotOptimize(photo.image.pixels());
    benchmark::ClobberMemory();
  }
  SetPixelCounts(state, pixels, fileBytes);
}
BENCHMARK(BM_DecodeJpegFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// --- FITS writer ----------------------------------------------------------------

// One channel file of the decoded photograph written into a scratch folder
// (replacing the previous iteration's file) by one writer, which keeps its
// band. The writer makes the data itself, band by band, so subtract
// BM_FillFitsData of the same channel to see the writing alone. Bytes: the
// values written (2 per pixel).
void BM_WriteChannelFits(benchmark::State& state) {
  const auto channel = static_cast<ChannelIndex>(state.range(0));
  std::string path;
  std::int64_t fileBytes = 0;
  if (!CheckPhoto(state, path, fileBytes)) return;
  const DecodedPhoto photo = DecodeJpegFile(path);
  ScratchFolder scratch;
  const std::int64_t pixels = static_cast<std::int64_t>(photo.image.pixelCount());
  if (photo.image.empty()) {
    state.SkipWithError(("cannot decode " + path).c_str());
  } else if (scratch.path.empty() || !CreateChannelFolders(scratch.path)) {
    state.SkipWithError("cannot make a scratch folder");
  } else if (photo.image.width() != kWidth || photo.image.height() != kHeight) {
    state.SkipWithError("the photograph is not 6000 x 4000");
  } else {
    FitsWriter writer;
    const std::string output = ChannelFitsPath(scratch.path, "photo_0001.jpg", channel);
    for (auto _ : state) {
      if (writer.Write(photo.image, channel, output)) {
        state.SkipWithError("the FITS file could not be written");
        break;
      }
    }
  }
  SetPixelCounts(state, pixels, pixels * 2);
}
BENCHMARK(BM_WriteChannelFits)
    ->ArgName("channel")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// --- One file, end to end -------------------------------------------------------

// ConvertFolder over a folder holding only the photograph (a hard link, or a
// copy): decode, four fills and four writes, as orvane-convert does
// for each file. The stages above should add up to about this. With
// fdatasync:1 each FITS file is flushed to the disk before it takes its
// final name, which the converter does not do: this shows what it would cost.
void BM_ConvertFolderOneFile(benchmark::State& state) {
  fits_output::SetFlushToDiskOnClose(state.range(0) != 0);
  std::string path;
  std::int64_t fileBytes = 0;
  if (!CheckPhoto(state, path, fileBytes)) return;
  ScratchFolder scratch;
  if (scratch.path.empty()) {
    state.SkipWithError("cannot make a scratch folder");
    return;
  }
  namespace fs = std::filesystem;
  const std::string jpegFolder = scratch.path + "/jpeg";
  const std::string fitsPath = scratch.path + "/FITS";
  std::error_code ec;
  fs::create_directories(jpegFolder, ec);
  fs::create_hard_link(path, jpegFolder + "/" + BenchPhotoName(1), ec);
  if (ec) fs::copy_file(path, jpegFolder + "/" + BenchPhotoName(1), ec);
  if (ec || !CreateChannelFolders(fitsPath)) {
    state.SkipWithError("cannot fill the scratch folder");
    return;
  }
  for (auto _ : state) {
    const ConversionSummary summary =
        ConvertFolder(ConversionJob{jpegFolder, {fitsPath, "F_"}}, nullptr);
    if (summary.converted != 1) {
      state.SkipWithError("the photograph was not converted");
      break;
    }
  }
  const std::int64_t pixels = kPixels;
  fits_output::SetFlushToDiskOnClose(false);
  SetPixelCounts(state, pixels, fileBytes);
}
BENCHMARK(BM_ConvertFolderOneFile)
    ->ArgName("fdatasync")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// --- Camera data -----------------------------------------------------------------

// The EXIF block of the photograph with one, read from its file's header
// alone (as a dry run does): the cost that --camera-data adds to a photo
// is at most this, since the decode already reads the header. Bytes: the
// JPEG file's size.
void BM_ReadCameraData(benchmark::State& state) {
  std::string error;
  const std::string path = BenchPhotoWithExif(error);
  if (path.empty()) {
    state.SkipWithError(("no photograph with an EXIF block: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    CameraData camera;
    if (!ReadCameraData(path, camera) || !camera.dateTimeOriginal) {
      state.SkipWithError("no camera data read");
      break;
    }
    benchmark::DoNotOptimize(camera);
  }
}
BENCHMARK(BM_ReadCameraData)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ConvertFolder over a folder that holds the photograph with an EXIF block,
// without (camera:0) and with (camera:1) its camera data written into the
// headers. Run the two in turns, many times, and compare medians:
//   --benchmark_filter=ConvertFolderCameraData --benchmark_repetitions=15
//   --benchmark_enable_random_interleaving=true
void BM_ConvertFolderCameraData(benchmark::State& state) {
  std::string error;
  const std::string path = BenchPhotoWithExif(error);
  if (path.empty()) {
    state.SkipWithError(("no photograph with an EXIF block: " + error).c_str());
    return;
  }
  ScratchFolder scratch;
  namespace fs = std::filesystem;
  const std::string jpegFolder = scratch.path + "/jpeg";
  const std::string fitsPath = scratch.path + "/FITS";
  std::error_code ec;
  fs::create_directories(jpegFolder, ec);
  fs::create_hard_link(path, jpegFolder + "/" + BenchPhotoName(1), ec);
  if (ec) fs::copy_file(path, jpegFolder + "/" + BenchPhotoName(1), ec);
  if (scratch.path.empty() || ec || !CreateChannelFolders(fitsPath)) {
    state.SkipWithError("cannot fill the scratch folder");
    return;
  }
  ConversionOptions options;
  if (state.range(0) != 0) options.camera = CameraCardSettings{std::nullopt, "orvane-bench"};
  for (auto _ : state) {
    const ConversionSummary summary =
        ConvertFolder(ConversionJob{jpegFolder, {fitsPath, "F_"}, options}, nullptr);
    if (summary.converted != 1) {
      state.SkipWithError("the photograph was not converted");
      break;
    }
  }
}
BENCHMARK(BM_ConvertFolderCameraData)
    ->ArgName("camera")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
