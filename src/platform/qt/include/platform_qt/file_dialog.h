// The file-open box.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace platform {

/// Flags of the box.
inline constexpr unsigned OFN_HIDEREADONLY = 0x0004;  ///< no "open read-only" choice
inline constexpr unsigned OFN_NOCHANGEDIR = 0x0008;   ///< keep the working directory
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x1000; ///< only an existing file is accepted

/// One entry of the box's filter: the text shown and the wildcard patterns.
struct FileFilter {
  std::string description;            ///< as shown, e.g. "JPEG Files (*.jpg)"
  std::vector<std::string> patterns;  ///< e.g. "*.jpg"
};

/// Splits a filter text of the form "Shown|*.a;*.b|Shown 2|*.c|".
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

/// A box that picks one existing file. On IDOK it gives the picked file's
/// full path and bare name, and makes the file's folder the process's working
/// directory unless OFN_NOCHANGEDIR is set.
class CFileDialog {
 public:
  CFileDialog(bool bOpenFileDialog, const char* lpszDefExt = nullptr,
              const char* lpszFileName = nullptr,
              unsigned dwFlags = OFN_HIDEREADONLY, const char* lpszFilter = nullptr,
              QWidget* pParentWnd = nullptr);

  /// IDOK with a picked file, IDCANCEL otherwise.
  int DoModal();
  /// The picked file's full path.
  std::string GetPathName() const { return pathName_; }
  /// The picked file's name without its folder.
  std::string GetFileName() const;

  const std::vector<FileFilter>& Filters() const { return filters_; }
  const std::string& DefaultExtension() const { return defaultExtension_; }
  const std::string& InitialFileName() const { return initialFileName_; }
  unsigned Flags() const { return flags_; }
  QWidget* Owner() const { return owner_; }
  /// True when `name` passes one of the patterns (letter case ignored).
  bool MatchesFilter(const std::string& name) const;

  /// Sets up a Qt file box as this box asks: filter, default extension,
  /// initial name, existing files only, the working directory as start.
  void Configure(QFileDialog& box) const;

 private:
  int Accept(const std::string& pickedPath);

  std::vector<FileFilter> filters_;
  std::string defaultExtension_;
  std::string initialFileName_;
  unsigned flags_;
  QWidget* owner_;
  std::string pathName_;
};

/// Replaces the box that CFileDialog::DoModal shows: the hook gets the box's
/// request and puts the full path of the picked file in `pickedPath`; it
/// returns IDOK or IDCANCEL. For tests; an empty hook restores the real box.
/// Returns the hook installed before.
using FileDialogHook = std::function<int(const CFileDialog& request, std::string& pickedPath)>;
FileDialogHook SetFileDialogHook(FileDialogHook hook);

}  // namespace platform
