#include <exception>
#include <new>
#include <string>

#include "convert/convert.h"
#include "jpeg/jpeg_file.h"
#include "platform/files.h"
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
                                ConversionObserver* observer) {
  ConversionSummary summary;
  int attempted = 0;
  try {
    CFolderScanner scanner;
    std::string list = scanner.ListFiles(jpegFolder);
    summary.listed = CountLines(list);
    const int total = summary.listed < kMaxNamesPerRun ? summary.listed : kMaxNamesPerRun;
    if (observer != nullptr) observer->OnRunStarted(total);

    int nameCount = 0;
    while (!list.empty() && nameCount < kMaxNamesPerRun) {
      if (observer != nullptr && observer->StopRequested()) {
        summary.stopped = true;
        break;
      }
      ++nameCount;
      std::string listed;
      const std::string name = TakeNextJpegName(list, &listed);
      if (listed.empty()) continue;  // not a JPEG name: nothing to convert
      ++attempted;
      platform::ScopedMessageSubject subject(listed);
      if (observer != nullptr) observer->OnFileStarted(attempted, total, listed);

      bool converted = false;
      if (name.size() <= 4) {
        // Nothing before ".jpg": there is no base name to write under.
        ++summary.skipped;
        platform::AfxMessageBox("The file name has nothing before \".jpg\"; the file is passed over.",
                                platform::MB_OK);
      } else {
        LoadCurrentImage(listed);
        if (CurrentImage.pixels == nullptr) {
          ++summary.failed;  // the decoder has said why; earlier output stays
        } else {
          const std::string outName = prefix + name;
          PlaneHolder holder;
          if (!AllocateChannelPlane(holder.plane, CurrentImage.width, CurrentImage.height)) {
            ++summary.failed;
            platform::AfxMessageBox("Out of memory: no room for the channel plane of " +
                                        std::to_string(CurrentImage.width) + " x " +
                                        std::to_string(CurrentImage.height) +
                                        " pixels; the file is passed over.",
                                    platform::MB_ICONERROR);
          } else {
            int written = 0;
            for (std::uint16_t channel = 0; channel < 4; ++channel) {
              if (WriteChannelFits(fitsPath, outName, holder.plane, channel)) ++written;
            }
            summary.fitsWritten += written;
            converted = written == 4;
            if (converted) {
              ++summary.converted;
            } else {
              ++summary.failed;
            }
          }
        }
      }
      if (observer != nullptr) observer->OnFileFinished(attempted, listed, converted);
    }
    if (nameCount >= kMaxNamesPerRun) ReportPassedOver(std::move(list), summary);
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
  return summary;
}
