// orvane-convert with a CFITSIO built without thread support: whatever
// --jobs asks, it says so once and converts one file at a time, every FITS
// file written by one thread; with a thread-safe CFITSIO the files are
// written by several worker threads. The fault-injection library makes CFITSIO's
// fits_is_reentrant() answer 0 and records which thread created each file.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fault_injection.h"
#include "support/fits_reader.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

namespace fs = std::filesystem;

// The FITS files of the creators log ("TID PATH" lines), by creating thread.
std::map<pid_t, int> FilesByThread(const std::string& log) {
  std::map<pid_t, int> files;
  std::istringstream lines(ReadFileText(log));
  pid_t thread = 0;
  std::string path;
  while (lines >> thread >> path) ++files[thread];
  return files;
}

TEST(NotThreadSafeCfitsioTest, OneFileAtATimeOnOneThread) {
  ScratchFolder scratch;
  const std::vector<std::string> bases = {"a", "b", "c", "d"};
  for (std::size_t i = 0; i < bases.size(); ++i) {
    scratch.WriteJpeg("photos/" + bases[i] + ".jpg",
                      MakeStarField(16, 12, 2, static_cast<std::uint32_t>(i + 1)));
  }
  const std::string fits = scratch / "FITS";
  const std::string log = scratch / "creators.log";
  for (const bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe CFITSIO" : "CFITSIO without thread support");
    if (threadSafe && fits_is_reentrant() == 0) {
      std::cout << "CFITSIO of this system has no thread support: only the pretence is run\n";
      continue;
    }
    fs::remove_all(fits);
    fs::remove(log);
    std::vector<FaultSetting> settings = {{"ORVANE_FAULT_CREATORS", log}};
    if (!threadSafe) settings.push_back({"ORVANE_FAULT_CFITSIO_NOT_THREAD_SAFE", "1"});
    const pid_t pid =
        StartProcess(ORVANE_CONVERT_PATH, {"-q", "-j", "4", "-o", fits, scratch / "photos"},
                     scratch / "out", scratch / "err", FaultInjection(settings));
    ASSERT_GT(pid, 0);
    const int status = WaitForProcess(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(
        ReadFileText(scratch / "out"),
        "Converted 4 of 4 JPEG files (0 not converted), 16 FITS files written to " + fits + "\n");
    EXPECT_EQ(ReadFileText(scratch / "err"),
              threadSafe ? ""
                         : "orvane-convert: CFITSIO was built without thread support; converting "
                           "one file at a time\n");
    for (const std::string& base : bases) {
      for (const char* letter : {"R", "G", "B", "L"}) {
        const std::string path = fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
        const FitsContents contents = ReadFits(path);
        EXPECT_TRUE(contents.ok) << path << ": " << contents.error;
      }
    }

    const std::map<pid_t, int> byThread = FilesByThread(log);
    int created = 0;
    for (const auto& [thread, count] : byThread) created += count;
    EXPECT_EQ(created, 16) << ReadFileText(log);
    EXPECT_EQ(byThread.count(pid), 0U) << "the main thread wrote:\n" << ReadFileText(log);
    if (!threadSafe) {
      EXPECT_EQ(byThread.size(), 1U) << ReadFileText(log);
    }
  }
}

}  // namespace
