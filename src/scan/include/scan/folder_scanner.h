// Lists the entries of a folder that match a wildcard pattern and renders the
// matching files as a file list text: one path per line, each line ended by a
// single line feed, in the order the system lists the folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One entry found by CFolderScanner::ScanFolder.
struct FolderEntry {
  std::string path;                 ///< scanned folder, one '/', the name as stored
  bool isDirectory = false;         ///< the entry is a folder
  std::uint32_t attributes = 0;     ///< attribute bits as reported
  std::uint64_t creationTime = 0;   ///< 100-ns intervals since 1601-01-01 UTC
  std::uint64_t lastWriteTime = 0;  ///< same unit
  std::uint64_t size = 0;           ///< size in bytes
};

/// Collects folder entries over a list of folders; one pass can collect files,
/// folders or both. Sub-folders are never entered.
class CFolderScanner {
 public:
  CFolderScanner();
  virtual ~CFolderScanner();

  /// The "*.jpg" files directly inside `folder` (letter case ignored), as a
  /// file list text; empty when nothing matched or the folder cannot be read.
  /// Leaves both lists empty afterwards.
  std::string ListFiles(const std::string& folder);

  /// Sets the root to `folder` with its trailing separators removed and
  /// appends that root to the folders to scan. Always true.
  bool SetRoot(const std::string& folder);

  /// Scans every non-empty folder of the list, in order; false as soon as one
  /// scan fails (later folders are not scanned).
  bool ScanAllFolders(const std::string& pattern, bool includeFiles, bool includeFolders);

  /// Appends the entries of `folder` that match `pattern` and are of a wanted
  /// kind. A folder that cannot be searched yields nothing and true; false
  /// only when the enumeration was cut short by an exception.
  bool ScanFolder(const std::string& folder, const std::string& pattern, bool includeFiles,
                  bool includeFolders);

  /// Removes trailing '/' separators from `text`, also when blanks follow
  /// them; a text that does not end in a separator (blanks aside) is kept.
  static void StripTrailingSeparators(std::string& text);

  const std::string& root() const { return m_root; }
  const std::vector<std::string>& folders() const { return m_folders; }
  const std::vector<FolderEntry>& entries() const { return m_entries; }

 protected:
  /// Appends one entry; a separate step so that tests can make it fail.
  virtual void AppendEntry(FolderEntry entry);

 private:
  std::string m_root;                  ///< folder last given to SetRoot, stripped
  std::vector<std::string> m_folders;  ///< folders that ScanAllFolders visits
  std::vector<FolderEntry> m_entries;  ///< entries found, in the order found
};
