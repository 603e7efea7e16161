#include "scan/jpeg_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace orvane {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EndsWithJpgInAnyCase(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length < 4) return false;
  const char* end = name + length - 4;
  return end[0] == '.' && LowerAscii(end[1]) == 'j' && LowerAscii(end[2]) == 'p' &&
         LowerAscii(end[3]) == 'g';
}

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

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// What the entry `name` of the open folder is, links followed: empty for a
// regular file, a short description for a message for other entries, and
// nothing for a folder or an entry that is gone (they are not listed).
std::optional<std::string> KindOf(int folder, const char* name) {
  struct stat info {};
  if (::fstatat(folder, name, &info, 0) == 0) {
    if (S_ISREG(info.st_mode)) return std::string();
    if (S_ISDIR(info.st_mode)) return std::nullopt;
    if (S_ISFIFO(info.st_mode)) return "a named pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "neither a file nor a folder";
  }
  const int error = errno;
  if (error == ELOOP) return "a link that loops";
  if (error == ENOENT) {
    // A link whose target is missing; otherwise the entry itself went away.
    struct stat link {};
    if (::fstatat(folder, name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode)) {
      return "a link to nothing";
    }
    return std::nullopt;
  }
  return std::string("an entry that cannot be examined (") + std::strerror(error) + ")";
}

}  // namespace

bool NameOrderLess(const std::string& a, const std::string& b) {
  int zeros = 0;
  const int order = CompareReadingOrder(a, b, zeros);
  if (order != 0) return order < 0;
  if (zeros != 0) return zeros < 0;
  return a < b;
}

void StripTrailingSeparators(std::string& text) {
  static constexpr const char* kWhite = " \t\n\v\f\r";
  for (;;) {
    std::string copy = text;
    const std::size_t last = copy.find_last_not_of(kWhite);
    copy.erase(last == std::string::npos ? 0 : last + 1);
    if (copy.empty() || copy.back() != '/') return;
    copy.pop_back();
    text = std::move(copy);
  }
}

std::string ListedPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  StripTrailingSeparators(path);
  path += '/';
  path += name;
  return path;
}

FolderListing ListJpegFiles(const std::string& folder) {
  FolderListing listing;
  std::string root = folder;
  StripTrailingSeparators(root);
  if (root.empty()) return listing;
  if (root.find('\0') != std::string::npos) {
    listing.error = std::strerror(ENOENT);
    return listing;
  }
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(root.c_str()));
  if (!dir) {
    listing.error = std::strerror(errno);
    return listing;
  }
  const int fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        listing.error = std::strerror(errno);
        listing.files.clear();  // a part of a folder is no listing of it
      }
      break;
    }
    if (!EndsWithJpgInAnyCase(entry->d_name)) continue;
    std::optional<std::string> kind = KindOf(fd, entry->d_name);
    if (!kind) continue;
    listing.files.push_back({entry->d_name, std::move(*kind)});
  }
  std::sort(listing.files.begin(), listing.files.end(),
            [](const ListedFile& a, const ListedFile& b) { return NameOrderLess(a.name, b.name); });
  return listing;
}

}  // namespace orvane
