#include "convert/output_paths.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace orvane {
namespace {

// The channels' letters, in the order of ChannelIndex.
constexpr char kChannelLetters[] = {'R', 'G', 'B', 'L'};

// The longest file name the usual file systems allow, in bytes.
constexpr std::size_t kNameMax = 255;

// A temporary file older than this belongs to no run that still writes it.
constexpr std::time_t kStaleAfterSeconds = 24 * 60 * 60;

bool EndsWithJpg(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
}

// FNV-1a of the machine's name and of the set of processes this process
// sees: which machine, and on it which container or sandbox (a process
// number means another process in each), made a temporary file, for folders
// that several of them share.
std::uint32_t MachineHash() {
  static const std::uint32_t hash = [] {
    std::uint32_t value = 2166136261U;
    for (const char c : platform::HostName() + '\n' + platform::ProcessNamespace()) {
      value = (value ^ static_cast<unsigned char>(c)) * 16777619U;
    }
    return value;
  }();
  return hash;
}

std::atomic<unsigned long> g_temporaryCount{0};

// The parts of a temporary file's tag: machine, process, count.
struct Tag {
  std::uint32_t machine = 0;
  long process = 0;
};

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

// Reads the tag of a temporary file's name exactly as TemporaryFitsPath
// writes it: "." NAME "." then eight hexadecimal digits, "-", the process
// number in decimal, "-", the count in hexadecimal, ".part". False for any
// other name (a user's ".backup.2023-12-25.part" among them).
bool ReadTag(const std::string& name, Tag& tag) {
  constexpr std::string_view kSuffix = ".part";
  if (name.size() < 1 + kSuffix.size() || name.front() != '.' || !name.ends_with(kSuffix)) {
    return false;
  }
  const std::size_t end = name.size() - kSuffix.size();
  const std::size_t dot = name.rfind('.', end - 1);
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view text = std::string_view(name).substr(dot + 1, end - dot - 1);
  // MMMMMMMM-PID-N
  if (text.size() < 8 + 1 + 1 + 1 + 1 || text[8] != '-') return false;
  if (!std::all_of(text.begin(), text.begin() + 8, IsLowerHex)) return false;
  const std::size_t dash = text.find('-', 9);
  if (dash == std::string_view::npos || dash == 9 || dash + 1 == text.size()) return false;
  const std::string_view process = text.substr(9, dash - 9);
  const std::string_view count = text.substr(dash + 1);
  if (process.size() > 18 || process.front() == '0' ||
      !std::all_of(process.begin(), process.end(), IsDecimal) ||
      !std::all_of(count.begin(), count.end(), IsLowerHex)) {
    return false;
  }
  tag.machine = static_cast<std::uint32_t>(std::stoul(std::string(text.substr(0, 8)), nullptr, 16));
  tag.process = std::stol(std::string(process));
  return true;
}

}  // namespace

char ChannelLetter(ChannelIndex channel) { return kChannelLetters[channel & 3U]; }

bool ParseChannelList(const std::string& text, ChannelSet& channels, std::string& why) {
  ChannelSet read = ChannelSet::None();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = platform::Trimmed(
        std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start),
        " \t");
    bool known = false;
    if (item.size() == 1) {
      for (ChannelIndex channel : kChannelFolderOrder) {
        if (platform::AsciiLower(item[0]) == platform::AsciiLower(ChannelLetter(channel))) {
          if (read.Has(channel)) {
            why = std::string("the channel ") + ChannelLetter(channel) + " is named twice";
            return false;
          }
          read.Add(channel);
          known = true;
        }
      }
    }
    if (!known) {
      why = item.empty() ? std::string("a channel letter is missing")
                         : "\"" + std::string(item) + "\" is no channel";
      why += ": give one or more of L, R, G and B, separated by commas (such as L or L,R,G,B)";
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  channels = read;
  return true;
}

std::string ChannelListText(ChannelSet channels) {
  std::string text;
  for (ChannelIndex channel : kChannelFolderOrder) {
    if (!channels.Has(channel)) continue;
    if (!text.empty()) text += ',';
    text += ChannelLetter(channel);
  }
  return text;
}

std::string ChannelFolder(std::string fitsPath, ChannelIndex channel) {
  if (fitsPath.empty()) fitsPath.assign(1, '.');  // the current folder, not the file-system root
  fitsPath += '/';
  fitsPath += kChannelLetters[channel & 3U];
  return fitsPath;
}

std::string ChannelFitsPath(std::string fitsPath, std::string outName, ChannelIndex channel) {
  // The base name is outName without its own final ".jpg"; the prefix in
  // front of it is never searched.
  if (EndsWithJpg(outName)) outName.resize(outName.size() - 4);
  std::string path = ChannelFolder(std::move(fitsPath), channel);
  path += '/';
  path += kChannelLetters[channel & 3U];
  path += '_';
  path += outName;
  path += ".fit";
  return path;
}

std::string TemporaryFitsPath(const std::string& channelPath) {
  const std::size_t slash = channelPath.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  char tag[64];
  std::snprintf(tag, sizeof tag, ".%08x-%ld-%lx.part", MachineHash(), platform::ProcessId(),
                g_temporaryCount.fetch_add(1) + 1);
  // "." + name + tag, the name cut where the whole would be too long.
  std::string name = channelPath.substr(start);
  const std::size_t room = kNameMax - 1 - std::strlen(tag);
  if (name.size() > room) name.resize(room);
  return channelPath.substr(0, start) + "." + name + tag;
}

bool IsStaleTemporaryFile(const std::string& name, std::time_t modified, std::time_t now) {
  Tag tag;
  if (!ReadTag(name, tag)) return false;
  if (now - modified > kStaleAfterSeconds) return true;
  // Made on this machine by a process that is gone.
  return tag.machine == MachineHash() && platform::ProcessIsGone(tag.process);
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  const auto hidden = [](std::string_view name) { return name.front() == '.'; };
  if (platform::ListFolder(folder, hidden, false, entries) != 0) return 0;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.type != platform::EntryType::kFile) continue;
    // A temporary file is never given an older time (a file takes its
    // photo's time once it has its final name), so its time is its last write.
    if (IsStaleTemporaryFile(entry.name, static_cast<std::time_t>(entry.modifiedSeconds), now) &&
        platform::RemoveFile(folder + "/" + entry.name)) {
      ++removed;
    }
  }
  return removed;
}

std::string OutputFileName(const std::string& prefix, const std::string& name) {
  const std::string path = ChannelFitsPath(std::string(), prefix + name, kRed);
  return std::string(platform::FileNameOf(path).substr(2));  // after "R_"
}

std::string PrefixProblem(const std::string& prefix) {
  const char refused = platform::CharacterRefusedInNames(prefix);
  if (refused == '/' || refused == '\\') {
    return std::string("a prefix may not hold \"") + refused +
           "\": it would put the FITS files into other folders";
  }
  if (prefix.find('\0') != std::string::npos) return "a prefix may not hold a NUL byte";
  if (static_cast<unsigned char>(refused) >= 0x20) {
    return std::string("a prefix may not hold \"") + refused +
           "\": file names on this system cannot hold it";
  }
  if (refused != '\0') return "a prefix may not hold control characters: file names on this system cannot hold them";
  return {};
}

}  // namespace orvane
