#include "convert/watch.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jpeg/decoder.h"
#include "planned_run.h"
#include "platform/files.h"
#include "platform/folder_watch.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "scan/jpeg_listing.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;
using platform::FolderChange;
using std::chrono::milliseconds;

// How often the watch asks whether to stop while nothing happens.
constexpr milliseconds kStopPoll{200};
// The longest pause between two tries of a photo that does not decode whole.
constexpr milliseconds kLongestRetry{15000};
// A jump of the time the machine spent asleep beyond this is a sleep.
constexpr std::int64_t kSleepNs = 1'000'000'000;

// Names that are no photo of the night: hidden files, as the temporary files
// of copies (rsync's ".name.XXXXXX") and of other programs are.
bool Hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

bool IsPhotoName(std::string_view name) {
  return !Hidden(name) && platform::EndsWithIgnoringCase(name, ".jpg");
}

std::string SecondsText(milliseconds span) {
  const long long seconds = (span.count() + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// One photo that changed and is not dealt with yet.
struct Pending {
  platform::FileStamp stamp;  // as last seen
  bool stamped = false;
  bool whole = false;             // closed by its writer or renamed into the folder
  Clock::time_point due;          // when to look at it next
  Clock::time_point changed;      // when it was last seen to change
  int tries = 0;                  // decodes that did not give the whole photo
  std::vector<Problem> problems;  // of the last of them
};

// One job's folder and its watch.
struct Folder {
  const ConversionJob* job = nullptr;
  int watch = -1;  // the FolderWatcher's number; -1 while the folder is gone
  platform::FolderIdentity identity;
  bool watched = false;   // there and watched
  bool finished = false;  // no longer watched at all (it could not be read at the start)
  std::string rescan;     // why every photo is to be looked at again; empty: no need
  WatchedFolder how;
  std::map<std::string, Pending> pending;  // by file name
  // Photos reported as not whole, as they were then: a look at every photo
  // does not try them again until they change.
  std::map<std::string, platform::FileStamp> givenUp;
  ConversionSummary summary;
  bool timesTold = false;  // the notice about files whose times were not kept
};

class Watch {
 public:
  Watch(const std::vector<ConversionJob>& jobs, WatchObserver* observer,
        const WatchSettings& settings)
      : observer_(observer), settings_(settings) {
    folders_.resize(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) folders_[i].job = &jobs[i];
  }

  std::vector<ConversionSummary> Run() {
    // The watches start before the first pass, so that nothing landing
    // meanwhile is missed.
    for (Folder& folder : folders_) StartWatching(folder, true);
    for (Folder& folder : folders_) {
      if (Stopping() || Ended()) break;
      FirstPass(folder);
    }
    if (!Stopping() && !Ended()) {
      for (Folder& folder : folders_) {
        if (folder.watched && observer_ != nullptr) observer_->OnWatching(folder.how);
      }
      Loop();
    }
    for (Folder& folder : folders_) Unfinished(folder);
    std::vector<ConversionSummary> summaries;
    for (Folder& folder : folders_) {
      if (stopped_) folder.summary.stopped = true;
      summaries.push_back(folder.summary);
    }
    return summaries;
  }

 private:
  void Tell(const Problem& problem) {
    if (observer_ != nullptr) observer_->OnProblem(problem);
  }

  Problem Own(const std::string& file, std::string text, Severity severity) const {
    return Problem{file, ProblemKind::kProgram, severity, std::move(text), {}};
  }

  bool Stopping() {
    if (stopped_) return true;
    for (const Folder& folder : folders_) {
      const auto& stop = folder.job->options.stopRequested;
      if (stop && stop()) stopped_ = true;
    }
    if (observer_ != nullptr && observer_->StopRequested()) stopped_ = true;
    return stopped_;
  }

  // A full disk, output that cannot be written or an error ended a run: the
  // watch ends too.
  bool Ended() const {
    return std::any_of(folders_.begin(), folders_.end(), [](const Folder& folder) {
      return folder.summary.diskFull || folder.summary.outputUnwritable ||
             folder.summary.interrupted;
    });
  }

  std::string PathOf(const Folder& folder, const std::string& name) const {
    return ListedPath(folder.job->jpegFolder, name);
  }

  // Starts the folder's watch; false (with a problem told, unless `quiet`)
  // when the folder cannot be watched.
  bool StartWatching(Folder& folder, bool tellFailure) {
    const std::string& path = folder.job->jpegFolder;
    const platform::WatchStart start =
        watcher_.Watch(path, IsPhotoName, settings_.poll, settings_.fallbackPoll);
    if (start.folder < 0) {
      if (tellFailure) {
        Tell(Own(path,
                 "The folder cannot be watched (" + platform::ErrorText(start.error) +
                     "); the photos that land in it are not converted.",
                 Severity::kError));
      }
      return false;
    }
    folder.watch = start.folder;
    folder.watched = true;
    if (!platform::GetFolderIdentity(path, folder.identity)) folder.identity = {};
    folder.how =
        WatchedFolder{path, start.method,
                      start.method == platform::WatchMethod::kPolling
                          ? (settings_.poll.count() > 0 ? settings_.poll : settings_.fallbackPoll)
                          : milliseconds(0),
                      start.why};
    return true;
  }

  void StopWatching(Folder& folder) {
    if (folder.watch >= 0) watcher_.Unwatch(folder.watch);
    folder.watch = -1;
    folder.watched = false;
    folder.pending.clear();
  }

  RunSettings SettingsFor(Folder& folder) {
    RunSettings run;
    run.notWhole = [this, &folder](const PlannedFile& file, std::vector<Problem> problems) {
      NotWhole(folder, file, std::move(problems));
    };
    run.reportTimesNotKept = false;  // once for the whole watch
    run.trimMemory = false;          // the next photo is likely of the same size
    return run;
  }

  // Counts a run of the folder's and says, once, that times were not kept.
  void Count(Folder& folder, const ConversionSummary& run) {
    folder.summary.Add(run);
    if (run.timesNotKept > 0 && !folder.timesTold) {
      folder.timesTold = true;
      Tell(TimesNotKeptProblem(*folder.job, run));
    }
    if (run.listed > 0) lastPhoto_ = Clock::now(), trimmed_ = false;
  }

  // The photos that are there: as an update run takes them.
  void FirstPass(Folder& folder) {
    const ConversionJob& job = *folder.job;
    RunSettings run = SettingsFor(folder);
    const ConversionSummary summary = ConvertPlan(
        job, [&job] { return PlanConversion(job, IsPhotoName); }, observer_, run);
    Count(folder, summary);
    if (summary.unreadable) {
      StopWatching(folder);
      folder.finished = true;
    }
  }

  // Every photo of the folder again, but those under way and those given up
  // on that have not changed since.
  void Rescan(Folder& folder) {
    const std::string why = std::move(folder.rescan);
    folder.rescan.clear();
    if (observer_ != nullptr) observer_->OnRescan(folder.job->jpegFolder, why);
    const ConversionJob& job = *folder.job;
    const auto takes = [&folder](std::string_view name) {
      return IsPhotoName(name) && folder.pending.find(std::string(name)) == folder.pending.end();
    };
    RunSettings run = SettingsFor(folder);
    run.countLeftAlone = false;
    run.reportEdited = false;
    const ConversionSummary summary = ConvertPlan(
        job,
        [&] {
          ConversionPlan plan = PlanConversion(job, takes);
          std::erase_if(plan.files, [&](const PlannedFile& file) {
            const auto given = folder.givenUp.find(std::string(platform::FileNameOf(file.listed)));
            platform::FileStamp now;
            return given != folder.givenUp.end() && platform::GetFileStamp(file.listed, now) &&
                   now == given->second;
          });
          plan.listed = static_cast<int>(plan.files.size());
          return plan;
        },
        observer_, run);
    Count(folder, summary);
  }

  // Converts the photos `names` of the folder: each as an update run would
  // within the folder, its output names checked against the photos of the
  // same names in another letter case.
  void Convert(Folder& folder, const std::vector<std::string>& names) {
    const ConversionJob& job = *folder.job;
    std::set<std::string> lowered;
    std::set<std::string> paths;
    for (const std::string& name : names) {
      lowered.insert(platform::AsciiLower(name));
      paths.insert(PathOf(folder, name));
    }
    const auto takes = [&lowered](std::string_view name) {
      return IsPhotoName(name) && lowered.count(platform::AsciiLower(std::string(name))) != 0;
    };
    handedBack_.clear();
    RunSettings run = SettingsFor(folder);
    run.countLeftAlone = false;
    run.removeStale = false;
    const ConversionSummary summary = ConvertPlan(
        job,
        [&] {
          ConversionPlan plan = PlanConversion(job, takes);
          std::erase_if(plan.files,
                        [&](const PlannedFile& file) { return paths.count(file.listed) == 0; });
          plan.listed = static_cast<int>(plan.files.size());
          return plan;
        },
        observer_, run);
    // Those not handed back as not whole are dealt with.
    for (const std::string& name : names) {
      if (handedBack_.count(name) == 0) folder.pending.erase(name);
    }
    Count(folder, summary);
  }

  // A photo that did not decode whole: tried again after a while, or given
  // up on once it has stayed unchanged for settings.giveUp.
  void NotWhole(Folder& folder, const PlannedFile& file, std::vector<Problem> problems) {
    const std::string name(platform::FileNameOf(file.listed));
    handedBack_.insert(name);
    const Clock::time_point now = Clock::now();
    const bool known = folder.pending.count(name) != 0;
    Pending& pending = folder.pending[name];
    if (!known) pending.changed = now;
    platform::FileStamp stamp;
    if (!platform::GetFileStamp(file.listed, stamp)) {
      folder.pending.erase(name);  // gone: nothing to convert
      return;
    }
    if (pending.stamped && !(stamp == pending.stamp)) pending.changed = now;
    pending.stamp = stamp;
    pending.stamped = true;
    pending.whole = false;
    pending.problems = std::move(problems);
    ++pending.tries;
    milliseconds wait = settings_.settle * (1 << std::min(pending.tries - 1, 4));
    if (wait > kLongestRetry) wait = kLongestRetry;
    if (wait < milliseconds(100)) wait = milliseconds(100);
    pending.due = now + wait;
  }

  void GiveUp(Folder& folder, const std::string& name, Pending& pending) {
    const std::string path = PathOf(folder, name);
    for (const Problem& problem : pending.problems) Tell(problem);
    Tell(Own(path,
             "The photo has not decoded whole in the " + SecondsText(settings_.giveUp) +
                 " since it last changed: it is not converted. It is tried again when it changes.",
             Severity::kError));
    if (observer_ != nullptr) observer_->OnFileFinished(0, path, false);
    ++folder.summary.listed;
    ++folder.summary.failed;
    folder.givenUp[name] = pending.stamp;
  }

  // The watch ends: each photo seen landing and not yet taken (still being
  // written, or not whole yet) is named and counted as not converted, so
  // that none is left out of the night's summary in silence.
  void Unfinished(Folder& folder) {
    for (auto& [name, pending] : folder.pending) {
      const std::string path = PathOf(folder, name);
      if (!platform::PathExists(path)) continue;
      for (const Problem& problem : pending.problems) Tell(problem);
      Tell(Own(path,
               "The watch ended before the photo was whole or had stopped changing: it is not "
               "converted; a later run converts it.",
               Severity::kError));
      if (observer_ != nullptr) observer_->OnFileFinished(0, path, false);
      ++folder.summary.listed;
      ++folder.summary.failed;
    }
    folder.pending.clear();
  }

  void Gone(Folder& folder) {
    StopWatching(folder);
    Tell(Own(folder.job->jpegFolder,
             "The folder is gone (removed, renamed or unmounted); the photos in it are "
             "converted once it is back.",
             Severity::kNotice));
  }

  void Apply(const FolderChange& change) {
    const auto found = std::find_if(folders_.begin(), folders_.end(), [&](const Folder& folder) {
      return folder.watched && folder.watch == change.folder;
    });
    if (found == folders_.end()) return;
    Folder& folder = *found;
    const Clock::time_point now = Clock::now();
    switch (change.kind) {
      case FolderChange::Kind::kLost:
        folder.rescan = "changes were lost (the system's queue of changes overflowed)";
        return;
      case FolderChange::Kind::kFolderGone:
        folder.watch = -1;  // that watch has ended
        Gone(folder);
        return;
      case FolderChange::Kind::kRemoved:
        folder.pending.erase(change.name);
        folder.givenUp.erase(change.name);
        return;
      case FolderChange::Kind::kClosed:
      case FolderChange::Kind::kMovedIn: {
        Pending& pending = folder.pending[change.name];
        pending.whole = true;
        pending.changed = now;
        pending.due = now;
        folder.givenUp.erase(change.name);
        return;
      }
      case FolderChange::Kind::kAttributes: {
        // New times or permissions change no byte: a photo being written
        // stays so, any other is taken as it is.
        const bool known = folder.pending.count(change.name) != 0;
        Pending& pending = folder.pending[change.name];
        if (!known) pending.whole = true;
        pending.changed = now;
        pending.due = pending.whole ? now : now + settings_.settle;
        folder.givenUp.erase(change.name);
        return;
      }
      case FolderChange::Kind::kWritten: {
        Pending& pending = folder.pending[change.name];
        pending.whole = false;
        pending.changed = now;
        pending.due = now + settings_.settle;
        pending.stamped = platform::GetFileStamp(PathOf(folder, change.name), pending.stamp);
        folder.givenUp.erase(change.name);
        return;
      }
    }
  }

  // Looks at the folder's photos that are due: those whole (or settled) are
  // converted, the others wait on.
  void TakeDue(Folder& folder) {
    const Clock::time_point now = Clock::now();
    std::vector<std::string> ready;
    for (auto it = folder.pending.begin(); it != folder.pending.end();) {
      const std::string& name = it->first;
      Pending& pending = it->second;
      if (now < pending.due) {
        ++it;
        continue;
      }
      const std::string path = PathOf(folder, name);
      platform::FileStamp stamp;
      if (!platform::GetFileStamp(path, stamp)) {
        // Gone, or no regular file: the plan names the latter.
        if (platform::PathExists(path)) ready.push_back(name);
        it = folder.pending.erase(it);
        continue;
      }
      const bool same = pending.stamped && stamp == pending.stamp;
      if (!pending.whole && !same) {
        // Still changing: it must stay as it is for the settle time.
        pending.stamp = stamp;
        pending.stamped = true;
        pending.changed = now;
        pending.due = now + settings_.settle;
        ++it;
        continue;
      }
      if (pending.tries > 0 && same && now - pending.changed >= settings_.giveUp) {
        GiveUp(folder, name, pending);
        it = folder.pending.erase(it);
        continue;
      }
      // Read too soon after its last write, the decoder would read it twice.
      const std::int64_t wait = SettledAt(stamp) - platform::NowNanoseconds();
      if (wait > 0) {
        pending.stamp = stamp;
        pending.stamped = true;
        pending.due = now + std::min<std::chrono::nanoseconds>(std::chrono::nanoseconds(wait),
                                                               std::chrono::seconds(3));
        ++it;
        continue;
      }
      pending.stamp = stamp;
      pending.stamped = true;
      ready.push_back(name);
      ++it;
    }
    if (!ready.empty()) Convert(folder, ready);
  }

  // Is each folder still the one watched, and has the machine slept?
  void CheckFolders() {
    const std::int64_t suspended = platform::SuspendedNanoseconds();
    const bool slept = suspended - suspended_ > kSleepNs;
    suspended_ = suspended;
    for (Folder& folder : folders_) {
      if (folder.finished) continue;
      const std::string& path = folder.job->jpegFolder;
      platform::FolderIdentity identity;
      const bool there = platform::GetFolderIdentity(path, identity);
      if (folder.watched) {
        if (!there) {
          // Gone without a word from the system (a polled folder, a lazy
          // unmount).
          Gone(folder);
        } else if (!(identity == folder.identity)) {
          StopWatching(folder);
          if (StartWatching(folder, false)) {
            folder.rescan = "the folder was replaced (made again, or a disk mounted there)";
            if (observer_ != nullptr) observer_->OnWatching(folder.how);
          }
        } else if (slept) {
          folder.rescan = "the machine woke from sleep";
        }
      } else if (there && StartWatching(folder, false)) {
        folder.rescan = "the folder is back";
        if (observer_ != nullptr) observer_->OnWatching(folder.how);
      }
    }
  }

  // The moment the loop must look at things again.
  Clock::time_point NextWake(Clock::time_point now) const {
    Clock::time_point wake = std::min(now + kStopPoll, nextCheck_);
    for (const Folder& folder : folders_) {
      for (const auto& [name, pending] : folder.pending) wake = std::min(wake, pending.due);
    }
    if (!trimmed_) wake = std::min(wake, lastPhoto_ + settings_.trimAfter);
    return std::max(wake, now);
  }

  void Loop() {
    suspended_ = platform::SuspendedNanoseconds();
    nextCheck_ = Clock::now() + settings_.check;
    lastPhoto_ = Clock::now();
    std::vector<FolderChange> changes;
    while (!Stopping() && !Ended()) {
      const Clock::time_point now = Clock::now();
      changes.clear();
      watcher_.Wait(std::chrono::duration_cast<milliseconds>(NextWake(now) - now) + milliseconds(1),
                    changes);
      for (const FolderChange& change : changes) Apply(change);
      if (Clock::now() >= nextCheck_) {
        CheckFolders();
        nextCheck_ = Clock::now() + settings_.check;
      }
      for (Folder& folder : folders_) {
        if (Stopping() || Ended()) break;
        if (!folder.watched) continue;
        if (!folder.rescan.empty()) Rescan(folder);
        if (Stopping() || Ended()) break;
        TakeDue(folder);
      }
      // A quiet night: give back the memory kept for photos.
      if (!trimmed_ && Clock::now() - lastPhoto_ >= settings_.trimAfter) {
        platform::TrimLargeBlocks();
        trimmed_ = true;
      }
    }
  }

  WatchObserver* observer_;
  WatchSettings settings_;
  std::vector<Folder> folders_;
  platform::FolderWatcher watcher_;
  bool stopped_ = false;
  std::set<std::string> handedBack_;  // names a run handed back as not whole
  std::int64_t suspended_ = 0;
  Clock::time_point nextCheck_;
  Clock::time_point lastPhoto_ = Clock::now();
  bool trimmed_ = false;
};

}  // namespace

std::vector<ConversionSummary> WatchFolders(const std::vector<ConversionJob>& jobs,
                                            WatchObserver* observer,
                                            const WatchSettings& settings) {
  std::vector<ConversionJob> watched = jobs;
  for (ConversionJob& job : watched) {
    job.options.update = true;  // what is up to date is left alone
    job.options.maxFiles = 0;   // a night has no limit
  }
  return Watch(watched, observer, settings).Run();
}

}  // namespace orvane
