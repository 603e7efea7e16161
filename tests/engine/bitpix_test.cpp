// 8-bit output (BITPIX 8): the same values as the 16-bit files, read back
// with CFITSIO and with astropy, in files half the size that fitsverify
// passes; an update run tells the two formats apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "support/fits_reader.h"
#include "support/jpeg_encoder.h"
#include "support/problem_recorder.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

// Each letter names both a folder below the FITS folder and the start of the names of its files,
// as Output puts them together.
constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

// The file's header cards without those of its sample format.
std::vector<std::string> CardsBeyondTheFormat(const FitsContents& contents) {
  std::vector<std::string> cards;
  for (const std::string& card : contents.cards) {
    // A FITS keyword fills the first eight columns, padded with blanks, so the names compared here
    // carry their padding: two blanks for BITPIX, three for BZERO. Without the blanks no card
    // would match, and the format's own cards would stay in the list.
    const std::string key = card.substr(0, 8);
    if (key != "BITPIX  " && key != "BZERO   " && key != "BSCALE  ") cards.push_back(card);
  }
  return cards;
}

// The parameter is the number of jobs, so each test runs with one job and again with two. The
// recorder is shared by all runs of a test, so its list of problems covers them together.
class BitpixTest : public ::testing::TestWithParam<int> {
 protected:
  ConversionSummary Convert(const std::string& fits, int bitpix, bool update = false,
                            bool camera = false) {
    ConversionOptions options;
    options.jobs = GetParam();
    // Any number but 8 asks for the 16-bit format.
    options.format = bitpix == 8 ? SampleFormat::kBytes : SampleFormat::kUnsigned16;
    options.update = update;
    if (camera) options.camera = CameraCardSettings{60, "orvane-convert test"};
    // This card goes into every run, so comparing the headers of the two formats covers cards
    // given by the user as well.
    HeaderCard card;
    card.key = "OBSERVER";
    card.text = "Test";
    options.cards.push_back(card);
    return ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);
  }
  // Has to match the prefix given in Convert: for the folder FITS8, the letter R and the base name
  // grey, the path ends in FITS8/R/R_F_grey.fit.
  std::string Output(const std::string& fits, const char* letter, const std::string& base) const {
    return fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
  }

  ScratchFolder scratch;
  ProblemRecorder recorder;
  // Made inside scratch, so it has to stay declared after it: members are initialised in the order
  // of their declaration.
  std::string photos = scratch.MakeFolder("photos");
};

INSTANTIATE_TEST_SUITE_P(Jobs, BitpixTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("OneJob")
                                                  : std::to_string(info.param) + "Jobs";
                         });

TEST_P(BitpixTest, EightBitFilesHoldTheSixteenBitValues) {
  struct Case {
    const char* base;
    SyntheticImage image;
    JpegEncodeOptions options;
  };
  JpegEncodeOptions cmyk;
  cmyk.subsample420 = false;
  const Case cases[] = {
      {"one_pixel", MakeCoordinatePattern(1, 1), {}},
      {"odd_7x3", MakeCoordinatePattern(7, 3), {}},
      {"odd_width_331x97", MakeStarField(331, 97, 20, 1), {}},
      // 1441 x 91 values: past one 2880-byte record and across the writer's band.
      {"across_a_band_1441x91", MakeStarField(1441, 91, 30, 2), {}},
      {"large_640x410", MakeStarField(640, 410, 60, 3), {}},
      {"grey", MakeGreyMoon(45, 30, 7), {}},
      {"cmyk", MakeCoordinatePattern(24, 16, 4), cmyk},
  };
  // The photos are encoded once and both runs read the same files, so a difference in the values
  // cannot come from the JPEG encoder.
  for (const Case& c : cases) {
    scratch.WriteFile("photos/" + std::string(c.base) + ".jpg",
                      EncodeJpeg(c.image.samples.data(), c.image.width, c.image.height,
                                 c.image.components, c.options));
  }
  const std::string sixteen = scratch / "FITS16";
  const std::string eight = scratch / "FITS8";
  // Both runs ask for the camera's cards with the same settings, so those are compared too. A run
  // that leaves a photo out ends the test before its files are read.
  ASSERT_TRUE(Convert(sixteen, 16, false, true).AllConverted());
  ASSERT_TRUE(Convert(eight, 8, false, true).AllConverted());
  EXPECT_TRUE(recorder.problems().empty()) << ::testing::PrintToString(recorder.Lines());

  std::string pairs;  // for astropy: "8-bit path\t16-bit path" lines
  for (const Case& c : cases) {
    for (const char* letter : kLetters) {
      SCOPED_TRACE(std::string(c.base) + " " + letter);
      const std::string path8 = Output(eight, letter, c.base);
      const std::string path16 = Output(sixteen, letter, c.base);
      const FitsContents a = ReadFits(path8);
      const FitsContents b = ReadFits(path16);
      ASSERT_TRUE(a.ok) << a.error;
      ASSERT_TRUE(b.ok) << b.error;
      EXPECT_EQ(a.bitpix, 8);
      EXPECT_EQ(b.bitpix, 16);
      EXPECT_EQ(a.axes, b.axes);
      // FITS stores unsigned 16-bit samples as signed ones with a BZERO of 32768, so the two files
      // agree as values with that offset applied, not as stored bytes.
      EXPECT_EQ(a.data, b.data);
      // The same cards, but for the sample format's own.
      EXPECT_EQ(CardsBeyondTheFormat(a), CardsBeyondTheFormat(b));
      const std::vector<std::string> keys = CardKeywords(a);
      // Samples of BITPIX 8 are unsigned in FITS already and need no offset or scale.
      EXPECT_EQ(std::count(keys.begin(), keys.end(), "BZERO"), 0);
      EXPECT_EQ(std::count(keys.begin(), keys.end(), "BSCALE"), 0);
      // As long as the header says: one record of header, the data padded.
      const long long values = static_cast<long long>(c.image.width) * c.image.height;
      // The data is rounded up to whole records of 2880 bytes: 1441 x 91 = 131131 bytes take 46
      // records, so the file has 2880 + 132480 = 135360 bytes. The single pixel still takes a
      // whole record, 5760 bytes in all.
      EXPECT_EQ(a.fileSize, 2880 + (values + 2879) / 2880 * 2880);
      EXPECT_TRUE(FitsFileIsComplete(path8, c.image.width, c.image.height, SampleFormat::kBytes));
      EXPECT_FALSE(
          FitsFileIsComplete(path8, c.image.width, c.image.height, SampleFormat::kUnsigned16));
      std::string report;
      EXPECT_TRUE(FitsVerifyClean(path8, &report)) << report;
      pairs += path8 + "\t" + path16 + "\n";
    }
  }

  // astropy reads the 8-bit files as bytes of the same values as the 16-bit
  // files it reads with BZERO applied.
  if (std::system("/usr/bin/python3 -c 'import astropy' >/dev/null 2>&1") != 0) {
    // The skip comes after the CFITSIO checks, so those have run, and their failures count, on a
    // machine without astropy too.
    GTEST_SKIP() << "astropy is not installed (Debian package python3-astropy)";
  }
  scratch.WriteText("pairs.txt", pairs);
  const std::string script = scratch.WriteText(
      "compare.py",
      "import sys\n"
      "import numpy\n"
      "from astropy.io import fits\n"
      "for line in open(sys.argv[1]):\n"
      "    path8, path16 = line.rstrip('\\n').split('\\t')\n"
      "    with fits.open(path8) as a, fits.open(path16) as b:\n"
      "        assert a[0].header['BITPIX'] == 8 and b[0].header['BITPIX'] == 16, path8\n"
      "        x, y = a[0].data, b[0].data\n"
      "        assert x.dtype == numpy.uint8 and y.dtype == numpy.uint16, (x.dtype, y.dtype)\n"
      "        assert x.shape == y.shape and numpy.array_equal(x.astype(numpy.uint16), y), path8\n"
      "print('equal')\n");
  const CommandResult run = RunShellCommand(
      "/usr/bin/python3 " + ShellQuoted(script) + " " + ShellQuoted(scratch / "pairs.txt"),
      scratch.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // The script prints this after its loop, so the line shows that every pair was compared; a
  // failed assertion ends Python with a status other than 0.
  EXPECT_EQ(run.out, "equal\n") << run.err;
}

// An update run takes files of the other sample format for out of date, and
// complete files of the format asked for as up to date.
TEST_P(BitpixTest, UpdateTellsTheFormatsApart) {
  for (const char* name : {"a", "b"}) {
    scratch.WriteJpeg("photos/" + std::string(name) + ".jpg", MakeStarField(20, 12, 3, 1));
  }
  const std::string fits = scratch / "FITS";
  ASSERT_EQ(Convert(fits, 16).converted, 2);
  // The same folder and names as before: the 16-bit files are there, and newer than the photos,
  // yet have to be replaced.
  ConversionSummary summary = Convert(fits, 8, true);
  EXPECT_EQ(summary.converted, 2);
  EXPECT_EQ(summary.upToDate, 0);
  EXPECT_EQ(ReadFits(Output(fits, "L", "a")).bitpix, 8);
  summary = Convert(fits, 8, true);
  EXPECT_EQ(summary.upToDate, 2);
  EXPECT_EQ(summary.converted, 0);
  // The way back matters too: a larger or smaller file of the other format must not pass as up to
  // date.
  summary = Convert(fits, 16, true);
  EXPECT_EQ(summary.converted, 2);
  EXPECT_EQ(ReadFits(Output(fits, "L", "a")).bitpix, 16);
  EXPECT_EQ(Convert(fits, 16, true).upToDate, 2);
}

}  // namespace
