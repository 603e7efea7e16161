/*
 * Gives tests a private folder and the file helpers that go with it. The constructor takes its
 * path from MakeTemporaryFolder, the Write methods build files below it and return their full
 * paths, and the destructor clears it all away. WriteText and WriteJpeg both end in WriteFile,
 * which makes missing parent folders. The time functions translate between the file clock and the
 * seconds and nanoseconds of a FileStamp.
 */
#include "support/scratch_folder.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>

#include "platform/files.h"
#include "platform/paths.h"
#include "support/jpeg_encoder.h"

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() { path_ = MakeTemporaryFolder("orvane-test-"); }

std::string MakeTemporaryFolder(const std::string& prefix) {
  // A name of random letters that no other folder has yet, made by this
  // process alone (create_directory fails on an existing folder).
  static std::mt19937_64 random{std::random_device{}()};
  static std::mutex mutex;
  // The generator is shared by the whole process, and its state must not be advanced by two
  // threads at once.
  const std::lock_guard lock(mutex);
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 12; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    std::error_code ec;
    // False means the name is taken or creation failed; either way another name is tried, up to
    // 100 in all.
    if (fs::create_directory(base / name, ec)) return (base / name).generic_string();
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // The owner's rights come back before increment steps into a folder, so one that a test made
    // unreadable can be listed and emptied.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The error code overload is used because an exception must not leave a destructor.
  fs::remove_all(path_, ec);
}

std::string ScratchFolder::WriteFile(const std::string& relative,
                                     const std::vector<unsigned char>& bytes) const {
  const std::string full = *this / relative;
  // Names in UTF-8 on every system (PathOf; a std::string would be read in
  // Windows' code page).
  const fs::path path = orvane::platform::PathOf(full);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string ScratchFolder::WriteText(const std::string& relative, const std::string& text) const {
  return WriteFile(relative, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string ScratchFolder::WriteJpeg(const std::string& relative, const SyntheticImage& image,
                                     int quality) const {
  JpegEncodeOptions options;
  options.quality = quality;
  return WriteFile(relative, EncodeJpeg(image.samples.data(), image.width, image.height,
                                        image.components, options));
}

std::string ScratchFolder::MakeFolder(const std::string& relative) const {
  const std::string full = *this / relative;
  fs::create_directories(orvane::platform::PathOf(full));
  return full;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(orvane::platform::PathOf(path), std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

#ifdef _WIN32
// Windows has no mode bits that keep the owner out (std::filesystem's
// read-only is the file's attribute, which folders ignore).
bool PermissionsApply() { return false; }
#else
// The effective user decides, since that is the one file access is checked against.
bool PermissionsApply() { return ::geteuid() != 0; }
#endif

std::uintmax_t FileIdentity(const std::string& path) {
  orvane::platform::FileStamp stamp;
  return orvane::platform::GetFileStamp(path, stamp) ? stamp.inode : 0;
}

fs::file_time_type ModifiedTime(const std::string& path) {
  orvane::platform::FileStamp stamp;
  if (!orvane::platform::GetFileStamp(path, stamp)) return {};
  // The stamp counts from 1970, while the file clock may have another epoch, so the value goes
  // through sys_time and from_sys.
  const std::chrono::sys_time<std::chrono::nanoseconds> time{
      std::chrono::seconds(stamp.modifiedSeconds) +
      std::chrono::nanoseconds(stamp.modifiedNanoseconds)};
  // Drops digits finer than the file clock keeps, for instance below 100 ns on Windows.
  return std::chrono::time_point_cast<fs::file_time_type::duration>(
      fs::file_time_type::clock::from_sys(time));
}

void SetModifiedTime(const std::string& path, fs::file_time_type time) {
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
      fs::file_time_type::clock::to_sys(time).time_since_epoch());
  orvane::platform::FileStamp stamp;
  // Floor rather than truncation keeps the nanoseconds from going negative before 1970: -0.5 s
  // becomes -1 s and 500000000 ns.
  stamp.modifiedSeconds = std::chrono::floor<std::chrono::seconds>(since1970).count();
  stamp.modifiedNanoseconds = (since1970 - std::chrono::seconds(stamp.modifiedSeconds)).count();
  if (const int error = orvane::platform::SetModifiedTime(path, stamp); error != 0) {
    throw std::runtime_error("cannot set the time of " + path + ": " +
                             orvane::platform::ErrorText(error));
  }
}
