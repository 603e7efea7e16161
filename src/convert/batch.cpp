#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "convert/convert.h"
#include "jpeg/camera_data.h"
#include "jpeg/jpeg_file.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/messages.h"
#include "scan/folder_scanner.h"

namespace {

constexpr const char* kChannelParts[] = {"/R/R_", "/G/G_", "/B/B_", "/L/L_"};

bool EndsWithJpg(const std::string& lowerName) {
  return lowerName.size() >= 4 && lowerName.compare(lowerName.size() - 4, 4, ".jpg") == 0;
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int CountLines(const std::string& list) {
  int lines = 0;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) ++lines;
    start = end + 1;
  }
  return lines;
}

// Holds a plane for one file and releases it on every way out.
class PlaneHolder {
 public:
  ~PlaneHolder() { ReleaseChannelPlane(plane); }
  ChannelPlane plane;
};

// Reports files beyond the per-run limit: how many, and the first of them,
// which is also the message's subject.
void ReportPassedOver(const std::vector<std::string>& passedOver, int limit,
                      const std::string& advice) {
  if (passedOver.empty()) return;
  platform::ScopedMessageSubject subject(passedOver.front());
  std::string text = std::to_string(passedOver.size()) +
                     " more JPEG files were not converted: a run converts at most " +
                     std::to_string(limit) + " files.\nThe first file passed over is " +
                     FileNameOf(passedOver.front()) + ".";
  if (!advice.empty()) text += "\n" + advice;
  platform::AfxMessageBox(text, platform::MB_OK);
}

// What became of one file.
struct FileOutcome {
  bool converted = false;   // all four channel files written
  bool skipped = false;     // nothing before ".jpg": not tried
  bool sameOutput = false;  // an earlier file has its output names: not tried
  int written = 0;          // channel files written
  std::string diskFull;     // the output path and the system's words when the disk was full
  bool noUtcOffset = false; // its camera data had a date and time but no UTC offset
};

void Count(const FileOutcome& outcome, ConversionSummary& summary) {
  summary.fitsWritten += outcome.written;
  if (outcome.noUtcOffset && outcome.converted) ++summary.withoutUtcOffset;
  if (outcome.converted) {
    ++summary.converted;
  } else if (outcome.skipped) {
    ++summary.skipped;
  } else if (outcome.sameOutput) {
    ++summary.sameOutput;
  } else {
    ++summary.failed;
  }
}

// The output file names of a file: the red channel's file name without its
// leading "R_", such as "F_img_0001.fit" (the prefix may hold "R_" too).
std::string OutputBaseName(const std::string& prefix, const std::string& name) {
  std::string path;
  BuildChannelFitsPath(std::string(), prefix + name, kRed, path);
  return path.substr(path.rfind('/') + 1 + 2);
}

// Says why a file is not converted although it could be decoded.
void ReportSameOutput(const PlannedFile& file, const std::string& prefix) {
  const std::string base = OutputBaseName(prefix, file.name);
  platform::AfxMessageBox(FileNameOf(file.listed) +
                              " is not converted: its FITS files would have the same names as "
                              "those of " +
                              FileNameOf(file.earlier) + " (L_" + base + ", R_" + base + ", G_" +
                              base + ", B_" + base +
                              "), converted earlier in this run. Output names are lower-cased.",
                          platform::MB_ICONERROR);
}

// The header additions of one decoded photo: its camera's cards (saying
// once what could not be read of them) and the run's own cards.
HeaderAdditions MakeHeaderAdditions(const PlannedFile& file, const CameraData& camera,
                                    const ConversionOptions& options, FileOutcome& outcome) {
  HeaderAdditions additions;
  if (options.camera) {
    CameraCards made = MakeCameraCards(camera, FileNameOf(file.listed), *options.camera);
    if (!made.problem.empty()) {
      platform::ActiveWindowMessageBox(made.problem, "EXIF", platform::MB_OK);
    }
    outcome.noUtcOffset = made.noUtcOffset;
    additions = std::move(made.header);
  }
  additions.cards.insert(additions.cards.end(), options.cards.begin(), options.cards.end());
  return additions;
}

// Decodes one file into the thread's current image and writes its four
// channel files. Messages name the file through the message subject.
FileOutcome ConvertOneFile(const PlannedFile& file, const std::string& prefix,
                           const std::string& fitsPath, const ConversionOptions& options) {
  platform::ScopedMessageSubject subject(file.listed);
  FileOutcome outcome;
  switch (file.action) {
    case PlannedFile::Action::kNoBaseName:
      outcome.skipped = true;
      platform::AfxMessageBox(
          "The file name has nothing before \".jpg\"; the file is passed over.", platform::MB_OK);
      return outcome;
    case PlannedFile::Action::kSameOutput:
      outcome.sameOutput = true;
      ReportSameOutput(file, prefix);
      return outcome;
    case PlannedFile::Action::kUpToDate:  // ConvertFolder leaves these out of the run
    case PlannedFile::Action::kConvert:
      break;
  }
  try {
    // The EXIF block is read only when its data is wanted.
    CameraData camera;
    LoadCurrentImage(file.listed, options.camera ? &camera : nullptr);
    if (CurrentImage.pixels == nullptr) return outcome;  // the decoder has said why
    const HeaderAdditions additions = MakeHeaderAdditions(file, camera, options, outcome);
    const std::string outName = prefix + file.name;
    PlaneHolder holder;
    if (!AllocateChannelPlane(holder.plane, CurrentImage.width, CurrentImage.height)) {
      platform::AfxMessageBox("Out of memory: no room for the channel plane of " +
                                  std::to_string(CurrentImage.width) + " x " +
                                  std::to_string(CurrentImage.height) +
                                  " pixels; the file is passed over.",
                              platform::MB_ICONERROR);
      return outcome;
    }
    for (std::uint16_t channel = 0; channel < 4; ++channel) {
      if (WriteChannelFits(fitsPath, outName, holder.plane, channel, &outcome.diskFull,
                           additions.Empty() ? nullptr : &additions)) {
        ++outcome.written;
      } else if (!outcome.diskFull.empty()) {
        break;  // the other channels would fail the same way
      }
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out for this file (a message text, a name): it is not
    // converted, and the next file may well fit.
    ReleaseCurrentImage();
    platform::AfxMessageBox("Out of memory while converting this file; it is passed over.",
                            platform::MB_ICONERROR);
    return outcome;
  }
  outcome.converted = outcome.written == 4;
  return outcome;
}

// True when the observer or the run's options ask to start no further file.
bool StopAsked(ConversionObserver* observer, const std::function<bool()>& stopRequested) {
  return (observer != nullptr && observer->StopRequested()) || (stopRequested && stopRequested());
}

// The one message of a run that filled the disk.
void ReportDiskFull(const PlannedFile& file, const std::string& why, int notConverted) {
  platform::ScopedMessageSubject subject(file.listed);
  platform::ScopedMessageDetail detail(why);
  platform::AfxMessageBox("The disk is full: " + FileNameOf(file.listed) +
                              " could not be converted, and the run stops here.\n" +
                              std::to_string(notConverted) +
                              " JPEG files of this run were not converted; the FITS files "
                              "written before stay.",
                          platform::MB_ICONERROR);
}

// Converts the files one after another on the calling thread; each message
// is shown as it arises.
void ConvertInOrder(const std::vector<PlannedFile>& files, const std::string& prefix,
                    const std::string& fitsPath, ConversionObserver* observer,
                    const ConversionOptions& options, ConversionSummary& summary) {
  const std::function<bool()>& stopRequested = options.stopRequested;
  const int total = static_cast<int>(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (StopAsked(observer, stopRequested)) {
      summary.stopped = true;
      summary.notStarted = total - static_cast<int>(index);
      return;
    }
    const int number = static_cast<int>(index) + 1;
    if (observer != nullptr) observer->OnFileStarted(number, total, files[index].listed);
    const FileOutcome outcome = ConvertOneFile(files[index], prefix, fitsPath, options);
    Count(outcome, summary);
    if (!outcome.diskFull.empty()) {
      summary.diskFull = true;
      summary.notStarted = total - number;
      ReportDiskFull(files[index], outcome.diskFull, total - summary.converted);
    }
    if (observer != nullptr) observer->OnFileFinished(number, files[index].listed, outcome.converted);
    if (summary.diskFull) return;
  }
}

// Keeps the messages of one worker thread until they can be shown in file order.
class RecordingSink final : public platform::MessageSink {
 public:
  int Show(const platform::Message& message) override {
    messages.push_back(message);
    return platform::IDOK;
  }
  std::vector<platform::Message> messages;
};

// Shows the messages a worker recorded for one file. A message that cannot
// be shown because memory ran out is replaced by a short one that says so.
void ShowRecordedMessages(const std::vector<platform::Message>& messages,
                          const PlannedFile& file) {
  for (const platform::Message& message : messages) {
    try {
      platform::ShowMessage(message);
    } catch (const std::bad_alloc&) {
      platform::ScopedMessageSubject subject(file.listed);
      platform::AfxMessageBox("Out of memory: a message about this file could not be shown.",
                              platform::MB_ICONERROR);
    }
  }
}

// How often the calling thread asks the observer whether to stop while it
// waits for a worker.
constexpr auto kStopPollInterval = std::chrono::milliseconds(100);

// Converts the files on `jobs` worker threads. Results and messages are
// passed on in list order on the calling thread, as a one-thread run would
// show them, and while a message is shown no worker starts a file: each
// message holds the run until it is dismissed. Stopping lets the files
// already started finish; so does a full disk, after which the messages of
// other files that found the disk full are left out: the one message about
// it says all.
void ConvertInParallel(const std::vector<PlannedFile>& files, const std::string& prefix,
                       const std::string& fitsPath, int jobs, ConversionObserver* observer,
                       const ConversionOptions& options, ConversionSummary& summary) {
  const std::function<bool()>& stopRequested = options.stopRequested;
  struct Slot {
    FileOutcome outcome;
    std::vector<platform::Message> messages;
    std::exception_ptr error;
    bool done = false;
  };
  const int total = static_cast<int>(files.size());
  std::vector<Slot> slots(files.size());
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextFile = 0;
  bool stop = false;
  bool holding = false;  // a message is being shown: start nothing

  auto work = [&]() {
    RecordingSink sink;
    platform::MessageSink* previous = platform::SetThreadMessageSink(&sink);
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
        result.outcome = ConvertOneFile(files[index], prefix, fitsPath, options);
      } catch (...) {
        result.error = std::current_exception();
      }
      result.messages = std::move(sink.messages);
      sink.messages.clear();
      {
        std::lock_guard lock(mutex);
        if (!result.outcome.diskFull.empty()) stop = true;  // start nothing more
        slots[index] = std::move(result);
        slots[index].done = true;
      }
      changed.notify_all();
    }
    platform::SetThreadMessageSink(previous);
    ReleaseCurrentImage();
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
  // Shows one file's messages with every worker held, then asks whether to
  // stop before the workers may go on.
  auto showHolding = [&](const std::vector<platform::Message>& messages, const PlannedFile& file) {
    if (messages.empty()) return;
    {
      std::lock_guard lock(mutex);
      holding = true;
    }
    ShowRecordedMessages(messages, file);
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
          if (!summary.diskFull) summary.stopped = true;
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
        if (!summary.diskFull) summary.stopped = true;
        break;
      }
      if (result.error) std::rethrow_exception(result.error);
      const bool firstDiskFull = !result.outcome.diskFull.empty() && !summary.diskFull;
      if (result.outcome.diskFull.empty() || firstDiskFull) showHolding(result.messages, files[index]);
      Count(result.outcome, summary);
      if (firstDiskFull) {
        summary.diskFull = true;
        // Files already under way finish; count what they converted, so that
        // the message can say how many were not.
        int convertedLater = 0;
        {
          std::unique_lock lock(mutex);
          for (std::size_t later = index + 1; later < nextFile; ++later) {
            changed.wait(lock, [&] { return slots[later].done; });
            if (slots[later].outcome.converted) ++convertedLater;
          }
        }
        ReportDiskFull(files[index], result.outcome.diskFull,
                       total - summary.converted - convertedLater);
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

// True when the four FITS files of `file` exist, are complete and were all
// modified after the JPEG file: an update run leaves it alone.
bool OutputIsUpToDate(const PlannedFile& file, const std::string& prefix,
                      const std::string& fitsPath) {
  platform::FileStamp jpeg;
  if (!platform::GetFileStamp(file.listed, jpeg)) return false;
  for (ChannelIndex channel : {kRed, kGreen, kBlue, kLuminance}) {
    std::string path;
    BuildChannelFitsPath(fitsPath, prefix + file.name, channel, path);
    platform::FileStamp fits;
    if (!platform::GetFileStamp(path, fits) || !platform::ModifiedAfter(fits, jpeg) ||
        !FitsFileIsComplete(path)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string TakeNextJpegName(std::string& list, std::string* listedPath) {
  if (listedPath != nullptr) listedPath->clear();
  if (list.empty()) return {};
  const std::size_t end = list.find('\n');
  std::string line = list.substr(0, end);
  list.erase(0, end == std::string::npos ? std::string::npos : end + 1);
  std::string name = platform::AsciiLower(FileNameOf(line));
  const std::size_t first = name.find_first_not_of(' ');
  const std::size_t last = name.find_last_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  if (!EndsWithJpg(name)) return {};
  if (listedPath != nullptr) *listedPath = std::move(line);
  return name;
}

void BuildChannelFitsPath(std::string fitsPath, std::string outName, ChannelIndex channel,
                          std::string& channelPath) {
  if (fitsPath.empty()) fitsPath.assign(1, '.');  // the current folder, not the file-system root
  // The base name is outName without its own final ".jpg"; the prefix in
  // front of it is never searched.
  if (EndsWithJpg(outName)) outName.resize(outName.size() - 4);
  channelPath = std::move(fitsPath);
  channelPath += kChannelParts[channel & 3U];
  channelPath += outName;
  channelPath += ".fit";
}

int DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(processors);
}

ConversionPlan PlanConversion(const std::string& prefix, const std::string& fitsPath,
                              const std::string& jpegFolder, int maxFiles, bool update) {
  ConversionPlan plan;
  CFolderScanner scanner;
  std::string list = scanner.ListFiles(jpegFolder);
  plan.listed = CountLines(list);

  // Every name taken counts toward the limit, also one that is not a JPEG
  // name; a file left alone because its output is up to date does not.
  std::unordered_map<std::string, std::size_t> byOutput;  // red output path -> file
  int nameCount = 0;
  while (!list.empty() && (maxFiles <= 0 || nameCount < maxFiles)) {
    ++nameCount;
    PlannedFile file;
    file.name = TakeNextJpegName(list, &file.listed);
    if (file.listed.empty()) continue;
    if (file.name.size() <= 4) {
      file.action = PlannedFile::Action::kNoBaseName;
    } else {
      // Names that differ only in letter case have the same output names.
      std::string redPath;
      BuildChannelFitsPath(fitsPath, prefix + file.name, kRed, redPath);
      const auto [found, added] = byOutput.emplace(std::move(redPath), plan.files.size());
      if (!added) {
        file.action = PlannedFile::Action::kSameOutput;
        file.earlier = plan.files[found->second].listed;
      } else if (update && OutputIsUpToDate(file, prefix, fitsPath)) {
        file.action = PlannedFile::Action::kUpToDate;
        --nameCount;
      }
    }
    plan.files.push_back(std::move(file));
  }
  // Beyond the limit, files whose output is up to date are not passed over.
  while (!list.empty()) {
    PlannedFile file;
    file.name = TakeNextJpegName(list, &file.listed);
    if (file.name.empty()) continue;
    if (update && file.name.size() > 4) {
      std::string redPath;
      BuildChannelFitsPath(fitsPath, prefix + file.name, kRed, redPath);
      if (byOutput.emplace(std::move(redPath), plan.files.size()).second &&
          OutputIsUpToDate(file, prefix, fitsPath)) {
        file.action = PlannedFile::Action::kUpToDate;
        plan.files.push_back(std::move(file));
        continue;
      }
    }
    plan.passedOver.push_back(std::move(file.listed));
  }
  return plan;
}

ConversionSummary ConvertFolder(std::string prefix, std::string fitsPath, std::string jpegFolder,
                                ConversionObserver* observer, const ConversionOptions& options) {
  ConversionSummary summary;
  try {
    ConversionPlan plan =
        PlanConversion(prefix, fitsPath, jpegFolder, options.maxFiles, options.update);
    summary.listed = plan.listed;
    summary.upToDate = static_cast<int>(std::erase_if(plan.files, [](const PlannedFile& file) {
      return file.action == PlannedFile::Action::kUpToDate;
    }));
    if (observer != nullptr) observer->OnRunStarted(static_cast<int>(plan.files.size()));
    // Several files at once only with a CFITSIO that may be called so.
    const int jobs = FitsWriterIsThreadSafe() ? options.jobs : 1;
    if (jobs <= 1) {
      ConvertInOrder(plan.files, prefix, fitsPath, observer, options, summary);
    } else {
      ConvertInParallel(plan.files, prefix, fitsPath, jobs, observer, options, summary);
    }
    summary.passedOver = static_cast<int>(plan.passedOver.size());
    if (!summary.stopped && !summary.diskFull) {
      ReportPassedOver(plan.passedOver, options.maxFiles, options.limitAdvice);
    }
  } catch (const std::exception& error) {
    summary.interrupted = true;
    platform::AfxMessageBox(std::string("The conversion stopped early: ") +
                                (dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                                     ? "out of memory"
                                     : error.what()) +
                                ".\nThe files after the last one converted were not converted.",
                            platform::MB_ICONERROR);
  } catch (...) {
    summary.interrupted = true;
    platform::AfxMessageBox(
        "The conversion stopped early.\nThe files after the last one converted were not converted.",
        platform::MB_ICONERROR);
  }
  // Photos of the next run may differ in size: give kept buffers back.
  platform::TrimLargeBlocks();
  return summary;
}

ConversionSummary ConvertFolder(std::string prefix, std::string fitsPath, std::string jpegFolder,
                                ConversionObserver* observer, int jobs) {
  ConversionOptions options;
  options.jobs = jobs;
  return ConvertFolder(std::move(prefix), std::move(fitsPath), std::move(jpegFolder), observer,
                       options);
}
