// Batch conversion: every JPEG file of a folder becomes four FITS files, one
// each for red, green, blue and luminance, below a FITS path.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/header_cards.h"

struct CurrentImageData;

/// The channels, in the order in which their files are written.
enum ChannelIndex : std::uint16_t {
  kRed = 0,
  kGreen = 1,
  kBlue = 2,
  kLuminance = 3,
};

/// Most names a run takes from the file list; later files are passed over.
inline constexpr int kMaxNamesPerRun = 128;

/// One plane of unsigned 16-bit values for an image, reused by its four
/// channels: `rows[i]` points at row i (row 0 is the bottom row), and the rows
/// lie one after the other in `values`.
struct ChannelPlane {
  std::uint16_t** rows = nullptr;   ///< height row pointers into values
  std::uint16_t* values = nullptr;  ///< width x height values
  std::int32_t width = 0;
  std::int32_t height = 0;
};

/// Allocates a plane for a width x height image; false when memory runs out
/// (nothing is then held). Release it with ReleaseChannelPlane.
bool AllocateChannelPlane(ChannelPlane& plane, std::int32_t width, std::int32_t height);
/// Releases the values, then the row pointers; leaves the plane empty.
void ReleaseChannelPlane(ChannelPlane& plane);

/// Luminance of one pixel: (G x 0.587 + B x 0.114) + R x 0.299 in double
/// precision, each product and sum rounded, then cut to its integer part.
/// (Signed conversions both ways, so that the plane fill vectorises.)
inline std::uint16_t Luminance(int red, int green, int blue) {
  const double sum = (green * 0.587 + blue * 0.114) + red * 0.299;
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(sum));
}

/// Fills every value of `plane` from `image` for one channel (0 red, 1 green,
/// 2 blue, 3 luminance). The plane must have the image's size.
void FillChannelPlane(const ChannelPlane& plane, const CurrentImageData& image,
                      std::uint16_t channel);

/// Writes `count` values of one channel from value `first` on (pixel `first`
/// of the image in storage order) to `out` as a FITS file stores them: each
/// value minus 32768 as a big-endian signed 16-bit integer, so that the bytes
/// are those of the file's data unit.
void FillFitsData(std::uint16_t* out, const CurrentImageData& image, std::uint16_t channel,
                  std::size_t first, std::size_t count);

/// Watches a run and may stop it. All calls come from the converting thread.
class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;
  /// The run has listed the folder: `total` files will be tried.
  virtual void OnRunStarted(int total) { (void)total; }
  /// File number `index` (from 1) of `total`, at `path`, is about to be converted.
  virtual void OnFileStarted(int index, int total, const std::string& path) {
    (void)index, (void)total, (void)path;
  }
  /// The file has been dealt with; `converted` when all four files were written.
  virtual void OnFileFinished(int index, const std::string& path, bool converted) {
    (void)index, (void)path, (void)converted;
  }
  /// Asked before each file, and every few tenths of a second while files
  /// are converted on worker threads; true starts no further file (those
  /// under way are finished).
  virtual bool StopRequested() { return false; }
};

/// What a run did.
struct ConversionSummary {
  int listed = 0;       ///< files the folder listing gave
  int converted = 0;    ///< files whose four FITS files were all written
  int failed = 0;       ///< files not decoded, or with a channel file not written
  int skipped = 0;      ///< names passed over because nothing stands before ".jpg"
  int sameOutput = 0;   ///< files whose output names an earlier file of the run has
  int passedOver = 0;   ///< files beyond the limit of names per run
  int notStarted = 0;   ///< files of the run's list never started (stop or full disk)
  int upToDate = 0;     ///< files left alone by an update run: their output is up to date
  int fitsWritten = 0;  ///< FITS files written
  /// Photos whose date and time could not be made UTC (no offset known):
  /// their files have no DATE-OBS. Counted among the converted photos, and
  /// only with camera data.
  int withoutUtcOffset = 0;
  bool stopped = false;      ///< the observer ended the run
  bool diskFull = false;     ///< the run ended early because the disk is full
  bool interrupted = false;  ///< an exception ended the run early
  /// True when every listed file was converted into its four files, or
  /// its four files were up to date.
  bool AllConverted() const {
    return failed == 0 && skipped == 0 && sameOutput == 0 && passedOver == 0 && notStarted == 0 &&
           !stopped && !diskFull && !interrupted && converted + upToDate == listed;
  }
};

/// How a run goes beyond its folder and names.
struct ConversionOptions {
  /// Files converted at once. Above 1, files are converted on worker threads;
  /// the files written are the same, and messages and observer calls still
  /// come from the calling thread in list order. 1 converts every file on the
  /// calling thread, each message shown as it arises.
  int jobs = 1;
  /// Most names a run takes from the file list; 0 takes them all.
  int maxFiles = kMaxNamesPerRun;
  /// Leaves alone every file whose output is up to date (see PlanConversion).
  bool update = false;
  /// Added to the message about files passed over (how to take more).
  std::string limitAdvice;
  /// Asked by every converting thread before it starts a file; true starts
  /// no further file, as the observer's StopRequested does. Called from
  /// several threads at once: it must be safe to (an atomic flag, say).
  std::function<bool()> stopRequested;
  /// With a value, each photo's EXIF block is read and its camera data
  /// written into the header of its files (MakeCameraCards); a photo whose
  /// camera data cannot be read in part or in full gets one message.
  std::optional<CameraCardSettings> camera;
  /// Cards written into every file, after the camera's, in this order.
  std::vector<HeaderCard> cards;
};

/// One file of a run's list and what the run does with it.
struct PlannedFile {
  enum class Action {
    kConvert,      ///< decoded and written
    kNoBaseName,   ///< nothing before ".jpg": there is no name to write under
    kSameOutput,   ///< an earlier file of the run has the same output names
    kUpToDate,     ///< an update run leaves it alone: its four files are up to date
  };
  std::string listed;   ///< the path as listed, by which the file is opened
  std::string name;     ///< its file name, lower-cased
  Action action = Action::kConvert;
  std::string earlier;  ///< kSameOutput: the listed path of that earlier file
};

/// What a run will do, worked out from the folder's listing before anything
/// is written.
struct ConversionPlan {
  int listed = 0;                       ///< files the folder listing gave
  std::vector<PlannedFile> files;       ///< the files taken, in name order
  std::vector<std::string> passedOver;  ///< listed paths beyond the limit, in order
};

/// Lists `jpegFolder` and takes its names as a run does: in name order, at
/// most `maxFiles` of them (0: all), marking the files that cannot be
/// converted. With `update`, a file whose four FITS files all exist, are
/// complete (FitsFileIsComplete) and were modified after it is marked up to
/// date and does not count toward `maxFiles`. Reads the folder and the FITS
/// headers only; writes nothing.
ConversionPlan PlanConversion(const std::string& prefix, const std::string& fitsPath,
                              const std::string& jpegFolder, int maxFiles = kMaxNamesPerRun,
                              bool update = false);

/// Converts the "*.jpg" files of `jpegFolder` (at most options.maxFiles) into
/// FITS files below `fitsPath`, prefixing every base name with `prefix`.
/// Failures are shown as messages and the run goes on with the next channel
/// or file; a full disk ends the run after one message.
ConversionSummary ConvertFolder(std::string prefix, std::string fitsPath, std::string jpegFolder,
                                ConversionObserver* observer, const ConversionOptions& options);

/// ConvertFolder with `jobs` files at once and the default limit.
///
/// With several jobs, no file starts while a message is being shown: each
/// message holds the run until it is dismissed, as with one job.
ConversionSummary ConvertFolder(std::string prefix, std::string fitsPath, std::string jpegFolder,
                                ConversionObserver* observer = nullptr, int jobs = 1);

/// True when CFITSIO was built thread-safe (unless a test pretends
/// otherwise); otherwise runs convert one file at a time whatever their
/// options say.
bool FitsWriterIsThreadSafe();

/// Files converted at once by default: one per processor, at least one.
int DefaultJobs();

/// Takes the first line off the file list text `list` and returns its file
/// name lower-cased (ASCII letters only), or an empty string when the list is
/// empty or the line's name does not end in ".jpg". `listedPath` receives the
/// line as listed, by which the file is opened.
std::string TakeNextJpegName(std::string& list, std::string* listedPath = nullptr);

/// The output path of one channel: fitsPath ("." when empty), "/X/X_" for
/// channel letter X, `outName` without its final ".jpg", and ".fit".
void BuildChannelFitsPath(std::string fitsPath, std::string outName, ChannelIndex channel,
                          std::string& channelPath);

/// The hidden name under which the file of `channelPath` is written before it
/// takes its final name: "." + its name + ".part", in the same folder.
std::string TemporaryFitsPath(const std::string& channelPath);

/// Writes one channel of the current image as a FITS file, replacing any
/// earlier file of that path. The file is written under its temporary name
/// and then renamed, so an earlier file stays whole until the new one is
/// complete. Shows the failure box naming the failing library call and
/// leaves no unfinished file; true when the file was written. The data is
/// made and written band by band, each band in the plane's first values
/// (so that it is still in the processor's cache when the kernel copies
/// it): afterwards the plane holds the last band, not the whole channel.
/// When `diskFull` is given and the write fails because the file system or
/// the user's quota is full, no box is shown: `*diskFull` receives the output
/// path and the system's words, for the caller to end the run. `additions`
/// gives EXPOSURE another value and adds cards after it; the header is
/// written whole before the data unit, whatever records it takes.
bool WriteChannelFits(std::string fitsPath, std::string outName, const ChannelPlane& plane,
                      std::uint16_t channel, std::string* diskFull = nullptr,
                      const HeaderAdditions* additions = nullptr);

/// True when `path` is a regular file holding one complete FITS image as the
/// writer makes them: a two-axis 16-bit image whose file is exactly as long
/// as its header and its data unit padded to whole 2880-byte records. Reads
/// the header only, never the data.
bool FitsFileIsComplete(const std::string& path);

/// Creates every missing folder along `path` ('/' separates folders); false
/// when one cannot be created. An existing file counts as present.
bool CreateDirectoryTree(const std::string& path);

/// Creates the channel folders L, R, G and B below `fitsPath` ("." when
/// empty), in that order; false when any of them could not be made.
bool CreateChannelFolders(std::string fitsPath);
