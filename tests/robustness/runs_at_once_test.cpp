// The world moves under a run: two runs on one tree at once, photos still
// being copied in, photos completed later under an older time. Each run is
// the real program as a process of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "malformed_jpeg.h"
#include "support/fault_injection.h"
#include "support/fits_reader.h"
#include "support/jpeg_encoder.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

// Every file below `root` and its bytes, by path relative to `root`; hidden
// files (temporary ones) included.
std::map<std::string, std::vector<unsigned char>> Tree(const std::string& root) {
  std::map<std::string, std::vector<unsigned char>> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path().string());
    }
  }
  return files;
}

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Waits for a process started with its output in `logs`/NAME.out and .err.
Finished Wait(pid_t pid, const std::string& logs, const std::string& name) {
  Finished finished;
  const int raw = WaitForProcess(pid);
  finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  finished.out = ReadFileText(logs + "/" + name + ".out");
  finished.err = ReadFileText(logs + "/" + name + ".err");
  return finished;
}

class RunsAtOnceTest : public ::testing::Test {
 protected:
  pid_t Start(const std::string& name, const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {}) {
    return StartProcess(ORVANE_CONVERT_PATH, args, logs / (name + ".out"), logs / (name + ".err"),
                        environment);
  }
  ScratchFolder scratch;
  ScratchFolder logs;
};

// Two runs over the same photos into the same tree, started together, with
// one job and with two: both succeed, and the tree is byte for byte what one
// run alone makes, with no temporary file left.
TEST_F(RunsAtOnceTest, TwoRunsOnOneTreeLoseNothing) {
  const std::string photos = scratch.MakeFolder("photos");
  for (int i = 1; i <= 8; ++i) {
    scratch.WriteJpeg("photos/p" + std::to_string(i) + ".jpg",
                      MakeStarField(400, 300, 40, static_cast<std::uint32_t>(i)));
  }
  const std::string alone = scratch / "alone";
  ASSERT_EQ(Wait(Start("alone", {"-q", "-o", alone, photos}), logs.path(), "alone").status, 0);
  const auto expected = Tree(alone);
  ASSERT_EQ(expected.size(), 32U);

  const std::string fits = scratch / "FITS";
  const char* jobs[][2] = {{"1", "1"}, {"2", "2"}, {"1", "2"}, {"2", "1"}, {"2", "2"}};
  for (const auto& pair : jobs) {
    SCOPED_TRACE(std::string("-j ") + pair[0] + " and -j " + pair[1]);
    fs::remove_all(fits);
    const pid_t first = Start("first", {"-q", "-j", pair[0], "-o", fits, photos});
    const pid_t second = Start("second", {"-q", "-j", pair[1], "-o", fits, photos});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const char* name : {"first", "second"}) {
      const Finished run = Wait(name == std::string("first") ? first : second, logs.path(), name);
      EXPECT_EQ(run.status, 0) << name << ": " << run.err;
      EXPECT_EQ(run.err, "") << name;
      EXPECT_TRUE(
          run.out.starts_with("Converted 8 of 8 JPEG files (0 not converted), 32 FITS "
                              "files written to "))
          << name << ": " << run.out;
    }
    EXPECT_TRUE(Tree(fits) == expected) << "the tree differs from one run's";
  }
}

// A photo still being copied in while the run reads it is not converted from
// that state: the run says so, exits 1, and the next update run converts it
// whole.
TEST_F(RunsAtOnceTest, PhotoGrowingWhileReadIsLeftForTheNextRun) {
  const std::string photos = scratch.MakeFolder("photos");
  scratch.WriteJpeg("photos/a.jpg", MakeStarField(64, 48, 10, 1));
  const SyntheticImage big = MakeStarField(3000, 2000, 400, 2);
  JpegEncodeOptions progressive;
  progressive.progressive = true;  // slower to decode: the copy goes on meanwhile
  const std::vector<unsigned char> whole =
      EncodeJpeg(big.samples.data(), big.width, big.height, 3, progressive);
  ASSERT_FALSE(whole.empty());
  const std::string growing = photos + "/b_growing.jpg";
  const std::size_t half = whole.size() / 2;
  scratch.WriteFile(
      "photos/b_growing.jpg",
      std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(half)));

  const std::string markers = scratch.MakeFolder("markers");
  const pid_t pid = Start("run", {"-q", "-j", "1", photos},
                          FaultInjection({{"ORVANE_FAULT_HOLD", "b_growing.jpg"},
                                          {"ORVANE_FAULT_HOLD_MARKERS", markers}}));
  ASSERT_GT(pid, 0);
  const std::string marker = markers + "/b_growing.jpg.held";
  ASSERT_TRUE(WaitForFile(marker)) << "the run never opened the photo";
  fs::remove(marker);  // the run reads on while the copy goes on
  {
    std::ofstream out(growing, std::ios::binary | std::ios::app);
    std::size_t done = half;
    while (::waitpid(pid, nullptr, WNOHANG) == 0 && done < whole.size()) {
      const std::size_t chunk = std::min<std::size_t>(whole.size() - done, 16384);
      out.write(reinterpret_cast<const char*>(whole.data() + done), static_cast<long>(chunk));
      out.flush();
      done += chunk;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    out.write(reinterpret_cast<const char*>(whole.data() + done),
              static_cast<long>(whole.size() - done));
  }
  const Finished run = Wait(pid, logs.path(), "run");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("orvane-convert: " + growing +
                         ": The file changed while it was being "
                         "read (is it still being copied or written?); it is not converted now "
                         "and is left for the next run.\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(run.out.starts_with("Converted 1 of 2 JPEG files (1 not converted), 4 FITS files"))
      << run.out;
  for (const char* letter : kLetters) {
    EXPECT_FALSE(fs::exists(photos + "/FITS/" + letter + "/" + letter + "_F_b_growing.fit"));
  }

  const Finished next = Wait(Start("next", {"-q", "--update", photos}), logs.path(), "next");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_TRUE(next.out.starts_with("Converted 1 of 2 JPEG files (1 up to date), 4 FITS files"))
      << next.out;
  const FitsContents contents = ReadFits(photos + "/FITS/L/L_F_b_growing.fit");
  ASSERT_TRUE(contents.ok) << contents.error;
  EXPECT_EQ(contents.axes, (std::vector<long>{3000, 2000}));
}

// A photo cut short (the copy stopped, the card was pulled) is converted as
// the library gives it, but counted apart and not as a success; completed
// later by a copy that keeps the original, older time, an update run
// converts it again.
TEST_F(RunsAtOnceTest, CutPhotoIsIncompleteUntilItIsWhole) {
  const std::string photos = scratch.MakeFolder("photos");
  scratch.WriteJpeg("photos/a.jpg", MakeStarField(64, 48, 10, 1));
  const std::vector<unsigned char> whole = BaselineJpeg(480, 320);
  const std::string cut = scratch.WriteFile(
      "photos/b.jpg", std::vector<unsigned char>(
                          whole.begin(), whole.begin() + static_cast<long>(whole.size() * 6 / 10)));

  const Finished first = Wait(Start("first", {"-q", photos}), logs.path(), "first");
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.err, "orvane-convert: " + cut + ": JPEG Error: Premature end of JPEG file\n");
  EXPECT_EQ(first.out,
            "Converted 1 of 2 JPEG files (1 incomplete, 0 not converted), 8 FITS files "
            "written to " +
                photos + "/FITS\n");
  // The cut photo stays cut: every update run says so again.
  const Finished again = Wait(Start("again", {"-q", "--update", photos}), logs.path(), "again");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out,
            "Converted 0 of 2 JPEG files (1 up to date, 1 incomplete), 4 FITS files "
            "written to " +
                photos + "/FITS\n");

  // Completed, with a time from before the first run.
  scratch.WriteFile("photos/b.jpg", whole);
  ASSERT_EQ(std::system(("touch -d '2024-03-09 22:14:05' " + ShellQuoted(cut)).c_str()), 0);
  const Finished completed =
      Wait(Start("completed", {"-q", "--update", photos}), logs.path(), "completed");
  EXPECT_EQ(completed.status, 0) << completed.err;
  EXPECT_EQ(completed.err, "");
  EXPECT_EQ(completed.out, "Converted 1 of 2 JPEG files (1 up to date), 4 FITS files written to " +
                               photos + "/FITS\n");
  const Finished last = Wait(Start("last", {"-q", "--update", photos}), logs.path(), "last");
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.out, "Converted 0 of 2 JPEG files (2 up to date), 0 FITS files written to " +
                          photos + "/FITS\n");
}

// Names at the edge: a photo whose output names are as long as a name may be
// is converted (its temporary names are no longer); a prefix that would put
// the files elsewhere is refused before anything is written.
TEST_F(RunsAtOnceTest, LongNamesAndPrefixesWithASlash) {
  const std::string photos = scratch.MakeFolder("photos");
  const std::string base(244, 'n');  // "R_F_" + 244 + ".fit": 252 bytes
  scratch.WriteJpeg("photos/" + base + ".jpg", MakeStarField(32, 24, 4, 1));
  Finished run = Wait(Start("long", {"-q", photos}), logs.path(), "long");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* letter : kLetters) {
    EXPECT_TRUE(ReadFits(photos + "/FITS/" + letter + "/" + letter + "_F_" + base + ".fit").ok)
        << letter;
  }

  for (const char* prefix : {"a/b_", "/../../escaped_", "x/"}) {
    SCOPED_TRACE(prefix);
    fs::remove_all(photos + "/FITS");
    run = Wait(Start("prefix", {"-q", "-p", prefix, photos}), logs.path(), "prefix");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string("orvane-convert: --prefix \"") + prefix +
                           "\": a prefix may not hold \"/\": it would put the FITS files into "
                           "other folders\nRun with --help for more information.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(photos + "/FITS"));
  }
}

// A run in another container or sandbox on this machine (its own process
// numbers, the same host name) gives its temporary files names of another
// machine: no run outside takes them for a gone process's, nor it theirs.
TEST_F(RunsAtOnceTest, TemporaryNamesTellContainersApart) {
  if (::getuid() != 0 || std::system("unshare --pid --fork --mount-proc true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no new PID namespace here (needs root and unshare)";
  }
  scratch.WriteJpeg("photos/a.jpg", MakeStarField(16, 12, 2, 1));
  // The tag's first part of each temporary file a run made, from its log.
  const auto machineTags = [&](const std::string& name, const std::string& program,
                               std::vector<std::string> args) {
    const std::string log = logs / (name + ".creators");
    const Finished run = Wait(StartProcess(program, args, logs / (name + ".out"),
                                           logs / (name + ".err"),
                                           FaultInjection({{"ORVANE_FAULT_CREATORS", log}})),
                              logs.path(), name);
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> tags;
    std::istringstream lines(ReadFileText(log));
    std::string thread;
    std::string path;
    while (lines >> thread >> path) {
      if (!path.ends_with(".part")) continue;
      const std::size_t dot = path.rfind('.', path.size() - 6);
      tags.insert(path.substr(dot + 1, 8));
    }
    return tags;
  };
  const std::set<std::string> host =
      machineTags("host", ORVANE_CONVERT_PATH, {"-q", "-o", scratch / "host", scratch / "photos"});
  const std::set<std::string> contained =
      machineTags("contained", "/usr/bin/unshare",
                  {"--pid", "--fork", "--mount-proc", ORVANE_CONVERT_PATH, "-q", "-o",
                   scratch / "contained", scratch / "photos"});
  ASSERT_EQ(host.size(), 1U);
  ASSERT_EQ(contained.size(), 1U);
  EXPECT_NE(*host.begin(), *contained.begin());
}

}  // namespace
