// The command line's header options: --card KEY=VALUE read into cards (or
// refused, naming the card and why), --utc-offset, and whole runs and dry
// runs with --camera-data over a photo whose EXIF block exiftool wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/header_options.h"
#include "convert/header_request.h"
#include "support/exif.h"
#include "support/fits_reader.h"
#include "support/process.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;
using Kind = HeaderCard::Kind;

// Checks how header options become FITS cards, first through ParseCardArgument and
// ApplyHeaderOptions and then through the whole program. The first reads one KEY=VALUE into a
// typed card or gives a reason; the second applies it to a list and adds the rules between cards
// and for the camera data. The program tests share a fixture that writes three photos and, where
// exiftool runs, gives them EXIF tags. They compare the cards in the written files and in the dry
// run's listing, and the messages about dates that cannot be given in UTC.
TEST(CardArgument, ValuesAreTypedAsFitsReadsThem) {
  // Keys come out in upper case, and spaces around the key and around an unquoted value are
  // dropped. A value in quotes keeps its inner spaces, as '  kept  ' does, and a single ' with no
  // partner is plain text.
  struct Case {
    const char* argument;
    Kind kind;
    const char* key;
    const char* text;  // the string, or the number as the card would hold it
  };
  // Digits with an optional sign are an integer, a point or a complete exponent makes a real, and
  // a lone capital T or F is a logical. Whatever else there is becomes a string, such as t, 1e,
  // 0x10 and nan, and quotes make a string of '42' too. Only the first = separates, so WORD=a=b
  // has the value a=b. COMMENT and HISTORY have kinds of their own.
  const Case cases[] = {
      {"TELESCOP=150/750 Newtonian", Kind::kString, "TELESCOP", "150/750 Newtonian"},
      {"object='M 31'", Kind::kString, "OBJECT", "M 31"},
      {"OBJECT=\"M 31\"", Kind::kString, "OBJECT", "M 31"},
      {"  ImageTyp  =  Light Frame  ", Kind::kString, "IMAGETYP", "Light Frame"},
      {"OBSERVER=", Kind::kString, "OBSERVER", ""},
      {"OBSERVER=''", Kind::kString, "OBSERVER", ""},
      {"NOTE='  kept  '", Kind::kString, "NOTE", "  kept  "},
      {"NOTE=it's", Kind::kString, "NOTE", "it's"},
      {"NOTE='", Kind::kString, "NOTE", "'"},
      {"SITELAT=47.25", Kind::kReal, "SITELAT", "47.25"},
      {"SITELONG=-8.5e0", Kind::kReal, "SITELONG", "-8.5"},
      {"GAIN=.5", Kind::kReal, "GAIN", "0.5"},
      {"GAIN=5.", Kind::kReal, "GAIN", "5"},
      {"BIG=1.23456789012346e+29", Kind::kReal, "BIG", "1.23456789012346e+29"},
      {"BIG=123456789012345000000000000000.0", Kind::kReal, "BIG", "1.23456789012345e+29"},
      {"SMALL=0.000000000000000000000000000000000000000000000001", Kind::kReal, "SMALL", "1e-48"},
      {"HUGE=9223372036854775807", Kind::kInteger, "HUGE", "9223372036854775807"},
      {"HUGE=-9223372036854775808", Kind::kInteger, "HUGE", "-9223372036854775808"},
      {"FRAMES=42", Kind::kInteger, "FRAMES", "42"},
      {"OFFSET=-7", Kind::kInteger, "OFFSET", "-7"},
      {"OFFSET=+7", Kind::kInteger, "OFFSET", "7"},
      {"ZEROS=007", Kind::kInteger, "ZEROS", "7"},
      {"GUIDED=T", Kind::kLogical, "GUIDED", "T"},
      {"GUIDED=F", Kind::kLogical, "GUIDED", "F"},
      {"WORD=t", Kind::kString, "WORD", "t"},
      {"WORD='T'", Kind::kString, "WORD", "T"},
      {"WORD='42'", Kind::kString, "WORD", "42"},
      {"WORD=1e", Kind::kString, "WORD", "1e"},
      {"WORD=0x10", Kind::kString, "WORD", "0x10"},
      {"WORD=nan", Kind::kString, "WORD", "nan"},
      {"WORD=a=b", Kind::kString, "WORD", "a=b"},
      {"D-8_X=1", Kind::kInteger, "D-8_X", "1"},
      {"COMMENT=Taken from the garden", Kind::kComment, "COMMENT", "Taken from the garden"},
      {"history=stacked later", Kind::kHistory, "HISTORY", "stacked later"},
      {"COMMENT=", Kind::kComment, "COMMENT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    HeaderCard card;
    std::string why;
    // The assertion ends the test here, since the fields of a refused card would mean nothing in
    // the checks below.
    ASSERT_TRUE(ParseCardArgument(c.argument, false, card, why)) << why;
    EXPECT_EQ(card.kind, c.kind);
    EXPECT_EQ(card.key, c.key);
    switch (card.kind) {
      case Kind::kInteger:
        // Comparing as text lets one field serve every kind; it also shows that +7 and 007 are
        // both held as 7.
        EXPECT_EQ(std::to_string(card.integer), c.text);
        break;
      case Kind::kReal: {
        // Large enough for any double in this format: a sign, 15 digits, a point, an exponent such
        // as e-308 and the closing null take 23 characters.
        char text[40];
        // Up to 15 significant digits, the number a card keeps, with trailing zeros dropped: 5.
        // gives "5" and 123456789012345000000000000000.0 gives "1.23456789012345e+29".
        std::snprintf(text, sizeof text, "%.15g", card.real);
        EXPECT_EQ(std::string(text), c.text);
        break;
      }
      case Kind::kLogical:
        // The std::string makes this a comparison of characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(card.logical ? "T" : "F", std::string(c.text));
        break;
      default:
        // Strings, comments and history all keep their value in the text field.
        EXPECT_EQ(card.text, c.text);
    }
  }
}

TEST(CardArgument, RefusedWithTheReason) {
  struct Case {
    // A std::string and not a pointer, because one of the arguments is put together from long68
    // when the table is built.
    std::string argument;
    // Whether --camera-data is on. It reserves further keys, such as DATE-OBS and EXPTIME, while
    // EXPOSURE and the structural keys are refused without it as well.
    bool cameraData;
    const char* why;
  };
  // A card has 80 columns. The keyword and "= " take 10 and the two quotes 2, which leaves 68 for
  // a string.
  const std::string long68(68, 'x');
  // Each quote inside a string is written twice, so 34 of them fill the 68 columns.
  const std::string quotes34(34, '\'');
  // COMMENT and HISTORY have no "= " and no quotes: 80 columns less 8 for the keyword leave 72.
  const std::string text72(72, 'c');
  // The key is judged before the value: the CHECKSUM row has a value of 69 characters, yet the
  // reason is about the key and not the length. Reasons name the key in upper case, as with bitpix
  // and sitelat, but repeat a number just as it was typed.
  const Case cases[] = {
      {"TELESCOP", false, "a card is written KEY=VALUE"},
      {"=M 31", false, "the key is empty"},
      {"  =1", false, "the key is empty"},
      {"TELESCOPE=x", false, "the key TELESCOPE has more than 8 characters"},
      {"SITE LAT=1", false,
       "the key SITE LAT may hold only the letters A to Z, the digits, '-' and '_'"},
      {"SITE.LAT=1", false,
       "the key SITE.LAT may hold only the letters A to Z, the digits, '-' and '_'"},
      {"\xc3\x89T=1", false,
       "the key \xc3\x89T may hold only the letters A to Z, the digits, '-' and '_'"},
      {"SIMPLE=T", false, "SIMPLE is written by orvane-convert itself"},
      {"bitpix=8", false, "BITPIX is written by orvane-convert itself"},
      {"NAXIS=3", false, "NAXIS is written by orvane-convert itself"},
      {"NAXIS3=1", false, "NAXIS3 is written by orvane-convert itself"},
      {"EXTEND=F", false, "EXTEND is written by orvane-convert itself"},
      {"BZERO=0", false, "BZERO is written by orvane-convert itself"},
      {"BSCALE=2", false, "BSCALE is written by orvane-convert itself"},
      {"END=1", false, "END is written by orvane-convert itself"},
      {"EXPOSURE=30", false, "EXPOSURE is written by orvane-convert itself"},
      {"DATE-OBS=2024-03-09", true, "DATE-OBS is written by --camera-data"},
      {"EXPTIME=30", true, "EXPTIME is written by --camera-data"},
      {"ISOSPEED=800", true, "ISOSPEED is written by --camera-data"},
      {"INSTRUME=x", true, "INSTRUME is written by --camera-data"},
      {"FOCALLEN=50", true, "FOCALLEN is written by --camera-data"},
      {"XPIXSZ=3.76", true, "XPIXSZ is written by --camera-data"},
      {"sitelat=47.25", true, "SITELAT is written by --camera-data"},
      {"SITEELEV=512", true, "SITEELEV is written by --camera-data"},
      {"AMB-TEMP=-3.5", true, "AMB-TEMP is written by --camera-data"},
      {"XTENSION=IMAGE", false, "XTENSION would change what the FITS file is"},
      {"BLANK=0", false, "BLANK would change what the FITS file is"},
      {"OBJECT=M\t31", false, "the value may hold only printable ASCII characters"},
      {"OBJECT=\xc3\xa9toile", false, "the value may hold only printable ASCII characters"},
      {"COMMENT=line\nbreak", false, "the value may hold only printable ASCII characters"},
      {"BIG=1e999", false, "the number 1e999 is too large for a FITS value"},
      {"BIG=-1.8e308", false, "the number -1.8e308 is too large for a FITS value"},
      {"SERIAL=12345678901234567890", false,
       "the integer 12345678901234567890 does not fit in 64 bits (-9223372036854775808 to "
       "9223372036854775807); quotes make it text"},
      {"LOW=-9223372036854775809", false,
       "the integer -9223372036854775809 does not fit in 64 bits (-9223372036854775808 to "
       "9223372036854775807); quotes make it text"},
      {"GAIN=1e-400", false,
       "the number 1e-400 is too close to zero for a FITS value: other than 0, none nearer to it "
       "than about 2.3E-308 can be written"},
      {"GAIN=-1e-320", false,
       "the number -1e-320 is too close to zero for a FITS value: other than 0, none nearer to it "
       "than about 2.3E-308 can be written"},
      {"PI=3.14159265358979323846", false,
       "the number 3.14159265358979323846 would be written 3.14159265358979: a card keeps 15 "
       "significant digits; give at most 15, or quotes to make it text"},
      {"BIG=123456789012345678901234567890", false,
       "the integer 123456789012345678901234567890 does not fit in 64 bits "
       "(-9223372036854775808 to 9223372036854775807); quotes make it text"},
      {"SUM=0.30000000000000004", false,
       "the number 0.30000000000000004 would be written 0.3: a card keeps 15 significant digits; "
       "give at most 15, or quotes to make it text"},
      {"HIERARCH=x", false,
       "HIERARCH starts the long keywords of the ESO convention, which are not written here"},
      {"GROUPS=T", false, "GROUPS would change what the FITS file is"},
      {"CHECKSUM=" + long68 + "x", false,
       "CHECKSUM would not match the file: it is a checksum of the file's header and data"},
  };
  // Numbers are refused rather than changed. 0.30000000000000004 has 17 significant digits and
  // would be written 0.3; 1e-320 is not zero as a double but lies below the limit of about
  // 2.3E-308; an integer one past either end of the 64-bit range is not turned into a real.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    HeaderCard card;
    std::string why;
    EXPECT_FALSE(ParseCardArgument(c.argument, c.cameraData, card, why));
    EXPECT_EQ(why, c.why);
  }
  // The longest values, and one character more.
  HeaderCard card;
  std::string why;
  EXPECT_TRUE(ParseCardArgument("NOTE=" + long68, false, card, why));
  EXPECT_FALSE(ParseCardArgument("NOTE=" + long68 + "x", false, card, why));
  EXPECT_EQ(why, "the value has 69 characters; a FITS string holds at most 68 (a ' counts twice)");
  // The quotes around the value are not counted, so this is exactly 34 x 2 = 68.
  EXPECT_TRUE(ParseCardArgument("NOTE='" + quotes34 + "'", false, card, why));
  // One plain character more makes 1 + 34 x 2 = 69 columns, although the value has only 35
  // characters.
  EXPECT_FALSE(ParseCardArgument("NOTE='x" + quotes34 + "'", false, card, why));
  EXPECT_TRUE(ParseCardArgument("HISTORY=" + text72, false, card, why));
  EXPECT_FALSE(ParseCardArgument("HISTORY=" + text72 + "c", false, card, why));
  EXPECT_EQ(why, "the text has 73 characters; a HISTORY card holds at most 72");
  // The camera's keywords are free without --camera-data.
  EXPECT_TRUE(ParseCardArgument("DATE-OBS=2024-03-09T21:14:05", false, card, why));
}

TEST(HeaderOptions, RepeatsOffsetsAndTheOrderOfTheCards) {
  ConversionOptions options;
  std::string error;
  HeaderOptions header;
  // COMMENT may come twice, unlike OBJECT in the first refused case below.
  header.cards = {"OBJECT=M 31", "COMMENT=one", "HISTORY=two", "COMMENT=three", "SITELAT=47.25"};
  ASSERT_TRUE(ApplyHeaderOptions(header, "orvane-convert 1.0.0.1", options, error)) << error;
  // Without --camera-data the camera part of the options stays unset, and that is what tells the
  // two kinds of run apart.
  EXPECT_FALSE(options.camera);
  ASSERT_EQ(options.cards.size(), 5U);
  EXPECT_EQ(options.cards[0].key, "OBJECT");
  // The second COMMENT stays behind the HISTORY it followed: cards keep the order they were given
  // in and are not grouped by key.
  EXPECT_EQ(options.cards[3].text, "three");
  EXPECT_EQ(options.cards[4].key, "SITELAT");

  struct Case {
    // The rows fill this by position: camera data on or off, the offset, the cards. A change in
    // the order of those members would change what the rows mean.
    HeaderOptions header;
    const char* error;
  };
  // Repeats are found after the key is put in upper case, so object clashes with OBJECT, while the
  // message quotes the argument as typed. The offset gets no such leniency: a trailing space or a
  // missing leading zero is refused.
  const Case cases[] = {
      {{false, "", {"OBJECT=M 31", "object=M 42"}},
       "--card \"object=M 42\": the key OBJECT is given twice"},
      {{true, "", {"OBJECT=M 31", "EXPTIME=30"}},
       "--card \"EXPTIME=30\": EXPTIME is written by --camera-data"},
      {{false, "+01:00", {}},
       "--utc-offset +01:00: the offset is for the photos' camera data; add --camera-data"},
      {{true, "1:00", {}},
       "--utc-offset 1:00: not an offset from UTC; write it +HH:MM or -HH:MM (hours 00 to 23, "
       "minutes 00 to 59), +00:00 for a camera set to UTC"},
      {{true, "+01:00 ", {}},
       "--utc-offset +01:00 : not an offset from UTC; write it +HH:MM or -HH:MM (hours 00 to 23, "
       "minutes 00 to 59), +00:00 for a camera set to UTC"},
  };
  for (const Case& c : cases) {
    // New options for each case, so that nothing set by the successful call above or by another
    // case takes part.
    ConversionOptions refused;
    EXPECT_FALSE(ApplyHeaderOptions(c.header, "orvane-convert", refused, error));
    EXPECT_EQ(error, c.error);
  }
  header = HeaderOptions{true, "-05:30", {}};
  ASSERT_TRUE(ApplyHeaderOptions(header, "orvane-convert 1.0.0.1", options, error));
  ASSERT_TRUE(options.camera);
  // The sign covers hours and minutes alike: -05:30 is -(5 x 60 + 30) = -330, not -270.
  EXPECT_EQ(options.camera->utcOffsetMinutes, -330);
  EXPECT_EQ(options.camera->program, "orvane-convert 1.0.0.1");
}

// --- The program itself -------------------------------------------------------------

using RunResult = CommandResult;

// Holds three photos that differ in their date: a.jpg has a local time with its offset and the
// full set of camera tags, b.jpg has a time without an offset, and c.jpg has a date that does not
// exist. The expected messages and counts of the tests rest on these three.
class HeaderCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photos = scratch.MakeFolder("photos");
    const std::string a = scratch.WriteJpeg("photos/a.jpg", MakeStarField(16, 12, 4, 1));
    const std::string b = scratch.WriteJpeg("photos/b.jpg", MakeStarField(16, 12, 4, 2));
    const std::string c = scratch.WriteJpeg("photos/c.jpg", MakeStarField(16, 12, 4, 3));
    // The photos are already written at this point, so the test of usage errors, which needs no
    // tags, still has its source folder and runs without exiftool.
    if (!ExifToolRuns()) return;  // the tests that need the tags skip
    // A # after a tag name makes exiftool take the raw value without converting it, which is how
    // 30 February gets into c.jpg. The resolution of 6350 pixels per inch (unit 2) stands for a
    // pixel size of 25400 / 6350 = 4 um. If the tags cannot be written, the failed assertion keeps
    // the test body from running.
    ASSERT_TRUE(WriteExifTags(
        {{a,
          {"-Make=Canon", "-Model=Canon EOS 600D", "-DateTimeOriginal=2024:03:09 22:14:05",
           "-SubSecTimeOriginal=12", "-OffsetTimeOriginal=+01:00", "-ExposureTime=1/4000",
           "-ISO=1600", "-FocalLength=50", "-FocalPlaneXResolution=6350",
           "-FocalPlaneYResolution=6350", "-FocalPlaneResolutionUnit#=2", "-GPSLatitude=47.25",
           "-GPSLatitudeRef=N", "-GPSLongitude=8.5", "-GPSLongitudeRef=W", "-GPSAltitude=512.3",
           "-GPSAltitudeRef#=0", "-AmbientTemperature=-3.5"}},
         {b, {"-DateTimeOriginal=2024:03:09 23:00:00", "-ExposureTime=60"}},
         {c, {"-DateTimeOriginal#=2024:02:30 01:00:00"}}}));
  }

  RunResult Convert(const std::vector<std::string>& args) {
    // The tests name their folders relative to the scratch folder, and for that reason the
    // messages are expected to say photos/c.jpg and not the full path.
    return RunProgramIn(scratch.path(), ORVANE_CONVERT, args, logs.path());
  }

  ScratchFolder scratch;
  ScratchFolder logs;
  std::string photos;
};

TEST_F(HeaderCommandTest, CameraDataAndCardsInEveryFile) {
  if (!ExifToolRuns()) GTEST_SKIP() << "exiftool is not run here: the photos have no tags";
  const RunResult run = Convert({"--camera-data", "--card", "TELESCOP=150/750 Newtonian", "--card",
                                 "OBJECT=M 31", "-j", "2", "photos"});
  // A photo without a usable date is still converted, so the messages below do not change the
  // status.
  EXPECT_EQ(run.status, 0) << run.err;
  // The impossible date of c.jpg, then once for the run b.jpg's missing offset.
  EXPECT_EQ(run.err,
            "orvane-convert: photos/c.jpg: EXIF: DateTimeOriginal \"2024:02:30 01:00:00\" is not "
            "a possible date and time; the FITS files get no DATE-OBS.\n"
            "orvane-convert: 1 photo has no DATE-OBS: the camera data gives the local time of "
            "the camera clock but not its offset from UTC. Give it with --utc-offset +HH:MM or "
            "-HH:MM (+00:00 for a camera set to UTC).\n");
  for (const char* letter : {"R", "G", "B", "L"}) {
    const std::string a = photos + "/FITS/" + letter + "/" + letter + "_F_a.fit";
    const std::vector<std::string> keys = CardKeywords(ReadFits(a));
    // Leaves out the first 10 keywords and compares the rest in order: the exposure and camera
    // cards, then HISTORY, then the --card values in the order given.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 10, keys.end()),
              (std::vector<std::string>{"EXPOSURE", "DATE-OBS", "EXPTIME", "ISOSPEED", "INSTRUME",
                                        "FOCALLEN", "XPIXSZ", "YPIXSZ", "SITELAT", "SITELONG",
                                        "SITEELEV", "AMB-TEMP", "HISTORY", "TELESCOP", "OBJECT"}));
    // 22:14:05 at +01:00 is 21:14:05 in UTC, and the sub-second tag 12 is a decimal fraction, .12,
    // written with three places.
    EXPECT_EQ(ReadFitsKey(a, "DATE-OBS").value, "2024-03-09T21:14:05.120");
    EXPECT_EQ(ReadFitsKey(a, "TELESCOP").value, "150/750 Newtonian");
    const std::string b = photos + "/FITS/" + letter + "/" + letter + "_F_b.fit";
    // Without an offset the UTC time is unknown, so the card is left out instead of holding local
    // time; the exposure and the --card values are written all the same.
    EXPECT_FALSE(ReadFitsKey(b, "DATE-OBS").found);
    EXPECT_EQ(ReadFitsKey(b, "EXPOSURE").value, "60.");
    EXPECT_EQ(ReadFitsKey(b, "OBJECT").value, "M 31");
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(a, &report)) << report;
  }
  // The offset given for the camera: no word about it any more.
  const RunResult offset = Convert({"--camera-data", "--utc-offset", "-05:00", "photos"});
  EXPECT_EQ(offset.status, 0);
  // The colon matters: the message on the impossible date of c.jpg has "no DATE-OBS." with a full
  // stop, and no offset can mend that date.
  EXPECT_EQ(offset.err.find("no DATE-OBS:"), std::string::npos) << offset.err;
  // 23:00 at five hours behind UTC is 04:00 on the next day, so the date has to move on as well.
  EXPECT_EQ(ReadFitsKey(photos + "/FITS/L/L_F_b.fit", "DATE-OBS").value, "2024-03-10T04:00:00");
  // This run had no --card and wrote over the files of the first one, so nothing of their headers
  // may remain.
  EXPECT_FALSE(ReadFitsKey(photos + "/FITS/L/L_F_b.fit", "OBJECT").found);
}

TEST_F(HeaderCommandTest, PhotosWithoutOffsetAreCountedOnceOverSeveralFolders) {
  if (!ExifToolRuns()) GTEST_SKIP() << "exiftool is not run here: the photos have no tags";
  const std::string second = scratch.MakeFolder("second");
  const std::string d = scratch.WriteJpeg("second/d.jpg", MakeStarField(16, 12, 4, 4));
  // A local time without an offset again, as in b.jpg, but in another source folder.
  ASSERT_TRUE(WriteExifTags(d, {"-DateTimeOriginal=2024:03:10 01:00:00"}));
  const RunResult run = Convert({"-q", "--camera-data", "photos", "second"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The two are b.jpg and d.jpg. a.jpg has its offset, and c.jpg is not counted because its date
  // was already reported as impossible.
  const std::string message = "orvane-convert: 2 photos have no DATE-OBS: ";
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  // Both searches give the same position only if the message occurs once and no other message
  // starts after it: the count is given at the end of the run and not after each folder.
  EXPECT_EQ(run.err.find(message), run.err.rfind("orvane-convert: ")) << "not the last line";
  EXPECT_FALSE(ReadFitsKey(second + "/FITS/L/L_F_d.fit", "DATE-OBS").found);
  // With no --card the HISTORY card is the last one, and it names the photo without its folder.
  EXPECT_EQ(ReadFits(second + "/FITS/L/L_F_d.fit").cards.back(),
            "HISTORY Converted from d.jpg by orvane-convert 1.0.0.1");
}

TEST_F(HeaderCommandTest, DryRunListsTheCardsOfEachPhoto) {
  if (!ExifToolRuns()) GTEST_SKIP() << "exiftool is not run here: the photos have no tags";
  const RunResult run = Convert({"-n", "--camera-data", "--card", "OBJECT=M 31", "photos"});
  EXPECT_EQ(run.status, 0);
  // The planned paths start with the source as it was typed, while the closing line of the dry run
  // gives the full path of the FITS folder.
  auto paths = [](const std::string& base) {
    std::string lines;
    for (const char* letter : {"R", "G", "B", "L"}) {
      lines += std::string("    photos/FITS/") + letter + "/" + letter + "_F_" + base + ".fit\n";
    }
    return lines;
  };
  // The listing shows the cards as they would stand in the file. 1/4000 s becomes 0.00025,
  // longitude 8.5 W becomes -8.5 because east is positive, and the date is already in UTC. b.jpg
  // has neither DATE-OBS nor camera cards beyond its exposure, and c.jpg, with no exposure time,
  // has EXPOSURE but no EXPTIME. Three photos make 12 files.
  EXPECT_EQ(run.out,
            "convert photos/a.jpg\n" + paths("a") +
                "    EXPOSURE=              0.00025 / Total Exposure Time\n"
                "    DATE-OBS= '2024-03-09T21:14:05.120' / UTC, from DateTimeOriginal at +01:00\n"
                "    EXPTIME =              0.00025 / [s] exposure time\n"
                "    ISOSPEED=                 1600 / ISO sensitivity\n"
                "    INSTRUME= 'Canon EOS 600D'     / camera\n"
                "    FOCALLEN=                  50. / [mm] focal length\n"
                "    XPIXSZ  =                   4. / [um] pixel size along X\n"
                "    YPIXSZ  =                   4. / [um] pixel size along Y\n"
                "    SITELAT =                47.25 / [deg] site latitude, north positive\n"
                "    SITELONG=                 -8.5 / [deg] site longitude, east positive\n"
                "    SITEELEV=                512.3 / [m] site elevation above sea level\n"
                "    AMB-TEMP=                 -3.5 / [degC] ambient temperature\n"
                "    HISTORY Converted from a.jpg by orvane-convert 1.0.0.1\n"
                "    OBJECT  = 'M 31    '\n"
                "convert photos/b.jpg\n" +
                paths("b") +
                "    EXPOSURE=                  60. / Total Exposure Time\n"
                "    EXPTIME =                  60. / [s] exposure time\n"
                "    HISTORY Converted from b.jpg by orvane-convert 1.0.0.1\n"
                "    OBJECT  = 'M 31    '\n"
                "convert photos/c.jpg\n" +
                paths("c") +
                "    EXPOSURE=                 1500 / Total Exposure Time\n"
                "    HISTORY Converted from c.jpg by orvane-convert 1.0.0.1\n"
                "    OBJECT  = 'M 31    '\n"
                "Dry run: 3 of 3 JPEG files would be converted into 12 FITS files below " +
                photos + "/FITS; nothing was written\n");
  // The same two messages as in the real run, so a missing date can be found and mended before
  // anything is written.
  EXPECT_EQ(run.err,
            "orvane-convert: photos/c.jpg: EXIF: DateTimeOriginal \"2024:02:30 01:00:00\" is not "
            "a possible date and time; the FITS files get no DATE-OBS.\n"
            "orvane-convert: 1 photo has no DATE-OBS: the camera data gives the local time of "
            "the camera clock but not its offset from UTC. Give it with --utc-offset +HH:MM or "
            "-HH:MM (+00:00 for a camera set to UTC).\n");
  EXPECT_FALSE(fs::exists(photos + "/FITS"));

  // A file that is no JPEG file has no header to show.
  scratch.WriteText("photos/d.jpg", "not a JPEG file");
  const RunResult broken = Convert({"-n", "--camera-data", "--utc-offset", "+00:00", "photos"});
  // The unreadable photo stays in the plan with its four paths, and the reason takes the place of
  // its cards. 0x6e 0x6f are the letters "no" that begin the text written above.
  EXPECT_NE(broken.out.find("convert photos/d.jpg\n" + paths("d") +
                            "    (no header: the file cannot be read: Not a JPEG file: starts "
                            "with 0x6e 0x6f)\n"),
            std::string::npos)
      << broken.out;
}

TEST_F(HeaderCommandTest, BadCardOrOffsetIsAUsageErrorBeforeAnythingIsWritten) {
  // The error texts leave out the program's name and the closing hint, which the comparison below
  // adds. Some rules look beyond a single KEY=VALUE: EQUINOX must not be quoted text, and CRVAL1
  // with CRPIX1 is refused because CTYPE1 is missing. The value in --utc-offset=+1 is reported
  // with a space, as if it had been given separately.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--card", "NAXIS1=5", "photos"},
       "--card \"NAXIS1=5\": NAXIS1 is written by orvane-convert itself"},
      {{"--card", "A=1", "--card", "a=2", "photos"}, "--card \"a=2\": the key A is given twice"},
      {{"--camera-data", "--card", "EXPTIME=1", "photos"},
       "--card \"EXPTIME=1\": EXPTIME is written by --camera-data"},
      {{"--card", "nothing", "photos"}, "--card \"nothing\": a card is written KEY=VALUE"},
      {{"--card", "SERIAL=12345678901234567890", "photos"},
       "--card \"SERIAL=12345678901234567890\": the integer 12345678901234567890 does not fit "
       "in 64 bits (-9223372036854775808 to 9223372036854775807); quotes make it text"},
      {{"--card", "EQUINOX='J2000'", "photos"},
       "--card \"EQUINOX='J2000'\": EQUINOX must be a number"},
      {{"--card", "CRVAL1=10.68", "--card", "CRPIX1=3000", "photos"},
       "--card \"CRVAL1=10.68\": a world coordinate system needs CTYPEn, CRPIXn and CRVALn for "
       "axis 1, and CTYPE1 is missing"},
      {{"--utc-offset", "+01:00", "photos"},
       "--utc-offset +01:00: the offset is for the photos' camera data; add --camera-data"},
      {{"--camera-data", "--utc-offset=+1", "photos"},
       "--utc-offset +1: not an offset from UTC; write it +HH:MM or -HH:MM (hours 00 to 23, "
       "minutes 00 to 59), +00:00 for a camera set to UTC"},
  };
  for (const auto& [args, error] : cases) {
    // Each case runs with and without -n, since a dry run that accepted what the real run refuses
    // would promise files that never come.
    for (bool dryRun : {false, true}) {
      std::vector<std::string> all = args;
      // Goes into a copy, in front of the other arguments, so it cannot be taken as the value of
      // an option.
      if (dryRun) all.insert(all.begin(), "-n");
      SCOPED_TRACE(::testing::PrintToString(all));
      const RunResult run = Convert(all);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "orvane-convert: " + error + "\nRun with --help for more information.\n");
      // No plan and no summary: the options are refused before any photo is listed on standard
      // output.
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(fs::exists(photos + "/FITS"));
    }
  }
}

}  // namespace
