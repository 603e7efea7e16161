// One output file that the system refuses to make, write or put in place:
// orvane-convert names the photo and the system's reason on one line, keeps
// the earlier file of that name, leaves no temporary file behind and exits
// with status 1. A failure that every later file would meet as well (a
// read-only file system, a folder it may not write) ends the run there; any
// other costs that photo only, and the other photos are converted. The calls are made to fail by
// the fault-injection library (ORVANE_FAULT_FAIL), which reaches faults that
// file permissions cannot give a test run as root: a read-only file system,
// a failing disk, a rename refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_injection.h"
#include "support/fits_reader.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

namespace fs = std::filesystem;

// Every hidden file below `root` (a run's temporary files), relative to it.
std::vector<std::string> HiddenFiles(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (entry.path().filename().string().front() == '.') {
      found.push_back(fs::relative(entry.path(), root).string());
    }
  }
  return found;
}

TEST(FailedCallTest, OneOutputFileThatCannotBeMadeWrittenOrPutInPlace) {
  struct Case {
    const char* rule;    // ORVANE_FAULT_FAIL
    const char* reason;  // strerror of its errno
    bool endsTheRun;
    const char* failed = nullptr;  // the call a "Fail" message names, when the run goes on
  };
  const Case cases[] = {
      {"create:/G/G_F_b.fit:EROFS", "Read-only file system", true},
      {"write:/G/G_F_b.fit:EIO", "Input/output error", false},
      {"rename:/G/G_F_b.fit:EACCES", "Permission denied", true},
      {"rename:/G/G_F_b.fit:EBUSY", "Device or resource busy", false, "rename"},
  };
  ScratchFolder scratch;
  const std::string photos = scratch / "photos";
  const std::string fits = scratch / "FITS";
  const std::vector<std::string> bases = {"a", "b", "c"};
  auto writePhotos = [&](std::uint32_t seed) {
    for (const std::string& base : bases) {
      scratch.WriteJpeg("photos/" + base + ".jpg", MakeStarField(24, 16, 3, seed));
    }
  };
  auto channel = [&](const char* letter, const std::string& base) {
    return fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
  };
  // The earlier output, kept aside.
  writePhotos(1);
  const std::string earlier = scratch / "earlier";
  const pid_t first = StartProcess(ORVANE_CONVERT_PATH, {"-q", "-o", earlier, photos},
                                   scratch / "out", scratch / "err");
  ASSERT_GT(first, 0);
  ASSERT_EQ(WaitForProcess(first), 0) << ReadFileText(scratch / "err");
  writePhotos(2);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    fs::remove_all(fits);
    fs::copy(earlier, fits, fs::copy_options::recursive);
    const pid_t pid =
        StartProcess(ORVANE_CONVERT_PATH, {"-q", "-j", "1", "-o", fits, photos}, scratch / "out",
                     scratch / "err", FaultInjection({{"ORVANE_FAULT_FAIL", c.rule}}));
    ASSERT_GT(pid, 0);
    const int status = WaitForProcess(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;

    const std::string err = ReadFileText(scratch / "err");
    EXPECT_TRUE(err.starts_with("orvane-convert: " + photos + "/b.jpg: ")) << err;
    EXPECT_NE(err.find(channel("G", "b")), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string out = ReadFileText(scratch / "out");
    if (c.endsTheRun) {
      EXPECT_TRUE(err.starts_with("orvane-convert: " + photos +
                                  "/b.jpg: The FITS files cannot be "
                                  "written into " +
                                  fits + "/G (" + c.reason +
                                  "): b.jpg could "
                                  "not be converted, and the run stops here. 2 JPEG files of this "
                                  "run were not converted;"))
          << err;
      EXPECT_TRUE(out.starts_with("Converted 1 of 3 JPEG files (2 not converted), 5 FITS files"))
          << out;
      EXPECT_TRUE(out.ends_with("; the run ended early: the FITS files cannot be written\n"))
          << out;
    } else {
      EXPECT_TRUE(out.starts_with("Converted 2 of 3 JPEG files (1 not converted), ")) << out;
      if (c.failed != nullptr) {
        EXPECT_NE(err.find(std::string(": Fail: ") + c.failed + " ("), std::string::npos) << err;
      }
    }

    EXPECT_EQ(ReadBytes(channel("G", "b")), ReadBytes(earlier + "/G/G_F_b.fit"));
    EXPECT_EQ(HiddenFiles(fits), std::vector<std::string>{});
    for (const char* base : {"a", "c"}) {
      if (c.endsTheRun && std::string(base) == "c") continue;  // never started
      for (const char* letter : {"R", "G", "B", "L"}) {
        const std::string path = channel(letter, base);
        const FitsContents contents = ReadFits(path);
        EXPECT_TRUE(contents.ok) << path << ": " << contents.error;
        EXPECT_NE(ReadBytes(path),
                  ReadBytes(earlier + "/" + letter + "/" + letter + "_F_" + base + ".fit"))
            << path << " still holds the earlier file";
      }
    }
  }
}

// A file system where files may be written but their times not set (one
// mounted for another user): every file is written and in place, one notice
// says that the times could not be kept, and the run succeeds. An update
// run then converts the photos again, as the notice says.
TEST(FailedCallTest, TimesThatCannotBeSetAreOneNoticeNotAFailure) {
  ScratchFolder scratch;
  const std::string photos = scratch / "photos";
  const std::string fits = scratch / "FITS";
  for (const char* base : {"a", "b", "c"}) {
    scratch.WriteJpeg(std::string("photos/") + base + ".jpg", MakeStarField(24, 16, 3, 5));
  }
  for (const char* update : {"", "--update"}) {
    SCOPED_TRACE(update);
    std::vector<std::string> args = {"-q", "-o", fits, photos};
    if (*update != '\0') args.insert(args.begin(), update);
    const pid_t pid = StartProcess(ORVANE_CONVERT_PATH, args, scratch / "out", scratch / "err",
                                   FaultInjection({{"ORVANE_FAULT_FAIL", "utime:.fit:EPERM"}}));
    ASSERT_GT(pid, 0);
    const int status = WaitForProcess(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(ReadFileText(scratch / "err"),
              "orvane-convert: " + fits +
                  ": The FITS files of 3 photos could not be given the photo's time (Operation "
                  "not permitted); they were written all the same. A run that skips up-to-date "
                  "photos knows them by that time, so it will convert these photos again.\n");
    EXPECT_EQ(ReadFileText(scratch / "out"),
              std::string("Converted 3 of 3 JPEG files ") +
                  (*update != '\0' ? "(0 up to date)" : "(0 not converted)") +
                  ", 12 FITS files written to " + fits + "\n");
    for (const char* letter : {"R", "G", "B", "L"}) {
      const std::string path = fits + "/" + letter + "/" + letter + "_F_b.fit";
      EXPECT_TRUE(ReadFits(path).ok) << path;
    }
    EXPECT_EQ(HiddenFiles(fits), std::vector<std::string>{});
  }
}

}  // namespace
