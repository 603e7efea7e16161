// Batch conversion: every JPEG file of a folder becomes four FITS files, one
// each for red, green, blue and luminance, below a FITS path.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/header_cards.h"
#include "convert/job.h"
#include "convert/problem.h"
#include "jpeg/decoder.h"

namespace orvane {

/// Watches a run, is told of its problems, and may stop it. Every call comes
/// from the thread that called ConvertFolder.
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
  /// Something went wrong. Problems come in the order of the files, and for
  /// one file in the order they arose, whatever the number of jobs; the run
  /// waits until this returns (no file starts meanwhile), so a program may
  /// hold it while a person reads the problem.
  virtual void OnProblem(const Problem& problem) { (void)problem; }
  /// Asked before each file, and every tenth of a second while the run
  /// waits for one; true starts no further file (those under way are
  /// finished).
  virtual bool StopRequested() { return false; }
};

/// What a run did.
struct ConversionSummary {
  int listed = 0;     ///< files the folder listing gave
  int converted = 0;  ///< files whose four FITS files were all written
  /// Files that ended before their image did: their four FITS files were
  /// written (the rows the file lacks as the JPEG library makes them), but
  /// they are not counted as converted.
  int incomplete = 0;
  /// Files not decoded or changing while read, or with a channel file not written.
  int failed = 0;
  int skipped = 0;     ///< passed over: nothing before ".jpg", or no regular file
  int sameOutput = 0;  ///< files whose output names an earlier file of the run has
  int passedOver = 0;  ///< files beyond the limit of names per run
  /// Files of the run's list never started (stop, full disk, output unwritable).
  int notStarted = 0;
  /// Files left alone by an update run: their output is up to date, or
  /// another program edited it (each such file gets a notice).
  int upToDate = 0;
  int fitsWritten = 0;  ///< FITS files written
  /// Photos whose date and time could not be made UTC (no offset known):
  /// their files have no DATE-OBS. Counted among the converted photos, and
  /// only with camera data.
  int withoutUtcOffset = 0;
  /// Photos whose FITS files were written but could not be given the
  /// photo's time (a file system that does not allow it), and why (the
  /// first error number): one notice says so at the end.
  int timesNotKept = 0;
  int timeError = 0;
  bool unreadable = false;  ///< the folder could not be listed
  bool stopped = false;     ///< the observer or the options ended the run
  bool diskFull = false;    ///< the run ended early because the disk is full
  /// The run ended early because the FITS files cannot be written at all (a
  /// folder that cannot be written, is missing or is no folder).
  bool outputUnwritable = false;
  bool interrupted = false;  ///< an exception ended the run early
  /// True when every listed file was converted into its four files, or
  /// its four files were up to date.
  bool AllConverted() const {
    return failed == 0 && incomplete == 0 && skipped == 0 && sameOutput == 0 && passedOver == 0 &&
           notStarted == 0 && !unreadable && !stopped && !diskFull && !outputUnwritable &&
           !interrupted && converted + upToDate == listed;
  }
  /// Adds the counts of a later run: the numbers are summed, an early end of
  /// either is kept, and `timeError` stays the first run's that had one.
  void Add(const ConversionSummary& run);
};

/// One file of a run's list and what the run does with it.
struct PlannedFile {
  enum class Action {
    kConvert,     ///< decoded and written
    kNoBaseName,  ///< nothing before ".jpg": there is no name to write under
    kNotAFile,    ///< no regular file (a named pipe, a link to nothing...): passed over
    kSameOutput,  ///< an earlier file of the run has the same output names
    kUpToDate,    ///< an update run leaves it alone: its four files are up to date
    kEdited,      ///< an update run leaves it alone: another program edited one of its files
  };
  std::string listed;  ///< the folder, '/' and the name as stored: the file is opened by it
  std::string name;    ///< its file name, lower-cased (ASCII letters only)
  Action action = Action::kConvert;
  std::string earlier;   ///< kSameOutput: the listed path of that earlier file
  std::string notAFile;  ///< kNotAFile: what it is ("a named pipe", ...)
  std::string edited;    ///< kEdited: the FITS file that was edited
  std::string foreign;   ///< kEdited: the keyword of a card in it that the run does not write
};

/// What a run will do, worked out from the folder's listing before anything
/// is written.
struct ConversionPlan {
  int listed = 0;                       ///< files the folder listing gave
  std::vector<PlannedFile> files;       ///< the files taken, in name order
  std::vector<std::string> passedOver;  ///< listed paths beyond the limit, in order
  std::string listError;                ///< why the folder could not be listed, or empty
};

/// Lists the job's folder and takes its names as a run does: in name order,
/// at most options.maxFiles of them (0: all), marking the files that cannot
/// be converted. With options.update, a file is up to date when its four
/// FITS files were made from it as it is now, with these options: each is
/// complete (FitsFileIsComplete) in the options' sample format, has kept the
/// photo's modification time (KeptTheTimeOf), which a run gives the files of
/// every photo it converts whole, and holds exactly the header records this
/// run would write (the photo's size, its camera data and the own cards
/// included; the HISTORY card may name another program or version). A file
/// holding a card that this run would not write was edited by another
/// program: the photo is marked edited and left alone. Neither counts toward
/// maxFiles. Reads the folder, the photos' headers and the FITS headers
/// only; writes nothing. With `takes`, only the names it accepts are listed,
/// as if the folder held no others.
ConversionPlan PlanConversion(const ConversionJob& job,
                              const std::function<bool(std::string_view)>& takes = {});

/// Converts the "*.jpg" files of the job's folder (at most options.maxFiles)
/// into FITS files below its FITS path, prefixing every base name with its
/// prefix. The channel folders are made first (CreateChannelFolders) when
/// there is anything to write. Problems go to the observer (if any) and the
/// run goes on with the next channel or file; a full disk, or output that
/// cannot be written at all (checked before the first photo is decoded, and
/// on every failed write), ends the run after one problem. Temporary files
/// that earlier runs left in the channel folders are removed first, never
/// those of a live run.
ConversionSummary ConvertFolder(const ConversionJob& job, ConversionObserver* observer);

/// The problem a run reports for what the decoder said about the photo at
/// `path`.
Problem DecoderProblem(const std::string& path, const DecoderMessage& message);

/// The cards a photo's files get beyond those every file has: its camera's,
/// made from `camera` when the options ask for camera data (with what could
/// not be read of them, and whether a UTC offset was missing), then the
/// run's own cards, in order. `fileName` is named in the HISTORY card.
CameraCards PhotoHeader(const CameraData& camera, const std::string& fileName,
                        const ConversionOptions& options);

/// Files converted at once by default: one per processor, at least one.
int DefaultJobs();

}  // namespace orvane
