// The whole command line under valgrind's memcheck over a folder of every
// malformed file and a good one: no memory error and no definite leak, on
// the one-job path and on the worker threads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "malformed_jpeg.h"
#include "support/scratch_folder.h"

using namespace orvane;

namespace {

// Reads through stream buffer iterators, so spaces and newlines survive; a file that cannot be
// opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CommandLine, MalformedFolderUnderValgrind) {
#ifdef ORVANE_SANITIZED
  GTEST_SKIP() << "built with AddressSanitizer, which cannot run under valgrind";
#endif
#ifdef ORVANE_TESTS_UNDER_EMULATOR
  GTEST_SKIP() << "built for another processor and run under qemu-user: this machine's valgrind "
                  "checks programs for its own processor only";
#endif
  // The shell's `command -v` exits nonzero when it finds no such program, and the test is then
  // skipped rather than failed.
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "valgrind is not installed (Debian package valgrind)";
  }
  ScratchFolder scratch;
  // These tallies predict the summary line checked below. A case of width 0 counts as not
  // converted, one that IsIncomplete accepts as incomplete.
  int failing = 0;
  int endingEarly = 0;
  int cases = 0;
  for (const MalformedCase& c : MalformedCases()) {
    scratch.WriteFile("photos/" + c.name, c.bytes);
    failing += c.width == 0 ? 1 : 0;
    endingEarly += IsIncomplete(c) ? 1 : 0;
    ++cases;
  }
  scratch.WriteFile("photos/good.jpg", BaselineJpeg(24, 16));

  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    // Log, standard output and FITS folder carry the job count in their names, so the second run
    // starts without the first one's files.
    const std::string log = scratch / (std::string("valgrind-") + jobs + ".log");
    const std::string out = scratch / (std::string("stdout-") + jobs + ".txt");
    // Exit status 99 is kept for valgrind's own findings, which sets them apart from the
    // converter's status 1 for files that failed. The single quotes hold each path together as one
    // shell argument.
    const std::string command =
        std::string(
            "valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite "
            "--error-exitcode=99 --log-file='") +
        log + "' '" ORVANE_CONVERT_PATH "' -q --jobs " + jobs + " -o '" + scratch.path() +
        "/FITS-" + jobs + "' '" + scratch.path() + "/photos' >'" + out + "' 2>/dev/null";
    // std::system returns a wait status, so the exit code may be read only once WIFEXITED holds.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    const std::string report = ReadText(log);
    EXPECT_NE(WEXITSTATUS(status), 99) << report;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "some files must fail\n" << report;
    EXPECT_EQ(report.find("Invalid "), std::string::npos) << report;
    EXPECT_EQ(report.find("uninitialised"), std::string::npos) << report;
    EXPECT_EQ(report.find("definitely lost"), std::string::npos) << report;
    // The good photo adds one: 10 cases with 3 failing and 2 incomplete would give "Converted 6 of
    // 11".
    const int total = cases + 1;
    // Searching backwards from position 0 can match only at the start, so whatever follows the
    // counts is left unchecked.
    EXPECT_EQ(ReadText(out).rfind("Converted " + std::to_string(total - failing - endingEarly) +
                                      " of " + std::to_string(total) + " JPEG files (" +
                                      std::to_string(endingEarly) + " incomplete, " +
                                      std::to_string(failing) + " not converted)",
                                  0),
              0U)
        << ReadText(out);
  }
}

}  // namespace
