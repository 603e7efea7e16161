#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert.h"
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

// Reports files beyond the per-run limit: how many, and the first of them.
void ReportPassedOver(std::string list, ConversionSummary& summary) {
  std::string first;
  int count = 0;
  while (!list.empty()) {
    std::string listed;
    if (TakeNextJpegName(list, &listed).empty()) continue;
    if (count++ == 0) first = FileNameOf(listed);
  }
  summary.passedOver = count;
  if (count == 0) return;
  platform::AfxMessageBox(std::to_string(count) + " more JPEG files were not converted: a run " +
                              "converts at most " + std::to_string(kMaxNamesPerRun) +
                              " files.\nThe first file passed over is " + first + ".",
                          platform::MB_OK);
}

// One file taken from the list: the path as listed and its lower-cased name.
struct FileTask {
  std::string listed;
  std::string name;
};

// What became of one file.
struct FileOutcome {
  bool converted = false;  // all four channel files written
  bool skipped = false;    // nothing before ".jpg": not tried
  int written = 0;         // channel files written
};

void Count(const FileOutcome& outcome, ConversionSummary& summary) {
  summary.fitsWritten += outcome.written;
  if (outcome.converted) {
    ++summary.converted;
  } else if (outcome.skipped) {
    ++summary.skipped;
  } else {
    ++summary.failed;
  }
}

// Decodes one file into the thread's current image and writes its four
// channel files. Messages name the file through the message subject.
FileOutcome ConvertOneFile(const FileTask& task, const std::string& prefix,
                           const std::string& fitsPath) {
  platform::ScopedMessageSubject subject(task.listed);
  FileOutcome outcome;
  if (task.name.size() <= 4) {
    // Nothing before ".jpg": there is no base name to write under.
    outcome.skipped = true;
    platform::AfxMessageBox("The file name has nothing before \".jpg\"; the file is passed over.",
                            platform::MB_OK);
    return outcome;
  }
  LoadCurrentImage(task.listed);
  if (CurrentImage.pixels == nullptr) return outcome;  // the decoder has said why
  const std::string outName = prefix + task.name;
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
    if (WriteChannelFits(fitsPath, outName, holder.plane, channel)) ++outcome.written;
  }
  outcome.converted = outcome.written == 4;
  return outcome;
}

// Converts the tasks one after another on the calling thread; each message is
// shown as it arises.
void ConvertInOrder(const std::vector<FileTask>& tasks, const std::string& prefix,
                    const std::string& fitsPath, int total, ConversionObserver* observer,
                    ConversionSummary& summary) {
  for (std::size_t index = 0; index < tasks.size(); ++index) {
    if (observer != nullptr && observer->StopRequested()) {
      summary.stopped = true;
      return;
    }
    const int number = static_cast<int>(index) + 1;
    if (observer != nullptr) observer->OnFileStarted(number, total, tasks[index].listed);
    const FileOutcome outcome = ConvertOneFile(tasks[index], prefix, fitsPath);
    Count(outcome, summary);
    if (observer != nullptr) observer->OnFileFinished(number, tasks[index].listed, outcome.converted);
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

// Converts the tasks on `jobs` worker threads. Results and messages are
// passed on in list order on the calling thread, as a one-thread run would
// show them. Stopping lets the files already started finish.
void ConvertInParallel(const std::vector<FileTask>& tasks, const std::string& prefix,
                       const std::string& fitsPath, int jobs, int total,
                       ConversionObserver* observer, ConversionSummary& summary) {
  struct Slot {
    FileOutcome outcome;
    std::vector<platform::Message> messages;
    std::exception_ptr error;
    bool done = false;
  };
  std::vector<Slot> slots(tasks.size());
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextTask = 0;
  bool stop = false;

  auto work = [&]() {
    RecordingSink sink;
    platform::MessageSink* previous = platform::SetThreadMessageSink(&sink);
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex);
        if (stop || nextTask >= tasks.size()) break;
        index = nextTask++;
      }
      Slot result;
      try {
        result.outcome = ConvertOneFile(tasks[index], prefix, fitsPath);
      } catch (...) {
        result.error = std::current_exception();
      }
      result.messages = std::move(sink.messages);
      sink.messages.clear();
      {
        std::lock_guard lock(mutex);
        slots[index] = std::move(result);
        slots[index].done = true;
      }
      changed.notify_all();
    }
    platform::SetThreadMessageSink(previous);
    ReleaseCurrentImage();
  };

  std::vector<std::jthread> workers;
  const std::size_t workerCount =
      std::min<std::size_t>(static_cast<std::size_t>(jobs), tasks.size());
  for (std::size_t i = 0; i < workerCount; ++i) workers.emplace_back(work);

  auto stopWorkers = [&]() {
    std::lock_guard lock(mutex);
    stop = true;
  };
  try {
    for (std::size_t index = 0; index < tasks.size(); ++index) {
      if (observer != nullptr && observer->StopRequested()) {
        stopWorkers();
        summary.stopped = true;
      }
      {
        std::lock_guard lock(mutex);
        if (stop && index >= nextTask) break;  // never started
      }
      const int number = static_cast<int>(index) + 1;
      if (observer != nullptr) observer->OnFileStarted(number, total, tasks[index].listed);
      Slot result;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return slots[index].done; });
        result = std::move(slots[index]);
      }
      for (const platform::Message& message : result.messages) platform::ShowMessage(message);
      if (result.error) std::rethrow_exception(result.error);
      Count(result.outcome, summary);
      if (observer != nullptr) {
        observer->OnFileFinished(number, tasks[index].listed, result.outcome.converted);
      }
    }
  } catch (...) {
    stopWorkers();
    throw;  // the workers are joined on the way out
  }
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

ConversionSummary ConvertFolder(std::string prefix, std::string fitsPath, std::string jpegFolder,
                                ConversionObserver* observer, int jobs) {
  ConversionSummary summary;
  try {
    CFolderScanner scanner;
    std::string list = scanner.ListFiles(jpegFolder);
    summary.listed = CountLines(list);
    const int total = summary.listed < kMaxNamesPerRun ? summary.listed : kMaxNamesPerRun;
    if (observer != nullptr) observer->OnRunStarted(total);

    // Every name taken counts toward the limit, also one that is not a JPEG name.
    std::vector<FileTask> tasks;
    int nameCount = 0;
    while (!list.empty() && nameCount < kMaxNamesPerRun) {
      ++nameCount;
      FileTask task;
      task.name = TakeNextJpegName(list, &task.listed);
      if (!task.listed.empty()) tasks.push_back(std::move(task));
    }
    if (jobs <= 1) {
      ConvertInOrder(tasks, prefix, fitsPath, total, observer, summary);
    } else {
      ConvertInParallel(tasks, prefix, fitsPath, jobs, total, observer, summary);
    }
    if (nameCount >= kMaxNamesPerRun && !summary.stopped) ReportPassedOver(std::move(list), summary);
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
