// orvane-convert over many folders: several SOURCE arguments in one command,
// and --update runs that convert only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "many_folders_test.h"

namespace {

namespace fs = std::filesystem;

using namespace many_folders_tests;

// Several SOURCE arguments: each converted in turn into its own tree, one
// summary line each and one with the totals.
TEST_F(ManyFoldersTest, SeveralSources) {
  // The numbers expected below come from this set: night1 holds two photos and night2 one, so a
  // run over both counts 3 JPEG files and, at four FITS files a photo, 12 FITS files.
  Photo("night1/a.jpg", 1);
  Photo("night1/b.jpg", 2);
  Photo("night2/c.jpg", 3);
  // This folder shares its last path part with night1. With -o both trees would land in
  // out/night1, which is a usage error, while without -o each keeps its own FITS folder and both
  // are converted.
  Photo("other/night1/d.jpg", 4);
  // The text begins with "no", the bytes 0x6e 0x6f, and the error line expected for this photo
  // quotes exactly those two. Changing the text means changing that line too.
  scratch.WriteText("bad/x.jpg", "not a JPEG file");
  scratch.MakeFolder("empty");
  // Summary lines are expected to carry the path that At gives, whereas the dry-run listing and
  // the error lines show the folder as it was typed on the command line. That is why the table
  // mixes n1 with plain "night1/FITS".
  const std::string n1 = At("night1/FITS");
  const std::string n2 = At("night2/FITS");
  // Builds the lines a dry run prints below "convert PHOTO", one for each letter in the order of
  // kLetters. For "night2/FITS" and "c" the R line is four spaces and then
  // night2/FITS/R/R_F_c.fit.
  auto outputs = [](const std::string& fits, const std::string& base) {
    std::string lines;
    for (const char* letter : kLetters) {
      lines += std::string("    ") + fits + "/" + letter + "/" + letter + "_F_" + base + ".fit\n";
    }
    return lines;
  };

  // Each row is one command line with everything it must leave behind. The rows share the photos
  // made above, so a row may write output trees but must not alter a source folder, or the rows
  // after it would count differently.
  const struct {
    const char* name;
    std::vector<std::string> args;
    // The rows expect 2 for the usage error, where nothing is converted, and 1 as soon as a SOURCE
    // is missing or a photo stays unconverted, even if the other folders went well. A folder
    // without photos still gives 0.
    int status;
    std::string out;
    std::string err;
    std::map<std::string, std::vector<std::string>> trees;  // folder below the scratch folder
    // Paths below the scratch folder that must not exist after the run. They catch output in the
    // wrong place, such as night1/FITS when -o was given, and output from a dry run.
    std::vector<std::string> absent;
  } cases[] = {
      {"in the order given, each into its own tree",
       {"night2", "night1/"},
       0,
       Line(1, 1, 4, n2) + Line(2, 2, 8, n1) +
           "Total over 2 folders: converted 3 of 3 JPEG files (0 not converted), 12 FITS files "
           "written\n",
       "",
       {{"night2/FITS", {"c"}}, {"night1/FITS", {"a", "b"}}},
       {}},
      {"-o PATH puts each tree in PATH/NAME",
       {"-o", "out/", "night1", "./night2/."},
       0,
       Line(2, 2, 8, At("out/night1")) + Line(1, 1, 4, At("out/night2")) +
           "Total over 2 folders: converted 3 of 3 JPEG files (0 not converted), 12 FITS files "
           "written\n",
       "",
       {{"out/night1", {"a", "b"}}, {"out/night2", {"c"}}},
       {"night1/FITS", "night2/FITS"}},
      {"one SOURCE with -o PATH writes into PATH",
       {"-o", "out", "night1"},
       0,
       Line(2, 2, 8, At("out")),
       "",
       {{"out", {"a", "b"}}},
       {"out/night1"}},
      {"two folders of one name with -o: a usage error naming both",
       {"-o", "out", "night1", "other/night1"},
       2,
       "",
       "orvane-convert: night1 and other/night1 are both folders named \"night1\": with -o "
       "their trees would both be out/night1\n",
       {},
       {"out", "night1/FITS"}},
      {"two folders of one name, each with its own tree",
       {"night1", "other/night1"},
       0,
       Line(2, 2, 8, n1) + Line(1, 1, 4, At("other/night1/FITS")) +
           "Total over 2 folders: converted 3 of 3 JPEG files (0 not converted), 12 FITS files "
           "written\n",
       "",
       {{"night1/FITS", {"a", "b"}}, {"other/night1/FITS", {"d"}}},
       {}},
      {"a missing SOURCE is named and skipped",
       {"night1", "missing", "night2"},
       1,
       Line(2, 2, 8, n1) + Line(1, 1, 4, n2) +
           "Total over 3 folders (1 skipped): converted 3 of 3 JPEG files (0 not converted), 12 "
           "FITS files written\n",
       "orvane-convert: missing: no such file or folder\n",
       {{"night1/FITS", {"a", "b"}}, {"night2/FITS", {"c"}}},
       {}},
      {"every SOURCE missing",
       {"missing", "gone"},
       1,
       "Total over 2 folders (2 skipped): converted 0 of 0 JPEG files (0 not converted), 0 FITS "
       "files written\n",
       "orvane-convert: missing: no such file or folder\n"
       "orvane-convert: gone: no such file or folder\n",
       {},
       {}},
      {"a JPEG file stands for its whole folder",
       {"night1/b.jpg", "night2"},
       0,
       Line(2, 2, 8, n1) + Line(1, 1, 4, n2) +
           "Total over 2 folders: converted 3 of 3 JPEG files (0 not converted), 12 FITS files "
           "written\n",
       "",
       {{"night1/FITS", {"a", "b"}}, {"night2/FITS", {"c"}}},
       {}},
      {"--max-files applies to each SOURCE",
       {"--max-files", "1", "night1", "night2"},
       1,
       Line(1, 2, 4, n1) + Line(1, 1, 4, n2) +
           "Total over 2 folders: converted 2 of 3 JPEG files (1 not converted), 8 FITS files "
           "written\n",
       "orvane-convert: night1/b.jpg: 1 more JPEG files were not converted: a run converts at "
       "most 1 files. The first file passed over is b.jpg. Use --max-files N to convert more "
       "(0: no limit).\n",
       {{"night1/FITS", {"a"}}, {"night2/FITS", {"c"}}},
       {"night1/FITS/R/R_F_b.fit"}},
      {"the worst exit status of the runs",
       {"bad", "night2"},
       1,
       Line(0, 1, 0, At("bad/FITS")) + Line(1, 1, 4, n2) +
           "Total over 2 folders: converted 1 of 2 JPEG files (1 not converted), 4 FITS files "
           "written\n",
       "orvane-convert: bad/x.jpg: JPEG Fatal Error: Not a JPEG file: starts with 0x6e 0x6f\n",
       {{"night2/FITS", {"c"}}},
       {}},
      {"a folder without photos is no failure",
       {"empty", "night2"},
       0,
       Line(0, 0, 0, At("empty/FITS")) + Line(1, 1, 4, n2) +
           "Total over 2 folders: converted 1 of 1 JPEG files (0 not converted), 4 FITS files "
           "written\n",
       "orvane-convert: empty: no *.jpg files found\n",
       {{"night2/FITS", {"c"}}},
       {}},
      {"--dry-run lists every plan",
       {"-n", "night2", "night1"},
       0,
       "convert night2/c.jpg\n" + outputs("night2/FITS", "c") +
           "Dry run: 1 of 1 JPEG files would be converted into 4 FITS files below " + n2 +
           "; nothing was written\n"
           "convert night1/a.jpg\n" +
           outputs("night1/FITS", "a") + "convert night1/b.jpg\n" + outputs("night1/FITS", "b") +
           "Dry run: 2 of 2 JPEG files would be converted into 8 FITS files below " + n1 +
           "; nothing was written\n"
           "Dry run over 2 folders: 3 of 3 JPEG files would be converted into 12 FITS files; "
           "nothing was written\n",
       "",
       {},
       {"night1/FITS", "night2/FITS"}},
      {"--dry-run with a SOURCE missing",
       {"-n", "missing", "night2"},
       1,
       "convert night2/c.jpg\n" + outputs("night2/FITS", "c") +
           "Dry run: 1 of 1 JPEG files would be converted into 4 FITS files below " + n2 +
           "; nothing was written\n"
           "Dry run over 2 folders (1 skipped): 1 of 1 JPEG files would be converted into 4 FITS "
           "files; nothing was written\n",
       "orvane-convert: missing: no such file or folder\n",
       {},
       {"night2/FITS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Trees left by the row before would spoil the checks on absent paths: the first row writes
    // night1/FITS, which the second expects not to be there. A new row that writes somewhere else
    // needs its folder added to this list. Removing a path that does not exist is no error.
    for (const char* tree :
         {"night1/FITS", "night2/FITS", "other/night1/FITS", "bad/FITS", "empty/FITS", "out"}) {
      fs::remove_all(At(tree));
    }
    const RunResult run = Convert(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (const auto& [tree, bases] : c.trees) ExpectTree(At(tree), bases);
    for (const std::string& path : c.absent) EXPECT_FALSE(fs::exists(At(path))) << path;
  }
}

// --update over a night of four photos converted before: which photos are
// converted again, what the summary says, and that the others' files are
// left as they were.
TEST_F(ManyFoldersTest, UpdateConvertsOnlyWhatChanged) {
  const std::vector<std::string> bases = {"a", "b", "c", "d"};
  const std::string fits = At("night/FITS");
  // Gives the path of one output file: "G" and "c" make night/FITS/G/G_F_c.fit below the scratch
  // folder. The same strings serve as keys into the maps from Times further down.
  auto file = [&](const char* letter, const std::string& base) {
    return fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
  };
  // A hidden name in the same folder as the L file of photo a. Just one row creates it, but its
  // absence is checked after every row.
  const std::string kStale = fits + "/L/.L_F_a.fit.1234abcd-1-1.part";
  // Dates the photo one second after its own L file instead of by the clock, so the photo counts
  // as newer without the test having to wait between the two runs.
  auto newerThanOutput = [&](const std::string& base) {
    SetModifiedTime(At("night/" + base + ".jpg"),
                    ModifiedTime(file("L", base)) + std::chrono::seconds(1));
  };
  const struct {
    const char* name;
    // Runs after the first conversion, not when the table is built, so it can rename, cut or
    // remove output files that do not exist yet at this point.
    std::function<void()> change;
    // Extra options, placed between --update and the folder name.
    std::vector<std::string> args;
    std::vector<std::string> converted;  // the photos whose files are written again
    int status;
    // The bracketed end of the summary line. Photos up to date and photos not converted are
    // counted here, apart from the converted ones.
    std::string brackets;
  } cases[] = {
      {"all up to date", [] {}, {}, {}, 0, "(4 up to date)"},
      {"a photo newer than its files",
       [&] { newerThanOutput("b"); },
       {},
       {"b"},
       0,
       "(3 up to date)"},
      {"a file cut short",
       [&] { fs::resize_file(file("G", "c"), fs::file_size(file("G", "c")) - 1); },
       {},
       {"c"},
       0,
       "(3 up to date)"},
      {"one file of four missing",
       [&] { fs::remove(file("B", "d")); },
       {},
       {"d"},
       0,
       "(3 up to date)"},
      {"a file replaced by something else",
       [&] { scratch.WriteText("night/FITS/R/R_F_a.fit", "SIMPLE  = garbage"); },
       {},
       {"a"},
       0,
       "(3 up to date)"},
      {"only the hidden temporary file of a run killed two days ago",
       [&] {
         // Renaming takes the finished L file away and leaves its whole content under the hidden
         // name, so photo a has three files of four and must be converted again. The leftover must
         // then be gone as well.
         fs::rename(file("L", "a"), kStale);
         // A rename keeps the modification time, which would be that of the conversion a moment
         // ago, so the age of two days has to be set by hand.
         SetModifiedTime(kStale, fs::file_time_type::clock::now() - std::chrono::hours(48));
       },
       {},
       {"a"},
       0,
       "(3 up to date)"},
      {"a temporary file beside complete files counts for nothing",
       [&] { fs::copy_file(file("R", "b"), fits + "/R/.R_F_b.fit.1234abcd-1-1.part"); },
       {},
       {},
       0,
       "(4 up to date)"},
      {"a new photo", [&] { Photo("night/e.jpg", 5); }, {}, {"e"}, 0, "(4 up to date)"},
      {"up-to-date photos do not count toward --max-files",
       [&] {
         // With c and d both newer and a limit of 1, a and b are passed over without using up the
         // limit, c is converted and d is left. That gives 1 of 4 converted, 2 up to date, 1 not
         // converted and status 1.
         newerThanOutput("c");
         newerThanOutput("d");
       },
       {"--max-files", "1"},
       {"c"},
       1,
       "(2 up to date, 1 not converted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from a fresh folder and a full conversion, so no change carries over to the
    // next row, and the e.jpg that one row adds is gone again.
    fs::remove_all(At("night"));
    for (std::size_t i = 0; i < bases.size(); ++i) {
      Photo("night/" + bases[i] + ".jpg", static_cast<std::uint32_t>(i + 1));
    }
    // The changes work on the files this run writes, and calls such as fs::rename throw if their
    // file is missing, so a failure here ends the test.
    ASSERT_EQ(Convert({"-q", "night"}).status, 0);
    c.change();
    // Taken after the change and before the update, so that any difference found later is the work
    // of the update run alone. A file that the change removed has no entry here.
    const std::map<std::string, Identity> before = Times(fits);

    std::vector<std::string> args = {"--update"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("night");
    const RunResult run = Convert(args);
    // Four photos are made for each row, and the row with a new photo makes it five. The total
    // counts photos that are up to date too, so it does not depend on how many are converted.
    const int listed = static_cast<int>(fs::exists(At("night/e.jpg")) ? 5 : 4);
    const int converted = static_cast<int>(c.converted.size());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, Line(converted, listed, 4 * converted, fits, c.brackets));
    // Something must be written to the error output exactly when the status is not 0, which here
    // is the row stopped by --max-files.
    EXPECT_EQ(run.err.empty(), c.status == 0) << run.err;

    // Photos converted again have four new files, the others the files they had.
    const std::map<std::string, Identity> after = Times(fits);
    for (const std::string& base : bases) {
      const bool again =
          std::find(c.converted.begin(), c.converted.end(), base) != c.converted.end();
      for (const char* letter : kLetters) {
        const auto old = before.find(file(letter, base));
        if (!again) {
          // The entry must exist before old->second is read below. For a photo converted again a
          // missing entry is allowed, since the change may have removed that very file, as with
          // the B file of d.
          ASSERT_NE(old, before.end()) << file(letter, base);
          EXPECT_EQ(after.at(file(letter, base)), old->second) << file(letter, base);
        } else if (old != before.end()) {
          EXPECT_NE(after.at(file(letter, base)), old->second) << file(letter, base);
        }
      }
    }
    // The loop above goes over a to d, so the files of the new photo e are looked at here.
    ExpectTree(fits, c.converted);
    EXPECT_FALSE(fs::exists(kStale));
  }
}

// A folder sits where one of b's four files belongs, so that file cannot be written and b counts
// as not converted, while a remains up to date.
TEST_F(ManyFoldersTest, UpdateWhereAFolderStandsForAFile) {
  for (const char* base : {"a", "b"}) Photo(std::string("night/") + base + ".jpg");
  ASSERT_EQ(Convert({"-q", "night"}).status, 0);
  const std::string fits = At("night/FITS");
  // The file has to go first, because a folder cannot be created under a name that is taken.
  fs::remove(fits + "/G/G_F_b.fit");
  fs::create_directory(fits + "/G/G_F_b.fit");
  const RunResult run = Convert({"--update", "night"});
  EXPECT_EQ(run.status, 1);
  // No photo counts as converted, yet 3 files are written: the R, B and L files of b. The file
  // count therefore need not be four times the photo count when a photo fails.
  EXPECT_EQ(run.out, Line(0, 2, 3, fits, "(1 up to date, 1 not converted)"));
  EXPECT_EQ(run.err,
            "orvane-convert: night/b.jpg: Fail: fits_create_file (night/FITS/G/G_F_b.fit: "
            "a folder of that name is in the way)\n");
}

// Compares what --update announces in a dry run with what it then does. Photo b is made newer than
// its files, and a, c and the one photo in night2 stay up to date.
TEST_F(ManyFoldersTest, UpdateDryRunListsWhatWouldBeConvertedAndWhatIsUpToDate) {
  for (const char* base : {"a", "b", "c"}) Photo(std::string("night/") + base + ".jpg");
  Photo("night2/d.jpg");
  ASSERT_EQ(Convert({"-q", "night", "night2"}).status, 0);
  const std::string fits = At("night/FITS");
  SetModifiedTime(At("night/b.jpg"), ModifiedTime(fits + "/R/R_F_b.fit") + std::chrono::seconds(1));
  const std::map<std::string, Identity> before = Times(fits);

  RunResult run = Convert({"-n", "--update", "night"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // A photo that is up to date gets a single line, and one to be converted is followed by its four
  // files. The photos come in name order, both kinds mixed.
  EXPECT_EQ(run.out,
            "up to date night/a.jpg\n"
            "convert night/b.jpg\n"
            "    night/FITS/R/R_F_b.fit\n"
            "    night/FITS/G/G_F_b.fit\n"
            "    night/FITS/B/B_F_b.fit\n"
            "    night/FITS/L/L_F_b.fit\n"
            "up to date night/c.jpg\n"
            "Dry run: 1 of 3 JPEG files would be converted (2 up to date) into 4 FITS "
            "files below " +
                fits + "; nothing was written\n");
  // The dry run must leave the files untouched, and the last run of this test relies on that: b
  // has to be still out of date then.
  EXPECT_EQ(Times(fits), before);

  // Nothing to convert: status 1, as for a dry run over a folder without photos.
  run = Convert({"-n", "--update", "night2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "up to date night2/d.jpg\n"
            "Dry run: 0 of 1 JPEG files would be converted (1 up to date) into 0 FITS "
            "files below " +
                At("night2/FITS") + "; nothing was written\n");

  // The real run over both folders, and its totals.
  run = Convert({"--update", "night", "night2"});
  // Status 0 although night2 has nothing to convert, unlike the dry run just before, which gives 1
  // for the same folder.
  EXPECT_EQ(run.status, 0);
  // The totals add up the two lines: 1 + 0 converted of 3 + 1 photos, with 2 + 1 up to date and 4
  // + 0 files written.
  EXPECT_EQ(run.out, Line(1, 3, 4, fits, "(2 up to date)") +
                         Line(0, 1, 0, At("night2/FITS"), "(1 up to date)") +
                         "Total over 2 folders: converted 1 of 4 JPEG files (3 up to date), 4 "
                         "FITS files written\n");
}

}  // namespace
