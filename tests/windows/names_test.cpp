// Names on Windows: Unicode names given on the command line and printed on
// the console, paths beyond 260 characters, the names of devices (con.jpg),
// names ending in a dot or a blank, and names that differ in case only.
// Names that Windows cannot store (not UTF-8, a '\\', a line break) are
// tested on Linux only (tests/engine/names_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/fits_reader.h"
#include "support/jpeg_encoder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

const char* const kLetters[] = {"L", "R", "G", "B"};

class WindowsNamesTest : public ::testing::Test {
 protected:
  // Before the scratch folder goes: it holds names that only
  // extended-length paths reach.
  void TearDown() override { RemoveTreeAnyName(scratch.path()); }

  // A photo of `width` x `height` at `path`, written by its exact name.
  static void WritePhoto(const std::string& path, int width = 16, int height = 12) {
    const SyntheticImage image = MakeStarField(width, height, 3, 5);
    ASSERT_TRUE(WriteFileAnyName(
        path, EncodeJpeg(image.samples.data(), image.width, image.height, image.components)))
        << path;
  }

  // Reads a FITS file of any name back with CFITSIO, which opens files by
  // names in the system's code page: through a copy of an ASCII name.
  FitsContents ReadFitsAnyName(const std::string& path) const {
    const std::string copy = scratch / "copy.fit";
    if (!::CopyFileW(ExtendedPath(path).c_str(), ExtendedPath(copy).c_str(), FALSE)) {
      FitsContents none;
      none.error = "cannot copy " + path;
      return none;
    }
    return ReadFits(copy);
  }

  // The four files of the photo `base` below `fits`, each read back whole
  // with the photo's size.
  void ExpectFourFiles(const std::string& fits, const std::string& base, long width = 16,
                       long height = 12) const {
    for (const char* letter : kLetters) {
      const std::string path = fits + "/" + letter + "/" + letter + "_" + base + ".fit";
      const FitsContents contents = ReadFitsAnyName(path);
      EXPECT_TRUE(contents.ok) << path << ": " << contents.error;
      EXPECT_EQ(contents.axes, (std::vector<long>{width, height})) << path;
    }
  }

  static std::string Summary(int converted, const std::string& where) {
    return "Converted " + std::to_string(converted) + " of " + std::to_string(converted) +
           " JPEG files (0 not converted), " + std::to_string(4 * converted) +
           " FITS files written to " + where + "\n";
  }

  ScratchFolder scratch;
};

// Names outside the code page, in the folder's name and the photos', are
// read from the command line, opened, written and printed as they are.
TEST_F(WindowsNamesTest, UnicodeNamesArePrintedAndWrittenAsTheyAre) {
  const std::string photos = scratch / "nuit \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8C\x8C";
  const std::string fits = photos + "/FITS";
  const std::vector<std::string> bases = {"\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                                          "\xF0\x9F\x8C\x8C \xC3\x89"};
  for (const std::string& base : bases) WritePhoto(photos + "/" + base + ".jpg");

  const ProgramResult dry = RunProgram(ConvertProgram(), {"-n", photos});
  EXPECT_EQ(dry.status, 0) << dry.err;
  for (const std::string& base : bases) {
    EXPECT_NE(dry.out.find("convert " + photos + "/" + base + ".jpg\n"), std::string::npos)
        << dry.out;
  }
  // Only ASCII letters are lowered: "É" stays.
  EXPECT_NE(dry.out.find("    " + fits + "/R/R_F_\xF0\x9F\x8C\x8C \xC3\x89.fit\n"),
            std::string::npos)
      << dry.out;

  const ProgramResult run = RunProgram(ConvertProgram(), {"-q", photos});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Summary(3, fits));
  for (const std::string& base : bases) ExpectFourFiles(fits, "F_" + base);
  EXPECT_EQ(NamesIn(fits + "/G").size(), 3u);

  // A photo that cannot be read is named in its own characters.
  const std::string bad = photos + "/\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9 bad.jpg";
  ASSERT_TRUE(WriteFileAnyName(bad, {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'}));
  const ProgramResult withBad = RunProgram(ConvertProgram(), {"-q", photos});
  EXPECT_EQ(withBad.status, 1);
  EXPECT_EQ(withBad.err.find("orvane-convert: " + bad + ": "), 0u) << withBad.err;
}

// Paths longer than 260 characters, for the photos and for their FITS files.
TEST_F(WindowsNamesTest, PathsLongerThan260Characters) {
  std::string photos = scratch.path();
  for (char c = 'a'; c < 'f'; ++c) photos += "/" + std::string(60, c);
  ASSERT_GT(photos.size(), 300u);
  WritePhoto(photos + "/" + std::string(40, 'p') + ".jpg");
  const std::string fits = photos + "/" + std::string(60, 'f');

  const ProgramResult run = RunProgram(ConvertProgram(), {"-q", "-o", fits, photos});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Summary(1, fits));
  ExpectFourFiles(fits, "F_" + std::string(40, 'p'));
}

// con.jpg, nul.jpg and aux.jpg are photos like any other, also with no
// prefix before their FITS files' names and as the SOURCE that stands for
// their folder; each file gets its own photo's size.
TEST_F(WindowsNamesTest, DeviceNamesArePhotosLikeAnyOther) {
  const std::string photos = scratch / "photos";
  const struct {
    const char* base;
    int width;
    int height;
  } cases[] = {{"con", 16, 12}, {"nul", 20, 10}, {"aux", 24, 8}};
  for (const auto& c : cases) WritePhoto(photos + "/" + c.base + ".jpg", c.width, c.height);

  for (const std::string& source : {photos, photos + "/con.jpg"}) {
    SCOPED_TRACE(source);
    const ProgramResult run = RunProgram(ConvertProgram(), {"-q", "-p", "", source});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Summary(3, photos + "/FITS"));
    for (const auto& c : cases) ExpectFourFiles(photos + "/FITS", c.base, c.width, c.height);
    EXPECT_EQ(NamesIn(photos + "/FITS/L"),
              (std::vector<std::string>{"L_aux.fit", "L_con.fit", "L_nul.fit"}));
  }
}

// A folder whose name ends in a dot or a blank is that folder, not the one
// without them (which Windows' own path rules would make of it), both as
// the FITS path and as the SOURCE.
TEST_F(WindowsNamesTest, FolderNamesEndingInADotOrABlank) {
  WritePhoto(scratch / "photos/a.jpg");
  for (const std::string ending : {".", " "}) {
    SCOPED_TRACE("FITS path ending \"" + ending + "\"");
    const std::string fits = scratch / ("fits" + ending);
    const ProgramResult run = RunProgram(ConvertProgram(), {"-q", "-o", fits, scratch / "photos"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Summary(1, fits));
    ExpectFourFiles(fits, "F_a");
    EXPECT_FALSE(ExistsAnyName(scratch / "fits"));
  }
  for (const std::string ending : {".", " "}) {
    SCOPED_TRACE("SOURCE ending \"" + ending + "\"");
    const std::string photos = scratch / ("night" + ending);
    WritePhoto(photos + "/b.jpg");
    const std::vector<std::string> names = NamesIn(scratch.path());
    if (std::find(names.begin(), names.end(), "night" + ending) == names.end()) {
      GTEST_SKIP() << "this file system does not keep a name ending in \"" << ending << "\"";
    }
    const ProgramResult source = RunProgram(ConvertProgram(), {"-q", photos});
    EXPECT_EQ(source.status, 0) << source.err;
    EXPECT_EQ(source.out, Summary(1, photos + "/FITS"));
    ExpectFourFiles(photos + "/FITS", "F_b");
    EXPECT_FALSE(ExistsAnyName(scratch / "night/FITS"));
  }
}

// On Windows "A.jpg" and "a.JPG" are one name: writing the second writes
// the first, and the run converts one photo. (Two files of those names,
// which Linux keeps, are tested there: the second is not converted.)
TEST_F(WindowsNamesTest, NamesThatDifferInCaseOnlyAreOneFile) {
  const std::string photos = scratch / "photos";
  WritePhoto(photos + "/A.jpg", 16, 12);
  WritePhoto(photos + "/a.JPG", 20, 10);
  ASSERT_EQ(NamesIn(photos), std::vector<std::string>{"A.jpg"});

  const ProgramResult run = RunProgram(ConvertProgram(), {"-q", photos});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Summary(1, photos + "/FITS"));
  ExpectFourFiles(photos + "/FITS", "F_a", 20, 10);
}

}  // namespace
