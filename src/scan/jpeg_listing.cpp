/*
 * Lists or counts the entries of one folder by the ending of their names, and sorts listed names
 * as a person reads them. Both entry points strip the folder, let platform::ListFolder collect the
 * names that a filter accepts, and then look at each entry's type. ListJpegFiles turns that type
 * into a message through KindOf and sorts with NameOrderLess, while CountOtherJpegFiles counts
 * regular files. No state is kept between calls.
 */
#include "scan/jpeg_listing.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace orvane {
namespace {

using platform::AsciiLower;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two names in reading order; 0 when they tie in it. `zeros` gets the
// first difference in the count of leading zeros of a number, for tie-breaking.
int CompareReadingOrder(const std::string& a, const std::string& b, int& zeros) {
  // Each name has its own position, since tied numbers can differ in length: "007" and "7" move i
  // by 3 and j by 1.
  std::size_t i = 0;
  std::size_t j = 0;
  zeros = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // A run of zeros alone leaves no digits after this step, so 0 has length 0 and sorts below
      // every other number. The search finds nothing when the zeros reach the end of the name.
      const std::size_t zeroA = a.find_first_not_of('0', i);
      const std::size_t zeroB = b.find_first_not_of('0', j);
      const std::size_t startA = zeroA == std::string::npos ? a.size() : zeroA;
      const std::size_t startB = zeroB == std::string::npos ? b.size() : zeroB;
      // The digits are never converted to an integer, so a run of any length compares without
      // overflow.
      std::size_t endA = startA;
      std::size_t endB = startB;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      // Without leading zeros, the longer number is the larger; numbers of
      // the same length compare digit by digit.
      if (endA - startA != endB - startB) return endA - startA < endB - startB ? -1 : 1;
      const int digits = a.compare(startA, endA - startA, b, startB, endB - startB);
      if (digits != 0) return digits;
      // Only the first difference counts, and only if the names tie to the end: "img_010" against
      // "img_10" has 1 zero against 0, so zeros becomes 1 and "img_10" goes first.
      if (zeros == 0 && startA - i != startB - j) zeros = startA - i < startB - j ? -1 : 1;
      i = endA;
      j = endB;
      continue;
    }
    // Compared as unsigned, so that bytes above 127 sort after ASCII even where char is signed.
    const auto ca = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiLower(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // One name is used up here, and the one with bytes left goes later: "img" before "img_1".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// What a listed entry is, for a message: empty for a regular file (links
// followed), a short description for other entries, and nothing for a
// folder (folders are not listed).
std::optional<std::string> KindOf(const platform::FolderEntry& entry) {
  using platform::EntryType;
  switch (entry.type) {
    case EntryType::kFile:
      return std::string();
    case EntryType::kFolder:
      return std::nullopt;
    case EntryType::kNamedPipe:
      return "a named pipe";
    case EntryType::kSocket:
      return "a socket";
    case EntryType::kDevice:
      return "a device";
    case EntryType::kLinkToNothing:
      return "a link to nothing";
    case EntryType::kLinkThatLoops:
      return "a link that loops";
    case EntryType::kUnexaminable:
      return "an entry that cannot be examined (" + platform::ErrorText(entry.error) + ")";
    case EntryType::kLink:
    case EntryType::kOther:
      break;
  }
  return "neither a file nor a folder";
}

}  // namespace

// The three steps leave only identical names equal, which gives std::sort a consistent order
// whatever order the folder was read in. "A.jpg" and "a.jpg" tie in the first two and are settled
// by the byte comparison, 'A' first.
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
    // A text of blanks alone empties the copy, not `text`, which the return below leaves as it
    // was.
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

FolderListing ListJpegFiles(const std::string& folder,
                            const std::function<bool(std::string_view)>& takes) {
  FolderListing listing;
  std::string root = folder;
  StripTrailingSeparators(root);
  if (root.empty()) return listing;
  std::vector<platform::FolderEntry> entries;
  // The ending is tested first, so `takes` sees only ".jpg" names. An empty std::function must not
  // be called, as that throws.
  const auto jpg = [&takes](std::string_view name) {
    return platform::EndsWithIgnoringCase(name, ".jpg") && (!takes || takes(name));
  };
  if (const int error = platform::ListFolder(root, jpg, true, entries); error != 0) {
    listing.error = platform::ErrorText(error);
    return listing;
  }
  for (platform::FolderEntry& entry : entries) {
    std::optional<std::string> kind = KindOf(entry);
    // No value means a folder, while an empty string means a regular file, which is listed.
    if (!kind) continue;
    listing.files.push_back({std::move(entry.name), std::move(*kind)});
  }
  std::sort(listing.files.begin(), listing.files.end(),
            [](const ListedFile& a, const ListedFile& b) { return NameOrderLess(a.name, b.name); });
  return listing;
}

// The header's extern declaration gives this const array external linkage; without it the array
// would be local to this source.
const char* const kOtherJpegExtensions[3] = {".jpeg", ".jpe", ".jfif"};

int CountOtherJpegFiles(const std::string& folder) {
  std::string root = folder;
  StripTrailingSeparators(root);
  if (root.empty()) return 0;
  std::vector<platform::FolderEntry> entries;
  const auto other = [](std::string_view name) {
    for (const char* extension : kOtherJpegExtensions) {
      if (platform::EndsWithIgnoringCase(name, extension)) return true;
    }
    return false;
  };
  if (platform::ListFolder(root, other, true, entries) != 0) return 0;
  // The filter saw names only, so folders, pipes and broken links with such names are left out
  // here.
  return static_cast<int>(std::count_if(
      entries.begin(), entries.end(),
      [](const platform::FolderEntry& entry) { return entry.type == platform::EntryType::kFile; }));
}

}  // namespace orvane
