// The fixture of the tests over many folders: photos in folders below a
// scratch folder, which is the current folder of every run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/fits_reader.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace many_folders_tests {

namespace fs = std::filesystem;

inline constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

using RunResult = CommandResult;

// The summary line of one folder.
inline std::string Line(int converted, int listed, int written, const std::string& where,
                 const std::string& brackets = "") {
  return "Converted " + std::to_string(converted) + " of " + std::to_string(listed) +
         " JPEG files " +
         (brackets.empty() ? "(" + std::to_string(listed - converted) + " not converted)"
                           : brackets) +
         ", " + std::to_string(written) + " FITS files written to " + where + "\n";
}

// Photos of 16 x 12 pixels in folders below a scratch folder, which is the
// current folder of every run, so that arguments and messages are short.
class ManyFoldersTest : public ::testing::Test {
 protected:
  // Runs the program with `args` in the scratch folder; standard output and
  // standard error go to files.
  RunResult Convert(const std::vector<std::string>& args) {
    return RunProgramIn(scratch.path(), ORVANE_CONVERT, args, logs.path());
  }

  // A photo at `relative`, taken an hour ago: output written now is newer.
  // Its time falls between seconds: a time of whole seconds could pass for
  // one that FAT kept in its two-second steps, where one second later is no
  // later.
  std::string Photo(const std::string& relative, std::uint32_t seed = 1) {
    const std::string path = scratch.WriteJpeg(relative, MakeStarField(16, 12, 4, seed));
    const auto hourAgo = std::chrono::floor<std::chrono::seconds>(
        fs::file_time_type::clock::now() - std::chrono::hours(1));
    SetModifiedTime(path, hourAgo + std::chrono::microseconds(345'678));
    return path;
  }

  // The absolute path of `relative` in the scratch folder.
  std::string At(const std::string& relative) const { return scratch / relative; }

  // The four files of each base name below `fits` hold a whole 16 x 12 image.
  static void ExpectTree(const std::string& fits, const std::vector<std::string>& bases,
                         bool verify = false) {
    for (const std::string& base : bases) {
      for (const char* letter : kLetters) {
        const std::string path = fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
        const FitsContents contents = ReadFits(path);
        EXPECT_TRUE(contents.ok) << path << ": " << contents.error;
        EXPECT_EQ(contents.axes, (std::vector<long>{16, 12})) << path;
        std::string report;
        if (verify) {
          EXPECT_TRUE(FitsVerifyClean(path, &report)) << report;
        }
      }
    }
  }

  // Each regular file below `root` and which file it is: its time and its
  // identity, which a file written anew (and renamed into place) never keeps.
  using Identity = std::pair<fs::file_time_type, std::uintmax_t>;
  static std::map<std::string, Identity> Times(const std::string& root) {
    std::map<std::string, Identity> times;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
      if (entry.is_regular_file()) {
        const std::string path = entry.path().generic_string();
        times[path] = {ModifiedTime(path), FileIdentity(path)};
      }
    }
    return times;
  }

  ScratchFolder scratch;
  ScratchFolder logs;
};

}  // namespace many_folders_tests
