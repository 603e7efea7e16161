// Broken and hostile JPEG files: each is converted on its own and must give
// exactly the library's own words, named after the file, and either four FITS
// files of full size or none at all. A folder of all of them is converted in
// one run, with one and with two jobs, and earlier output stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/folder_tree.h"
#include "jpeg/decoder.h"
#include "malformed_jpeg.h"
#include "support/fits_reader.h"
#include "support/problem_recorder.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

std::string BaseName(const std::string& fileName) {
  return fileName.substr(0, fileName.size() - 4);  // without ".jpg"
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// True for a file that decodes to a full image although it ends early: its
// files are written, and it is counted as incomplete.
class MalformedInputTest : public ::testing::Test {
 protected:
  std::string Output(const char* letter, const std::string& base) const {
    return fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
  }

  ScratchFolder scratch;
  ProblemRecorder recorder;
  std::string fits = scratch / "FITS";
};

TEST_F(MalformedInputTest, EachFileGivesTheLibrarysWordsAndFullOutputOrNone) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    const std::string folder = scratch.MakeFolder("in-" + BaseName(c.name));
    const std::string photo = scratch.WriteFile("in-" + BaseName(c.name) + "/" + c.name, c.bytes);
    fs::remove_all(fits);
    ASSERT_TRUE(CreateChannelFolders(fits));

    const ConversionSummary summary = ConvertFolder(ConversionJob{folder, {fits, "F_"}}, &recorder);

    EXPECT_EQ(recorder.Lines(), c.messages);
    for (const Problem& problem : recorder.problems()) {
      EXPECT_EQ(problem.file, photo) << "the problem does not name the file";
      // Only the library's giving up on a file is an error.
      EXPECT_EQ(problem.severity == Severity::kError,
                problem.kind == ProblemKind::kJpegFatalError ||
                    problem.text == "JpegFile :\nOut of memory");
    }
    EXPECT_EQ(summary.listed, 1);
    if (c.width == 0) {
      EXPECT_EQ(summary.failed, 1);
      EXPECT_EQ(summary.fitsWritten, 0);
      EXPECT_EQ(FilesBelow(fits), std::vector<std::string>{}) << "output of a file that failed";
      continue;
    }
    EXPECT_EQ(summary.converted, IsIncomplete(c) ? 0 : 1);
    EXPECT_EQ(summary.incomplete, IsIncomplete(c) ? 1 : 0);
    EXPECT_EQ(summary.fitsWritten, 4);
    for (const char* letter : kLetters) {
      const std::string path = Output(letter, BaseName(c.name));
      const FitsContents contents = ReadFits(path);
      ASSERT_TRUE(contents.ok) << path << ": " << contents.error;
      EXPECT_EQ(contents.axes, (std::vector<long>{c.width, c.height})) << letter;
      EXPECT_EQ(contents.exposure, 1500) << letter;
      EXPECT_TRUE(std::all_of(contents.data.begin(), contents.data.end(), [](std::uint16_t v) {
        return v <= 255;
      })) << letter;
    }
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(Output("L", BaseName(c.name)), &report)) << report;
  }
}

// The keywords of the cards after EXPOSURE.
std::vector<std::string> CardsAfterExposure(const FitsContents& contents) {
  const std::vector<std::string> all = CardKeywords(contents);
  const auto exposure = std::find(all.begin(), all.end(), "EXPOSURE");
  return exposure == all.end() ? all : std::vector<std::string>(exposure + 1, all.end());
}

ConversionOptions WithCameraData(int jobs = 1) {
  ConversionOptions options;
  options.jobs = jobs;
  options.camera = CameraCardSettings{0, "orvane-convert test"};
  return options;
}

TEST_F(MalformedInputTest, CameraDataAddsAtMostOneMessageAndLosesNothing) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    const std::string folder = scratch.MakeFolder("in-" + BaseName(c.name));
    const std::string photo = scratch.WriteFile("in-" + BaseName(c.name) + "/" + c.name, c.bytes);
    fs::remove_all(fits);
    ASSERT_TRUE(CreateChannelFolders(fits));

    const ConversionSummary summary =
        ConvertFolder(ConversionJob{folder, {fits, "F_"}, WithCameraData()}, &recorder);

    std::vector<std::string> expected = c.messages;
    if (c.width != 0)
      expected.insert(expected.end(), c.cameraMessages.begin(), c.cameraMessages.end());
    EXPECT_EQ(recorder.Lines(), expected);
    for (const Problem& problem : recorder.problems()) EXPECT_EQ(problem.file, photo);
    if (c.width == 0) {
      EXPECT_EQ(FilesBelow(fits), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(summary.converted + summary.incomplete, 1);
    for (const char* letter : kLetters) {
      const FitsContents contents = ReadFits(Output(letter, BaseName(c.name)));
      ASSERT_TRUE(contents.ok) << contents.error;
      EXPECT_EQ(contents.axes, (std::vector<long>{c.width, c.height})) << letter;
      EXPECT_EQ(CardsAfterExposure(contents), c.cameraKeys) << letter;
    }
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(Output("L", BaseName(c.name)), &report)) << report;
  }
}

TEST_F(MalformedInputTest, DecodeGivesAnImageOfFullSizeOrNone) {
  // The decoder on its own: a failure gives no image and says why.
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.WriteFile(c.name, c.bytes);
    const DecodedPhoto photo = DecodeJpegFile(path);
    EXPECT_EQ(DecoderLines(path, photo), c.messages);
    EXPECT_EQ(photo.image.width(), c.width);
    EXPECT_EQ(photo.image.height(), c.height);
    EXPECT_EQ(photo.image.empty(), c.width == 0);
  }
}

// Every malformed file in one folder, next to two good photos whose earlier
// output must be replaced, and beside the earlier output of bad files, which
// must stay. One job and two give the same messages and files.
TEST_F(MalformedInputTest, OneRunOverAllOfThemGoesOnAndLosesNothing) {
  const std::vector<MalformedCase> cases = MalformedCases();
  const std::string folder = scratch.MakeFolder("photos");
  for (const MalformedCase& c : cases) scratch.WriteFile("photos/" + c.name, c.bytes);
  scratch.WriteFile("photos/good_a.jpg", BaselineJpeg(20, 12));
  scratch.WriteFile("photos/good_b.jpg", BaselineJpeg(12, 20));

  int failing = 0;
  int endingEarly = 0;
  for (const MalformedCase& c : cases) {
    failing += c.width == 0 ? 1 : 0;
    endingEarly += IsIncomplete(c) ? 1 : 0;
  }
  ASSERT_GT(failing, 0);

  std::vector<std::string> firstMessages;
  std::vector<std::string> firstFiles;
  for (const auto& [jobs, camera] :
       {std::pair{1, false}, std::pair{2, false}, std::pair{1, true}, std::pair{2, true}}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs) + (camera ? ", with camera data" : ""));
    fs::remove_all(fits);
    ASSERT_TRUE(CreateChannelFolders(fits));
    // Earlier output: of one good photo (to be replaced) and of every file
    // that fails (to be kept byte for byte).
    std::vector<std::pair<std::string, std::string>> kept;  // path, content
    for (const MalformedCase& c : cases) {
      if (c.width != 0) continue;
      for (const char* letter : kLetters) {
        const std::string text = std::string("earlier ") + letter + " of " + c.name;
        kept.emplace_back(Output(letter, BaseName(c.name)), text);
        scratch.WriteText(fs::relative(kept.back().first, scratch.path()).string(), text);
      }
    }
    scratch.WriteText(fs::relative(Output("R", "good_a"), scratch.path()).string(), "old");

    recorder.Clear();
    ConversionOptions options = camera ? WithCameraData(jobs) : ConversionOptions{};
    options.jobs = jobs;
    const ConversionSummary summary =
        ConvertFolder(ConversionJob{folder, {fits, "F_"}, options}, &recorder);

    EXPECT_EQ(summary.listed, static_cast<int>(cases.size()) + 2);
    EXPECT_EQ(summary.failed, failing);
    EXPECT_EQ(summary.incomplete, endingEarly);
    EXPECT_EQ(summary.converted, summary.listed - failing - endingEarly);
    EXPECT_EQ(summary.fitsWritten, 4 * (summary.converted + summary.incomplete));
    for (const auto& [path, text] : kept) {
      EXPECT_EQ(ReadBytes(path), std::vector<unsigned char>(text.begin(), text.end())) << path;
    }
    EXPECT_TRUE(ReadFits(Output("R", "good_a")).ok);

    // Each bad file's messages, in the order of the table, whatever the
    // folder order: compare them grouped by file.
    std::vector<std::string> lines;
    for (const Problem& problem : recorder.problems()) {
      lines.push_back(fs::path(problem.file).filename().string() + "|" + CaptionOf(problem) + "|" +
                      problem.text);
    }
    std::vector<std::string> expected;
    for (const MalformedCase& c : cases) {
      for (const std::string& line : c.messages) expected.push_back(c.name + "|" + line);
      if (!camera || c.width == 0) continue;
      for (const std::string& line : c.cameraMessages) expected.push_back(c.name + "|" + line);
    }
    std::vector<std::string> sortedLines = lines;
    std::stable_sort(sortedLines.begin(), sortedLines.end(),
                     [](const std::string& a, const std::string& b) {
                       return a.substr(0, a.find('|')) < b.substr(0, b.find('|'));
                     });
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) {
                       return a.substr(0, a.find('|')) < b.substr(0, b.find('|'));
                     });
    EXPECT_EQ(sortedLines, expected);
    if (jobs == 1) {
      firstMessages = lines;
      firstFiles = FilesBelow(fits);
    } else {
      EXPECT_EQ(lines, firstMessages) << "two jobs show other messages or another order";
      EXPECT_EQ(FilesBelow(fits), firstFiles);
    }
  }
}

// --- Folder entries --------------------------------------------------------
//
// Entries of a folder that are named like photos but are no photo files, and
// names that hold line breaks, through the real program: each gets at most
// one message that names it, the run never hangs, nothing outside the folder
// is opened, and the exit status says whether everything was converted.

struct EntryCase {
  const char* what;
  std::function<void(const ScratchFolder&)> make;  // fills "night" (and more)
  std::vector<std::string> args;                   // after "-q"; "%N" is the night folder
  int status;
  std::string err;  // "%N" is the night folder
  std::string out;
  std::vector<std::string> red;  // the files of night/FITS/R, sorted
};

std::string WithNight(std::string text, const std::string& night) {
  for (std::size_t at = text.find("%N"); at != std::string::npos; at = text.find("%N", at)) {
    text.replace(at, 2, night);
    at += night.size();
  }
  return text;
}

TEST(MalformedFolderTest, EachEntryIsNamedOnceAndNothingOutsideTheFolderIsOpened) {
  auto jpeg = [](const ScratchFolder& scratch, const std::string& relative) {
    scratch.WriteFile(relative, BaselineJpeg(16, 8));
  };
  auto fifo = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); };
  auto link = [](const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  };
  const std::string line =
      "Converted %d of %d JPEG files (%d not converted), %d FITS files "
      "written to %N/FITS\n";
  auto summary = [&](int converted, int listed) {
    char text[256];
    std::snprintf(text, sizeof text, line.c_str(), converted, listed, listed - converted,
                  4 * converted);
    return std::string(text);
  };
  const std::vector<EntryCase> cases = {
      {"a name with a line break, beside a b.jpg in the working folder",
       [&](const ScratchFolder& s) {
         jpeg(s, "night/a\nb.jpg");
         jpeg(s, "night/c.jpg");
         jpeg(s, "work/b.jpg");
       },
       {"%N"},
       0,
       "",
       summary(2, 2),
       {"R_F_a\nb.fit", "R_F_c.fit"}},
      {"a name that holds another photo's name after a line break",
       [&](const ScratchFolder& s) {
         jpeg(s, "night/img_0001.jpg\nimg_0005.jpg");
         jpeg(s, "night/img_0005.jpg");
       },
       {"%N"},
       0,
       "",
       summary(2, 2),
       {"R_F_img_0001.jpg\nimg_0005.fit", "R_F_img_0005.fit"}},
      {"a named pipe",
       [&](const ScratchFolder& s) {
         jpeg(s, "night/a.jpg");
         fifo(s / "night/pipe.jpg");
       },
       {"%N"},
       1,
       "orvane-convert: %N/pipe.jpg: Not a file but a named pipe; it is passed over.\n",
       summary(1, 2),
       {"R_F_a.fit"}},
      {"links to nothing, in a loop and to a device",
       [&](const ScratchFolder& s) {
         jpeg(s, "night/a.jpg");
         link("gone.jpg", s / "night/dangling.jpg");
         link("loop.jpg", s / "night/loop.jpg");
         link("/dev/zero", s / "night/zero.jpg");
       },
       {"%N"},
       1,
       "orvane-convert: %N/dangling.jpg: Not a file but a link to nothing; it is passed over.\n"
       "orvane-convert: %N/loop.jpg: Not a file but a link that loops; it is passed over.\n"
       "orvane-convert: %N/zero.jpg: Not a file but a device; it is passed over.\n",
       summary(1, 4),
       {"R_F_a.fit"}},
      {"a link to a photo is the photo",
       [&](const ScratchFolder& s) {
         jpeg(s, "elsewhere/real.jpg");
         link(s / "elsewhere/real.jpg", s / "night/linked.jpg");
       },
       {"%N"},
       0,
       "",
       summary(1, 1),
       {"R_F_linked.fit"}},
      {"several photos of one folder stand for it once",
       [&](const ScratchFolder& s) {
         for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) jpeg(s, std::string("night/") + name);
       },
       {"%N/a.jpg", "%N/b.jpg", "%N/c.jpg"},
       0,
       "",
       summary(3, 3),
       {"R_F_a.fit", "R_F_b.fit", "R_F_c.fit"}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    scratch.MakeFolder("night");
    scratch.MakeFolder("work");
    c.make(scratch);
    const std::string night = scratch / "night";
    std::vector<std::string> args = {"-q"};
    for (const std::string& arg : c.args) args.push_back(WithNight(arg, night));
    const CommandResult run = RunShellCommand(
        "cd " + ShellQuoted(scratch / "work") + " && exec timeout -s KILL 60 " +
            ShellQuoted(ORVANE_CONVERT_PATH) +
            [&] {
              std::string quoted;
              for (const std::string& arg : args) quoted += " " + ShellQuoted(arg);
              return quoted;
            }(),
        scratch.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, WithNight(c.err, night));
    EXPECT_EQ(run.out, WithNight(c.out, night));
    std::vector<std::string> red;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(night + "/FITS/R", ec)) {
      red.push_back(entry.path().filename().string());
    }
    std::sort(red.begin(), red.end());
    EXPECT_EQ(red, c.red);
    for (const std::string& name : red) {
      const FitsContents contents = ReadFits(night + "/FITS/R/" + name);
      EXPECT_TRUE(contents.ok) << name << ": " << contents.error;
    }
    EXPECT_FALSE(fs::exists(scratch / "work/FITS"))
        << "something of the working folder was converted";
  }
}

// A folder that cannot be listed is an error that names it and says why.
TEST(MalformedFolderTest, FolderThatCannotBeListedIsAnError) {
  ScratchFolder scratch;
  scratch.WriteFile("locked/a.jpg", BaselineJpeg(8, 8));
  std::string command = "cd " + ShellQuoted(scratch.path()) + " && exec ";
  // Permissions do not hold for root: the program then runs as nobody.
  std::string runner;
  if (std::string why; !RunWherePermissionsApply(scratch.path(), runner, why)) GTEST_SKIP() << why;
  command += runner;
  ASSERT_EQ(::chmod((scratch / "locked").c_str(), 0), 0);
  for (const char* dryRun : {"", " -n"}) {
    SCOPED_TRACE(dryRun);
    const CommandResult run = RunShellCommand(
        command + ShellQuoted(ORVANE_CONVERT_PATH) + dryRun + " locked", scratch.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orvane-convert: locked: the folder cannot be read (Permission denied)\n");
    EXPECT_EQ(run.out, "");
  }
  ::chmod((scratch / "locked").c_str(), 0755);
  EXPECT_FALSE(fs::exists(scratch / "locked/FITS"));
}

}  // namespace
