// One conversion job: which folder, where its FITS files go and how they are
// made. The planner, the converter, the dialog and the command line all take
// this one value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/channels.h"
#include "convert/header_cards.h"

namespace orvane {

/// Most names a run takes from a folder's listing by default; later files
/// are passed over.
inline constexpr int kMaxNamesPerRun = 128;

/// The sample format of the FITS files. The values, 0 to 255, are the same.
enum class SampleFormat {
  kUnsigned16,  ///< BITPIX 16 with BZERO 32768: unsigned 16-bit values (the default)
  kBytes,       ///< BITPIX 8: one byte a value, half the size
};

/// The FITS header's BITPIX for `format`: 16 or 8.
constexpr int BitpixOf(SampleFormat format) { return format == SampleFormat::kBytes ? 8 : 16; }

/// Where a photo's FITS files go: below `fitsPath` ("." when empty), in the
/// channel folders L, R, G and B, each base name after `prefix`.
struct OutputLayout {
  OutputLayout(std::string fitsPath = {}, std::string prefix = "F_")
      : fitsPath(std::move(fitsPath)), prefix(std::move(prefix)) {}
  std::string fitsPath;
  std::string prefix;
};

/// How a run goes beyond its folder and names.
struct ConversionOptions {
  /// Files converted at once, each on a worker thread; the files written are
  /// the same whatever the number, and problems and observer calls come from
  /// the calling thread in the order of the files.
  int jobs = 1;
  /// Most names a run takes from the listing; 0 takes them all.
  int maxFiles = kMaxNamesPerRun;
  /// Leaves alone every file whose output is up to date (see PlanConversion).
  bool update = false;
  /// Added to the problem about files passed over (how to take more).
  std::string limitAdvice;
  /// Asked by every converting thread before it starts a file; true starts
  /// no further file, as the observer's StopRequested does. Called from
  /// several threads at once: it must be safe to (an atomic flag, say).
  std::function<bool()> stopRequested;
  /// With a value, each photo's EXIF block is read and its camera data
  /// written into the header of its files (MakeCameraCards); a photo whose
  /// camera data cannot be read in part or in full gets one problem.
  std::optional<CameraCardSettings> camera;
  /// Cards written into every file, after the camera's, in this order.
  std::vector<HeaderCard> cards;
  /// The files' sample format. An update run counts files of the other
  /// format as not up to date.
  SampleFormat format = SampleFormat::kUnsigned16;
  /// The channels written for each photo (all four by default). A photo is
  /// converted when the files of these channels are written, and an update
  /// run looks at these files only.
  ChannelSet channels;
};

/// One folder to convert, with where and how.
struct ConversionJob {
  ConversionJob(std::string jpegFolder, OutputLayout output, ConversionOptions options = {})
      : jpegFolder(std::move(jpegFolder)), output(std::move(output)), options(std::move(options)) {}
  std::string jpegFolder;  ///< the folder whose "*.jpg" files are converted
  OutputLayout output;
  ConversionOptions options;
};

}  // namespace orvane
