// orvane-convert over many folders where it is POSIX's: a folder that file
// permissions keep out, a run ended by a signal between folders, and the
// README's GNU parallel line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "many_folders_test.h"
#include "support/fault_injection.h"

namespace {

namespace fs = std::filesystem;

using namespace many_folders_tests;

TEST_F(ManyFoldersTest, FolderThatCannotBeReadIsSkipped) {
  Photo("night1/a.jpg");
  Photo("locked/b.jpg");
  std::string command = "cd " + ShellQuoted(scratch.path()) + " && exec ";
  // Permissions do not hold for root: the program then runs as nobody.
  std::string runner;
  if (std::string why; !RunWherePermissionsApply(scratch.path(), runner, why)) GTEST_SKIP() << why;
  command += runner;
  ASSERT_EQ(::chmod(At("locked").c_str(), 0), 0);
  const RunResult run = RunShellCommand(command + ShellQuoted(ORVANE_CONVERT) + " locked night1", logs.path());
  ::chmod(At("locked").c_str(), 0755);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orvane-convert: locked: the folder cannot be read (Permission denied)\n");
  EXPECT_EQ(run.out, Line(1, 1, 4, At("night1/FITS")) +
                         "Total over 2 folders (1 skipped): converted 1 of 1 JPEG files (0 not "
                         "converted), 4 FITS files written\n");
  EXPECT_FALSE(fs::exists(At("locked/FITS")));
}


// A signal ends the run: the file under way in the first folder is finished,
// the second folder is not started, and the lines say so. The fault-injection
// library holds the run as it opens the first folder's one photo until the
// signal is sent, so the stop is seen only once that folder is done.
TEST_F(ManyFoldersTest, InterruptedRunStartsNoFurtherFolder) {
  Photo("night1/held.jpg");
  Photo("night2/b.jpg");
  const std::string markers = scratch.MakeFolder("markers");
  const std::string marker = markers + "/held.jpg.held";  // there while the photo is held
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    fs::remove_all(At("night1/FITS"));
    const pid_t pid = StartProcess(ORVANE_CONVERT, {"-q", "-j", jobs, At("night1"), At("night2")},
                                   logs / "out", logs / "err",
                                   FaultInjection({{"ORVANE_FAULT_HOLD", "/night1/held.jpg"},
                                                   {"ORVANE_FAULT_HOLD_MARKERS", markers}}));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForFile(marker)) << "night1/held.jpg was not opened";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ::usleep(200000);
    fs::remove(marker);
    const int raw = WaitForProcess(pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << "wait status " << raw;

    EXPECT_EQ(ReadFileText(logs / "out"),
              "Converted 1 of 1 JPEG files (0 not converted), 4 FITS files written to " +
                  At("night1/FITS") +
                  "; the run was interrupted (SIGTERM)\n"
                  "Total over 2 folders: converted 1 of 1 JPEG files (0 not converted), 4 FITS "
                  "files written; the run was interrupted (SIGTERM), 1 folder not started\n");
    EXPECT_EQ(ReadFileText(logs / "err"),
              "orvane-convert: interrupted (SIGTERM): no further files "
              "are started; the files under way are finished\n");
    ExpectTree(At("night1/FITS"), {"held"});
    EXPECT_FALSE(fs::exists(At("night2/FITS")));
  }
}

// The README's line for several folders at once on one machine, as written
// there, with the program just built first in PATH.
TEST_F(ManyFoldersTest, GnuParallelLineOfTheReadme) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  }
  const std::vector<std::string> nights = {"night1", "night2", "night3"};
  const std::vector<std::string> bases = {"p1", "p2", "p3"};
  for (std::size_t n = 0; n < nights.size(); ++n) {
    for (std::size_t i = 0; i < bases.size(); ++i) {
      Photo(nights[n] + "/" + bases[i] + ".jpg", static_cast<std::uint32_t>(10 * n + i));
    }
  }
  // GNU parallel keeps files in $HOME/.parallel: a home of the test's own.
  const std::string line = "cd " + ShellQuoted(scratch.path()) +
                           " && HOME=" + ShellQuoted(scratch.MakeFolder("home")) +
                           " PATH=" + ShellQuoted(fs::path(ORVANE_CONVERT).parent_path().string()) +
                           ":\"$PATH\" parallel -j 2 orvane-convert -q --update --jobs 1 ::: "
                           "night*/";
  RunResult run = RunShellCommand(line, logs.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const std::string& night : nights) {
    const std::string fits = At(night + "/FITS");
    EXPECT_NE(run.out.find(Line(3, 3, 12, fits, "(0 up to date)")), std::string::npos) << run.out;
    ExpectTree(fits, bases, true);
  }

  // Again: everything is up to date and nothing is written.
  auto allTimes = [&] {
    std::map<std::string, Identity> times;
    for (const std::string& night : nights) times.merge(Times(At(night)));
    return times;
  };
  const std::map<std::string, Identity> before = allTimes();
  run = RunShellCommand(line, logs.path());
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& night : nights) {
    EXPECT_NE(run.out.find(Line(0, 3, 0, At(night + "/FITS"), "(3 up to date)")), std::string::npos)
        << run.out;
  }
  EXPECT_EQ(allTimes(), before);

  // A night with a bad photo: its job fails, and GNU parallel's exit status
  // is the number of jobs that failed.
  scratch.WriteText("night2/broken.jpg", "not a JPEG file");
  run = RunShellCommand(line, logs.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("night2/broken.jpg: JPEG Fatal Error"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find(Line(0, 4, 0, At("night2/FITS"), "(3 up to date, 1 not converted)")),
            std::string::npos)
      << run.out;
}

}  // namespace
