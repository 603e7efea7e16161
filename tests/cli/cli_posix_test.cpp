// The orvane-convert command line where it is POSIX's: signals, the progress
// display on a terminal, file permissions, and a file that astropy edited.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/convert_command.h"
#include "command_line_test.h"
#include "support/fault_injection.h"

namespace {

namespace fs = std::filesystem;

using namespace command_line_tests;

TEST_F(CommandLineTest, MessageTextIsFoldedIntoOneLine) {
  if (!PermissionsApply()) GTEST_SKIP() << "file permissions do not apply to this user";
  const std::string locked = Photo("locked.jpg");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const RunResult run = Convert({photos});
  EXPECT_EQ(run.status, 1);
  // "JPEG :\nCan't open PATH\n" in an application box, whose caption is the program's name.
  // The box's caption is the program's name, which the line already starts with.
  EXPECT_EQ(run.err, "orvane-convert: " + locked + ": JPEG : Can't open " + locked + "\n");
  EXPECT_EQ(run.out, Summary(0, 1, 0, photos + "/FITS"));
}


// Ctrl-C, SIGTERM and SIGHUP: files under way are finished, no further file
// starts, the summary says so and the program ends by the same signal (the
// shell then reports 128 + its number). The fault-injection library holds
// each job as it opens a held_ photo until the test has sent the signal.
TEST_F(CommandLineTest, SignalsEndTheRunAfterTheFilesUnderWay) {
  Photo("a.jpg", 1);
  Photo("b.jpg", 2);
  const std::string markers = scratch.MakeFolder("markers");
  for (const int jobs : {1, 2}) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string name = signal == SIGINT    ? "SIGINT"
                               : signal == SIGTERM ? "SIGTERM"
                                                   : "SIGHUP";
      SCOPED_TRACE(name + ", jobs " + std::to_string(jobs));
      fs::remove_all(photos + "/FITS");
      std::vector<std::string> held;
      for (int i = 0; i < jobs; ++i) held.push_back(Photo("held_" + std::to_string(i) + ".jpg", 1));
      Photo("later_1.jpg", 3);
      Photo("later_2.jpg", 4);

      const pid_t pid = StartProcess(ORVANE_CONVERT, {"-q", "-j", std::to_string(jobs), photos},
                                     logs / "out", logs / "err",
                                     FaultInjection({{"ORVANE_FAULT_HOLD", "/held_"},
                                                     {"ORVANE_FAULT_HOLD_MARKERS", markers}}));
      ASSERT_GT(pid, 0);
      // A job is held while the marker of its photo exists.
      std::vector<std::string> holding;
      for (const std::string& photo : held) {
        holding.push_back(markers + "/" + fs::path(photo).filename().string() + ".held");
        ASSERT_TRUE(WaitForFile(holding.back())) << photo << " was not opened";
      }
      ASSERT_EQ(::kill(pid, signal), 0);
      ::usleep(300000);  // the run notices the signal while the files are held
      for (const std::string& marker : holding) fs::remove(marker);
      const int raw = WaitForProcess(pid);
      EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << "wait status " << raw;

      const int converted = 2 + jobs;  // a, b and the held files
      const int listed = 4 + jobs;
      std::string summary = Summary(converted, listed, 4 * converted, photos + "/FITS");
      summary.insert(summary.size() - 1, "; the run was interrupted (" + name + ")");
      EXPECT_EQ(ReadFileText(logs / "out"), summary);
      EXPECT_EQ(ReadFileText(logs / "err"), "orvane-convert: interrupted (" + name +
                                                "): no further files are started; the files under "
                                                "way are finished\n");
      for (const std::string& photo : held) {
        ExpectFourFiles(photos + "/FITS", "F_" + fs::path(photo).stem().string());
      }
      EXPECT_FALSE(fs::exists(photos + "/FITS/R/R_F_later_1.fit"));
      for (const std::string& photo : held) fs::remove(photo);
    }
  }
}

// Calls RunConvertCommand with standard error on a pseudo-terminal and
// returns what the terminal received.
std::string RunOnTerminal(const std::vector<std::string>& args, int& status) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  std::FILE* err = ::fdopen(slave, "w");
  std::FILE* out = std::tmpfile();
  std::vector<const char*> argv = {"orvane-convert"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  status = RunConvertCommand(static_cast<int>(argv.size()), argv.data(), out, err);
  std::fclose(err);
  std::fclose(out);
  std::string seen;
  char buffer[4096];
  // The slave is closed: read what is buffered, up to the end of the data.
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(master);
  return seen;
}

TEST_F(CommandLineTest, ProgressOnlyOnATerminalAndNotWhenQuiet) {
  Photo("first.jpg", 1);
  Photo("second.jpg", 2);
  int status = -1;
  const std::string shown = RunOnTerminal({photos}, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(shown.find("first.jpg"), std::string::npos) << shown;
  EXPECT_NE(shown.find("second.jpg"), std::string::npos) << shown;
  EXPECT_NE(shown.find("2/2"), std::string::npos) << shown;

  const std::string quiet = RunOnTerminal({"-q", photos}, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(quiet, "");
}


// A FITS file edited by astropy (a plate solver's WCS card added): an update
// run keeps the edit and names the file; a run without --update replaces it.
TEST_F(CommandLineTest, UpdateKeepsAFileThatAstropyEdited) {
  if (std::system("/usr/bin/python3 -c 'import astropy.io.fits' 2>/dev/null") != 0) {
    GTEST_SKIP() << "astropy is not installed (Debian package python3-astropy)";
  }
  Photo("a.jpg", 1);
  Photo("b.jpg", 2);
  ASSERT_EQ(Convert({"-q", photos}).status, 0);
  const std::string fits = photos + "/FITS";
  const std::string edited = fits + "/L/L_F_b.fit";
  const RunResult edit = RunProgramIn(
      scratch.path(), "/usr/bin/python3",
      {"-c", "import sys; from astropy.io import fits; fits.setval(sys.argv[1], 'CRVAL1', "
             "value=10.684, comment='right ascension')",
       edited},
      logs.path());
  ASSERT_EQ(edit.status, 0) << edit.err;

  RunResult run = Convert({"-q", "--update", photos});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Converted 0 of 2 JPEG files (2 up to date), 0 FITS files written to " +
                         fits + "\n");
  EXPECT_EQ(run.err, "orvane-convert: " + photos + "/b.jpg: " + edited +
                         " was edited since it was written: it holds the card CRVAL1, which this "
                         "conversion does not write. The photo is left alone; a run that does not "
                         "skip up-to-date photos replaces its files.\n");
  EXPECT_TRUE(ReadFitsKey(edited, "CRVAL1").found);

  run = Convert({"-q", photos});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(ReadFitsKey(edited, "CRVAL1").found);
}

}  // namespace
