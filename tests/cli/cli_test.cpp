// The orvane-convert command line: exit statuses, the summary line, the lines
// on standard error and where the output goes, on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/convert_command.h"
#include "command_line_test.h"

namespace {

namespace fs = std::filesystem;

using namespace command_line_tests;

// Runs the converter as a child process on small generated photos in a scratch folder and compares
// its exit status and both output streams with expected text. A test writes its photos, calls
// Convert and then checks the result and the FITS tree; Summary builds the expected closing line
// and ExpectFourFiles reads the R, G, B and L files back. Status 2 stands for a usage error that
// writes nothing, and status 1 for a run that left a photo or source out. The last test calls
// RunConvertCommand inside the test process instead, twice in a row.
TEST_F(CommandLineTest, AllConvertedExitsZeroWithSummaryAndQuietStandardError) {
  Photo("IMG_0001.JPG", 1);
  Photo("b.jpg", 2);
  const RunResult run = Convert({photos});
  EXPECT_EQ(run.status, 0);
  // Two photos with four channel files each give 8 written files.
  EXPECT_EQ(run.out, Summary(2, 2, 8, photos + "/FITS"));
  EXPECT_EQ(run.err, "");  // standard error is no terminal: no progress display
  // IMG_0001.JPG comes out as F_img_0001: the base name is lower-cased, the extension is matched
  // in either case, and F_ is the prefix when no -p is given.
  ExpectFourFiles(photos + "/FITS", "F_img_0001");
  ExpectFourFiles(photos + "/FITS", "F_b");
}

TEST_F(CommandLineTest, BadFileIsNamedAndExitsOne) {
  Photo("good.jpg");
  // The message expected below quotes the first two bytes of this text, 0x6e 0x6f for "no", so
  // another opening word would need another message.
  const std::string bad = scratch.WriteText("photos/bad.jpg", "not a JPEG file");
  const RunResult run = Convert({photos});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orvane-convert: " + bad +
                         ": JPEG Fatal Error: Not a JPEG file: starts with 0x6e 0x6f\n");
  // The bad file still counts as listed, so the line reads 1 of 2 with 1 not converted, and the
  // good photo is converted all the same.
  EXPECT_EQ(run.out, Summary(1, 2, 4, photos + "/FITS"));
  ExpectFourFiles(photos + "/FITS", "F_good");
  EXPECT_FALSE(fs::exists(photos + "/FITS/R/R_F_bad.fit"));
}

TEST_F(CommandLineTest, MessagesComeInListOrderWhateverTheJobs) {
  std::vector<std::string> bad;
  for (int i = 0; i < 8; ++i) {
    const std::string name = std::string("p").append(std::to_string(i)).append(".jpg");
    // Picks 1, 4 and 7, so the bad files lie between good ones: 5 of 8 are converted and 20 FITS
    // files written.
    if (i % 3 == 1) {
      bad.push_back(scratch.WriteText("photos/" + name, "xx no JPEG"));
    } else {
      Photo(name, static_cast<std::uint32_t>(i));
    }
  }
  // The run with one job is the reference that the runs with more jobs must match byte for byte,
  // however their workers happen to finish.
  const RunResult one = Convert({"-j", "1", photos});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.out, Summary(5, 8, 20, photos + "/FITS"));
  for (const std::string& path : bad) {
    const std::string line =
        "orvane-convert: " + path + ": JPEG Fatal Error: Not a JPEG file: starts with 0x78 0x78\n";
    EXPECT_NE(one.err.find(line), std::string::npos) << one.err;
  }
  // The three lines were each found above, so exactly three newlines leave no room for any further
  // message.
  EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 3) << one.err;
  for (const char* jobs : {"3", "8"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    // The FITS files of the run before are still in place, so the equal summary also shows that
    // existing output does not stop a photo from being converted.
    const RunResult several = Convert({"--jobs", jobs, photos});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.err, one.err);
    EXPECT_EQ(several.out, one.out);
  }
}

// Output that cannot be written at all ends the run after one message that
// names the folder and the system's reason, before any photo is decoded.
TEST_F(CommandLineTest, OutputThatCannotBeWrittenEndsTheRunAfterOneMessage) {
  // With four photos, a message for each photo instead of one for the run would show up in the
  // comparison of standard error.
  for (int i = 1; i <= 4; ++i) Photo("p" + std::to_string(i) + ".jpg");
  const std::string file = scratch.WriteText("file", "x");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string folder;  // the one the message names
    std::string where;   // the summary's folder
    const char* why;
  };
  // Where only R is blocked the message names R; where the whole FITS path is blocked it names the
  // L folder below it. The summary names the FITS folder itself in each case.
  const Case cases[] = {
      {"a file where a channel folder belongs",
       {photos},
       photos + "/FITS/R",
       photos + "/FITS",
       "Not a directory"},
      {"a FITS path below a file",
       {"-o", file + "/FITS", photos},
       file + "/FITS/L",
       file + "/FITS",
       "Not a directory"},
      {"a FITS path that is a file", {"-o", file, photos}, file + "/L", file, "Not a directory"},
  };
  // Blocks the default tree for the first case and must be there before the loop; the other two
  // cases pass -o and write elsewhere.
  scratch.WriteText("photos/FITS/R", "in the way");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = Convert(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orvane-convert: " + c.folder +
                           ": The FITS files cannot be written into this folder (" + c.why +
                           "); no JPEG file was converted.\n");
    std::string summary = Summary(0, 4, 0, c.where);
    // The summary ends in a newline, so the addition goes in at size() - 1, just before it, and
    // the result stays one line.
    summary.insert(summary.size() - 1, "; the run ended early: the FITS files cannot be written");
    EXPECT_EQ(run.out, summary);
  }
  // The file in the way must keep its text: the run may not replace it with a folder.
  EXPECT_EQ(ReadFileText(photos + "/FITS/R"), "in the way");
}

TEST_F(CommandLineTest, UsageErrorsExitTwo) {
  // A photo that could be converted gives the checks for a missing FITS folder something to catch
  // if a bad argument list were accepted.
  Photo("a.jpg");
  // Covers an unknown option, no source at all, a missing source, an option without its value, and
  // values that are out of range or no number. 32 is refused for --bitpix although it is a number,
  // and so is a prefix with a slash in it.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus", photos},
      {},
      {scratch / "missing"},
      {"-o", scratch / "out", photos, photos},  // two trees in one
      {"-o"},
      {"-j", "0", photos},
      {"--max-files", "-1", photos},
      {"--max-files", "many", photos},
      {"--bitpix", "12", photos},
      {"--bitpix", "32", photos},
      {"--bitpix", "eight", photos},
      {"-p", "a/b_", photos},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult run = Convert(args);
    EXPECT_EQ(run.status, 2);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the program's name.
    EXPECT_EQ(run.err.rfind("orvane-convert: ", 0), 0U) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(photos + "/FITS"));
    EXPECT_FALSE(fs::exists(scratch / "out"));
  }
}

// --bitpix 8: the run, the dry run's plan and a usage error that names the
// two choices.
TEST_F(CommandLineTest, EightBitSamples) {
  Photo("a.jpg");
  RunResult run = Convert({"-n", "--bitpix", "8", photos});
  EXPECT_EQ(run.status, 0);
  // The plan names the sample format here; the plans of the dry runs without --bitpix in the other
  // tests do not mention it.
  EXPECT_NE(run.out.find("Dry run: 1 of 1 JPEG files would be converted into 4 FITS files of "
                         "8-bit samples (BITPIX 8) below " +
                         photos + "/FITS; nothing was written\n"),
            std::string::npos)
      << run.out;
  run = Convert({"-q", "--bitpix", "8", photos});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Summary(1, 1, 4, photos + "/FITS"));
  for (const char* letter : {"R", "G", "B", "L"}) {
    const FitsContents contents = ReadFits(photos + "/FITS/" + letter + "/" + letter + "_F_a.fit");
    EXPECT_TRUE(contents.ok) << contents.error;
    // The summary line is the same for both sample formats, so only the file itself can show that
    // the option took effect.
    EXPECT_EQ(contents.bitpix, 8) << letter;
  }
  run = Convert({"--bitpix", "12", photos});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "orvane-convert: --bitpix 12: the sample format is 8 (bytes) or 16 (unsigned "
            "16-bit values)\nRun with --help for more information.\n");
}

TEST_F(CommandLineTest, VersionAndHelp) {
  RunResult run = Convert({"--version"});
  EXPECT_EQ(run.status, 0);
  // The same name and version stand in the HISTORY cards that the header option tests compare, so
  // a new version number has to be changed there too.
  EXPECT_EQ(run.out, "orvane-convert 1.0.0.1\n");
  run = Convert({"--help"});
  EXPECT_EQ(run.status, 0);
  // Only the option names are looked for, which leaves the wording of the help text free to
  // change.
  for (const char* option :
       {"--fits-path", "--prefix", "--jobs", "--quiet", "--max-files", "--dry-run", "--version"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

TEST_F(CommandLineTest, JpegFileAsSourceConvertsItsWholeFolder) {
  const std::string first = Photo("a.jpg", 1);
  Photo("b.jpg", 2);
  const RunResult run = Convert({first});
  EXPECT_EQ(run.status, 0);
  // Only a.jpg was named, yet b.jpg beside it is counted and converted as well.
  EXPECT_EQ(run.out, Summary(2, 2, 8, photos + "/FITS"));
  ExpectFourFiles(photos + "/FITS", "F_a");
  ExpectFourFiles(photos + "/FITS", "F_b");

  // A bare file name means the current folder.
  const RunResult bare = Convert({"a.jpg", "-p", "X_"}, photos);
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.out, Summary(2, 2, 8, photos + "/FITS"));
  // The other prefix keeps these files apart from the F_ files of the first run, which could
  // otherwise satisfy the check.
  ExpectFourFiles(photos + "/FITS", "X_b");
}

TEST_F(CommandLineTest, RelativePathsAreTakenFromTheCurrentFolder) {
  Photo("a.jpg");
  const std::string work = scratch.MakeFolder("work");
  // "out" is resolved against the current folder, work, and not against the source; the summary
  // then gives its path below work rather than the bare name.
  const RunResult run = Convert({"-o", "out", "../photos/"}, work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Summary(1, 1, 4, work + "/out"));
  ExpectFourFiles(work + "/out", "F_a");
  // Has to be checked before the next run, which creates this very folder.
  EXPECT_FALSE(fs::exists(photos + "/FITS"));

  // Default output: FITS inside the source folder, also for a relative source.
  const RunResult defaulted = Convert({"photos"});
  EXPECT_EQ(defaulted.status, 0);
  EXPECT_EQ(defaulted.out, Summary(1, 1, 4, photos + "/FITS"));
  ExpectFourFiles(photos + "/FITS", "F_a");
}

TEST_F(CommandLineTest, EmptyPrefix) {
  Photo("IMG_0001.JPG");
  // An empty prefix is a valid value, unlike an option at the end of the line with no value after
  // it, which is a usage error.
  const RunResult run = Convert({"-p", "", photos});
  EXPECT_EQ(run.status, 0);
  ExpectFourFiles(photos + "/FITS", "img_0001");
  // Takes the name from the folder listing, because opening a file by name would also succeed with
  // the wrong case where the file system ignores case.
  EXPECT_EQ(fs::directory_iterator(photos + "/FITS/R")->path().filename(), "R_img_0001.fit");
}

TEST_F(CommandLineTest, FolderWithoutPhotos) {
  const RunResult run = Convert({photos});
  // A real run over a folder with nothing in it counts as success, though it says so on standard
  // error.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Summary(0, 0, 0, photos + "/FITS"));
  EXPECT_NE(run.err.find("no *.jpg files found"), std::string::npos) << run.err;
}

// Only *.jpg files are converted: a SOURCE file of another name is named
// with the reason and not taken (exit status 1, nothing written), and a
// folder without *.jpg files says how many JPEG files of other names it left
// out. A run that converts nothing makes no FITS tree.
TEST_F(CommandLineTest, SourcesThatAreNotTaken) {
  Photo("a.jpg");
  for (const char* name : {"IMG_0001.jpeg", "IMG_0002.JPEG", "shot.png"}) {
    scratch.WriteText(std::string("photos/") + name, "a photo of another name");
  }
  for (const char* name : {"x.jpeg", "y.JPE", "z.Jfif", "notes.txt", "w.jpg.txt"}) {
    scratch.WriteText(std::string("others/") + name, "a photo of another name");
  }
  // A folder with a JPEG name must not be counted: the 3 in the message are x.jpeg, y.JPE and
  // z.Jfif.
  scratch.MakeFolder("others/folder.jpeg");
  scratch.WriteText("one/p.jpeg", "a photo of another name");
  scratch.MakeFolder("empty");
  // Both names are expected as they were typed, so "./shot.png" gives the folder "." and
  // "photos/shot.png" gives "photos".
  auto notTaken = [](const std::string& file, const std::string& folder) {
    return "orvane-convert: " + file +
           ": only *.jpg files are converted, and this name does not end in .jpg; rename it to "
           ".jpg, or give its folder (" +
           folder + ") to convert the *.jpg files in it\n";
  };
  const std::string leftOut =
      "orvane-convert: others: no *.jpg files found; 3 files named *.jpeg, *.jpe or *.jfif were "
      "left out: only *.jpg files are converted (rename them to .jpg to convert them)\n";
  // A refused file prints no summary of its own and is a skipped folder in the total. A folder
  // with left-out JPEG names does get a summary of 0 of 0 but ends with status 1, while an empty
  // folder ends with 0.
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"a .jpeg file", {"photos/IMG_0001.jpeg"}, 1, "", notTaken("photos/IMG_0001.jpeg", "photos")},
      {"a .JPEG file", {"photos/IMG_0002.JPEG"}, 1, "", notTaken("photos/IMG_0002.JPEG", "photos")},
      {"a .png file, in a dry run",
       {"-n", "photos/shot.png"},
       1,
       "",
       notTaken("photos/shot.png", "photos")},
      {"a file of the current folder", {"./shot.png"}, 1, "", notTaken("./shot.png", ".")},
      {"beside a .jpg file of its folder, as a shell's photos/* gives them",
       {"photos/IMG_0001.jpeg", "photos/a.jpg"},
       1,
       Summary(1, 1, 4, photos + "/FITS") +
           "Total over 2 folders (1 skipped): converted 1 of 1 JPEG files (0 not converted), 4 "
           "FITS files written\n",
       notTaken("photos/IMG_0001.jpeg", "photos")},
      {"a folder of other JPEG names",
       {"others"},
       1,
       Summary(0, 0, 0, scratch / "others/FITS"),
       leftOut},
      {"a folder of other JPEG names, in a dry run",
       {"-n", "others"},
       1,
       "Dry run: 0 of 0 JPEG files would be converted into 0 FITS files below " +
           scratch / "others/FITS" + "; nothing was written\n",
       leftOut},
      {"a folder of one .jpeg file",
       {"one/"},
       1,
       Summary(0, 0, 0, scratch / "one/FITS"),
       "orvane-convert: one/: no *.jpg files found; 1 file named *.jpeg, *.jpe or *.jfif was left "
       "out: only *.jpg files are converted (rename it to .jpg to convert it)\n"},
      {"an empty folder",
       {"empty"},
       0,
       Summary(0, 0, 0, scratch / "empty/FITS"),
       "orvane-convert: empty: no *.jpg files found\n"},
      {"a folder of other JPEG names among several",
       {"others", "photos"},
       1,
       Summary(0, 0, 0, scratch / "others/FITS") + Summary(1, 1, 4, photos + "/FITS") +
           "Total over 2 folders: converted 1 of 1 JPEG files (0 not converted), 4 FITS files "
           "written\n",
       leftOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the tree of the case before, so that the checks on it below speak for this case
    // alone.
    fs::remove_all(photos + "/FITS");
    // "./shot.png" only exists in the photos folder; the other cases use names relative to the
    // scratch folder, which an empty string selects.
    const RunResult run = Convert(c.args, c.args.back() == "./shot.png" ? photos : "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (const char* folder : {"others", "one", "empty"}) {
      EXPECT_FALSE(fs::exists(scratch / (std::string(folder) + "/FITS"))) << folder;
    }
    // The word "to" matters: a folder's summary has it and the total line does not, so this
    // matches only where the photos folder had its one photo converted.
    if (c.out.find("4 FITS files written to") != std::string::npos) {
      ExpectFourFiles(photos + "/FITS", "F_a");
    } else {
      EXPECT_FALSE(fs::exists(photos + "/FITS"));
    }
  }
}

TEST_F(CommandLineTest, MaxFilesTakesThatManyAndNamesTheOption) {
  for (int i = 1; i <= 5; ++i)
    Photo("p" + std::to_string(i) + ".jpg", static_cast<std::uint32_t>(i));
  RunResult run = Convert({"--max-files", "3", photos});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Summary(3, 5, 12, photos + "/FITS"));
  // One message covers both photos beyond the limit, 5 - 3 = 2, and names the first of them;
  // leaving them out makes the status 1.
  EXPECT_EQ(run.err,
            "orvane-convert: " + photos +
                "/p4.jpg: 2 more JPEG files were "
                "not converted: a run converts at most 3 files. The first file passed over "
                "is p4.jpg. Use --max-files N to convert more (0: no limit).\n");
  EXPECT_FALSE(fs::exists(photos + "/FITS/L/L_F_p4.fit"));

  // 0 lifts the limit, and the three photos already converted are converted again, so the count is
  // 5 of 5 and 20 files.
  run = Convert({"--max-files", "0", photos});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Summary(5, 5, 20, photos + "/FITS"));
  EXPECT_EQ(run.err, "");
}

TEST_F(CommandLineTest, SameOutputNamesConvertTheFirstAndExitOne) {
  // This probe writes and removes a photo of its own, so it has to run before the real photos are
  // made.
  if (OneFileForBothCases("IMG_1.jpg", "img_1.JPG")) {
    GTEST_SKIP() << "names that differ only in case are one file here (tests/windows has "
                    "the case for Windows)";
  }
  Photo("IMG_1.jpg", 1);
  Photo("img_1.JPG", 2);
  const RunResult run = Convert({photos});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Summary(1, 2, 4, photos + "/FITS"));
  // Both names become img_1 in lower case. IMG_1.jpg comes first in the list and is converted, and
  // the message lists the four clashing files so that the reason can be seen.
  EXPECT_EQ(run.err,
            "orvane-convert: " + photos +
                "/img_1.JPG: img_1.JPG is not "
                "converted: its FITS files would have the same names as those of IMG_1.jpg "
                "(L_F_img_1.fit, R_F_img_1.fit, G_F_img_1.fit, B_F_img_1.fit), converted "
                "earlier in this run. Output names are lower-cased.\n");
}

TEST_F(CommandLineTest, DryRunListsWhatWouldHappenAndWritesNothing) {
  if (OneFileForBothCases("a.JPG", "A.jpg")) {
    GTEST_SKIP() << "names that differ only in case are one file here (tests/windows has "
                    "the case for Windows)";
  }
  // Written out of order on purpose: the plan below comes in byte order, .jpg, A.jpg, a.JPG,
  // b.jpg, c.jpg.
  for (const char* name : {"b.jpg", "a.JPG", "A.jpg", ".jpg", "c.jpg"}) Photo(name);
  const std::string fits = photos + "/FITS";
  // The limit counts listed files and not converted ones: .jpg, A.jpg, a.JPG and b.jpg use up the
  // 4, though two of them cannot be converted, and c.jpg is passed over. That leaves 2 of 5 photos
  // and 8 files.
  RunResult run = Convert({"-n", "--max-files", "4", photos});
  // Photos that would be left out do not change the status of a dry run or put anything on
  // standard error; the plan itself gives the reasons.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  auto outputs = [&](const std::string& base) {
    std::string lines;
    for (const char* letter : {"R", "G", "B", "L"}) {
      lines += "    " + fits + "/" + letter + "/" + letter + "_F_" + base + ".fit\n";
    }
    return lines;
  };
  EXPECT_EQ(run.out, "not converted " + photos +
                         "/.jpg: nothing before \".jpg\"\n"
                         "convert " +
                         photos + "/A.jpg\n" + outputs("a") + "not converted " + photos +
                         "/a.JPG: the same output names as " + photos +
                         "/A.jpg\n"
                         "convert " +
                         photos + "/b.jpg\n" + outputs("b") + "passed over " + photos +
                         "/c.jpg: beyond --max-files 4\n"
                         "Dry run: 2 of 5 JPEG files would be converted into 8 FITS files below " +
                         fits + "; nothing was written\n");
  EXPECT_FALSE(fs::exists(fits));

  // Nothing to convert: status 1.
  const std::string empty = scratch.MakeFolder("empty");
  run = Convert({"--dry-run", empty});
  // A dry run over an empty folder ends with 1, while a real run over one ends with 0.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no *.jpg files found"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(empty + "/FITS"));
}

// The command keeps no state between runs in one process: each run writes
// its problems to the stream it is given, the second one as the first.
TEST_F(CommandLineTest, InProcessRunsWriteToTheirOwnStreams) {
  Photo("good.jpg");
  const std::string bad = scratch.WriteText("photos/bad.jpg", "not a JPEG file");
  const std::string fits = scratch / "out";
  // The argument count passed below is the length of this array, 5, and has to follow when an
  // argument is added. The pointers belong to fits and photos, which outlive both runs.
  const char* argv[] = {"orvane-convert", "-q", "--fits-path", fits.c_str(), photos.c_str()};
  // Closes the stream after reading it, so each stream can be read only once. The rewind is needed
  // because the command leaves the position at the end of what it wrote.
  auto contents = [](std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) text += buffer;
    std::fclose(file);
    return text;
  };
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // New streams for each run: a message repeated or kept back from the first run would show in
    // the exact comparison of the second.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunConvertCommand(5, argv, out, err), kExitSomeFailed);
    EXPECT_EQ(contents(out), Summary(1, 2, 4, fits));
    EXPECT_EQ(contents(err), "orvane-convert: " + bad +
                                 ": JPEG Fatal Error: Not a JPEG file: starts with 0x6e 0x6f\n");
  }
}

}  // namespace
