// Runs that end before their time must lose nothing: photos are converted
// over the output of earlier photos of the same names, and the run is ended
// by SIGKILL (nothing can be done about it), SIGTERM or SIGHUP (the files
// under way are finished) at exact points of the writing of one file, and a
// real run over large photos at moments spread over it. Afterwards every
// output name holds either the earlier file or the complete new one, byte for
// byte, and no other ".fit" file exists; the next run clears what a killed
// run left behind. The exact points are reached through the fault-injection
// library (ORVANE_FAULT_SIGNAL), loaded into the real program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/fault_injection.h"
#include "support/jpeg_encoder.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a file holds, in short: its size and a hash of its bytes.
struct Contents {
  std::size_t size = 0;
  std::size_t hash = 0;
  bool operator==(const Contents&) const = default;
};

Contents ContentsOf(const std::string& path) {
  const std::string bytes = ReadText(path);
  return {bytes.size(), std::hash<std::string_view>()(bytes)};
}

// Every file below `root` whose name ends in ".fit", by path relative to it.
std::map<std::string, Contents> FitsFiles(const std::string& root) {
  std::map<std::string, Contents> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".fit") {
      files[fs::relative(entry.path(), root).string()] = ContentsOf(entry.path().string());
    }
  }
  return files;
}

const char* SignalName(int signal) {
  return signal == SIGKILL ? "SIGKILL" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// Photos whose output is replaced: an earlier set and a new set under the
// same names, each converted once to know what its output holds.
class InterruptionTest : public ::testing::Test {
 protected:
  // Makes `count` photos of width x height under the names p1.jpg ..., both
  // sets, and the output of each.
  void MakeSets(int count, int width, int height) {
    for (int i = 1; i <= count; ++i) names.push_back("p" + std::to_string(i));
    WriteSet(1, width, height);
    ConvertInto(scratch / "earlier");
    earlier = FitsFiles(scratch / "earlier");
    WriteSet(2, width, height);
    ConvertInto(scratch / "new");
    renewed = FitsFiles(scratch / "new");
    ASSERT_EQ(earlier.size(), names.size() * 4);
    ASSERT_EQ(renewed.size(), earlier.size());
    for (const auto& [name, contents] : earlier) ASSERT_NE(renewed[name], contents) << name;
  }

  // Writes the photos of set 1 or set 2.
  void WriteSet(int set, int width, int height) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      scratch.WriteJpeg(
          "photos/" + names[i] + ".jpg",
          MakeStarField(width, height, width / 4, static_cast<std::uint32_t>(set * 100 + i)));
    }
  }

  void ConvertInto(const std::string& fits) {
    const pid_t pid = StartProcess(ORVANE_CONVERT_PATH, {"-q", "-o", fits, scratch / "photos"},
                                   scratch / "out", scratch / "err");
    ASSERT_GT(pid, 0);
    const int status = WaitForProcess(pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(scratch / "err");
  }

  // Starts the program with `args`, raising `signal` ("15", "15x2@600")
  // when the output file whose path ends in `file` reaches `point`.
  pid_t StartWithSignalAt(const std::string& point, const std::string& file,
                          const std::string& signal, const std::vector<std::string>& args) {
    return StartProcess(ORVANE_CONVERT_PATH, args, scratch / "out", scratch / "err",
                        FaultInjection({{"ORVANE_FAULT_SIGNAL", SignalAt(point, file, signal)}}));
  }

  // The hidden files below the output tree, the temporary files of a run
  // (whatever their exact names), each given as the output file it is for:
  // "G/G_F_p2.fit" for G/.G_F_p2.fit.part, the name of the same folder that
  // it holds. A hidden file that holds no output name is given as it is.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(fits, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.front() != '.') continue;
      const fs::path relative = fs::relative(entry.path(), fits);
      std::string output = relative.string();
      std::size_t longest = 0;
      for (const auto& [file, contents] : earlier) {
        const fs::path candidate(file);
        const std::string candidateName = candidate.filename().string();
        if (candidate.parent_path() == relative.parent_path() &&
            name.find(candidateName) != std::string::npos && candidateName.size() > longest) {
          output = file;
          longest = candidateName.size();
        }
      }
      found.push_back(output);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // The output tree as the earlier run left it.
  void RestoreEarlierOutput() {
    fs::remove_all(fits);
    fs::copy(scratch / "earlier", fits, fs::copy_options::recursive);
  }

  // Every output name holds the earlier or the new file, and no other ".fit"
  // file exists. Returns the names that hold the new file.
  std::vector<std::string> CheckOldOrNew() {
    std::vector<std::string> replaced;
    const std::map<std::string, Contents> now = FitsFiles(fits);
    EXPECT_EQ(now.size(), earlier.size()) << "a .fit file too many or too few";
    for (const auto& [name, contents] : now) {
      const auto old = earlier.find(name);
      if (old == earlier.end()) {
        ADD_FAILURE() << name << " is no output name";
      } else if (contents == renewed[name]) {
        replaced.push_back(name);
      } else {
        EXPECT_EQ(contents, old->second) << name << " holds neither the earlier nor the new file";
      }
    }
    return replaced;
  }

  // After an interrupted run, a whole run over the same photos leaves the new
  // files everywhere, counted as written, and no temporary file.
  void CheckNextRunClearsUp() {
    const pid_t pid = StartProcess(ORVANE_CONVERT_PATH, {"-q", "-o", fits, scratch / "photos"},
                                   scratch / "out", scratch / "err");
    ASSERT_GT(pid, 0);
    const int status = WaitForProcess(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(scratch / "err");
    const std::string written = std::to_string(names.size() * 4) + " FITS files written";
    EXPECT_NE(ReadText(scratch / "out").find(written), std::string::npos)
        << ReadText(scratch / "out");
    EXPECT_EQ(FitsFiles(fits), renewed);
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
  }

  ScratchFolder scratch;
  std::vector<std::string> names;
  std::map<std::string, Contents> earlier;
  std::map<std::string, Contents> renewed;
  std::string fits = scratch / "FITS";
};

// The writing of one file, G/G_F_p2.fit, is ended at each point. One job, so
// that what is new is known exactly: the files written before that point.
TEST_F(InterruptionTest, EndedAtEachPointOfAFile) {
  MakeSets(3, 64, 48);
  const char* const points[] = {"created", "half", "before-rename", "after-rename"};
  for (const char* point : points) {
    for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(SignalName(signal)) + " when the file is " + point);
      RestoreEarlierOutput();
      const pid_t pid = StartWithSignalAt(point, "/G/G_F_p2.fit", std::to_string(signal),
                                          {"-q", "-j", "1", "-o", fits, scratch / "photos"});
      ASSERT_GT(pid, 0);
      const int status = WaitForProcess(pid);

      std::vector<std::string> expected = {"B/B_F_p1.fit", "G/G_F_p1.fit", "L/L_F_p1.fit",
                                           "R/R_F_p1.fit", "R/R_F_p2.fit"};
      std::vector<std::string> temporary;
      if (signal == SIGKILL) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        if (std::string(point) == "after-rename") {
          expected.push_back("G/G_F_p2.fit");
        } else {
          temporary.push_back("G/G_F_p2.fit");  // a hidden file for it, and no .fit
        }
      } else {
        // The file under way is finished, and its photo; nothing after it.
        // Then the program ends by the same signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        expected.insert(expected.end(), {"B/B_F_p2.fit", "G/G_F_p2.fit", "L/L_F_p2.fit"});
        EXPECT_NE(ReadText(scratch / "out")
                      .find(std::string("; the run was interrupted (") + SignalName(signal) + ")"),
                  std::string::npos)
            << ReadText(scratch / "out");
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(CheckOldOrNew(), expected);
      EXPECT_EQ(TemporaryFiles(), temporary);
      CheckNextRunClearsUp();
    }
  }
}

// The same signal twice: at once, as `timeout` sends it (to the program and
// to its process group), it is one request and the file under way is
// finished; a second request later ends the program at once, leaving at most
// the hidden temporary file.
TEST_F(InterruptionTest, SameSignalTwice) {
  MakeSets(3, 64, 48);
  struct Case {
    const char* name;
    std::string signal;
    bool endsAtOnce;
  };
  const Case cases[] = {
      {"SIGTERM twice at once", std::to_string(SIGTERM) + "x2", false},
      {"SIGHUP twice at once", std::to_string(SIGHUP) + "x2", false},
      {"SIGTERM, then again after 600 ms", std::to_string(SIGTERM) + "x2@600", true},
      {"SIGHUP, then again after 600 ms", std::to_string(SIGHUP) + "x2@600", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreEarlierOutput();
    const pid_t pid = StartWithSignalAt("half", "/G/G_F_p2.fit", c.signal,
                                        {"-q", "-j", "1", "-o", fits, scratch / "photos"});
    ASSERT_GT(pid, 0);
    const int status = WaitForProcess(pid);
    const int signal = std::stoi(c.signal);
    std::vector<std::string> expected = {"B/B_F_p1.fit", "G/G_F_p1.fit", "L/L_F_p1.fit",
                                         "R/R_F_p1.fit", "R/R_F_p2.fit"};
    if (c.endsAtOnce) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(ReadText(scratch / "out"), "");  // ended before any summary
      EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{"G/G_F_p2.fit"});
    } else {
      // Finished, and then ended by the same signal.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      expected.insert(expected.end(), {"B/B_F_p2.fit", "G/G_F_p2.fit", "L/L_F_p2.fit"});
      EXPECT_NE(ReadText(scratch / "out").find("; the run was interrupted"), std::string::npos)
          << ReadText(scratch / "out");
      EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CheckOldOrNew(), expected);
    CheckNextRunClearsUp();
  }
}

// With several jobs the files under way at the point depend on timing; what
// every output name holds must not.
TEST_F(InterruptionTest, KilledWithSeveralJobs) {
  MakeSets(4, 64, 48);
  for (const char* point : {"created", "half", "before-rename"}) {
    SCOPED_TRACE(point);
    RestoreEarlierOutput();
    const pid_t pid = StartWithSignalAt(point, "/B/B_F_p3.fit", std::to_string(SIGKILL),
                                        {"-q", "-j", "3", "-o", fits, scratch / "photos"});
    ASSERT_GT(pid, 0);
    const int status = WaitForProcess(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::vector<std::string> replaced = CheckOldOrNew();
    EXPECT_EQ(std::count(replaced.begin(), replaced.end(), "B/B_F_p3.fit"), 0);
    CheckNextRunClearsUp();
  }
}

// The real program over large photos, ended from outside at moments spread
// over the run.
TEST_F(InterruptionTest, RealRunOverLargePhotosEndedAtSeveralMoments) {
#ifdef ORVANE_SANITIZED
  // Unoptimised and instrumented, making and converting the large photos
  // takes minutes; the exact points above run in this build as well.
  GTEST_SKIP() << "the sanitizer build is too slow for runs over large photos";
#endif
  MakeSets(3, 2400, 1600);
  for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
    for (const int milliseconds : {40, 150, 350}) {
      SCOPED_TRACE(std::string(SignalName(signal)) + " after " + std::to_string(milliseconds) +
                   " ms");
      RestoreEarlierOutput();
      const pid_t pid = StartProcess(ORVANE_CONVERT_PATH, {"-q", "-o", fits, scratch / "photos"},
                                     scratch / "out", scratch / "err");
      ASSERT_GT(pid, 0);
      ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
      ::kill(pid, signal);
      const int status = WaitForProcess(pid);
      // A run that was over before the signal came has converted everything.
      const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == signal)) << status;
      const std::vector<std::string> replaced = CheckOldOrNew();
      if (finished) {
        EXPECT_EQ(replaced.size(), earlier.size());
      }
      if (signal != SIGKILL) {
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
        // Photos are finished whole: their four files are all new or all old.
        for (const std::string& name : names) {
          const auto count =
              std::count_if(replaced.begin(), replaced.end(), [&](const std::string& r) {
                return r.find("_F_" + name + ".fit") != std::string::npos;
              });
          EXPECT_TRUE(count == 0 || count == 4) << name << ": " << count << " of 4 replaced";
        }
      } else {
        CheckNextRunClearsUp();
      }
    }
  }
}

}  // namespace
