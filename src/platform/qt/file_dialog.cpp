/*
 * Lets the user pick a file to open and turns the pick into an absolute path. The constructor
 * parses the filter string; DoModal gets a path from the installed hook or from a Qt file box set
 * up by Configure. Either way the path goes through Accept, which checks it, stores it and may
 * change the working folder. GetFileName reads what the last DoModal stored, which is empty after
 * a cancel.
 */
#include "platform_qt/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <unistd.h>

#include "platform/files.h"
#include "platform_qt/dialog.h"

namespace platform {
namespace {

FileDialogHook g_hook;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty parts are kept, as the pairing in ParseFileFilter relies on positions: "a||" gives "a",
  // "" and "", and an empty text gives one empty part.
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  std::vector<FileFilter> filters;
  const std::vector<std::string> parts = Split(filter, '|');
  // Parts are read in pairs: "Images|*.jpg;*.png||" splits into "Images", "*.jpg;*.png", "" and
  // "", so one filter with two patterns results. A last part without a partner is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;  // the closing "|"
    FileFilter entry;
    entry.description = parts[i];
    for (std::string& pattern : Split(parts[i + 1], ';')) {
      if (!pattern.empty()) entry.patterns.push_back(std::move(pattern));
    }
    filters.push_back(std::move(entry));
  }
  return filters;
}

CFileDialog::CFileDialog(bool bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                         unsigned dwFlags, const char* lpszFilter, QWidget* pParentWnd)
    : filters_(ParseFileFilter(lpszFilter != nullptr ? lpszFilter : "")),
      defaultExtension_(lpszDefExt != nullptr ? lpszDefExt : ""),
      initialFileName_(lpszFileName != nullptr ? lpszFileName : ""),
      flags_(dwFlags),
      owner_(pParentWnd) {
  (void)bOpenFileDialog;  // only the open box is offered
}

std::string CFileDialog::GetFileName() const {
  const std::size_t slash = pathName_.rfind('/');
  return slash == std::string::npos ? pathName_ : pathName_.substr(slash + 1);
}

bool CFileDialog::MatchesFilter(const std::string& name) const {
  // Without filters each name matches; with them, a pattern of any filter will do, not just of the
  // one selected in the box.
  if (filters_.empty()) return true;
  for (const FileFilter& filter : filters_) {
    for (const std::string& pattern : filter.patterns) {
      if (WildcardMatch(pattern, name)) return true;
    }
  }
  return false;
}

void CFileDialog::Configure(QFileDialog& box) const {
  // Qt's own box on every desktop: the desktops' boxes may match patterns
  // with regard to letter case, and "*.jpg" must also show IMG_0001.JPG.
  box.setOption(QFileDialog::DontUseNativeDialog, true);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setFileMode((flags_ & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // AllDirs lists folders whatever the name filters say, so the user can still walk through them.
  box.setFilter((box.filter() & ~QDir::CaseSensitive) | QDir::AllDirs | QDir::Files);
  QStringList nameFilters;
  for (const FileFilter& filter : filters_) {
    // Only the description goes to Qt, which reads patterns from the parentheses in it, as in
    // "Images (*.jpg *.png)"; the parsed patterns serve MatchesFilter.
    nameFilters << QString::fromLocal8Bit(filter.description);
  }
  if (!nameFilters.isEmpty()) box.setNameFilters(nameFilters);
  box.setDefaultSuffix(QString::fromLocal8Bit(defaultExtension_));
  box.setDirectory(QDir::current());
  if (!initialFileName_.empty()) box.selectFile(QString::fromLocal8Bit(initialFileName_));
}

int CFileDialog::DoModal() {
  // Cleared first, so a cancelled run does not leave the path of an earlier one.
  pathName_.clear();
  std::string picked;
  int result = IDCANCEL;
  if (g_hook) {
    result = g_hook(*this, picked);
  } else {
    QFileDialog box(WidgetOf(HandleOf(owner_)));
    Configure(box);
    if (box.exec() == QDialog::Accepted && !box.selectedFiles().isEmpty()) {
      picked = QFile::encodeName(box.selectedFiles().front()).toStdString();
      result = IDOK;
    }
  }
  if (result != IDOK) return IDCANCEL;
  return Accept(picked);
}

int CFileDialog::Accept(const std::string& pickedPath) {
  if (pickedPath.empty()) return IDCANCEL;
  const QFileInfo info(QFile::decodeName(pickedPath.c_str()));
  // Repeated here because a path from the hook has not been through the box's own check.
  if ((flags_ & OFN_FILEMUSTEXIST) != 0 && !FileCanBeOpened(pickedPath)) return IDCANCEL;
  // Both absolute paths are taken before chdir, since a relative pick would mean another file once
  // the working folder has changed.
  pathName_ = QFile::encodeName(info.absoluteFilePath()).toStdString();
  if ((flags_ & OFN_NOCHANGEDIR) == 0) {
    const std::string folder = QFile::encodeName(info.absolutePath()).toStdString();
    if (::chdir(folder.c_str()) != 0) {
      // The folder was there a moment ago; the pick stands all the same.
    }
  }
  return IDOK;
}

FileDialogHook SetFileDialogHook(FileDialogHook hook) {
  FileDialogHook previous = std::move(g_hook);
  g_hook = std::move(hook);
  return previous;
}

}  // namespace platform
