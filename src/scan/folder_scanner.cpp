/*
 * Lists folder entries that match a wildcard and renders their paths as text, one per line.
 * ListFiles drives the rest: SetRoot queues the folder, ScanAllFolders walks the queue, and
 * ScanFolder turns each match into a FolderEntry that AppendEntry stores. Both lists grow from
 * call to call until ListFiles empties them, so a folder queued earlier through SetRoot is part of
 * the next listing too.
 */
#include "scan/folder_scanner.h"

#include "platform/files.h"

CFolderScanner::CFolderScanner() = default;
CFolderScanner::~CFolderScanner() = default;

std::string CFolderScanner::ListFiles(const std::string& folder) {
  SetRoot(folder);
  ScanAllFolders("*.jpg", true, false);
  std::string text;
  for (const FolderEntry& entry : m_entries) {
    text += entry.path;
    text += '\n';
  }
  // Swapping with an empty temporary also gives the memory back, which clear() need not do.
  std::vector<FolderEntry>().swap(m_entries);
  std::vector<std::string>().swap(m_folders);
  return text;
}

bool CFolderScanner::SetRoot(const std::string& folder) {
  m_root = folder;
  StripTrailingSeparators(m_root);
  m_folders.push_back(m_root);
  return true;
}

bool CFolderScanner::ScanAllFolders(const std::string& pattern, bool includeFiles,
                                    bool includeFolders) {
  for (const std::string& folder : m_folders) {
    if (folder.empty()) continue;
    if (!ScanFolder(folder, pattern, includeFiles, includeFolders)) return false;
  }
  return true;
}

bool CFolderScanner::ScanFolder(const std::string& folder, const std::string& pattern,
                                bool includeFiles, bool includeFolders) {
  platform::FolderSearch search;
  try {
    std::string base = folder;
    StripTrailingSeparators(base);
    base += '/';
    platform::FindData data;
    if (!search.First(base + pattern, data)) return true;
    do {
      const bool isDir = (data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool wanted = isDir ? includeFolders : includeFiles;
      // In a do-while, continue jumps to the condition, so a skipped entry still advances the
      // search.
      if (isDir && data.name == ".") continue;
      if (data.name == "..") continue;
      if (!wanted) continue;
      FolderEntry entry;
      entry.path = base + data.name;
      entry.isDirectory = isDir;
      entry.attributes = data.attributes;
      entry.creationTime = data.creationTime;
      entry.lastWriteTime = data.lastWriteTime;
      // Widened before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low 5 give
      // 4294967301.
      entry.size = (static_cast<std::uint64_t>(data.sizeHigh) << 32) | data.sizeLow;
      AppendEntry(std::move(entry));
    } while (search.Next(data));
  } catch (...) {
    return false;  // entries gathered so far stay; the search is closed below
  }
  return true;
}

void CFolderScanner::AppendEntry(FolderEntry entry) { m_entries.push_back(std::move(entry)); }

void CFolderScanner::StripTrailingSeparators(std::string& text) {
  static constexpr const char* kWhite = " \t\n\v\f\r";
  for (;;) {
    std::string copy = text;
    const std::size_t last = copy.find_last_not_of(kWhite);
    copy.erase(last == std::string::npos ? 0 : last + 1);
    // Trimmed blanks are lost only together with a '/': "a/ " becomes "a", but "a " returns here
    // with its blank.
    if (copy.empty() || copy.back() != '/') return;
    copy.pop_back();
    text = std::move(copy);
  }
}
