#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "convert/output_paths.h"
#include "jpeg/decoder.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "scan/jpeg_listing.h"

namespace orvane {
namespace {

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Hands problems of one file on: to the observer at once (one job), or into
// the file's record until the calling thread can pass them on in file order.
using Report = std::function<void(Problem)>;

// A problem of the program's own about `file`.
Problem Own(const std::string& file, std::string text, bool errorSign) {
  return Problem{file, ProblemKind::kProgram, errorSign, std::move(text), {}};
}

// Tells the observer of a problem. A problem that cannot be passed on because
// memory ran out is replaced by a short one that says so.
void Tell(ConversionObserver* observer, const Problem& problem) {
  if (observer == nullptr) return;
  try {
    observer->OnProblem(problem);
  } catch (const std::bad_alloc&) {
    observer->OnProblem(
        Own(problem.file, "Out of memory: a message about this file could not be shown.", true));
  }
}

// The problem about files beyond the per-run limit: how many, and the first
// of them, which is also the file it names.
Problem PassedOverProblem(const std::vector<std::string>& passedOver, int limit,
                          const std::string& advice) {
  std::string text = std::to_string(passedOver.size()) +
                     " more JPEG files were not converted: a run converts at most " +
                     std::to_string(limit) + " files.\nThe first file passed over is " +
                     FileNameOf(passedOver.front()) + ".";
  if (!advice.empty()) text += "\n" + advice;
  return Own(passedOver.front(), std::move(text), false);
}

// What became of one file.
struct FileOutcome {
  bool converted = false;    // all four channel files written
  bool incomplete = false;   // all four written, from a file that ended early
  bool skipped = false;      // not tried: nothing before ".jpg", or no regular file
  bool sameOutput = false;   // an earlier file has its output names: not tried
  int written = 0;           // channel files written
  // Set when a write failed in a way that every later file would meet too:
  // the disk is full, or the output cannot be written at all.
  enum class End { kNone, kDiskFull, kUnwritable } end = End::kNone;
  std::string endPath;       // the output file that could not be written
  std::string endWhy;        // what CFITSIO and the system said
  int endError = 0;          // the system's error number
  bool noUtcOffset = false;  // its camera data had a date and time but no UTC offset
};

void Count(const FileOutcome& outcome, ConversionSummary& summary) {
  summary.fitsWritten += outcome.written;
  if (outcome.noUtcOffset && outcome.converted) ++summary.withoutUtcOffset;
  if (outcome.converted) {
    ++summary.converted;
  } else if (outcome.incomplete) {
    ++summary.incomplete;
  } else if (outcome.skipped) {
    ++summary.skipped;
  } else if (outcome.sameOutput) {
    ++summary.sameOutput;
  } else {
    ++summary.failed;
  }
}

// Says why a file is not converted although it could be decoded.
Problem SameOutputProblem(const PlannedFile& file, const std::string& prefix) {
  const std::string base = OutputFileName(prefix, file.name);
  return Own(file.listed,
             FileNameOf(file.listed) +
                 " is not converted: its FITS files would have the same names as those of " +
                 FileNameOf(file.earlier) + " (L_" + base + ", R_" + base + ", G_" + base +
                 ", B_" + base + "), converted earlier in this run. Output names are lower-cased.",
             true);
}

// The header additions of one decoded photo: its camera's cards (saying
// once what could not be read of them) and the run's own cards.
HeaderAdditions MakeHeaderAdditions(const PlannedFile& file, const CameraData& camera,
                                    const ConversionOptions& options, FileOutcome& outcome,
                                    const Report& report) {
  HeaderAdditions additions;
  if (options.camera) {
    CameraCards made = MakeCameraCards(camera, FileNameOf(file.listed), *options.camera);
    if (!made.problem.empty()) {
      report(Problem{file.listed, ProblemKind::kExif, false, made.problem, {}});
    }
    outcome.noUtcOffset = made.noUtcOffset;
    additions = std::move(made.header);
  }
  additions.cards.insert(additions.cards.end(), options.cards.begin(), options.cards.end());
  return additions;
}

// A full disk or quota: the run cannot go on.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// A failure that every later file would meet too: the output folder cannot
// be written, is read-only, is no folder or is gone.
bool OutputIsUnwritable(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR ||
         error == ENOENT;
}

// Decodes one file and writes its four channel files.
FileOutcome ConvertOneFile(const PlannedFile& file, const std::string& prefix,
                           const std::string& fitsPath, const ConversionOptions& options,
                           FitsWriter& writer, const Report& report) {
  FileOutcome outcome;
  switch (file.action) {
    case PlannedFile::Action::kNoBaseName:
      outcome.skipped = true;
      report(Own(file.listed, "The file name has nothing before \".jpg\"; the file is passed over.",
                 false));
      return outcome;
    case PlannedFile::Action::kNotAFile:
      outcome.skipped = true;
      report(Own(file.listed, "Not a file but " + file.notAFile +
                                  "; it is passed over.",
                 false));
      return outcome;
    case PlannedFile::Action::kSameOutput:
      outcome.sameOutput = true;
      report(SameOutputProblem(file, prefix));
      return outcome;
    case PlannedFile::Action::kUpToDate:  // ConvertFolder leaves these out of the run
    case PlannedFile::Action::kConvert:
      break;
  }
  try {
    // The EXIF block is read only when its data is wanted.
    DecodedPhoto photo = DecodeJpegFile(file.listed, options.camera.has_value());
    for (Problem& problem : photo.problems) report(std::move(problem));
    if (photo.image.empty()) return outcome;  // the decoder has said why
    // Files made from the whole photo take its time, by which an update run
    // knows them; those of a photo that ended early do not, so that the
    // photo is converted again (and reported again) until it is whole.
    std::optional<platform::FileStamp> time;
    if (!photo.endedEarly) time = photo.source;
    const HeaderAdditions additions =
        MakeHeaderAdditions(file, photo.camera, options, outcome, report);
    const std::string outName = prefix + file.name;
    for (ChannelIndex channel : kChannelsInOrder) {
      const std::string path = ChannelFitsPath(fitsPath, outName, channel);
      const std::optional<WriteFailure> failure =
          writer.Write(photo.image, channel, path, additions, time, options.bitpix);
      if (!failure) {
        ++outcome.written;
      } else if (IsDiskFull(failure->error) || OutputIsUnwritable(failure->error)) {
        outcome.end = IsDiskFull(failure->error) ? FileOutcome::End::kDiskFull
                                                 : FileOutcome::End::kUnwritable;
        outcome.endPath = path;
        outcome.endWhy = failure->why;
        outcome.endError = failure->error;
        break;  // the other channels, and the other files, would fail the same way
      } else {
        report(Problem{file.listed, ProblemKind::kFail, false, failure->operation,
                       path + ": " + failure->why});
      }
    }
    outcome.incomplete = outcome.written == 4 && photo.endedEarly;
    outcome.converted = outcome.written == 4 && !photo.endedEarly;
  } catch (const std::bad_alloc&) {
    // Memory ran out for this file (a message text, a name): it is not
    // converted, and the next file may well fit.
    report(Own(file.listed, "Out of memory while converting this file; it is passed over.", true));
    return outcome;
  }
  return outcome;
}

// True when the observer or the run's options ask to start no further file.
bool StopAsked(ConversionObserver* observer, const std::function<bool()>& stopRequested) {
  return (observer != nullptr && observer->StopRequested()) || (stopRequested && stopRequested());
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The one problem of a run that a write ended: the disk is full, or the
// output cannot be written.
Problem EndProblem(const PlannedFile& file, const FileOutcome& outcome, int notConverted) {
  const std::string first =
      outcome.end == FileOutcome::End::kDiskFull
          ? "The disk is full: "
          : "The FITS files cannot be written into " + FolderOf(outcome.endPath) + " (" +
                std::strerror(outcome.endError) + "): ";
  Problem problem = Own(file.listed,
                        first + FileNameOf(file.listed) +
                            " could not be converted, and the run stops here.\n" +
                            std::to_string(notConverted) +
                            " JPEG files of this run were not converted; the FITS files "
                            "written before stay.",
                        true);
  problem.detail = outcome.endPath + ": " + outcome.endWhy;
  return problem;
}

// Marks the summary of a run that a write ended.
void NoteEnd(const FileOutcome& outcome, ConversionSummary& summary) {
  if (outcome.end == FileOutcome::End::kDiskFull) summary.diskFull = true;
  if (outcome.end == FileOutcome::End::kUnwritable) summary.outputUnwritable = true;
}

bool Ended(const ConversionSummary& summary) { return summary.diskFull || summary.outputUnwritable; }

// Converts the files one after another on the calling thread; each problem
// is passed on as it arises.
void ConvertInOrder(const std::vector<PlannedFile>& files, const std::string& prefix,
                    const std::string& fitsPath, ConversionObserver* observer,
                    const ConversionOptions& options, ConversionSummary& summary) {
  const int total = static_cast<int>(files.size());
  FitsWriter writer;
  const Report report = [observer](Problem problem) { Tell(observer, problem); };
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (StopAsked(observer, options.stopRequested)) {
      summary.stopped = true;
      summary.notStarted = total - static_cast<int>(index);
      return;
    }
    const int number = static_cast<int>(index) + 1;
    if (observer != nullptr) observer->OnFileStarted(number, total, files[index].listed);
    const FileOutcome outcome =
        ConvertOneFile(files[index], prefix, fitsPath, options, writer, report);
    Count(outcome, summary);
    if (outcome.end != FileOutcome::End::kNone) {
      NoteEnd(outcome, summary);
      summary.notStarted = total - number;
      Tell(observer, EndProblem(files[index], outcome,
                                total - summary.converted - summary.incomplete));
    }
    if (observer != nullptr) observer->OnFileFinished(number, files[index].listed, outcome.converted);
    if (Ended(summary)) return;
  }
}

// How often the calling thread asks the observer whether to stop while it
// waits for a worker.
constexpr auto kStopPollInterval = std::chrono::milliseconds(100);

// Converts the files on `jobs` worker threads. Results and problems are
// passed on in list order on the calling thread, as a one-thread run would
// pass them, and while the observer is told of a problem no worker starts a
// file: each problem holds the run until the observer returns. Stopping lets
// the files already started finish; so does a full disk or output that
// cannot be written, after which the problems of other files that met it
// too are left out: the one problem about it says all.
void ConvertInParallel(const std::vector<PlannedFile>& files, const std::string& prefix,
                       const std::string& fitsPath, int jobs, ConversionObserver* observer,
                       const ConversionOptions& options, ConversionSummary& summary) {
  const std::function<bool()>& stopRequested = options.stopRequested;
  struct Slot {
    FileOutcome outcome;
    std::vector<Problem> problems;
    std::exception_ptr error;
    bool done = false;
  };
  const int total = static_cast<int>(files.size());
  std::vector<Slot> slots(files.size());
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextFile = 0;
  bool stop = false;
  bool holding = false;  // a problem is being passed on: start nothing

  auto work = [&]() {
    FitsWriter writer;
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !holding || stop; });
        if (!stop && stopRequested) {
          lock.unlock();
          const bool asked = stopRequested();
          lock.lock();
          if (asked && !stop) {
            stop = true;
            changed.notify_all();  // the calling thread may wait for a file nobody takes now
          }
        }
        if (stop || nextFile >= files.size()) break;
        index = nextFile++;
      }
      Slot result;
      try {
        const Report keep = [&result](Problem problem) {
          result.problems.push_back(std::move(problem));
        };
        result.outcome = ConvertOneFile(files[index], prefix, fitsPath, options, writer, keep);
      } catch (...) {
        result.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        if (result.outcome.end != FileOutcome::End::kNone) stop = true;  // start nothing more
        slots[index] = std::move(result);
        slots[index].done = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::jthread> workers;
  const std::size_t workerCount = std::min<std::size_t>(static_cast<std::size_t>(jobs), files.size());
  for (std::size_t i = 0; i < workerCount; ++i) workers.emplace_back(work);

  auto stopWorkers = [&]() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
  };
  auto askObserver = [&]() {
    if (summary.stopped) return;
    if (StopAsked(observer, stopRequested)) {
      stopWorkers();
      summary.stopped = true;
    }
  };
  // Passes one file's problems on with every worker held, then asks whether
  // to stop before the workers may go on.
  auto tellHolding = [&](const std::vector<Problem>& problems) {
    if (problems.empty()) return;
    {
      std::lock_guard lock(mutex);
      holding = true;
    }
    for (const Problem& problem : problems) Tell(observer, problem);
    askObserver();
    {
      std::lock_guard lock(mutex);
      holding = false;
    }
    changed.notify_all();
  };
  try {
    for (std::size_t index = 0; index < files.size(); ++index) {
      askObserver();
      {
        std::lock_guard lock(mutex);
        if (stop && index >= nextFile) {  // never started
          summary.notStarted = total - static_cast<int>(index);
          if (!Ended(summary)) summary.stopped = true;
          break;
        }
      }
      const int number = static_cast<int>(index) + 1;
      if (observer != nullptr) observer->OnFileStarted(number, total, files[index].listed);
      Slot result;
      bool neverStarted = false;
      {
        std::unique_lock lock(mutex);
        while (!slots[index].done) {
          // A stop that came after the check above: no worker takes this file.
          if (stop && index >= nextFile) {
            neverStarted = true;
            break;
          }
          if (changed.wait_for(lock, kStopPollInterval) == std::cv_status::timeout) {
            lock.unlock();
            askObserver();
            lock.lock();
          }
        }
        if (!neverStarted) result = std::move(slots[index]);
      }
      if (neverStarted) {
        summary.notStarted = total - static_cast<int>(index);
        if (!Ended(summary)) summary.stopped = true;
        break;
      }
      if (result.error) std::rethrow_exception(result.error);
      const bool ending = result.outcome.end != FileOutcome::End::kNone;
      const bool firstEnd = ending && !Ended(summary);
      if (!ending || firstEnd) tellHolding(result.problems);
      Count(result.outcome, summary);
      if (firstEnd) {
        NoteEnd(result.outcome, summary);
        // Files already under way finish; count what they converted, so that
        // the problem can say how many were not.
        int convertedLater = 0;
        {
          std::unique_lock lock(mutex);
          for (std::size_t later = index + 1; later < nextFile; ++later) {
            changed.wait(lock, [&] { return slots[later].done; });
            const FileOutcome& outcome = slots[later].outcome;
            if (outcome.converted || outcome.incomplete) ++convertedLater;
          }
        }
        Tell(observer, EndProblem(files[index], result.outcome,
                                  total - summary.converted - summary.incomplete - convertedLater));
      }
      if (observer != nullptr) {
        observer->OnFileFinished(number, files[index].listed, result.outcome.converted);
      }
    }
  } catch (...) {
    stopWorkers();
    throw;  // the workers are joined on the way out
  }
}

// True when the four FITS files of `file` were made from it as it is now:
// each has kept the photo's time (which only a whole conversion gives it),
// and is complete and of the photo's size. An update run leaves it alone.
bool OutputIsUpToDate(const PlannedFile& file, const std::string& prefix,
                      const std::string& fitsPath, int bitpix) {
  platform::FileStamp jpeg;
  if (!platform::GetFileStamp(file.listed, jpeg)) return false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  for (ChannelIndex channel : kChannelsInOrder) {
    const std::string path = ChannelFitsPath(fitsPath, prefix + file.name, channel);
    platform::FileStamp fits;
    if (!platform::GetFileStamp(path, fits) || !platform::KeptTheTimeOf(fits, jpeg)) return false;
    // The photo's header is read only for a photo whose files look right.
    if (width == 0 && !ReadImageSize(file.listed, width, height)) return false;
    if (!FitsFileIsComplete(path, width, height, bitpix)) return false;
  }
  return true;
}

}  // namespace

int DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(processors);
}

ConversionPlan PlanConversion(const std::string& prefix, const std::string& fitsPath,
                              const std::string& jpegFolder, int maxFiles, bool update,
                              int bitpix) {
  ConversionPlan plan;
  FolderListing listing = ListJpegFiles(jpegFolder);
  plan.listError = std::move(listing.error);
  plan.listed = static_cast<int>(listing.files.size());

  // Names that differ only in letter case have the same output names: the
  // red output path of each file planned so far, and its listed path.
  std::unordered_map<std::string, std::string> byOutput;
  int nameCount = 0;
  for (ListedFile& listed : listing.files) {
    PlannedFile file;
    file.listed = ListedPath(jpegFolder, listed.name);
    file.name = platform::AsciiLower(listed.name);  // ends in ".jpg", as every listed name does
    if (!listed.notAFile.empty()) {
      file.action = PlannedFile::Action::kNotAFile;
      file.notAFile = std::move(listed.notAFile);
    } else if (file.name.size() <= 4) {
      file.action = PlannedFile::Action::kNoBaseName;
    } else {
      const auto [found, added] =
          byOutput.emplace(ChannelFitsPath(fitsPath, prefix + file.name, kRed), file.listed);
      if (!added) {
        file.action = PlannedFile::Action::kSameOutput;
        file.earlier = found->second;
      } else if (update && OutputIsUpToDate(file, prefix, fitsPath, bitpix)) {
        file.action = PlannedFile::Action::kUpToDate;
      }
    }
    // Every name taken counts toward the limit; a file left alone because
    // its output is up to date does not, and is never passed over.
    if (file.action == PlannedFile::Action::kUpToDate) {
      plan.files.push_back(std::move(file));
    } else if (maxFiles <= 0 || nameCount < maxFiles) {
      ++nameCount;
      plan.files.push_back(std::move(file));
    } else {
      plan.passedOver.push_back(std::move(file.listed));
    }
  }
  return plan;
}

ConversionSummary ConvertFolder(const std::string& prefix, const std::string& fitsPath,
                                const std::string& jpegFolder, ConversionObserver* observer,
                                const ConversionOptions& options) {
  ConversionSummary summary;
  try {
    if (const std::string why = PrefixProblem(prefix); !why.empty()) {
      summary.outputUnwritable = true;
      Tell(observer, Own({}, "The prefix \"" + prefix + "\" cannot be used: " + why + ".", true));
      return summary;
    }
    ConversionPlan plan =
        PlanConversion(prefix, fitsPath, jpegFolder, options.maxFiles, options.update, options.bitpix);
    if (!plan.listError.empty()) {
      summary.unreadable = true;
      Tell(observer, Own(jpegFolder, "The folder cannot be read (" + plan.listError + ").", true));
      return summary;
    }
    summary.listed = plan.listed;
    summary.upToDate = static_cast<int>(std::erase_if(plan.files, [](const PlannedFile& file) {
      return file.action == PlannedFile::Action::kUpToDate;
    }));
    // What killed runs left behind goes; then, before the first photo is
    // decoded, each channel folder must take files, or the run ends here.
    const bool anyToWrite = std::any_of(plan.files.begin(), plan.files.end(), [](const PlannedFile& f) {
      return f.action == PlannedFile::Action::kConvert;
    });
    for (ChannelIndex channel : kChannelsInOrder) {
      const std::string folder = ChannelFolder(fitsPath, channel);
      RemoveStaleTemporaryFiles(folder);
      if (!anyToWrite) continue;
      // A folder that could not be made says why here (a missing folder
      // would only say that it is missing).
      int error = 0;
      if (CreateDirectoryTree(folder, &error)) {
        const std::optional<WriteFailure> failure = CheckFolderIsWritable(folder);
        error = failure ? failure->error : 0;
      }
      if (error != 0) {
        summary.outputUnwritable = true;
        summary.notStarted = static_cast<int>(plan.files.size());
        Tell(observer, Own(folder,
                           "The FITS files cannot be written into this folder (" +
                               std::string(std::strerror(error)) + "); no JPEG file was converted.",
                           true));
        return summary;
      }
    }
    if (observer != nullptr) observer->OnRunStarted(static_cast<int>(plan.files.size()));
    // Several files at once only with a CFITSIO that may be called so.
    const int jobs = FitsWriterIsThreadSafe() ? options.jobs : 1;
    if (jobs <= 1) {
      ConvertInOrder(plan.files, prefix, fitsPath, observer, options, summary);
    } else {
      ConvertInParallel(plan.files, prefix, fitsPath, jobs, observer, options, summary);
    }
    summary.passedOver = static_cast<int>(plan.passedOver.size());
    if (!summary.stopped && !Ended(summary) && !plan.passedOver.empty()) {
      Tell(observer, PassedOverProblem(plan.passedOver, options.maxFiles, options.limitAdvice));
    }
  } catch (const std::exception& error) {
    summary.interrupted = true;
    Tell(observer, Own({},
                       std::string("The conversion stopped early: ") +
                           (dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                                ? "out of memory"
                                : error.what()) +
                           ".\nThe files after the last one converted were not converted.",
                       true));
  } catch (...) {
    summary.interrupted = true;
    Tell(observer, Own({}, "The conversion stopped early.\nThe files after the last one converted "
                           "were not converted.",
                       true));
  }
  // Photos of the next run may differ in size: give kept buffers back.
  platform::TrimLargeBlocks();
  return summary;
}

}  // namespace orvane
