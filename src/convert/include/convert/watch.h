// Watching folders: the photos that are there are converted as an update run
// converts them, then every photo that lands, or is replaced, as soon as it
// is whole. For a night at the telescope: a tethered camera, an all-sky
// camera, a card copying in over Wi-Fi.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/job.h"
#include "platform/folder_watch.h"

namespace orvane {

/// How folders are watched. The defaults are the program's; tests shorten
/// them.
struct WatchSettings {
  /// Above zero, every folder is polled at this interval instead of the
  /// system telling of its changes.
  std::chrono::milliseconds poll{0};
  /// The interval of folders that are polled because the system cannot tell
  /// of their changes (network and FUSE file systems, the system's limits).
  std::chrono::milliseconds fallbackPoll{std::chrono::seconds(2)};
  /// A photo whose writer has not been seen closing it (or renaming it into
  /// the folder) is taken once its size and time have stayed the same this
  /// long.
  std::chrono::milliseconds settle{std::chrono::seconds(2)};
  /// A photo that does not decode whole (cut short, no JPEG file) is tried
  /// again until it has stayed unchanged this long; then it is reported,
  /// once, and not converted.
  std::chrono::milliseconds giveUp{std::chrono::seconds(60)};
  /// How often each folder is checked to be still the one watched (not
  /// removed, replaced or unmounted) and the machine not to have slept.
  std::chrono::milliseconds check{std::chrono::seconds(2)};
  /// When no photo has come for this long, the memory kept for photos is
  /// given back.
  std::chrono::milliseconds trimAfter{std::chrono::seconds(30)};
};

/// How one folder is watched.
struct WatchedFolder {
  std::string folder;  ///< the job's folder
  platform::WatchMethod method = platform::WatchMethod::kNotifications;
  std::chrono::milliseconds interval{0};  ///< kPolling: how often it is listed
  /// kPolling without being asked to: why ("the folder is on a nfs file
  /// system, ..."); empty otherwise.
  std::string why;
};

/// Follows a watch: a run's observer (every photo's start, problems and end,
/// and StopRequested, which ends the watch), told also when a folder begins
/// to be watched and when it is looked at whole again.
class WatchObserver : public ConversionObserver {
 public:
  /// The photos that were in the folder are dealt with, and from now on it
  /// is watched as `watched` says; told again when the folder came back or
  /// is watched another way.
  virtual void OnWatching(const WatchedFolder& watched) { (void)watched; }
  /// Every photo of `folder` is looked at again because of `why` (changes
  /// were lost, the folder came back, the machine woke from sleep).
  virtual void OnRescan(const std::string& folder, const std::string& why) {
    (void)folder, (void)why;
  }
};

/// Converts the "*.jpg" files of each job's folder as an update run does
/// (names beginning with '.' left out, no limit of files), then watches the
/// folders and converts every such file that lands or is replaced, once it
/// is whole: when its writer closed it or renamed it into the folder, or its
/// size and time stayed the same for settings.settle, and it decodes to its
/// end. A photo that does not decode whole is never written: it is tried
/// again while it changes and for settings.giveUp after, then reported once
/// (the decoder's problems and one of the watch's own) and counted as not
/// converted. A photo whose FITS files are up to date is left alone without
/// a word, so that one arrival is converted once however many changes it
/// makes. Lost changes, a folder that comes back and a machine that woke from
/// sleep lead to a look at every photo, which converts what was missed.
///
/// Every photo tried after the first pass is told to `observer` as a run's
/// file is (OnFileStarted, its problems, OnFileFinished). The watch ends when
/// the observer or the job's options ask to stop (the photos under way are
/// finished), or when a full disk, output that cannot be written or an error
/// ends a run. Returns one summary per job: the first pass and every photo
/// since, the photos left alone by the first pass counted as up to date.
std::vector<ConversionSummary> WatchFolders(const std::vector<ConversionJob>& jobs,
                                            WatchObserver* observer,
                                            const WatchSettings& settings = {});

}  // namespace orvane
