// A fresh temporary folder that is removed with everything in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/synthetic.h"

/// Makes a new empty folder below the system's temporary folder; removes it
/// (and its contents, restoring write permission where needed) on destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  /// The folder's absolute path, without a trailing '/'.
  const std::string& path() const { return path_; }
  /// path() + "/" + relative.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  /// Writes `bytes` to the relative path (folders above it are made).
  std::string WriteFile(const std::string& relative, const std::vector<unsigned char>& bytes) const;
  /// Writes a text file.
  std::string WriteText(const std::string& relative, const std::string& text) const;
  /// Encodes `image` as JPEG (default options) into the relative path.
  std::string WriteJpeg(const std::string& relative, const SyntheticImage& image,
                        int quality = 92) const;
  /// Makes a folder (and those above it).
  std::string MakeFolder(const std::string& relative) const;

 private:
  std::string path_;
};

/// Reads a whole file; empty when it cannot be read.
std::vector<unsigned char> ReadBytes(const std::string& path);

/// A number that tells the file at `path` from a file written anew in its
/// place (its inode; on Windows its file index); 0 when it cannot be read.
std::uintmax_t FileIdentity(const std::string& path);

/// The modification time of the file at `path`, and a new one for it, as
/// exactly as its file system keeps times (std::filesystem's own calls keep
/// whole seconds on Windows). Reading gives the clock's zero when the file
/// cannot be examined; setting throws std::runtime_error when it fails.
std::filesystem::file_time_type ModifiedTime(const std::string& path);
void SetModifiedTime(const std::string& path, std::filesystem::file_time_type time);

/// True when the process can be denied access by file permissions (not root).
bool PermissionsApply();

/// Makes a new empty folder in the system's temporary folder, named
/// `prefix` and random letters; its path ('/' between folders). Throws
/// std::runtime_error when none can be made.
std::string MakeTemporaryFolder(const std::string& prefix);
