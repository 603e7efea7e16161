// The fixture of the command-line tests: a scratch folder with a folder of
// photos, and orvane-convert run as a child process in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fits_reader.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace command_line_tests {

using RunResult = CommandResult;

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { photos = scratch.MakeFolder("photos"); }

  // Runs the program with `args` in the folder `cwd` (the scratch folder when
  // empty), standard output and standard error going to files.
  RunResult Convert(const std::vector<std::string>& args, const std::string& cwd = "") {
    return RunProgramIn(cwd.empty() ? scratch.path() : cwd, ORVANE_CONVERT, args, logs.path());
  }

  std::string Photo(const std::string& name, std::uint32_t seed = 1) {
    return scratch.WriteJpeg("photos/" + name, MakeStarField(16, 12, 4, seed));
  }

  // Skips the test where names that differ only in case are one file (on
  // Windows, and under Wine on any file system): the photo at `name` would
  // be written over the one at `other`.
  bool OneFileForBothCases(const std::string& name, const std::string& other) {
    Photo(name);
    const bool one = std::filesystem::exists(photos + "/" + other);
    std::filesystem::remove(photos + "/" + name);
    return one;
  }

  static std::string Summary(int converted, int listed, int written, const std::string& where) {
    return "Converted " + std::to_string(converted) + " of " + std::to_string(listed) +
           " JPEG files (" + std::to_string(listed - converted) + " not converted), " +
           std::to_string(written) + " FITS files written to " + where + "\n";
  }

  static void ExpectFourFiles(const std::string& fits, const std::string& base) {
    for (const char* letter : {"R", "G", "B", "L"}) {
      const std::string path = fits + "/" + letter + "/" + letter + "_" + base + ".fit";
      const FitsContents contents = ReadFits(path);
      EXPECT_TRUE(contents.ok) << path << ": " << contents.error;
      EXPECT_EQ(contents.axes, (std::vector<long>{16, 12})) << path;
    }
  }

  ScratchFolder scratch;
  ScratchFolder logs;
  std::string photos;
};

}  // namespace command_line_tests
