#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "convert/folder_tree.h"
#include "convert/output_paths.h"
#include "jpeg/decoder.h"
#include "ordered_pool.h"
#include "planned_run.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "scan/jpeg_listing.h"

namespace orvane {
namespace {

using platform::FileNameOf;

// A problem of the program's own about `file`.
Problem Own(const std::string& file, std::string text, Severity severity) {
  return Problem{file, ProblemKind::kProgram, severity, std::move(text), {}};
}

// Tells the observer of a problem. A problem that cannot be passed on because
// memory ran out is replaced by a short one that says so.
void Tell(ConversionObserver* observer, const Problem& problem) {
  if (observer == nullptr) return;
  try {
    observer->OnProblem(problem);
  } catch (const std::bad_alloc&) {
    observer->OnProblem(Own(problem.file,
                            "Out of memory: a message about this file could not be shown.",
                            Severity::kError));
  }
}

// The one notice of a run whose FITS files could not be given their photos'
// times.
Problem TimesNotKept(const ConversionJob& job, const ConversionSummary& summary) {
  const int photos = summary.timesNotKept;
  return Own(job.output.fitsPath,
             "The FITS files of " + std::to_string(photos) + (photos == 1 ? " photo" : " photos") +
                 " could not be given the photo's time (" +
                 platform::ErrorText(summary.timeError) +
                 "); they were written all the same. A run that skips up-to-date photos knows "
                 "them by that time, so it will convert these photos again.",
             Severity::kNotice);
}

// The problem about files beyond the per-run limit: how many, and the first
// of them, which is also the file it names.
Problem PassedOverProblem(const std::vector<std::string>& passedOver, int limit,
                          const std::string& advice) {
  std::string text = std::to_string(passedOver.size()) +
                     " more JPEG files were not converted: a run converts at most " +
                     std::to_string(limit) + " files.\nThe first file passed over is " +
                     std::string(FileNameOf(passedOver.front())) + ".";
  if (!advice.empty()) text += "\n" + advice;
  return Own(passedOver.front(), std::move(text), Severity::kNotice);
}

// What became of one file.
struct FileOutcome {
  bool converted = false;   // all four channel files written
  bool incomplete = false;  // all four written, from a file that ended early
  bool skipped = false;     // not tried: nothing before ".jpg", or no regular file
  bool sameOutput = false;  // an earlier file has its output names: not tried
  int written = 0;          // channel files written
  // Set when a write failed in a way that every later file would meet too:
  // the disk is full, or the output cannot be written at all.
  enum class End { kNone, kDiskFull, kUnwritable } end = End::kNone;
  std::string endPath;       // the output file that could not be written
  std::string endWhy;        // what CFITSIO and the system said
  int endError = 0;          // the system's error number
  bool noUtcOffset = false;  // its camera data had a date and time but no UTC offset
  int timeError = 0;         // why its files could not be given the photo's time, or 0
  // Only whole photos were to be written, and this one did not decode whole:
  // nothing was written, and its problems are those of the decode.
  bool notWhole = false;
};

// One file's outcome and its problems, in the order they arose.
struct FileResult {
  FileOutcome outcome;
  std::vector<Problem> problems;
};

void Count(const FileOutcome& outcome, ConversionSummary& summary) {
  summary.fitsWritten += outcome.written;
  if (outcome.timeError != 0) {
    if (summary.timesNotKept == 0) summary.timeError = outcome.timeError;
    ++summary.timesNotKept;
  }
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
Problem SameOutputProblem(const PlannedFile& file, const std::string& prefix, ChannelSet channels) {
  const std::string base = OutputFileName(prefix, file.name);
  std::string names;
  for (ChannelIndex channel : kChannelFolderOrder) {
    if (!channels.Has(channel)) continue;
    if (!names.empty()) names += ", ";
    names += ChannelLetter(channel);
    names += '_' + base;
  }
  return Own(file.listed,
             std::string(FileNameOf(file.listed)) +
                 " is not converted: its FITS files would have the same names as those of " +
                 std::string(FileNameOf(file.earlier)) + " (" + names +
                 "), converted earlier in this run. Output names are "
                 "lower-cased.",
             Severity::kError);
}

// A failure that every later file would meet too: the output folder cannot
// be written, is read-only, is no folder or is gone.
bool OutputIsUnwritable(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR || error == ENOENT;
}

// Decodes one file and writes its channel files with `writer`. With
// `wholeOnly`, a photo that does not decode whole gets no file: its outcome
// says so, with the decode's problems.
FileResult ConvertOneFile(const PlannedFile& file, const ConversionJob& job, FitsWriter& writer,
                          bool wholeOnly) {
  FileResult result;
  FileOutcome& outcome = result.outcome;
  auto report = [&result](Problem problem) { result.problems.push_back(std::move(problem)); };
  switch (file.action) {
    case PlannedFile::Action::kNoBaseName:
      outcome.skipped = true;
      report(Own(file.listed, "The file name has nothing before \".jpg\"; the file is passed over.",
                 Severity::kNotice));
      return result;
    case PlannedFile::Action::kNotAFile:
      outcome.skipped = true;
      report(Own(file.listed, "Not a file but " + file.notAFile + "; it is passed over.",
                 Severity::kNotice));
      return result;
    case PlannedFile::Action::kSameOutput:
      outcome.sameOutput = true;
      report(SameOutputProblem(file, job.output.prefix, job.options.channels));
      return result;
    case PlannedFile::Action::kUpToDate:  // ConvertFolder leaves these out of the run
    case PlannedFile::Action::kEdited:
    case PlannedFile::Action::kConvert:
      break;
  }
  const ConversionOptions& options = job.options;
  try {
    // The EXIF block is read only when its data is wanted.
    DecodedPhoto photo = DecodeJpegFile(file.listed, options.camera.has_value());
    for (const DecoderMessage& message : photo.messages) {
      report(DecoderProblem(file.listed, message));
    }
    if (wholeOnly && (photo.image.empty() || photo.incomplete)) {
      outcome.notWhole = true;
      return result;
    }
    if (photo.image.empty()) return result;  // the decoder has said why
    // Files made from the whole photo take its time once they have their
    // names, by which an update run knows them (a temporary file never has
    // an old time, so no run takes it for a stale one); those of a photo
    // with made-up rows do not, so that the photo is converted again (and
    // reported again) until it is whole.
    std::optional<platform::FileStamp> time;
    if (!photo.incomplete) time = photo.source;
    CameraCards header = PhotoHeader(photo.camera, std::string(FileNameOf(file.listed)), options);
    if (!header.problem.empty()) {
      report(Problem{file.listed, ProblemKind::kExif, Severity::kNotice, header.problem, {}});
    }
    outcome.noUtcOffset = header.noUtcOffset;
    const HeaderAdditions& additions = header.header;
    const std::string outName = job.output.prefix + file.name;
    for (ChannelIndex channel : kChannelsInOrder) {
      if (!options.channels.Has(channel)) continue;
      const std::string path = ChannelFitsPath(job.output.fitsPath, outName, channel);
      const std::optional<WriteFailure> failure =
          writer.Write(photo.image, channel, path, additions, options.format);
      if (!failure) {
        ++outcome.written;
        // A file system may let files be written but not their times be
        // set (one mounted for another user): the file stays all the same.
        if (time) {
          if (const int error = platform::SetModifiedTime(path, *time);
              error != 0 && outcome.timeError == 0) {
            outcome.timeError = error;
          }
        }
      } else if (platform::IsDiskFull(failure->error) || OutputIsUnwritable(failure->error)) {
        outcome.end = platform::IsDiskFull(failure->error) ? FileOutcome::End::kDiskFull
                                                 : FileOutcome::End::kUnwritable;
        outcome.endPath = path;
        outcome.endWhy = failure->why;
        outcome.endError = failure->error;
        break;  // the other channels, and the other files, would fail the same way
      } else {
        report(Problem{file.listed, ProblemKind::kWriteFailed, Severity::kNotice,
                       failure->operation, path + ": " + failure->why});
      }
    }
    const int wanted = options.channels.Count();
    outcome.incomplete = outcome.written == wanted && photo.incomplete;
    outcome.converted = outcome.written == wanted && !photo.incomplete;
  } catch (const std::bad_alloc&) {
    // Memory ran out for this file (a message text, a name): it is not
    // converted, and the next file may well fit.
    report(Own(file.listed, "Out of memory while converting this file; it is passed over.",
               Severity::kError));
  }
  return result;
}

// The one problem of a run that a write ended: the disk is full, or the
// output cannot be written.
Problem EndProblem(const PlannedFile& file, const FileOutcome& outcome, int notConverted) {
  const std::string first = outcome.end == FileOutcome::End::kDiskFull
                                ? "The disk is full: "
                                : "The FITS files cannot be written into " +
                                      platform::FolderOf(outcome.endPath) + " (" +
                                      platform::ErrorText(outcome.endError) + "): ";
  Problem problem =
      Own(file.listed,
          first + std::string(FileNameOf(file.listed)) +
              " could not be converted, and the run stops here.\n" + std::to_string(notConverted) +
              " JPEG files of this run were not converted; the FITS files "
              "written before stay.",
          Severity::kError);
  problem.detail = outcome.endPath + ": " + outcome.endWhy;
  return problem;
}

bool Ended(const ConversionSummary& summary) {
  return summary.diskFull || summary.outputUnwritable;
}

// Converts the planned files on options.jobs worker threads (one or more)
// and passes on, in file order on the calling thread, each file's start, its
// problems, its end and its counts. While the observer is told of a problem
// the pool is held: no file starts, so a stop asked for then starts nothing
// more. Stopping lets the files already started finish; so does a full disk
// or output that cannot be written, after which the problems of other files
// that met it too are left out: the one problem about it says all.
// A photo that does not decode whole, when settings.notWhole takes such
// photos, is handed there instead, and counted in `notWhole` only.
void ConvertFiles(const ConversionJob& job, const std::vector<PlannedFile>& files, int jobs,
                  ConversionObserver* observer, const RunSettings& settings,
                  ConversionSummary& summary, int& notWhole) {
  const std::function<bool()>& stopRequested = job.options.stopRequested;
  const bool wholeOnly = static_cast<bool>(settings.notWhole);
  OrderedPool<FileResult, FitsWriter> pool(
      files.size(), jobs,
      [&](std::size_t index, FitsWriter& writer) {
        return ConvertOneFile(files[index], job, writer, wholeOnly);
      },
      stopRequested ? std::function<bool()>([&] { return !stopRequested(); })
                    : std::function<bool()>());
  // Asks the observer and the options whether to stop, once a stop is known
  // no more. The observer is asked even when a worker has seen the stop
  // first (through `stopRequested`), so that it learns of it and can say so.
  auto askToStop = [&] {
    if (summary.stopped) return;
    const bool observerStops = observer != nullptr && observer->StopRequested();
    if (pool.Stopped()) return;
    if (observerStops || (stopRequested && stopRequested())) {
      pool.Stop();
      summary.stopped = true;
    }
  };
  const int total = static_cast<int>(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    askToStop();
    const int number = static_cast<int>(index) + 1;
    std::optional<FileResult> result;
    if (!pool.Stopped() || pool.Started(index)) {
      if (observer != nullptr) observer->OnFileStarted(number, total, files[index].listed);
      result = pool.Take(index, askToStop);
    }
    if (!result) {  // never started: the run was stopped or ended
      summary.notStarted = total - static_cast<int>(index);
      summary.stopped = !Ended(summary);
      return;
    }
    const FileOutcome& outcome = result->outcome;
    if (outcome.notWhole) {
      ++notWhole;
      settings.notWhole(files[index], std::move(result->problems));
      continue;
    }
    const bool ending = outcome.end != FileOutcome::End::kNone;
    const bool firstEnd = ending && !Ended(summary);
    if ((!ending || firstEnd) && !result->problems.empty()) {
      pool.Hold();
      for (const Problem& problem : result->problems) Tell(observer, problem);
      askToStop();
      pool.Release();
    }
    Count(outcome, summary);
    if (firstEnd) {
      (outcome.end == FileOutcome::End::kDiskFull ? summary.diskFull : summary.outputUnwritable) =
          true;
      pool.Stop();
      // Files already under way finish; count what they converted, so that
      // the problem can say how many were not.
      int convertedLater = 0;
      pool.VisitStartedAfter(index, [&](const FileResult& later) {
        if (later.outcome.converted || later.outcome.incomplete) ++convertedLater;
      });
      Tell(observer, EndProblem(files[index], outcome,
                                total - summary.converted - summary.incomplete - convertedLater));
    }
    if (observer != nullptr)
      observer->OnFileFinished(number, files[index].listed, outcome.converted);
  }
}

// A header record as an update run compares it: the HISTORY card that
// names the photo stands for any program and version that converted it.
std::string_view Compared(std::string_view record) {
  constexpr std::string_view kConverted = "HISTORY Converted from ";
  if (!record.starts_with(kConverted)) return record;
  const std::size_t by = record.rfind(" by ");
  return by == std::string_view::npos ? record : record.substr(0, by + 4);
}

// The keyword of a header record; for commentary records (COMMENT, HISTORY
// and blank ones) the whole record, since they may repeat.
std::string_view KeyOf(std::string_view record) {
  const std::string_view key = platform::Trimmed(record.substr(0, 8));
  if (key.empty() || key == "COMMENT" || key == "HISTORY") return Compared(record);
  return key;
}

// The keyword of the first record of `header` that no run with any options
// would write (a keyword of none of `written` nor of the camera data, or a
// commentary record `written` does not hold other than the HISTORY card
// that names the photo); empty when there is none. A camera card that this
// run leaves out (the offset or the camera data turned off) makes the file
// stale, not edited.
std::string ForeignCard(const std::vector<std::string>& header,
                        const std::vector<std::string>& written) {
  for (const std::string& record : header) {
    const std::string_view key = KeyOf(record);
    const bool ours =
        std::any_of(written.begin(), written.end(),
                    [&](const std::string& mine) { return KeyOf(mine) == key; }) ||
        std::any_of(CameraKeywords().begin(), CameraKeywords().end(),
                    [&](const std::string& camera) { return camera == key; }) ||
        Compared(record) != record;  // the HISTORY card that names the photo
    if (!ours) {
      const std::string_view name = platform::Trimmed(std::string_view(record).substr(0, 8));
      return name.empty() ? std::string("a blank card") : std::string(name);
    }
  }
  return {};
}

// What an update run finds of the four FITS files of `file`.
struct OutputCheck {
  PlannedFile::Action action = PlannedFile::Action::kConvert;
  std::string edited;   // kEdited: the file edited since it was written
  std::string foreign;  // kEdited: a card of it that the run does not write
};

// Up to date when each of the four FITS files was made from `file` as it
// is now, with this run's options: each is complete, has kept the photo's
// time (which only a whole conversion gives it) and holds exactly the
// header this run would write, the photo's size and camera data included.
// A file holding cards that this run would not write was edited by another
// program: the photo is then left alone, whatever else its files show.
OutputCheck CheckOutput(const PlannedFile& file, const ConversionJob& job) {
  OutputCheck check;
  platform::FileStamp jpeg;
  if (!platform::GetFileStamp(file.listed, jpeg)) return check;
  std::optional<std::vector<std::string>> written;  // made once, for the first file there
  bool upToDate = true;
  for (ChannelIndex channel : kChannelFolderOrder) {
    if (!job.options.channels.Has(channel)) continue;
    const std::string path =
        ChannelFitsPath(job.output.fitsPath, job.output.prefix + file.name, channel);
    platform::FileStamp fits;
    if (!platform::GetFileStamp(path, fits)) {
      upToDate = false;
      continue;
    }
    const std::optional<std::vector<std::string>> header =
        ReadCompleteFitsHeader(path, 0, 0, job.options.format);
    if (!header) {
      upToDate = false;
      continue;
    }
    if (!written) {
      std::int32_t width = 0;
      std::int32_t height = 0;
      CameraData camera;
      if (!ReadImageSize(file.listed, width, height) ||
          (job.options.camera && !ReadCameraData(file.listed, camera))) {
        return check;  // the photo is read again when it is converted
      }
      const CameraCards made =
          PhotoHeader(camera, std::string(FileNameOf(file.listed)), job.options);
      written = WrittenHeader(made.header, job.options.format, width, height);
    }
    if (std::string foreign = ForeignCard(*header, *written); !foreign.empty()) {
      check.action = PlannedFile::Action::kEdited;
      check.edited = path;
      check.foreign = std::move(foreign);
      return check;
    }
    upToDate = upToDate && platform::KeptTheTimeOf(fits, jpeg) &&
               std::equal(header->begin(), header->end(), written->begin(), written->end(),
                          [](const std::string& a, const std::string& b) {
                            return Compared(a) == Compared(b);
                          });
  }
  if (upToDate) check.action = PlannedFile::Action::kUpToDate;
  return check;
}

// The notice about a photo left alone because one of its files was edited.
Problem EditedProblem(const PlannedFile& file) {
  return Own(file.listed,
             file.edited + " was edited since it was written: it holds " +
                 (file.foreign == "a blank card" ? file.foreign : "the card " + file.foreign) +
                 ", which this conversion does not write. The photo is left alone; a run that "
                 "does not skip up-to-date photos replaces its files.",
             Severity::kNotice);
}

// Makes the channel folders and checks that each takes files; the problem
// that ends the run before any photo is decoded, or nothing.
std::optional<Problem> PrepareChannelFolders(const std::string& fitsPath, ChannelSet channels) {
  FolderFailure failure;
  // A folder that could not be made says why here (a missing folder would
  // only say that it is missing).
  if (CreateChannelFolders(fitsPath, &failure, channels)) {
    for (ChannelIndex channel : kChannelFolderOrder) {
      if (!channels.Has(channel)) continue;
      const std::string folder = ChannelFolder(fitsPath, channel);
      if (const std::optional<WriteFailure> refused = CheckFolderIsWritable(folder)) {
        failure = FolderFailure{folder, refused->error};
        break;
      }
    }
  }
  if (failure.error == 0) return std::nullopt;
  return Own(failure.folder,
             "The FITS files cannot be written into this folder (" +
                 platform::ErrorText(failure.error) + "); no JPEG file was converted.",
             Severity::kError);
}

}  // namespace

Problem TimesNotKeptProblem(const ConversionJob& job, const ConversionSummary& summary) {
  return TimesNotKept(job, summary);
}

Problem DecoderProblem(const std::string& path, const DecoderMessage& message) {
  using Kind = DecoderMessage::Kind;
  switch (message.kind) {
    case Kind::kCannotOpen:
      return Own(path, "JPEG :\nCan't open " + path + "\n", Severity::kNotice);
    case Kind::kWarning:
      return Problem{path, ProblemKind::kJpegWarning, Severity::kNotice, message.text, {}};
    case Kind::kFatal:
      return Problem{path, ProblemKind::kJpegFatalError, Severity::kError, message.text, {}};
    case Kind::kOutOfMemory:
      return Own(path, "JpegFile :\nOut of memory", Severity::kError);
    case Kind::kStillChanging:
      return Own(path,
                 "The file was written to moments before it was read (is it still being copied "
                 "or written?); it is not converted now and is left for the next run.",
                 Severity::kNotice);
    case Kind::kChanged:
      break;
  }
  return Own(path,
             "The file changed while it was being read (is it still being copied or written?); "
             "it is not converted now and is left for the next run.",
             Severity::kNotice);
}

CameraCards PhotoHeader(const CameraData& camera, const std::string& fileName,
                        const ConversionOptions& options) {
  CameraCards made;
  if (options.camera) made = MakeCameraCards(camera, fileName, *options.camera);
  std::vector<HeaderCard>& cards = made.header.cards;
  cards.insert(cards.end(), options.cards.begin(), options.cards.end());
  return made;
}

int DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(processors);
}

ConversionPlan PlanConversion(const ConversionJob& job,
                              const std::function<bool(std::string_view)>& takes) {
  ConversionPlan plan;
  FolderListing listing = ListJpegFiles(job.jpegFolder, takes);
  plan.listError = std::move(listing.error);
  plan.listed = static_cast<int>(listing.files.size());

  // Names that differ only in letter case have the same output names: the
  // red output path of each file planned so far, and its listed path.
  std::unordered_map<std::string, std::string> byOutput;
  const int maxFiles = job.options.maxFiles;
  int nameCount = 0;
  for (ListedFile& listed : listing.files) {
    PlannedFile file;
    file.listed = ListedPath(job.jpegFolder, listed.name);
    file.name = platform::AsciiLower(listed.name);  // ends in ".jpg", as every listed name does
    if (!listed.notAFile.empty()) {
      file.action = PlannedFile::Action::kNotAFile;
      file.notAFile = std::move(listed.notAFile);
    } else if (file.name.size() <= 4) {
      file.action = PlannedFile::Action::kNoBaseName;
    } else {
      const auto [found, added] = byOutput.emplace(
          ChannelFitsPath(job.output.fitsPath, job.output.prefix + file.name, kRed), file.listed);
      if (!added) {
        file.action = PlannedFile::Action::kSameOutput;
        file.earlier = found->second;
      } else if (job.options.update) {
        OutputCheck check = CheckOutput(file, job);
        file.action = check.action;
        file.edited = std::move(check.edited);
        file.foreign = std::move(check.foreign);
      }
    }
    // Every name taken counts toward the limit; a file left alone because
    // its output is up to date (or edited) does not, and is never passed over.
    if (file.action == PlannedFile::Action::kUpToDate ||
        file.action == PlannedFile::Action::kEdited) {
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

ConversionSummary ConvertFolder(const ConversionJob& job, ConversionObserver* observer) {
  if (const std::string why = PrefixProblem(job.output.prefix); !why.empty()) {
    ConversionSummary summary;
    summary.outputUnwritable = true;
    Tell(observer, Own({}, "The prefix \"" + job.output.prefix + "\" cannot be used: " + why + ".",
                       Severity::kError));
    return summary;
  }
  return ConvertPlan(
      job, [&job] { return PlanConversion(job); }, observer, RunSettings{});
}

ConversionSummary ConvertPlan(const ConversionJob& job,
                              const std::function<ConversionPlan()>& makePlan,
                              ConversionObserver* observer, const RunSettings& settings) {
  ConversionSummary summary;
  const ConversionOptions& options = job.options;
  try {
    ConversionPlan plan = makePlan();
    if (!plan.listError.empty()) {
      summary.unreadable = true;
      Tell(observer, Own(job.jpegFolder, "The folder cannot be read (" + plan.listError + ").",
                         Severity::kError));
      return summary;
    }
    summary.listed = plan.listed;
    // Photos left alone: up to date, or with a file another program edited.
    if (settings.reportEdited) {
      for (const PlannedFile& file : plan.files) {
        if (file.action == PlannedFile::Action::kEdited) Tell(observer, EditedProblem(file));
      }
    }
    const int leftAlone = static_cast<int>(std::erase_if(plan.files, [](const PlannedFile& file) {
      return file.action == PlannedFile::Action::kUpToDate ||
             file.action == PlannedFile::Action::kEdited;
    }));
    if (settings.countLeftAlone) {
      summary.upToDate = leftAlone;
    } else {
      summary.listed -= leftAlone;
    }
    // What killed runs left behind goes; then, before the first photo is
    // decoded, each channel folder must take files, or the run ends here.
    if (settings.removeStale) {
      for (ChannelIndex channel : kChannelFolderOrder) {
        if (options.channels.Has(channel)) {
          RemoveStaleTemporaryFiles(ChannelFolder(job.output.fitsPath, channel));
        }
      }
    }
    const bool anyToWrite =
        std::any_of(plan.files.begin(), plan.files.end(),
                    [](const PlannedFile& f) { return f.action == PlannedFile::Action::kConvert; });
    if (anyToWrite) {
      if (std::optional<Problem> refused =
              PrepareChannelFolders(job.output.fitsPath, options.channels)) {
        summary.outputUnwritable = true;
        summary.notStarted = static_cast<int>(plan.files.size());
        Tell(observer, *refused);
        return summary;
      }
    }
    if (observer != nullptr) observer->OnRunStarted(static_cast<int>(plan.files.size()));
    // Several files at once only with a CFITSIO that may be called so.
    const int jobs = FitsWriterIsThreadSafe() ? std::max(options.jobs, 1) : 1;
    int notWhole = 0;
    ConvertFiles(job, plan.files, jobs, observer, settings, summary, notWhole);
    summary.listed -= notWhole;
    summary.passedOver = static_cast<int>(plan.passedOver.size());
    if (!summary.stopped && !Ended(summary) && !plan.passedOver.empty()) {
      Tell(observer, PassedOverProblem(plan.passedOver, options.maxFiles, options.limitAdvice));
    }
    if (summary.timesNotKept > 0 && settings.reportTimesNotKept) {
      Tell(observer, TimesNotKept(job, summary));
    }
  } catch (const std::exception& error) {
    summary.interrupted = true;
    Tell(observer, Own({},
                       std::string("The conversion stopped early: ") +
                           (dynamic_cast<const std::bad_alloc*>(&error) != nullptr ? "out of memory"
                                                                                   : error.what()) +
                           ".\nThe files after the last one converted were not converted.",
                       Severity::kError));
  } catch (...) {
    summary.interrupted = true;
    Tell(observer, Own({},
                       "The conversion stopped early.\nThe files after the last one converted "
                       "were not converted.",
                       Severity::kError));
  }
  // Photos of the next run may differ in size: give kept buffers back.
  if (settings.trimMemory) platform::TrimLargeBlocks();
  return summary;
}

}  // namespace orvane
