// Whole conversion runs over scratch folders: every FITS file is read back
// with CFITSIO and checked with fitsverify.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <future>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/channels.h"
#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "convert/folder_tree.h"
#include "convert/output_paths.h"
#include "jpeg/decoder.h"
#include "scan/jpeg_listing.h"
#include "support/fits_reader.h"
#include "support/jpeg_encoder.h"
#include "support/problem_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"
#include "test_helpers.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

// The value field of a header card, blanks trimmed.
std::string CardValue(const std::string& card) {
  std::string value = card.size() > 10 ? card.substr(10, 20) : "";
  value.erase(0, value.find_first_not_of(' '));
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

// The channel values a FITS file must hold for `reference` (top row first):
// bottom row first, NAXIS1 fastest.
std::vector<std::uint16_t> ExpectedData(const ReferenceImage& reference, int channel) {
  std::vector<std::uint16_t> values;
  for (int y = reference.height - 1; y >= 0; --y) {
    for (int x = 0; x < reference.width; ++x) {
      const unsigned r = reference.At(x, y, 0);
      const unsigned g = reference.At(x, y, 1);
      const unsigned b = reference.At(x, y, 2);
      values.push_back(channel == kLuminance ? Luminance(r, g, b) : reference.At(x, y, channel));
    }
  }
  return values;
}

// Reads the file back and checks its header, its data and fitsverify's verdict.
void ExpectFitsFile(const std::string& path, int width, int height,
                    const std::vector<std::uint16_t>& data) {
  SCOPED_TRACE(path);
  const FitsContents fits = ReadFits(path);
  ASSERT_TRUE(fits.ok) << fits.error;
  EXPECT_EQ(fits.hduCount, 1);
  EXPECT_EQ(CardKeywords(fits),
            (std::vector<std::string>{"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "EXTEND",
                                      "COMMENT", "COMMENT", "BZERO", "BSCALE", "EXPOSURE"}));
  if (fits.cards.size() == 11) {
    EXPECT_EQ(CardValue(fits.cards[0]), "T");
    EXPECT_EQ(CardValue(fits.cards[1]), "16");
    EXPECT_EQ(CardValue(fits.cards[2]), "2");
    EXPECT_EQ(CardValue(fits.cards[3]), std::to_string(width));
    EXPECT_EQ(CardValue(fits.cards[4]), std::to_string(height));
    EXPECT_EQ(CardValue(fits.cards[8]), "32768");
    EXPECT_EQ(CardValue(fits.cards[9]), "1");
    EXPECT_EQ(CardValue(fits.cards[10]), "1500");
  }
  EXPECT_EQ(fits.bitpix, 16);
  EXPECT_EQ(fits.axes, (std::vector<long>{width, height}));
  EXPECT_EQ(fits.exposure, 1500);
  EXPECT_EQ(fits.exposureComment, "Total Exposure Time");
  EXPECT_EQ(fits.data, data);
  std::string report;
  EXPECT_TRUE(FitsVerifyClean(path, &report)) << report;
}

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photos = scratch.MakeFolder("photos");
    fits = scratch / "FITS";
  }

  std::string Photo(const std::string& name, const SyntheticImage& image) {
    return scratch.WriteJpeg("photos/" + name, image);
  }
  std::string Output(const char* letter, const std::string& base) const {
    return fits + "/" + letter + "/" + letter + "_" + base + ".fit";
  }
  // Checks the four files of one photo against djpeg's decode of it.
  void ExpectConverted(const std::string& photo, const std::string& base) {
    SCOPED_TRACE(photo);
    const ReferenceImage reference = DecodeWithDjpeg(photo);
    ASSERT_TRUE(reference.ok) << reference.error;
    for (int c = 0; c < 4; ++c) {
      ExpectFitsFile(Output(kLetters[c], base), reference.width, reference.height,
                     ExpectedData(reference, c));
    }
  }
  std::vector<std::string> ChannelFiles(const char* letter) const {
    return SortedEntryNames(fits + "/" + letter);
  }

  ScratchFolder scratch;
  ProblemRecorder recorder;
  std::string photos;
  std::string fits;
};

TEST_F(ConversionTest, TwoByTwoPixelOrder) {
  // Top row (1,2,3), (4,5,6); bottom row (7,8,9), (10,11,12). The image holds
  // the bottom row first, as the decoder gives it.
  const unsigned char bottomFirst[] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
  RgbImage image = RgbImage::Allocate(2, 2);
  ASSERT_FALSE(image.empty());
  std::copy(std::begin(bottomFirst), std::end(bottomFirst), image.pixels());
  ASSERT_TRUE(CreateChannelFolders(fits));
  FitsWriter writer;
  for (ChannelIndex c : kChannelsInOrder) {
    EXPECT_FALSE(writer.Write(image, c, ChannelFitsPath(fits, "F_p.jpg", c)));
  }

  ExpectFitsFile(Output("R", "F_p"), 2, 2, {7, 10, 1, 4});
  ExpectFitsFile(Output("G", "F_p"), 2, 2, {8, 11, 2, 5});
  ExpectFitsFile(Output("B", "F_p"), 2, 2, {9, 12, 3, 6});
  ExpectFitsFile(Output("L", "F_p"), 2, 2, {7, 10, 1, 4});
  EXPECT_TRUE(recorder.problems().empty());
}

// Whole runs, each made once on the calling thread and once with three files
// converted at a time: the files, messages and counts must be the same.
class ConversionRunTest : public ConversionTest, public ::testing::WithParamInterface<int> {
 protected:
  ConversionSummary Convert(const std::string& prefix, const std::string& fitsPath,
                            const std::string& folder, ConversionObserver* observer = nullptr) {
    ConversionOptions options;
    options.jobs = GetParam();
    return ConvertFolder(ConversionJob{folder, {fitsPath, prefix}, options},
                         observer != nullptr ? observer : &recorder);
  }
};

INSTANTIATE_TEST_SUITE_P(Jobs, ConversionRunTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("OneJob")
                                                  : std::to_string(info.param) + "Jobs";
                         });

TEST_P(ConversionRunTest, WholeRunWritesFourFilesPerPhoto) {
  const std::string colour = Photo("IMG_0001.JPG", MakeStarField(24, 16, 8, 11));
  const std::string grey = Photo("moon.jpg", MakeGreyMoon(20, 12, 3));
  const std::string odd = Photo("Odd.Jpg", MakeCoordinatePattern(13, 7));
  ASSERT_TRUE(CreateChannelFolders(fits));

  const ConversionSummary summary = Convert("F_", fits, photos);

  EXPECT_TRUE(recorder.Lines().empty()) << ::testing::PrintToString(recorder.Lines());
  EXPECT_EQ(summary.listed, 3);
  EXPECT_EQ(summary.converted, 3);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(summary.fitsWritten, 12);
  EXPECT_TRUE(summary.AllConverted());
  ExpectConverted(colour, "F_img_0001");
  ExpectConverted(grey, "F_moon");
  ExpectConverted(odd, "F_odd");
  for (const char* letter : kLetters) {
    const std::string l = letter;
    EXPECT_EQ(
        ChannelFiles(letter),
        (std::vector<std::string>{l + "_F_img_0001.fit", l + "_F_moon.fit", l + "_F_odd.fit"}));
  }
}

TEST_P(ConversionRunTest, SecondRunReplacesEveryFile) {
  const std::string photo = Photo("a.jpg", MakeStarField(16, 8, 4, 1));
  ASSERT_TRUE(CreateChannelFolders(fits));
  scratch.WriteText("FITS/G/G_F_a.fit", "junk in the way");
  EXPECT_EQ(Convert("F_", fits, photos).fitsWritten, 4);
  ExpectConverted(photo, "F_a");

  Photo("a.jpg", MakeCoordinatePattern(10, 6));  // another picture under the same name
  EXPECT_EQ(Convert("F_", fits, photos).fitsWritten, 4);
  ExpectConverted(photo, "F_a");
  EXPECT_TRUE(recorder.problems().empty());
}

TEST_P(ConversionRunTest, UndecodableFileKeepsItsEarlierOutput) {
  Photo("a.jpg", MakeStarField(16, 8, 4, 1));
  Photo("b.jpg", MakeStarField(12, 8, 4, 2));
  ASSERT_TRUE(CreateChannelFolders(fits));
  ASSERT_EQ(Convert("F_", fits, photos).converted, 2);
  std::vector<std::vector<unsigned char>> before;
  for (const char* letter : kLetters) before.push_back(ReadBytes(Output(letter, "F_a")));

  const std::string broken = scratch.WriteText("photos/a.jpg", "no JPEG any more");
  const std::string newBad = scratch.WriteFile("photos/c.jpg", {});
  const ConversionSummary summary = Convert("F_", fits, photos);

  EXPECT_EQ(summary.listed, 3);
  EXPECT_EQ(summary.converted, 1);
  EXPECT_EQ(summary.failed, 2);
  EXPECT_EQ(summary.fitsWritten, 4);
  EXPECT_FALSE(summary.AllConverted());
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(ReadBytes(Output(kLetters[c], "F_a")), before[c]) << kLetters[c];
    EXPECT_FALSE(fs::exists(Output(kLetters[c], "F_c"))) << kLetters[c];
  }
  // One message for each bad file, naming the file as listed, in list order.
  std::vector<std::string> expected;
  for (const ListedFile& listed : ListJpegFiles(photos).files) {
    const std::string line = photos + "/" + listed.name;
    if (line == broken) expected.push_back(broken + "|Not a JPEG file: starts with 0x6e 0x6f");
    if (line == newBad) expected.push_back(newBad + "|Empty input file");
  }
  std::vector<std::string> shown;
  for (const auto& problem : recorder.problems()) {
    EXPECT_EQ(problem.kind, ProblemKind::kJpegFatalError);
    shown.push_back(problem.file + "|" + problem.text);
  }
  EXPECT_EQ(shown, expected);
}

TEST_P(ConversionRunTest, NamesAndPrefixes) {
  struct Case {
    const char* prefix;
    const char* base;
  };
  const Case cases[] = {{"F_", "F_img_0001"}, {"", "img_0001"}, {"Run A.", "Run A.img_0001"}};
  const std::string photo = Photo("IMG_0001.JPG", MakeStarField(8, 8, 2, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("prefix \"") + c.prefix + "\"");
    fs::remove_all(fits);
    ASSERT_TRUE(CreateChannelFolders(fits));
    EXPECT_EQ(Convert(c.prefix, fits, photos).fitsWritten, 4);
    for (const char* letter : kLetters) {
      EXPECT_EQ(ChannelFiles(letter),
                std::vector<std::string>{std::string(letter) + "_" + c.base + ".fit"});
    }
  }
  ExpectConverted(photo, "Run A.img_0001");
}

TEST_P(ConversionRunTest, JpgInsidePrefixOrNameOverwritesNothing) {
  const std::string a = Photo("a.jpg", MakeCoordinatePattern(8, 8));
  const std::string aa = Photo("a.jpg.jpg", MakeCoordinatePattern(9, 9));
  const std::string b = Photo("B.JPG", MakeCoordinatePattern(10, 10));
  ASSERT_TRUE(CreateChannelFolders(fits));
  const ConversionSummary summary = Convert("x.jpg_", fits, photos);
  EXPECT_EQ(summary.converted, 3);
  EXPECT_EQ(summary.fitsWritten, 12);
  EXPECT_EQ(ChannelFiles("R"),
            (std::vector<std::string>{"R_x.jpg_a.fit", "R_x.jpg_a.jpg.fit", "R_x.jpg_b.fit"}));
  ExpectConverted(a, "x.jpg_a");
  ExpectConverted(aa, "x.jpg_a.jpg");
  ExpectConverted(b, "x.jpg_b");
}

TEST_P(ConversionRunTest, OneLetterNameIsConvertedAndBareJpgIsNot) {
  const std::string one = Photo("1.jpg", MakeStarField(8, 8, 2, 1));
  Photo(".jpg", MakeStarField(8, 8, 2, 2));
  ASSERT_TRUE(CreateChannelFolders(fits));
  const ConversionSummary summary = Convert("F_", fits, photos);
  EXPECT_EQ(summary.listed, 2);
  EXPECT_EQ(summary.converted, 1);
  EXPECT_EQ(summary.skipped, 1);
  EXPECT_EQ(summary.fitsWritten, 4);
  EXPECT_FALSE(summary.AllConverted());
  ExpectConverted(one, "F_1");
  for (const char* letter : kLetters) {
    EXPECT_EQ(ChannelFiles(letter), std::vector<std::string>{std::string(letter) + "_F_1.fit"});
  }
}

TEST_P(ConversionRunTest, SpecialCharactersInNamesAreTakenLiterally) {
  // CFITSIO's extended file-name syntax would read brackets as an extension or
  // filter, a leading '!' as "overwrite" and ".gz" as "compress".
  const std::string folder = scratch.MakeFolder("ph[o]tos (1)");
  const std::string bracket =
      scratch.WriteJpeg("ph[o]tos (1)/img[1].jpg", MakeStarField(8, 8, 2, 1));
  const std::string paren =
      scratch.WriteJpeg("ph[o]tos (1)/sky(2)+x.jpg", MakeStarField(8, 6, 2, 2));
  const std::string gz = scratch.WriteJpeg("ph[o]tos (1)/z.gz.jpg", MakeStarField(6, 6, 2, 3));
  CurrentDirectoryGuard cwd(scratch.path());
  fits = "!out(x).gz";
  ASSERT_TRUE(CreateChannelFolders(fits));
  const ConversionSummary summary = Convert("F_", fits, folder);
  EXPECT_TRUE(recorder.Lines().empty()) << ::testing::PrintToString(recorder.Lines());
  EXPECT_EQ(summary.converted, 3);
  ExpectConverted(bracket, "F_img[1]");
  ExpectConverted(paren, "F_sky(2)+x");
  ExpectConverted(gz, "F_z.gz");
  EXPECT_EQ(SortedEntryNames(scratch.path()),
            (std::vector<std::string>{"!out(x).gz", "ph[o]tos (1)", "photos"}));
}

TEST_P(ConversionRunTest, EmptyFitsPathWritesBelowTheCurrentFolder) {
  const std::string photo = Photo("IMG_0001.JPG", MakeStarField(8, 8, 2, 1));
  const std::string work = scratch.MakeFolder("work");
  {
    CurrentDirectoryGuard cwd(work);
    ASSERT_TRUE(CreateChannelFolders(""));
    EXPECT_EQ(Convert("F_", "", photos).fitsWritten, 4);
  }
  fits = work;
  ExpectConverted(photo, "F_img_0001");
}

// A file where a channel folder belongs: every photo would fail on it, so
// the run ends before the first photo is decoded, with one problem naming
// the folder and the system's reason, and writes nothing.
TEST_P(ConversionRunTest, ChannelFolderReplacedByAFile) {
  Photo("a.jpg", MakeStarField(8, 8, 2, 1));
  Photo("b.jpg", MakeStarField(8, 8, 2, 2));
  scratch.WriteText("FITS/R", "not a folder");
  EXPECT_TRUE(CreateChannelFolders(fits));  // the file passes the existence test
  const ConversionSummary summary = Convert("F_", fits, photos);

  const auto problems = recorder.problems();
  ASSERT_EQ(problems.size(), 1U);
  EXPECT_EQ(problems[0].kind, ProblemKind::kProgram);
  EXPECT_EQ(problems[0].text,
            "The FITS files cannot be written into this folder (Not a directory); no JPEG file "
            "was converted.");
  EXPECT_EQ(problems[0].file, fits + "/R");
  EXPECT_EQ(problems[0].severity, Severity::kError);
  EXPECT_TRUE(summary.outputUnwritable);
  EXPECT_EQ(summary.converted, 0);
  EXPECT_EQ(summary.notStarted, 2);
  EXPECT_EQ(summary.fitsWritten, 0);
  EXPECT_FALSE(summary.AllConverted());
  const std::string kept = "not a folder";
  EXPECT_EQ(ReadBytes(fits + "/R"), std::vector<unsigned char>(kept.begin(), kept.end()));
  for (const char* letter : {"G", "B", "L"}) EXPECT_TRUE(ChannelFiles(letter).empty()) << letter;
}

// Limits the size of files the process may write, for the life of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
  bool ok_ = false;
};

TEST_P(ConversionRunTest, FailedWriteLeavesNoUnfinishedFile) {
  // The 2880-byte header record fits below the limit, the data records do not.
  // Output is gathered in half-megabyte pieces: a small image reaches the disk
  // when the file is closed, a large one while it is being written.
  struct Case {
    int width, height;
    const char* failingCall;
  };
  for (const Case& c : {Case{16, 16, "fits_close_file"}, Case{800, 800, "fits_write_img"}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    recorder.Clear();
    fs::remove_all(fits);
    ASSERT_TRUE(CreateChannelFolders(fits));
    const std::string photo = Photo("a.jpg", MakeStarField(c.width, c.height, 4, 1));
    ConversionSummary summary;
    {
      FileSizeLimit limit(2880);
      ASSERT_TRUE(limit.ok());
      summary = Convert("F_", fits, photos);
    }
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.fitsWritten, 0);
    const auto messages = recorder.problems();
    ASSERT_EQ(messages.size(), 4U);
    for (const auto& message : messages) {
      EXPECT_EQ(message.kind, ProblemKind::kWriteFailed);
      EXPECT_EQ(message.text, c.failingCall);
      EXPECT_EQ(message.severity, Severity::kNotice);
      EXPECT_EQ(message.file, photo);
      // The log detail says what the system refused.
      EXPECT_NE(message.detail.find(std::strerror(EFBIG)), std::string::npos) << message.detail;
    }
    for (const char* letter : kLetters) EXPECT_TRUE(ChannelFiles(letter).empty()) << letter;
  }
}

TEST_P(ConversionRunTest, RunStopsAfter128NamesAndSaysWhatWasPassedOver) {
  const SyntheticImage tiny = MakeCoordinatePattern(8, 8);
  const std::vector<unsigned char> bytes = EncodeJpeg(tiny.samples.data(), 8, 8, 3);
  auto write = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "img_%03d.jpg", i);
      scratch.WriteFile(std::string("photos/") + name, bytes);
    }
  };
  ASSERT_TRUE(CreateChannelFolders(fits));

  // Exactly 128: everything is converted and nothing is reported.
  write(0, 128);
  ConversionSummary summary = Convert("F_", fits, photos);
  EXPECT_EQ(summary.converted, 128);
  EXPECT_EQ(summary.passedOver, 0);
  EXPECT_TRUE(summary.AllConverted());
  EXPECT_TRUE(recorder.problems().empty());

  // 130: the first 128 in name order are converted, the last two are named.
  write(128, 130);
  for (const char* letter : kLetters) fs::remove_all(fits + "/" + letter);
  ASSERT_TRUE(CreateChannelFolders(fits));
  summary = Convert("F_", fits, photos);
  EXPECT_EQ(summary.listed, 130);
  EXPECT_EQ(summary.converted, 128);
  EXPECT_EQ(summary.passedOver, 2);
  EXPECT_EQ(summary.fitsWritten, 512);
  EXPECT_FALSE(summary.AllConverted());
  std::vector<std::string> expected;
  for (int i = 0; i < 128; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "R_F_img_%03d.fit", i);
    expected.push_back(name);
  }
  EXPECT_EQ(ChannelFiles("R"), expected);
  EXPECT_EQ(ChannelFiles("L").size(), 128U);

  const auto messages = recorder.problems();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].file, photos + "/img_128.jpg");
  EXPECT_EQ(messages[0].text,
            "2 more JPEG files were not converted: a run converts at most 128 files.\n"
            "The first file passed over is img_128.jpg.");
}

// Records the files in the order the run starts them.
class StartOrder : public ProblemRecorder {
 public:
  void OnFileStarted(int, int, const std::string& path) override {
    started.push_back(fs::path(path).filename().string());
  }
  std::vector<std::string> started;
};

TEST_P(ConversionRunTest, FilesAreTakenInNameOrderUpToTheLimit) {
  // Made in an order of their own; in name order img_9 comes before img_10.
  for (const char* name : {"img_10.jpg", "IMG_9.JPG", "img_1.jpg", "img_100.jpg", "img_2.jpg",
                           "img_11.jpg", "Img_3.jpg"}) {
    Photo(name, MakeStarField(8, 6, 2, 1));
  }
  ASSERT_TRUE(CreateChannelFolders(fits));
  ConversionOptions options;
  options.jobs = GetParam();
  options.maxFiles = 4;
  options.limitAdvice = "Take more with --max-files.";
  StartOrder order;
  ConversionSummary summary = ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &order);
  EXPECT_EQ(order.started,
            (std::vector<std::string>{"img_1.jpg", "img_2.jpg", "Img_3.jpg", "IMG_9.JPG"}));
  EXPECT_EQ(ChannelFiles("L"), (std::vector<std::string>{"L_F_img_1.fit", "L_F_img_2.fit",
                                                         "L_F_img_3.fit", "L_F_img_9.fit"}));
  EXPECT_EQ(summary.converted, 4);
  EXPECT_EQ(summary.passedOver, 3);
  ASSERT_EQ(order.problems().size(), 1U);
  EXPECT_EQ(order.problems()[0].file, photos + "/img_10.jpg");
  EXPECT_EQ(order.problems()[0].text,
            "3 more JPEG files were not converted: a run converts at most 4 files.\n"
            "The first file passed over is img_10.jpg.\nTake more with --max-files.");

  // No limit.
  options.maxFiles = 0;
  StartOrder all;
  summary = ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &all);
  EXPECT_EQ(all.started,
            (std::vector<std::string>{"img_1.jpg", "img_2.jpg", "Img_3.jpg", "IMG_9.JPG",
                                      "img_10.jpg", "img_11.jpg", "img_100.jpg"}));
  EXPECT_TRUE(summary.AllConverted());
  EXPECT_TRUE(all.problems().empty());
}

TEST_P(ConversionRunTest, TwoPhotosWithOneOutputNameConvertOnlyTheFirst) {
  // Two cards merged into one folder: the names differ in letter case only.
  const std::string first = Photo("A.jpg", MakeStarField(16, 8, 4, 1));
  Photo("a.JPG", MakeCoordinatePattern(10, 6));
  const std::string other = Photo("b.jpg", MakeStarField(12, 8, 4, 2));
  ASSERT_TRUE(CreateChannelFolders(fits));

  const ConversionSummary summary = Convert("F_", fits, photos);

  EXPECT_EQ(summary.listed, 3);
  EXPECT_EQ(summary.converted, 2);
  EXPECT_EQ(summary.sameOutput, 1);
  EXPECT_EQ(summary.fitsWritten, 8);
  EXPECT_FALSE(summary.AllConverted());
  ExpectConverted(first, "F_a");
  ExpectConverted(other, "F_b");
  const auto messages = recorder.problems();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].file, photos + "/a.JPG");
  EXPECT_EQ(messages[0].kind, ProblemKind::kProgram);
  EXPECT_EQ(messages[0].severity, Severity::kError);
  EXPECT_EQ(messages[0].text,
            "a.JPG is not converted: its FITS files would have the same names as those of A.jpg "
            "(L_F_a.fit, R_F_a.fit, G_F_a.fit, B_F_a.fit), converted earlier in this run. "
            "Output names are lower-cased.");
}

// The message lists the output names whole, also when the prefix itself
// holds a channel letter and "_".
TEST_P(ConversionRunTest, SameOutputMessageNamesTheFilesWithAChannelLikePrefix) {
  Photo("A.jpg", MakeStarField(16, 8, 4, 1));
  Photo("a.JPG", MakeStarField(16, 8, 4, 2));
  ASSERT_TRUE(CreateChannelFolders(fits));

  Convert("M31_R_", fits, photos);

  const auto messages = recorder.problems();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_NE(messages[0].text.find("(L_M31_R_a.fit, R_M31_R_a.fit, G_M31_R_a.fit, B_M31_R_a.fit)"),
            std::string::npos)
      << messages[0].text;
}

// A person who takes a while over the first box, then asks to stop.
class SlowReaderWhoStops final : public ConversionObserver {
 public:
  void OnProblem(const Problem& problem) override {
    shown.push_back(CaptionOf(problem));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  }
  std::vector<std::string> shown;
  std::atomic<bool> stop{false};
};

// With several jobs a message holds the run as with one: while it is shown no
// file starts, so a stop asked for in it starts nothing more.
TEST_F(ConversionTest, MessageHoldsTheWorkersAndAStopInItStartsNothingMore) {
  scratch.WriteText("photos/a.jpg", "not a JPEG file");
  for (int i = 0; i < 20; ++i) {
    Photo("p" + std::to_string(i) + ".jpg",
          MakeStarField(400, 300, 20, static_cast<std::uint32_t>(i)));
  }
  ASSERT_TRUE(CreateChannelFolders(fits));
  SlowReaderWhoStops reader;
  ConversionOptions options;
  options.jobs = 2;
  options.stopRequested = [&reader] { return reader.stop.load(); };
  const ConversionSummary summary =
      ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &reader);

  EXPECT_EQ(reader.shown, std::vector<std::string>{"JPEG Fatal Error"});
  EXPECT_TRUE(summary.stopped);
  // Only files started before the box came up: the other job's first file
  // and what the bad file's job took next before the box was up. Workers
  // running on during the box would convert all twenty in its 300 ms.
  EXPECT_LE(summary.converted, 10);
  EXPECT_EQ(summary.converted + summary.failed + summary.notStarted, 21);
  EXPECT_EQ(static_cast<int>(ChannelFiles("L").size()), summary.converted);
}

// A stop that comes after the calling thread has looked for one and before
// any converting thread takes the file it waits for: no file is ever taken,
// and the run must end all the same, not wait for it forever.
TEST_F(ConversionTest, StopBeforeAnyWorkerTakesAFileEndsTheRun) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Photo(name, MakeStarField(16, 12, 2, 1));
  ASSERT_TRUE(CreateChannelFolders(fits));
  std::thread::id caller;  // the thread that runs ConvertFolder
  std::atomic<bool> cancelled{false};
  ConversionOptions options;
  options.jobs = 2;
  options.stopRequested = [&] {
    if (std::this_thread::get_id() != caller) {
      // The converting thread is scheduled late; meanwhile Cancel came.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      cancelled = true;
    }
    return cancelled.load();
  };
  auto run = std::async(std::launch::async, [&] {
    caller = std::this_thread::get_id();
    return ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);
  });
  if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the run did not end after the stop";
    std::abort();  // the run's thread cannot be ended otherwise
  }
  const ConversionSummary summary = run.get();
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.converted, 0);
  EXPECT_EQ(summary.notStarted, 3);
  for (const char* letter : kLetters) EXPECT_TRUE(ChannelFiles(letter).empty()) << letter;
}

TEST_P(ConversionRunTest, FolderWithoutPhotosWritesNothing) {
  scratch.WriteText("photos/notes.txt", "x");
  ASSERT_TRUE(CreateChannelFolders(fits));
  const ConversionSummary summary = Convert("F_", fits, photos);
  EXPECT_EQ(summary.listed, 0);
  EXPECT_EQ(summary.converted, 0);
  EXPECT_EQ(summary.fitsWritten, 0);
  EXPECT_TRUE(summary.AllConverted());
  for (const char* letter : kLetters) EXPECT_TRUE(ChannelFiles(letter).empty());
  EXPECT_TRUE(recorder.problems().empty());
}

// A folder that cannot be listed is no folder without photos: the run says
// why, and it is not a success.
TEST_P(ConversionRunTest, FolderThatCannotBeListedIsAProblem) {
  const std::string notAFolder = scratch.WriteText("file.jpg", "x");
  struct Case {
    std::string folder;
    const char* why;
  };
  std::vector<Case> cases = {{scratch / "missing", "No such file or directory"},
                             {notAFolder, "Not a directory"}};
  if (PermissionsApply()) {
    const std::string locked = scratch.MakeFolder("locked");
    Photo("../locked/a.jpg", MakeStarField(8, 8, 2, 1));
    fs::permissions(locked, fs::perms::none);
    cases.push_back({locked, "Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    recorder.Clear();
    const ConversionSummary summary = Convert("F_", fits, c.folder);
    EXPECT_TRUE(summary.unreadable);
    EXPECT_EQ(summary.listed, 0);
    EXPECT_FALSE(summary.AllConverted());
    ASSERT_EQ(recorder.problems().size(), 1U);
    EXPECT_EQ(recorder.problems()[0].file, c.folder);
    EXPECT_EQ(recorder.problems()[0].text,
              std::string("The folder cannot be read (") + c.why + ").");
    EXPECT_EQ(recorder.problems()[0].severity, Severity::kError);
  }
}

// Entries named like photos that are no regular files are named once each
// and passed over; nothing outside the folder is opened, whatever the names.
TEST_P(ConversionRunTest, EntriesThatAreNoFilesArePassedOverAndNamesAreTakenWhole) {
  const std::string good = Photo("c.jpg", MakeStarField(8, 8, 2, 1));
  const std::string odd = Photo("a\nb.jpg", MakeStarField(10, 6, 2, 2));
  ASSERT_EQ(::mkfifo((photos + "/fifo.jpg").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("nowhere.jpg", (photos + "/dangling.jpg").c_str()), 0);
  // A file of the current folder named as the part after the line break
  // must not be taken for the photo.
  const std::string work = scratch.MakeFolder("work");
  scratch.WriteJpeg("work/b.jpg", MakeStarField(12, 12, 2, 3));
  CurrentDirectoryGuard cwd(work);
  ASSERT_TRUE(CreateChannelFolders(fits));

  const ConversionSummary summary = Convert("F_", fits, photos);
  EXPECT_EQ(summary.listed, 4);
  EXPECT_EQ(summary.converted, 2);
  EXPECT_EQ(summary.skipped, 2);
  EXPECT_EQ(summary.fitsWritten, 8);
  EXPECT_FALSE(summary.AllConverted());
  EXPECT_EQ(recorder.Lines(),
            (std::vector<std::string>{"orvane|Not a file but a link to nothing; it is passed over.",
                                      "orvane|Not a file but a named pipe; it is passed over."}));
  ExpectConverted(good, "F_c");
  ExpectConverted(odd, "F_a\nb");
  for (const char* letter : kLetters) {
    EXPECT_EQ(ChannelFiles(letter).size(), 2U) << letter;
  }
}

// Asks to stop the run once a file has been dealt with, as Ctrl-C on the
// command line does.
class StopAfterFirst : public ProblemRecorder {
 public:
  void OnRunStarted(int total) override { this->total = total; }
  void OnFileFinished(int, const std::string& path, bool converted) override {
    finished.push_back(path);
    allConverted = allConverted && converted;
  }
  bool StopRequested() override { return !finished.empty(); }
  int total = -1;
  std::vector<std::string> finished;
  bool allConverted = true;
};

TEST_P(ConversionRunTest, ObserverCanStopTheRun) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}) {
    Photo(name, MakeStarField(8, 8, 2, 1));
  }
  ASSERT_TRUE(CreateChannelFolders(fits));
  StopAfterFirst observer;
  const ConversionSummary summary = Convert("F_", fits, photos, &observer);
  EXPECT_EQ(observer.total, 6);
  EXPECT_TRUE(summary.stopped);
  EXPECT_FALSE(summary.AllConverted());
  EXPECT_TRUE(observer.allConverted);
  // On one thread the run stops right after the first file; with several, the
  // files already started are finished and counted. Either way the counts
  // match what is on disk.
  if (GetParam() == 1) {
    EXPECT_EQ(summary.converted, 1);
  } else {
    EXPECT_GE(summary.converted, 1);
    EXPECT_LE(summary.converted, 6);
  }
  EXPECT_EQ(static_cast<int>(observer.finished.size()), summary.converted);
  EXPECT_EQ(summary.fitsWritten, 4 * summary.converted);
  for (const char* letter : kLetters) {
    EXPECT_EQ(static_cast<int>(ChannelFiles(letter).size()), summary.converted) << letter;
  }
  EXPECT_TRUE(observer.problems().empty());
}

}  // namespace
