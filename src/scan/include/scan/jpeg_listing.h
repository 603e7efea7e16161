// Lists the JPEG files of a folder: the entries directly inside it whose
// names end in ".jpg" in any letter case, each name whole, in the order a
// person reads the names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

/// One entry of a folder whose name ends in ".jpg".
struct ListedFile {
  std::string name;  ///< the name as stored, whatever bytes it holds
  /// Empty for a regular file (links followed). Otherwise what the entry is,
  /// for a message: "a named pipe", "a socket", "a device", "a link to
  /// nothing", "a link that loops", or the system's words when it cannot be
  /// examined.
  std::string notAFile;
};

/// What listing a folder gave.
struct FolderListing {
  std::vector<ListedFile> files;  ///< in name order (NameOrderLess)
  /// Empty when the folder could be listed; otherwise the system's words
  /// ("Permission denied", "No such file or directory", ...).
  std::string error;
};

/// Lists the entries of `folder` whose names end in ".jpg" (ASCII letters in
/// any case), sub-folders left out; an entry that vanishes while it is listed
/// is left out too. Trailing separators of `folder` are ignored; an empty
/// folder (or "/" stripped to nothing) lists nothing, without error. Nothing
/// is opened but the folder itself. With `takes`, only the names it accepts
/// are listed (and examined).
FolderListing ListJpegFiles(const std::string& folder,
                            const std::function<bool(std::string_view)>& takes = {});

/// The extensions of JPEG files other than ".jpg", which are not converted:
/// ".jpeg", ".jpe" and ".jfif".
extern const char* const kOtherJpegExtensions[3];

/// How many files directly inside `folder` (links followed) have names that
/// end in one of kOtherJpegExtensions, in any letter case; 0 when the folder
/// cannot be listed.
int CountOtherJpegFiles(const std::string& folder);

/// The path by which a listed file is opened: `folder` without its trailing
/// separators, one '/', and the name.
std::string ListedPath(const std::string& folder, const std::string& name);

/// Removes trailing '/' from `text`, also when blanks follow them; a text
/// that does not end in a separator (blanks aside) is left as it is.
void StripTrailingSeparators(std::string& text);

/// The order of listed names: as a person reads them, runs of digits by their
/// value (img_9 before img_10, img_0010 with img_10) and other bytes by their
/// ASCII lower-case value; names that tie (img_10 and IMG_010) go by leading
/// zeros, fewer first, then byte by byte.
bool NameOrderLess(const std::string& a, const std::string& b);

}  // namespace orvane
