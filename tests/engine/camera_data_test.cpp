// Whole runs with camera data over photos whose EXIF blocks exiftool wrote:
// each card is checked against what exiftool reads from the same file, every
// file passes fitsverify and CFITSIO reads DATE-OBS as a time. Without the
// options, every byte of every file stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/folder_tree.h"
#include "jpeg/camera_data.h"
#include "jpeg/decoder.h"
#include "support/exif.h"
#include "support/fits_reader.h"
#include "support/problem_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"
#include "test_helpers.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

// Photos are made from synthetic star fields, tagged by exiftool, converted with ConvertFolder,
// and the FITS headers that come out are compared with a second exiftool reading of the same
// photos. The tables returned by PhotoCases and SiteCases drive most of it: each entry holds the
// arguments for exiftool and the exact list of cards expected after EXPOSURE. CameraDataTest
// builds its photos once, keeps them in static state shared by its tests, and runs each test with
// one job and with three. The plain TEST cases further down use their own scratch folders and
// cover position, sensor and temperature tags, and reading a header without decoding the picture.
constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

// The tags this program reads, as exiftool names them.
const std::vector<std::string> kTags = {"Make",
                                        "Model",
                                        "DateTimeOriginal",
                                        "SubSecDateTimeOriginal",
                                        "ModifyDate",
                                        "SubSecModifyDate",
                                        "OffsetTimeOriginal",
                                        "ExposureTime",
                                        "ISO",
                                        "ISOSpeed",
                                        "FocalLength"};

// exiftool's "YYYY:MM:DD HH:MM:SS[.ss][+HH:MM]" as a FITS time in UTC, worked
// out with the C library; "" without an offset.
std::string UtcFromExiftool(const std::string& text) {
  // Worked through for "2024:03:09 22:14:05.12+01:00": the scan uses 19 characters, the fraction
  // is "12", the offset "+01:00", and the result is "2024-03-09T21:14:05.120".
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  int used = 0;
  // %n stores how many characters were read and does not count as a conversion, so a full date and
  // time gives 6, not 7.
  if (std::sscanf(text.c_str(), "%d:%d:%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) {
    return "";
  }
  std::string rest = text.substr(static_cast<std::size_t>(used));
  std::string fraction;
  if (!rest.empty() && rest[0] == '.') {
    // When digits run to the end of the text, end is npos: the fraction then takes all that is
    // left and rest becomes empty, which the offset check below turns into "".
    const std::size_t end = rest.find_first_not_of("0123456789", 1);
    fraction = rest.substr(1, end - 1);
    rest = end == std::string::npos ? "" : rest.substr(end);
  }
  int oh = 0, om = 0;
  // An offset is exactly six characters, a sign and HH:MM. The scan starts after the sign, because
  // the sign has to apply to the minutes as well as the hours.
  if (rest.size() != 6 || std::sscanf(rest.c_str() + 1, "%d:%d", &oh, &om) != 2) return "";
  const int sign = rest[0] == '-' ? -1 : 1;
  std::tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = mo - 1;
  local.tm_mday = d;
  local.tm_hour = h;
  local.tm_min = mi;
  local.tm_sec = s;
  // Local time is UTC plus the offset, so the offset is subtracted. timegm reads the fields as UTC
  // and keeps the time zone of the test machine out of the result. With -05:30, 23:59:58 on 31
  // December gains 19800 seconds and becomes 05:29:58 on 1 January.
  const std::time_t utc = ::timegm(&local) - sign * (oh * 3600 + om * 60);
  std::tm out{};
  ::gmtime_r(&utc, &out);
  char value[40];
  std::strftime(value, sizeof value, "%Y-%m-%dT%H:%M:%S", &out);
  std::string stamp = value;
  // The fraction is padded or cut to three digits: "5" becomes ".500" and "63" becomes ".630".
  // Without a fraction the stamp ends at the seconds.
  if (!fraction.empty()) stamp += "." + (fraction + "00").substr(0, 3);
  return stamp;
}

// The keywords of the cards after EXPOSURE.
std::vector<std::string> CardsAfterExposure(const std::string& path) {
  // The order of the header is kept, so comparing the result with a list checks the order of the
  // cards as well as their presence.
  const std::vector<std::string> all = CardKeywords(ReadFits(path));
  std::vector<std::string> after;
  bool seen = false;
  for (const std::string& key : all) {
    // The push comes before seen is updated, which leaves EXPOSURE itself out of the result.
    if (seen) after.push_back(key);
    seen = seen || key == "EXPOSURE";
  }
  return after;
}

// std::stod throws when the text holds no number, so a tag or card that came back empty fails the
// test instead of counting as 0.
double Number(const std::string& text) { return std::stod(text); }

// One photo of the run: how exiftool writes its block, and what it must give.
struct PhotoCase {
  // The first letter seeds the star field, and the last four characters are cut off to form the
  // name of the FITS file, so a name needs a three-letter extension.
  const char* name;
  std::vector<std::string> exiftool;  // arguments that set its tags
  std::vector<std::string> keywords;  // the cards after EXPOSURE
  std::string instrument;             // INSTRUME, "" when there is none
  // Null also means that DATE-OBS must be absent. A tag named here has to be listed in kTags too,
  // or its value would be looked up as "".
  const char* dateFrom;               // exiftool's tag that gives DATE-OBS, or null
  bool negativeExposure = false;      // ExposureTime turned into a negative SRATIONAL
};

// The tests count on the make-up of this table: exactly one entry has a valid time without an
// offset, and exactly one has an impossible date. A new entry of either kind changes the expected
// counts and messages. In the arguments, a # after a tag name makes exiftool take the value raw,
// without its print conversion, which is how month 13 gets into a file.
std::vector<PhotoCase> PhotoCases() {
  return {
      {"a_full.jpg",
       {"-Make=Canon", "-Model=Canon EOS 600D", "-DateTimeOriginal=2024:03:09 22:14:05",
        "-SubSecTimeOriginal=12", "-OffsetTimeOriginal=+01:00", "-ExposureTime=1/4000", "-ISO=1600",
        "-FocalLength=50"},
       {"DATE-OBS", "EXPTIME", "ISOSPEED", "INSTRUME", "FOCALLEN", "HISTORY"},
       "Canon EOS 600D",
       "SubSecDateTimeOriginal"},
      {"b_offset_and_seconds.jpg",
       {"-DateTimeOriginal=2024:12:31 23:59:58", "-SubSecTimeOriginal=63",
        "-OffsetTimeOriginal=-05:30", "-ExposureTime=30", "-ISO=800"},
       {"DATE-OBS", "EXPTIME", "ISOSPEED", "HISTORY"},
       "",
       "SubSecDateTimeOriginal"},
      {"c_no_offset.jpg",
       {"-DateTimeOriginal=2024:03:09 22:14:05", "-ExposureTime=1/3", "-FocalLength=18.5"},
       {"EXPTIME", "FOCALLEN", "HISTORY"},
       "",
       nullptr},
      {"d_datetime_only.jpg",
       {"-ModifyDate=2024:03:10 01:02:03", "-SubSecTime=5", "-OffsetTime=+03:00"},
       {"DATE-OBS", "HISTORY"},
       "",
       "SubSecModifyDate"},
      {"e_zero_exposure.jpg",
       {"-ExposureTime=0", "-Make=NIKON CORPORATION  ", "-Model=NIKON D5300      "},
       {"INSTRUME", "HISTORY"},
       "NIKON D5300",
       nullptr},
      {"f_negative_exposure.jpg",
       {"-ExposureTime=1/100", "-Make=  SONY ", "-Model=ILCE-7M3"},
       {"INSTRUME", "HISTORY"},
       "SONY ILCE-7M3",
       nullptr,
       true},
      {"g_impossible_date.jpg",
       {"-DateTimeOriginal#=2024:13:09 22:14:05", "-OffsetTimeOriginal=+01:00", "-ISO=100"},
       {"ISOSPEED", "HISTORY"},
       "",
       nullptr},
      {"h_iso_beyond_65535.jpg",
       {"-ISO=65535", "-ISOSpeed=102400", "-SensitivityType=3"},
       {"ISOSPEED", "HISTORY"},
       "",
       nullptr},
      {"i_no_exif.jpg", {}, {"HISTORY"}, "", nullptr},
  };
}

// Turns the file's ExposureTime (RATIONAL 1/100, as exiftool wrote it) into
// the SRATIONAL -1/100 that some phones write.
bool MakeExposureNegative(const std::string& path) {
  // The patch keeps the length of the file: RATIONAL and SRATIONAL both take eight bytes, so no
  // offset in the block has to move.
  std::vector<unsigned char> bytes = ReadBytes(path);
  // The entry: tag 0x829a, type 5, count 1, in exiftool's big-endian layout.
  const unsigned char entry[] = {0x82, 0x9A, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01};
  // An IFD entry is 12 bytes: tag, type, count, and then four bytes that hold the offset of the
  // value. The bound keeps all 12 inside the file, since the offset is read from i + 8 to i + 11.
  for (std::size_t i = 0; i + 12 <= bytes.size(); ++i) {
    if (std::equal(std::begin(entry), std::end(entry), bytes.begin() + static_cast<long>(i))) {
      // The type is a two-byte big-endian number, so changing its low byte turns 5 into 10.
      bytes[i + 3] = 10;  // SRATIONAL
      // The value's offset counts from the TIFF header after "Exif\0\0".
      std::size_t tiff = 0;
      for (std::size_t j = 0; j + 6 <= bytes.size(); ++j) {
        // The literal has one written zero and the terminating one, which makes the six bytes
        // "Exif" and two zeros that the comparison reads.
        if (std::equal(bytes.begin() + static_cast<long>(j),
                       bytes.begin() + static_cast<long>(j) + 6, "Exif\0")) {
          tiff = j + 6;
          break;
        }
      }
      const std::size_t value =
          tiff + (std::size_t{bytes[i + 8]} << 24 | std::size_t{bytes[i + 9]} << 16 |
                  std::size_t{bytes[i + 10]} << 8 | bytes[i + 11]);
      // Four 0xFF bytes are -1 as a signed 32-bit number. Only the numerator is overwritten; the
      // denominator 100 after it stays, which gives -1/100.
      for (int k = 0; k < 4; ++k) bytes[value + static_cast<std::size_t>(k)] = 0xFF;  // -1
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr) return false;
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      return std::fclose(file) == 0;
    }
  }
  // Reached when no ExposureTime entry in that byte layout was found. The file has not been
  // touched then, and SetUpTestSuite reports the photo by name.
  return false;
}

// The photos are made once for all the tests (exiftool takes a while per
// file); each test converts them into a scratch folder of its own.
class CameraDataTest : public ::testing::TestWithParam<int> {
 protected:
  // GoogleTest calls this once before the first test of the suite. Problems are kept in failed,
  // and SetUp turns them into a failure of each test.
  static void SetUpTestSuite() {
    shared = new ScratchFolder;
    shared->MakeFolder("photos");
    shared->MakeFolder("plain");
    // The paths and arguments are collected first, so that one WriteExifTags call covers all the
    // photos.
    std::vector<std::pair<std::string, std::vector<std::string>>> tags;
    for (const PhotoCase& c : PhotoCases()) {
      // The same picture without an EXIF block, for the byte comparisons.
      const SyntheticImage image = MakeStarField(24, 16, 5, static_cast<std::uint32_t>(c.name[0]));
      // Both folders get the same picture under the same name, so any difference between their
      // FITS files can only come from the EXIF block.
      shared->WriteJpeg("plain/" + std::string(c.name), image);
      const std::string path = shared->WriteJpeg("photos/" + std::string(c.name), image);
      // An entry without arguments is left out, so its photo stays without an EXIF block.
      if (!c.exiftool.empty()) tags.emplace_back(path, c.exiftool);
    }
    if (!WriteExifTags(tags)) failed = "exiftool could not write the EXIF blocks";
    // This has to follow WriteExifTags, because the entry to be patched exists only once exiftool
    // has written it.
    for (const PhotoCase& c : PhotoCases()) {
      if (c.negativeExposure && !MakeExposureNegative(*shared / "photos" + "/" + c.name)) {
        failed = std::string("no ExposureTime to make negative in ") + c.name;
      }
    }
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test converts photos that
    // were only half prepared.
    ASSERT_EQ(failed, "");
    photos = *shared / "photos";
    plain = *shared / "plain";
    fits = scratch / "FITS";
  }

  // The offset is in minutes, so -300 stands for -05:00. Without one, a photo that has no offset
  // of its own gets no DATE-OBS.
  ConversionOptions Options(std::optional<int> utcOffset = std::nullopt) const {
    ConversionOptions options;
    options.jobs = GetParam();
    // The text is the program name that the HISTORY card ends with.
    options.camera = CameraCardSettings{utcOffset, "orvane-convert test"};
    return options;
  }
  // For example, root "x", letter "R" and name "a_full.jpg" give "x/R/R_F_a_full.fit". The "F_"
  // has to match the prefix that the tests pass in ConversionJob.
  std::string Output(const std::string& root, const char* letter, const std::string& name) const {
    return root + "/" + letter + "/" + letter + "_F_" + name.substr(0, name.size() - 4) + ".fit";
  }

  // Static, since all tests of the suite share the photos. The tests only read from this folder;
  // their output goes to scratch, which each test has for itself.
  static ScratchFolder* shared;
  // Empty as long as the preparation succeeded.
  static std::string failed;
  ScratchFolder scratch;
  ProblemRecorder recorder;
  std::string photos;
  std::string plain;
  std::string fits;
};

ScratchFolder* CameraDataTest::shared = nullptr;
std::string CameraDataTest::failed;

// The expectations are the same for both job counts, so neither the headers nor the order of the
// messages may depend on how many photos are converted at a time.
INSTANTIATE_TEST_SUITE_P(Jobs, CameraDataTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("OneJob")
                                                  : std::to_string(info.param) + "Jobs";
                         });

// The expected values come from exiftool reading the finished photos, not from the arguments in
// the table, so rounding done while writing the tags does not matter.
TEST_P(CameraDataTest, EachCardIsWhatExiftoolReads) {
  ASSERT_TRUE(CreateChannelFolders(fits));
  const ConversionSummary summary =
      ConvertFolder(ConversionJob{photos, {fits, "F_"}, Options()}, &recorder);
  EXPECT_EQ(summary.converted, static_cast<int>(PhotoCases().size()));
  // The photo with the impossible date is not counted here: it has an offset, and its trouble is
  // reported as a message instead.
  EXPECT_EQ(summary.withoutUtcOffset, 1);  // c_no_offset.jpg
  // One message, for the impossible date, naming its file.
  ASSERT_EQ(recorder.Lines(), (std::vector<std::string>{
                                  "EXIF|DateTimeOriginal \"2024:13:09 22:14:05\" is not a possible "
                                  "date and time; the FITS files get no DATE-OBS."}));
  EXPECT_EQ(recorder.problems()[0].file, photos + "/g_impossible_date.jpg");

  for (const PhotoCase& c : PhotoCases()) {
    SCOPED_TRACE(c.name);
    const std::string photo = photos + "/" + c.name;
    // Not const, because operator[] is used for the lookups below; a tag the photo lacks then
    // reads as "".
    std::map<std::string, std::string> exif = ReadExifTags(photo, kTags);
    for (const char* letter : kLetters) {
      const std::string path = Output(fits, letter, c.name);
      SCOPED_TRACE(path);
      // The whole list is compared, so a missing, extra or misplaced card fails here. The value
      // checks below can therefore skip cards that are not found.
      EXPECT_EQ(CardsAfterExposure(path), c.keywords);
      const FitsKey exposure = ReadFitsKey(path, "EXPOSURE");
      const FitsKey exptime = ReadFitsKey(path, "EXPTIME");
      // A usable exposure time appears in both EXPTIME and EXPOSURE, with the same text. Without
      // one, as with the zero and the negative exposure, there is no EXPTIME and EXPOSURE holds
      // 1500.
      if (exptime.found) {
        // exiftool prints ten significant digits.
        EXPECT_NEAR(Number(exptime.value), Number(exif["ExposureTime"]),
                    1e-9 * Number(exif["ExposureTime"]));
        EXPECT_EQ(exposure.value, exptime.value) << "two exposures";
      } else {
        EXPECT_EQ(exposure.value, "1500");
      }
      EXPECT_EQ(exposure.comment, "Total Exposure Time");
      if (const FitsKey iso = ReadFitsKey(path, "ISOSPEED"); iso.found) {
        // The ISO tag is a 16-bit number that stops at 65535. At that value the card has to come
        // from ISOSpeed, so the photo with 65535 and 102400 must give 102400.
        EXPECT_EQ(iso.value, exif["ISO"] == "65535" ? exif["ISOSpeed"] : exif["ISO"]);
      }
      if (const FitsKey focal = ReadFitsKey(path, "FOCALLEN"); focal.found) {
        EXPECT_DOUBLE_EQ(Number(focal.value), Number(exif["FocalLength"]));
      }
      // The table covers three ways to join make and model: "Canon" is not repeated before "Canon
      // EOS 600D", "NIKON CORPORATION" gives way to "NIKON D5300", and "SONY" is put before
      // "ILCE-7M3". Padding blanks are gone in each.
      EXPECT_EQ(ReadFitsKey(path, "INSTRUME").value, c.instrument);
      const FitsKey date = ReadFitsKey(path, "DATE-OBS");
      ASSERT_EQ(date.found, c.dateFrom != nullptr);
      if (date.found) {
        // The expected time is worked out by UtcFromExiftool from the combined tag, which holds
        // the date, fraction and offset in one text.
        EXPECT_EQ(date.value, UtcFromExiftool(exif[c.dateFrom])) << exif[c.dateFrom];
        FitsTime time;
        EXPECT_TRUE(ParseFitsTime(date.value, time)) << date.value;
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // comment; the tag and offset after it vary by photo.
        EXPECT_EQ(date.comment.rfind("UTC, from ", 0), 0U) << date.comment;
      }
      const std::vector<std::string> cards = ReadFits(path).cards;
      // HISTORY closes the header here because no cards of the user's own were added; those would
      // come after it.
      EXPECT_EQ(cards.back(),
                "HISTORY Converted from " + std::string(c.name) + " by orvane-convert test");
    }
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(Output(fits, "L", c.name), &report)) << report;
  }
  // The padded make and model, and the negative exposure, as exiftool reads them.
  EXPECT_EQ(ReadExifTags(photos + "/e_zero_exposure.jpg", {"ExposureTime"})["ExposureTime"], "0");
  // This makes sure the patched file really reads as negative; otherwise the missing EXPTIME would
  // prove nothing about negative values.
  EXPECT_LT(
      Number(ReadExifTags(photos + "/f_negative_exposure.jpg", {"ExposureTime"})["ExposureTime"]),
      0);
}

// The offset of -300 minutes is only a fallback. The time 22:14:05 on 9 March plus five hours is
// 03:14:05 on 10 March, while the two photos with offsets of +01:00 and -05:30 are still converted
// with their own.
TEST_P(CameraDataTest, OffsetGivenForTheCameraMakesEveryDateUtc) {
  ASSERT_TRUE(CreateChannelFolders(fits));
  const ConversionSummary summary =
      ConvertFolder(ConversionJob{photos, {fits, "F_"}, Options(-300)}, &recorder);
  EXPECT_EQ(summary.withoutUtcOffset, 0);
  // The photo without an offset of its own takes the one given; the others keep theirs.
  EXPECT_EQ(ReadFitsKey(Output(fits, "G", "c_no_offset.jpg"), "DATE-OBS").value,
            "2024-03-10T03:14:05");
  EXPECT_EQ(ReadFitsKey(Output(fits, "G", "c_no_offset.jpg"), "DATE-OBS").comment,
            "UTC, from DateTimeOriginal at -05:00");
  EXPECT_EQ(ReadFitsKey(Output(fits, "G", "a_full.jpg"), "DATE-OBS").value,
            "2024-03-09T21:14:05.120");
  // The offset here moves the time into the next year: 23:59:58 on 31 December 2024 plus 5:30
  // hours.
  EXPECT_EQ(ReadFitsKey(Output(fits, "G", "b_offset_and_seconds.jpg"), "DATE-OBS").value,
            "2025-01-01T05:29:58.630");
}

TEST_P(CameraDataTest, WithoutTheOptionsEveryByteIsUnchanged) {
  // Photos with EXIF blocks and the same pictures without: the files are
  // the same byte for byte, and nothing is said about the blocks.
  const std::string plainFits = scratch / "PLAIN";
  ASSERT_TRUE(CreateChannelFolders(fits));
  ASSERT_TRUE(CreateChannelFolders(plainFits));
  // The camera settings are left unset, which is what switches the camera cards off.
  ConversionOptions options;
  options.jobs = GetParam();
  ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);
  ConvertFolder(ConversionJob{plain, {plainFits, "F_"}, options}, &recorder);
  // Both runs share the recorder, so this also covers the photo with the impossible date, which
  // gives a message only when camera data is asked for.
  EXPECT_TRUE(recorder.Lines().empty()) << ::testing::PrintToString(recorder.Lines());
  for (const PhotoCase& c : PhotoCases()) {
    for (const char* letter : kLetters) {
      const std::vector<unsigned char> bytes = ReadBytes(Output(fits, letter, c.name));
      // Two empty results would compare equal, so the next check means something only if there are
      // bytes.
      EXPECT_FALSE(bytes.empty());
      EXPECT_TRUE(bytes == ReadBytes(Output(plainFits, letter, c.name))) << c.name << " " << letter;
    }
  }
}

// A FITS header is padded to whole records of 2880 bytes, 36 cards of 80. The extra cards push the
// data back by one record, and the test checks that it moves without changing.
TEST_P(CameraDataTest, HeaderBeyondOneRecordKeepsTheDataAsItIs) {
  const std::string plainFits = scratch / "PLAIN";
  ASSERT_TRUE(CreateChannelFolders(fits));
  ASSERT_TRUE(CreateChannelFolders(plainFits));
  // a_full.jpg, the photo examined below, has an offset of its own, so the 60 minutes do not
  // affect it.
  ConversionOptions options = Options(60);
  // With the 17 cards of a full photo, 31 more and END do not fit one
  // record of 36 cards: the header takes two.
  for (int i = 0; i < 30; ++i) {
    HeaderCard card;
    card.kind = HeaderCard::Kind::kInteger;
    card.key = "CARD" + std::to_string(i);
    card.integer = i;
    options.cards.push_back(card);
  }
  HeaderCard comment;
  comment.kind = HeaderCard::Kind::kComment;
  comment.key = "COMMENT";
  comment.text = "the last card";
  // Added after the numbered cards, so that it can be looked for at the very end of the header.
  options.cards.push_back(comment);
  ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);
  ConversionOptions none;
  none.jobs = GetParam();
  ConvertFolder(ConversionJob{plain, {plainFits, "F_"}, none}, &recorder);

  for (const char* letter : kLetters) {
    const std::string path = Output(fits, letter, "a_full.jpg");
    SCOPED_TRACE(path);
    const FitsContents contents = ReadFits(path);
    ASSERT_TRUE(contents.ok) << contents.error;
    // Eleven cards up to and including EXPOSURE, the six camera cards of this photo, and the 31
    // added here: 48, more than the 36 of one record and fewer than the 72 of two.
    EXPECT_EQ(contents.cards.size(), 11U + 6U + 31U);
    // The text compared is 21 characters long, so any blanks that fill up the card are left out of
    // the comparison.
    EXPECT_EQ(contents.cards.back().substr(0, 21), "COMMENT the last card");
    EXPECT_EQ(ReadFitsKey(path, "CARD29").value, "29");
    const FitsContents reference = ReadFits(Output(plainFits, letter, "a_full.jpg"));
    EXPECT_EQ(contents.data, reference.data);
    EXPECT_EQ(contents.fileSize, reference.fileSize + 2880);
    // The data unit itself, byte for byte.
    const std::vector<unsigned char> bytes = ReadBytes(path);
    const std::vector<unsigned char> plainBytes =
        ReadBytes(Output(plainFits, letter, "a_full.jpg"));
    ASSERT_EQ(bytes.size(), plainBytes.size() + 2880);
    // The data starts after two header records in one file and after one in the other. The sizes
    // were asserted first, so both ranges have the same length.
    EXPECT_TRUE(std::equal(bytes.begin() + 2 * 2880, bytes.end(), plainBytes.begin() + 2880));
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(path, &report)) << report;
  }
}

// With three jobs, a later photo may be finished before an earlier one; the messages must still
// come in the order of the files.
TEST_P(CameraDataTest, ImpossibleDatesAreSaidInFileOrder) {
  // Several photos with their own message, converted several at a time.
  const std::string many = scratch.MakeFolder("many");
  std::vector<std::pair<std::string, std::vector<std::string>>> tags;
  for (int i = 1; i <= 6; ++i) {
    const std::string path =
        scratch.WriteJpeg("many/p" + std::to_string(i) + ".jpg",
                          MakeStarField(16, 16, 3, static_cast<std::uint32_t>(i)));
    // Odd numbers give the valid days 01, 03 and 05, even ones days that February does not have.
    // Only the even ones use the # form, to get the impossible date into the file.
    const std::string day = (i % 2 == 0 ? "3" : "0") + std::to_string(i);  // Feb 32, 34, 36
    tags.push_back({path,
                    {(i % 2 == 0 ? "-DateTimeOriginal#=2024:02:" : "-DateTimeOriginal=2024:02:") +
                     day + " 10:00:00"}});
  }
  ASSERT_TRUE(WriteExifTags(tags));
  ASSERT_TRUE(CreateChannelFolders(fits));
  const ConversionSummary summary =
      ConvertFolder(ConversionJob{many, {fits, "F_"}, Options()}, &recorder);
  EXPECT_EQ(summary.converted, 6);
  // The three valid dates have no offset. The impossible ones are reported as messages and not
  // counted again here.
  EXPECT_EQ(summary.withoutUtcOffset, 3);
  std::vector<std::string> subjects;
  for (const Problem& message : recorder.problems()) {
    subjects.push_back(fs::path(message.file).filename().string());
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"p2.jpg", "p4.jpg", "p6.jpg"}));
}

// --- The site, the sensor and the air, in the IFDs where cameras put them ---

// One photo: how exiftool writes its block, the cards after EXPOSURE, and
// its one message ("" for none).
struct SiteCase {
  const char* name;
  std::vector<std::string> exiftool;
  std::vector<std::string> keywords;
  // At most one message per photo, without the "EXIF|" that the recorder puts in front.
  std::string message = {};
};

// The names are in alphabetical order, the order in which the messages are expected.
// j_broken_site.jpg holds several unusable values but gives one message, about the latitude;
// k_below_absolute_zero.jpg shows that the same temperature is reported when nothing comes before
// it.
std::vector<SiteCase> SiteCases() {
  const std::vector<std::string> site = {"SITELAT", "SITELONG", "SITEELEV", "HISTORY"};
  return {
      {"a_north_east.jpg",
       {"-GPSLatitude=47.2583", "-GPSLatitudeRef=N", "-GPSLongitude=8.5123", "-GPSLongitudeRef=E",
        "-GPSAltitude=512.3", "-GPSAltitudeRef#=0"},
       site},
      {"b_south_west_below_sea.jpg",
       {"-GPSLatitude=33.8688", "-GPSLatitudeRef=S", "-GPSLongitude=151.2093", "-GPSLongitudeRef=W",
        "-GPSAltitude=28.5", "-GPSAltitudeRef#=1"},
       site},
      {"c_no_references.jpg",
       {"-GPSLatitude=47.2583", "-GPSLongitude=8.5", "-GPSAltitude=512.3"},
       {"HISTORY"}},
      {"d_sensor_in_inches.jpg",
       {"-FocalPlaneXResolution#=5760000/907", "-FocalPlaneYResolution#=3840000/605",
        "-FocalPlaneResolutionUnit#=2"},
       {"XPIXSZ", "YPIXSZ", "HISTORY"}},
      {"e_sensor_in_mm_in_ifd0.jpg",
       {"-IFD0:FocalPlaneXResolution=265.9", "-IFD0:FocalPlaneYResolution=265.9",
        "-IFD0:FocalPlaneResolutionUnit#=4"},
       {"XPIXSZ", "YPIXSZ", "HISTORY"}},
      {"f_sensor_zero_resolution.jpg",
       {"-FocalPlaneXResolution=0", "-FocalPlaneYResolution=2000", "-FocalPlaneResolutionUnit#=3"},
       {"YPIXSZ", "HISTORY"}},
      {"g_sensor_without_unit.jpg",
       {"-FocalPlaneXResolution=2000", "-FocalPlaneYResolution=2000"},
       {"HISTORY"}},
      // An all-sky camera: a clock on UTC, exposure and temperature in IFD0.
      {"h_all_sky_in_ifd0.jpg",
       {"-DateTimeOriginal=2024:03:09 22:14:05", "-IFD0:ExposureTime=30",
        "-IFD0:AmbientTemperature=-3.5"},
       {"DATE-OBS", "EXPTIME", "AMB-TEMP", "HISTORY"}},
      {"i_exposure_in_both_ifds.jpg",
       {"-IFD0:ExposureTime=30", "-ExifIFD:ExposureTime=1/100", "-ExifIFD:AmbientTemperature=21.5"},
       {"EXPTIME", "AMB-TEMP", "HISTORY"}},
      {"j_broken_site.jpg",
       {"-GPSLatitude=47.25", "-GPSLatitudeRef#=X", "-GPSLongitude=200.5", "-GPSLongitudeRef=E",
        "-GPSAltitude=12", "-GPSAltitudeRef#=2", "-AmbientTemperature=-300"},
       {"HISTORY"},
       "GPSLatitudeRef \"X\" is neither N nor S; the FITS files get no SITELAT."},
      {"k_below_absolute_zero.jpg",
       {"-AmbientTemperature=-300", "-GPSLatitude=47.25", "-GPSLatitudeRef=N"},
       {"SITELAT", "HISTORY"},
       "AmbientTemperature -300/1 is below absolute zero; the FITS files get no AMB-TEMP."},
  };
}

// Runs all the site and sensor photos in one conversion, then compares each number with exiftool's
// reading and checks the messages of the whole run together.
TEST(CameraDataSite, EachNewCardIsWhatExiftoolReads) {
  ScratchFolder scratch;
  const std::string photos = scratch.MakeFolder("photos");
  std::vector<std::pair<std::string, std::vector<std::string>>> tags;
  for (const SiteCase& c : SiteCases()) {
    const std::string path =
        scratch.WriteJpeg("photos/" + std::string(c.name),
                          MakeStarField(24, 16, 5, static_cast<std::uint32_t>(c.name[0])));
    tags.emplace_back(path, c.exiftool);
  }
  ASSERT_TRUE(WriteExifTags(tags));

  const std::string fits = scratch / "FITS";
  ASSERT_TRUE(CreateChannelFolders(fits));
  ConversionOptions options;
  options.jobs = 2;
  // An offset of 0 is not the same as no offset: it states that the clock keeps UTC, so the
  // all-sky photo gets its DATE-OBS.
  options.camera = CameraCardSettings{0, "orvane-convert test"};  // --utc-offset +00:00
  ProblemRecorder recorder;
  const ConversionSummary summary =
      ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);
  EXPECT_EQ(summary.converted, static_cast<int>(SiteCases().size()));
  std::vector<std::string> messages;
  for (const SiteCase& c : SiteCases()) {
    if (!c.message.empty()) messages.push_back("EXIF|" + c.message);
  }
  EXPECT_EQ(recorder.Lines(), messages);

  // Keyed by the number in FocalPlaneResolutionUnit: inch, centimetre, millimetre, micrometre. The
  // resolution counts pixels per unit, so the pixel size is the unit's length divided by it: 2000
  // pixels per centimetre give 10000 / 2000 = 5 micrometres.
  const std::map<std::string, double> micrometresPerUnit = {
      {"2", 25400.0}, {"3", 10000.0}, {"4", 1000.0}, {"5", 1.0}};
  for (const SiteCase& c : SiteCases()) {
    SCOPED_TRACE(c.name);
    // exiftool's signed coordinates and altitude, and the Exif IFD's
    // ExposureTime where IFD0 holds one too.
    std::map<std::string, std::string> exif =
        ReadExifTags(photos + "/" + c.name,
                     {"Composite:GPSLatitude", "Composite:GPSLongitude", "Composite:GPSAltitude",
                      "FocalPlaneXResolution", "FocalPlaneYResolution", "FocalPlaneResolutionUnit",
                      "AmbientTemperature", "ExposureTime"});
    // The ASSERT inside leaves only the lambda, not the test, so the other cards are still
    // checked.
    auto expectNear = [&](const FitsKey& card, double expected) {
      ASSERT_TRUE(card.found);
      // The tolerance is relative above 1 and a flat 1e-9 below, so values near zero do not demand
      // more digits than exiftool prints.
      EXPECT_NEAR(Number(card.value), expected, 1e-9 * std::max(1.0, std::fabs(expected)))
          << card.value;
    };
    for (const char* letter : kLetters) {
      const std::string path = fits + "/" + letter + "/" + letter + "_F_" +
                               std::string(c.name).substr(0, std::string(c.name).size() - 4) +
                               ".fit";
      SCOPED_TRACE(path);
      EXPECT_EQ(CardsAfterExposure(path), c.keywords);
      if (const FitsKey card = ReadFitsKey(path, "SITELAT"); card.found) {
        // The card carries a sign where EXIF has a separate reference: 33.8688 with S has to come
        // out as -33.8688. Longitude west and altitude below sea level work the same way.
        expectNear(card, Number(exif["GPSLatitude"]));
      }
      if (const FitsKey card = ReadFitsKey(path, "SITELONG"); card.found) {
        expectNear(card, Number(exif["GPSLongitude"]));
      }
      if (const FitsKey card = ReadFitsKey(path, "SITEELEV"); card.found) {
        expectNear(card, Number(exif["GPSAltitude"]));
      }
      if (const FitsKey card = ReadFitsKey(path, "XPIXSZ"); card.found) {
        // For the photo in inches, 25400 / (5760000/907) is about 4.0 micrometres. The lookup with
        // at() throws if the photo has no unit, so a card written without one fails the test.
        expectNear(card, micrometresPerUnit.at(exif["FocalPlaneResolutionUnit"]) /
                             Number(exif["FocalPlaneXResolution"]));
      }
      if (const FitsKey card = ReadFitsKey(path, "YPIXSZ"); card.found) {
        expectNear(card, micrometresPerUnit.at(exif["FocalPlaneResolutionUnit"]) /
                             Number(exif["FocalPlaneYResolution"]));
      }
      if (const FitsKey card = ReadFitsKey(path, "AMB-TEMP"); card.found) {
        expectNear(card, Number(exif["AmbientTemperature"]));
      }
      if (const FitsKey card = ReadFitsKey(path, "EXPTIME"); card.found) {
        expectNear(card, Number(exif["ExposureTime"]));
        // EXPOSURE has to follow EXPTIME for exposures found in IFD0 as well.
        EXPECT_EQ(ReadFitsKey(path, "EXPOSURE").value, card.value);
      }
      if (const FitsKey card = ReadFitsKey(path, "DATE-OBS"); card.found) {
        // The camera's clock keeps UTC: the time as it stands.
        EXPECT_EQ(card.value, "2024-03-09T22:14:05");
        EXPECT_EQ(card.comment, "UTC, from DateTimeOriginal at +00:00");
      }
    }
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(
        fits + "/L/L_F_" + std::string(c.name).substr(0, std::string(c.name).size() - 4) + ".fit",
        &report))
        << report;
  }
  // The values the hemispheres make negative, as exiftool reads them.
  const std::map<std::string, std::string> south =
      ReadExifTags(photos + "/b_south_west_below_sea.jpg",
                   {"Composite:GPSLatitude", "Composite:GPSLongitude", "Composite:GPSAltitude"});
  // Confirms that the references really reached the file. If they had not, the comparisons above
  // might never have met a negative value.
  for (const auto& [tag, value] : south) EXPECT_LT(Number(value), 0) << tag;
  // Without this, a photo that lost its GPS tags would pass the loop above with nothing to check.
  EXPECT_EQ(south.size(), 3U);
}

// The camera data can be had in two ways, from ReadCameraData alone or along with the decoded
// picture, and both have to give the same fields.
TEST(CameraDataRead, HeaderOnlyReadGivesWhatTheDecodeGives) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteJpeg("a.jpg", MakeStarField(16, 16, 3, 1));
  ASSERT_TRUE(WriteExifTags(path, {"-Make=Canon", "-DateTimeOriginal=2024:03:09 22:14:05",
                                   "-OffsetTimeOriginal=+01:00", "-SubSecTimeOriginal=07"}));
  CameraData read;
  ASSERT_TRUE(ReadCameraData(path, read));
  const DecodedPhoto photo = DecodeJpegFile(path, true);
  ASSERT_FALSE(photo.image.empty());
  // photo is const, so the address of its camera is a pointer to const; the cast gives both list
  // elements the same type, which the braced list needs.
  for (const CameraData* camera : {static_cast<const CameraData*>(&read), &photo.camera}) {
    EXPECT_TRUE(camera->hasExif);
    EXPECT_EQ(camera->make, "Canon");
    EXPECT_EQ(camera->dateTimeOriginal, "2024:03:09 22:14:05");
    EXPECT_EQ(camera->offsetTimeOriginal, "+01:00");
    // The fraction stays text with its leading zero: "07" means .07 of a second, which the number
    // 7 would lose.
    EXPECT_EQ(camera->subSecTimeOriginal, "07");
  }
  // A file that is no JPEG file says so; one without EXIF gives nothing.
  CameraData none;
  EXPECT_FALSE(ReadCameraData(scratch.WriteText("b.jpg", "not a JPEG file"), none));
  // 0x6e and 0x6f are the letters "no", the first two bytes of the text file.
  EXPECT_EQ(none.problem, "Not a JPEG file: starts with 0x6e 0x6f");
  EXPECT_FALSE(ReadCameraData(scratch / "missing.jpg", none));
  EXPECT_EQ(none.problem, "cannot open the file: No such file or directory");
  // A JPEG file without an EXIF block is no error: the call succeeds and hasExif alone tells that
  // there was nothing to read.
  EXPECT_TRUE(ReadCameraData(scratch.WriteJpeg("c.jpg", MakeStarField(8, 8, 1, 2)), none));
  EXPECT_FALSE(none.hasExif);
}

}  // namespace
