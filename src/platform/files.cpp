#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kEpochDifference = 11644473600ULL;

std::uint64_t ToFileTime(std::int64_t seconds, std::uint32_t nanoseconds) {
  if (seconds < -static_cast<std::int64_t>(kEpochDifference)) return 0;
  return (static_cast<std::uint64_t>(seconds + static_cast<std::int64_t>(kEpochDifference)) *
          10000000ULL) +
         nanoseconds / 100;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchFrom(const char* p, const char* n) {
  // Iterative matcher with one back-tracking point for the last '*'.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*n != '\0') {
    if (*p == '*') {
      starP = ++p;
      starN = n;
    } else if (*p != '\0' && (*p == '?' || LowerAscii(*p) == LowerAscii(*n))) {
      ++p;
      ++n;
    } else if (starP != nullptr) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two names in reading order; 0 when they tie in it. `zeros` gets the
// first difference in the count of leading zeros of a number, for tie-breaking.
int CompareReadingOrder(const std::string& a, const std::string& b, int& zeros) {
  std::size_t i = 0;
  std::size_t j = 0;
  zeros = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t zeroA = a.find_first_not_of('0', i);
      const std::size_t zeroB = b.find_first_not_of('0', j);
      const std::size_t startA = zeroA == std::string::npos ? a.size() : zeroA;
      const std::size_t startB = zeroB == std::string::npos ? b.size() : zeroB;
      std::size_t endA = startA;
      std::size_t endB = startB;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      // Without leading zeros, the longer number is the larger; numbers of
      // the same length compare digit by digit.
      if (endA - startA != endB - startB) return endA - startA < endB - startB ? -1 : 1;
      const int digits = a.compare(startA, endA - startA, b, startB, endB - startB);
      if (digits != 0) return digits;
      if (zeros == 0 && startA - i != startB - j) zeros = startA - i < startB - j ? -1 : 1;
      i = endA;
      j = endB;
      continue;
    }
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool NameOrderLess(const std::string& a, const std::string& b) {
  int zeros = 0;
  const int order = CompareReadingOrder(a, b, zeros);
  if (order != 0) return order < 0;
  if (zeros != 0) return zeros < 0;
  return a < b;
}

struct FolderSearch::State {
  DIR* dir = nullptr;
  std::string folder;
  std::string pattern;
  std::vector<std::string> names;  // the matching names, in name order
  std::size_t next = 0;            // the next name to report
};

FolderSearch::FolderSearch() = default;
FolderSearch::~FolderSearch() { Close(); }

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  return MatchFrom(pattern.c_str(), name.c_str());
}

bool FolderSearch::First(const std::string& searchText, FindData& data) {
  Close();
  auto state = std::make_unique<State>();
  const std::size_t slash = searchText.rfind('/');
  if (slash == std::string::npos) {
    state->folder.assign(1, '.');
    state->pattern = searchText;
  } else {
    state->folder = slash == 0 ? std::string("/") : searchText.substr(0, slash);
    state->pattern = searchText.substr(slash + 1);
  }
  if (state->pattern.empty() || state->folder.find('\0') != std::string::npos) return false;
  state->dir = ::opendir(state->folder.c_str());
  if (state->dir == nullptr) return false;
  // The whole folder is read first, so that its entries can be reported in
  // name order: file systems keep them in an order of their own (ext4 in
  // hash order).
  while (dirent* entry = ::readdir(state->dir)) {
    std::string name = entry->d_name;
    if (WildcardMatch(state->pattern, name)) state->names.push_back(std::move(name));
  }
  std::sort(state->names.begin(), state->names.end(), NameOrderLess);
  state_ = std::move(state);
  if (!Next(data)) {
    Close();
    return false;
  }
  return true;
}

bool FolderSearch::Next(FindData& data) {
  if (!state_ || state_->dir == nullptr) return false;
  while (state_->next < state_->names.size()) {
    const std::string& name = state_->names[state_->next++];
    struct statx info {};
    // Links are followed: an entry reports what it points to.
    if (::statx(::dirfd(state_->dir), name.c_str(), 0,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_CTIME,
                &info) != 0) {
      continue;  // vanished between listing and stat, or a broken link
    }
    data.name = name;
    data.attributes = 0;
    if (S_ISDIR(info.stx_mode)) data.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((info.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) data.attributes |= FILE_ATTRIBUTE_READONLY;
    if (data.attributes == 0) data.attributes = FILE_ATTRIBUTE_NORMAL;
    const auto& born = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime;
    data.creationTime = ToFileTime(born.tv_sec, born.tv_nsec);
    data.lastWriteTime = ToFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    data.sizeHigh = static_cast<std::uint32_t>(info.stx_size >> 32);
    data.sizeLow = static_cast<std::uint32_t>(info.stx_size & 0xFFFFFFFFULL);
    return true;
  }
  return false;
}

void FolderSearch::Close() {
  if (state_ && state_->dir != nullptr) ::closedir(state_->dir);
  state_.reset();
}

bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool FileCanBeOpened(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool CreateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int ReplaceFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

long long FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}

bool GetFileStamp(const std::string& path, FileStamp& stamp) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  stamp.size = static_cast<long long>(info.st_size);
  stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return true;
}

bool ModifiedAfter(const FileStamp& later, const FileStamp& earlier) {
  if (later.modifiedSeconds != earlier.modifiedSeconds) {
    return later.modifiedSeconds > earlier.modifiedSeconds;
  }
  return later.modifiedNanoseconds > earlier.modifiedNanoseconds;
}

// unlink, not remove: an empty folder of that name must not be taken away.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string AsciiLower(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

}  // namespace platform
