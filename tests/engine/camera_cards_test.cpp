// The camera's header cards, made from EXIF values: each card as CFITSIO
// writes it, the one message about a photo, and the reading of EXIF blocks
// laid out by hand (the whole runs over exiftool's layouts are in
// camera_data_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/header_cards.h"
#include "jpeg/camera_data.h"
#include "support/exif.h"

using namespace orvane;

namespace {

// A camera that wrote every value, at a local time of 22:14:05.
CameraData FullCamera() {
  // The tests start from this camera and break or remove single values, so changing one here
  // changes the cards expected in many of them.
  CameraData camera;
  camera.hasExif = true;
  camera.make = "Canon";
  camera.model = "Canon EOS 600D";
  camera.dateTimeOriginal = "2024:03:09 22:14:05";
  camera.subSecTimeOriginal = "12";
  camera.offsetTimeOriginal = "+01:00";
  // A day later than DateTimeOriginal, so that a DATE-OBS made from the wrong one of the two
  // shows.
  camera.dateTime = "2024:03:10 08:00:00";
  camera.exposureTime = ExifFraction{1, 4000};
  camera.isoSpeed = 1600;
  camera.focalLength = ExifFraction{50, 1};
  // An inch is 25400 micrometres, so this gives pixels of 25400 / 6350 = 4 micrometres.
  camera.focalPlaneXResolution = ExifFraction{6350, 1};  // pixels per inch
  camera.focalPlaneYResolution = ExifFraction{6350, 1};
  camera.focalPlaneResolutionUnit = 2;
  camera.gpsLatitudeRef = "N";
  // Degrees, minutes and seconds: 47 + 15/60 = 47.25. The longitude below is 8 + 30/60 = 8.5,
  // which its reference W turns into -8.5.
  camera.gpsLatitude = std::array<ExifFraction, 3>{{{47, 1}, {15, 1}, {0, 1}}};
  camera.gpsLongitudeRef = "W";
  camera.gpsLongitude = std::array<ExifFraction, 3>{{{8, 1}, {30, 1}, {0, 1}}};
  // 0 stands for above sea level, 1 for below.
  camera.gpsAltitudeRef = 0;
  camera.gpsAltitude = ExifFraction{5123, 10};
  camera.ambientTemperature = ExifFraction{-35, 10};
  return camera;
}

// The card images of `made` from EXPOSURE on, without the HISTORY card at the end.
std::vector<std::string> Images(const CameraCards& made) {
  std::vector<std::string> images = HeaderCardImages(made.header);
  EXPECT_FALSE(images.empty());
  // Takes off one card at most, which is enough for the short file name that Make uses; a longer
  // name can run on into a second HISTORY card.
  if (!images.empty() && images.back().rfind("HISTORY ", 0) == 0) images.pop_back();
  return images;
}

// Only the card of `key`, or "" when there is none.
std::string CardOf(const CameraCards& made, const std::string& key) {
  for (const std::string& image : Images(made)) {
    // The key has to end where the keyword ends, at a blank or an equals sign, so that a key which
    // only begins a longer keyword does not match. EXPTIME is followed by its padding, DATE-OBS
    // fills all eight columns and is followed by the equals sign.
    if (image.compare(0, key.size(), key) == 0 &&
        (image.size() == key.size() || image[key.size()] == ' ' || image[key.size()] == '=')) {
      return image;
    }
  }
  return "";
}

// Keeps the file name and the program fixed, so the HISTORY card is the same in every test that
// uses it. The offset stands for the one the user gives for the camera clock, in minutes; without
// it only the photo's own offsets can turn a local time into UTC.
CameraCards Make(const CameraData& camera, std::optional<int> utcOffset = std::nullopt) {
  CameraCardSettings settings;
  settings.utcOffsetMinutes = utcOffset;
  settings.program = "orvane-convert 1.0.0.1";
  return MakeCameraCards(camera, "IMG_0001.JPG", settings);
}

// Pins the whole header of a complete camera, with the order, the number format and the comment of
// each card. The time shows the conversion: 22:14:05 at +01:00 is 21:14:05 UTC, and the stored
// digits 12 are a fraction, so .120 and not .012.
TEST(CameraCards, EveryValueInItsOrderAfterExposure) {
  const CameraCards made = Make(FullCamera());
  EXPECT_EQ(made.problem, "");
  EXPECT_FALSE(made.noUtcOffset);
  EXPECT_EQ(HeaderCardImages(made.header),
            (std::vector<std::string>{
                "EXPOSURE=              0.00025 / Total Exposure Time",
                "DATE-OBS= '2024-03-09T21:14:05.120' / UTC, from DateTimeOriginal at +01:00",
                "EXPTIME =              0.00025 / [s] exposure time",
                "ISOSPEED=                 1600 / ISO sensitivity",
                "INSTRUME= 'Canon EOS 600D'     / camera",
                "FOCALLEN=                  50. / [mm] focal length",
                "XPIXSZ  =                   4. / [um] pixel size along X",
                "YPIXSZ  =                   4. / [um] pixel size along Y",
                "SITELAT =                47.25 / [deg] site latitude, north positive",
                "SITELONG=                 -8.5 / [deg] site longitude, east positive",
                "SITEELEV=                512.3 / [m] site elevation above sea level",
                "AMB-TEMP=                 -3.5 / [degC] ambient temperature",
                "HISTORY Converted from IMG_0001.JPG by orvane-convert 1.0.0.1",
            }));
  // The keywords own cards may not repeat are these, in this order.
  std::vector<std::string> keys;
  for (const std::string& image : Images(made)) {
    // The keyword ends at its padding or at the equals sign, whichever comes first. EXPOSURE is
    // left out because it belongs to every file, with or without camera data, and so is no part of
    // CameraKeywords.
    if (image.rfind("EXPOSURE", 0) != 0) keys.push_back(image.substr(0, image.find_first_of(" =")));
  }
  EXPECT_EQ(keys, CameraKeywords());
}

// UTC is the local time minus its offset, carried through days, months and years. The time comes
// from DateTimeOriginal, or from DateTime when the first is missing or blank; without any offset
// there is no card, since a local time must not pass for UTC.
TEST(CameraCards, DateObsIsTheStartInUtc) {
  struct Case {
    const char* what;
    // The digits of subSeconds go into the fields of both dates, so a row tests whichever date is
    // used.
    std::optional<std::string> original, subSeconds, offsetOriginal, modified, offsetModified;
    std::optional<int> utcOffset;  // --utc-offset, in minutes
    std::string card;              // "" when there is none
  };
  const std::nullopt_t none = std::nullopt;
  // Worked rows: at -05:00, 22:14:05 becomes 27:14:05, that is 03:14:05 on the next day; at
  // -00:01, 23:59:59 on 29 February becomes 00:00:59 on 1 March. Fractions are cut and not
  // rounded, so 9999 gives .999 and the second stays the same.
  const Case cases[] = {
      {"the photo's own offset", "2024:03:09 22:14:05", none, "+01:00", none, none, none,
       "DATE-OBS= '2024-03-09T21:14:05' / UTC, from DateTimeOriginal at +01:00"},
      {"the photo's offset wins over the one given", "2024:03:09 22:14:05", none, "+01:00", none,
       none, 120, "DATE-OBS= '2024-03-09T21:14:05' / UTC, from DateTimeOriginal at +01:00"},
      {"the given offset, west of UTC, into the next day", "2024:03:09 22:14:05", none, none, none,
       none, -300, "DATE-OBS= '2024-03-10T03:14:05' / UTC, from DateTimeOriginal at -05:00"},
      {"half an hour", "2024:03:09 22:14:05", none, "+05:30", none, none, none,
       "DATE-OBS= '2024-03-09T16:44:05' / UTC, from DateTimeOriginal at +05:30"},
      {"back into the last year", "2024:01:01 00:30:00", none, "+01:00", none, none, none,
       "DATE-OBS= '2023-12-31T23:30:00' / UTC, from DateTimeOriginal at +01:00"},
      {"a leap day", "2024:02:29 23:59:59", none, "-00:01", none, none, none,
       "DATE-OBS= '2024-03-01T00:00:59' / UTC, from DateTimeOriginal at -00:01"},
      {"a camera set to UTC", "2024:03:09 22:14:05", none, none, none, none, 0,
       "DATE-OBS= '2024-03-09T22:14:05' / UTC, from DateTimeOriginal at +00:00"},
      {"two digits of a second", "2024:03:09 22:14:05", "63", "+00:00", none, none, none,
       "DATE-OBS= '2024-03-09T22:14:05.630' / UTC, from DateTimeOriginal at +00:00"},
      {"four digits are cut to three", "2024:03:09 22:14:05", "9999", "+00:00", none, none, none,
       "DATE-OBS= '2024-03-09T22:14:05.999' / UTC, from DateTimeOriginal at +00:00"},
      {"padded digits", "2024:03:09 22:14:05", "5  ", "+00:00", none, none, none,
       "DATE-OBS= '2024-03-09T22:14:05.500' / UTC, from DateTimeOriginal at +00:00"},
      {"blank digits", "2024:03:09 22:14:05", "   ", "+00:00", none, none, none,
       "DATE-OBS= '2024-03-09T22:14:05' / UTC, from DateTimeOriginal at +00:00"},
      {"DateTime when DateTimeOriginal is missing", none, "12", none, "2024:03:10 08:00:00",
       "-03:00", none, "DATE-OBS= '2024-03-10T11:00:00.120' / UTC, from DateTime at -03:00"},
      {"DateTime when DateTimeOriginal is blank", "    :  :     :  :  ", none, none,
       "2024:03:10 08:00:00", none, 60,
       "DATE-OBS= '2024-03-10T07:00:00' / UTC, from DateTime at +01:00"},
      {"DateTimeOriginal with the offset of DateTime", "2024:03:09 22:14:05", none, none,
       "2024:03:10 08:00:00", "+02:00", none,
       "DATE-OBS= '2024-03-09T20:14:05' / UTC, from DateTimeOriginal at +02:00"},
      {"no offset at all: never a local time as UTC", "2024:03:09 22:14:05", "12", none, none, none,
       none, ""},
      {"a blank offset is none", "2024:03:09 22:14:05", none, "   :  ", none, none, none, ""},
      {"no date at all", none, none, "+01:00", none, none, 60, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraData camera;
    camera.hasExif = true;
    camera.dateTimeOriginal = c.original;
    camera.subSecTimeOriginal = c.subSeconds;
    camera.offsetTimeOriginal = c.offsetOriginal;
    camera.dateTime = c.modified;
    // DateTime has a field of its own for the fraction, so the row that falls back to it still
    // gets its .120.
    camera.subSecTime = c.subSeconds;
    camera.offsetTime = c.offsetModified;
    const CameraCards made = Make(camera, c.utcOffset);
    EXPECT_EQ(CardOf(made, "DATE-OBS"), c.card);
    EXPECT_EQ(made.problem, "");
    // A text without a digit, such as one of blanks and colons, counts as no date. That way the
    // flag is expected just where a date was there but no offset could be found for it, and not
    // for a photo without a date.
    const bool hasDate =
        (c.original && c.original->find_first_of("0123456789") != std::string::npos) || c.modified;
    EXPECT_EQ(made.noUtcOffset, hasDate && c.card.empty());
  }
}

TEST(CameraCards, ImpossibleDateOrTimeGivesNoCardAndOneMessage) {
  // Covers a month, a day, an hour, a minute and a second out of range, 29 February in a year that
  // is no leap year, other separators, and texts that are too short or too long. The last one
  // begins with a sign, which a plain number parser would accept.
  for (const char* text :
       {"2024:13:09 22:14:05", "0000:00:00 00:00:00", "yesterday at dusk", "2023:02:29 10:00:00",
        "2024:03:09 24:00:00", "2024:03:09 22:60:00", "2024:03:09 22:14:60", "2024-03-09 22:14:05",
        "2024:03:09 22:14", "2024:03:09 22:14:05 extra", "+024:03:09 22:14:0"}) {
    SCOPED_TRACE(text);
    CameraData camera = FullCamera();
    camera.dateTimeOriginal = text;
    // FullCamera also holds a good DateTime, and an offset is given too, yet no DATE-OBS comes
    // out: an impossible DateTimeOriginal is reported and not replaced by DateTime, unlike a blank
    // one.
    const CameraCards made = Make(camera, 60);
    EXPECT_EQ(CardOf(made, "DATE-OBS"), "");
    EXPECT_EQ(made.problem, std::string("DateTimeOriginal \"") + text +
                                "\" is not a possible date and time; the FITS files get no "
                                "DATE-OBS.");
    // The flag is for a missing offset alone; here the date is at fault, and the message says so.
    EXPECT_FALSE(made.noUtcOffset);
    EXPECT_NE(CardOf(made, "EXPTIME"), "") << "the other cards are written";
  }
  // A date that UTC moves beyond year 9999.
  CameraData camera = FullCamera();
  // An hour west of UTC, 23:30 becomes 00:30 on 1 January 10000, a year that no longer fits into
  // four digits.
  camera.dateTimeOriginal = "9999:12:31 23:30:00";
  camera.offsetTimeOriginal = "-01:00";
  EXPECT_EQ(CardOf(Make(camera), "DATE-OBS"), "");
  EXPECT_NE(Make(camera).problem, "");
  // Bytes that are no text are quoted as '?', and a long text is cut.
  camera.dateTimeOriginal = std::string("20\x01\xff:") + std::string(60, '9');
  EXPECT_EQ(Make(camera).problem, "DateTimeOriginal \"20??:" + std::string(35, '9') +
                                      "...\" is not a possible date and time; the FITS files get "
                                      "no DATE-OBS.");
}

TEST(CameraCards, OffsetOrFractionThatIsNoneIsSaidOnce) {
  CameraData camera = FullCamera();
  // The hours are out of range, and FullCamera has no OffsetTime to fall back on, so the first
  // call finds no offset at all: it gives the message and sets the flag too.
  camera.offsetTimeOriginal = "+25:00";
  CameraCards made = Make(camera);
  EXPECT_EQ(CardOf(made, "DATE-OBS"), "");
  EXPECT_TRUE(made.noUtcOffset);
  EXPECT_EQ(made.problem,
            "OffsetTimeOriginal \"+25:00\" is not a UTC offset (+HH:MM or -HH:MM); "
            "the FITS files get no DATE-OBS.");
  // The offset given for the clock now serves, 22:14:05 + 1 h = 23:14:05, but the broken one in
  // the photo is still mentioned, as the time rests on another source.
  made = Make(camera, -60);
  EXPECT_EQ(CardOf(made, "DATE-OBS"),
            "DATE-OBS= '2024-03-09T23:14:05.120' / UTC, from DateTimeOriginal at -01:00");
  EXPECT_EQ(made.problem,
            "OffsetTimeOriginal \"+25:00\" is not a UTC offset (+HH:MM or -HH:MM); "
            "DATE-OBS uses the offset given for the camera clock instead.");
  // The other stored offset serves without a word.
  camera.offsetTime = "+02:00";
  made = Make(camera);
  EXPECT_EQ(made.problem, "");
  EXPECT_EQ(CardOf(made, "DATE-OBS"),
            "DATE-OBS= '2024-03-09T20:14:05.120' / UTC, from DateTimeOriginal at +02:00");

  camera = FullCamera();
  // A fraction with a letter in it is dropped as a whole, not read as far as its first digit. The
  // date itself is good, so the card stays and only loses its fraction.
  camera.subSecTimeOriginal = "1a";
  made = Make(camera);
  EXPECT_EQ(CardOf(made, "DATE-OBS"),
            "DATE-OBS= '2024-03-09T21:14:05' / UTC, from DateTimeOriginal at +01:00");
  EXPECT_EQ(made.problem,
            "SubSecTimeOriginal \"1a\" is not a fraction of a second; DATE-OBS is "
            "written to the whole second.");
}

// EXPOSURE is in each header and falls back to 1500 when the photo has no usable time; EXPTIME is
// left out then, so that the fallback does not pass for a measured time. None of these cases gives
// a message.
TEST(CameraCards, ExposureOnlyWhenPositive) {
  struct Case {
    std::optional<ExifFraction> exposure;
    const char* exposureCard;
    const char* exptimeCard;  // "" when there is none
  };
  // The sign of the whole fraction counts: -1/-100 is a positive 0.01, while -1/100 is refused. A
  // denominator of 0 has to be caught before the division.
  const Case cases[] = {
      {ExifFraction{1, 4000}, "EXPOSURE=              0.00025 / Total Exposure Time",
       "EXPTIME =              0.00025 / [s] exposure time"},
      {ExifFraction{30, 1}, "EXPOSURE=                  30. / Total Exposure Time",
       "EXPTIME =                  30. / [s] exposure time"},
      {ExifFraction{1, 3}, "EXPOSURE=    0.333333333333333 / Total Exposure Time",
       "EXPTIME =    0.333333333333333 / [s] exposure time"},
      {ExifFraction{1, 16000}, "EXPOSURE=             6.25E-05 / Total Exposure Time",
       "EXPTIME =             6.25E-05 / [s] exposure time"},
      {ExifFraction{-1, -100}, "EXPOSURE=                 0.01 / Total Exposure Time",
       "EXPTIME =                 0.01 / [s] exposure time"},
      {std::nullopt, "EXPOSURE=                 1500 / Total Exposure Time", ""},
      {ExifFraction{0, 1}, "EXPOSURE=                 1500 / Total Exposure Time", ""},
      {ExifFraction{-1, 100}, "EXPOSURE=                 1500 / Total Exposure Time", ""},
      {ExifFraction{1, 0}, "EXPOSURE=                 1500 / Total Exposure Time", ""},
      {ExifFraction{0, 0}, "EXPOSURE=                 1500 / Total Exposure Time", ""},
  };
  for (const Case& c : cases) {
    CameraData camera = FullCamera();
    camera.exposureTime = c.exposure;
    const CameraCards made = Make(camera);
    SCOPED_TRACE(c.exposureCard);
    // EXPOSURE comes first whatever the camera wrote, so the first image is the one to compare.
    EXPECT_EQ(Images(made).front(), c.exposureCard);
    EXPECT_EQ(CardOf(made, "EXPTIME"), c.exptimeCard);
    EXPECT_EQ(made.problem, "");
  }
}

// The make is put before the model unless the model already begins with the first word of the
// make, whatever the case of the letters. It has to be the whole word: Can does not count as part
// of Canon, so both are written.
TEST(CameraCards, InstrumentNamesTheMakeOnce) {
  struct Case {
    std::optional<std::string> make, model;
    std::string card;
  };
  // The lengths given to std::string keep the NUL bytes at the end, where a plain literal would
  // stop at the first. Short names are filled up to the eight characters a FITS string has at
  // least, and the two bytes of the accented letter become two question marks.
  const Case cases[] = {
      {"Canon", "Canon EOS 600D", "INSTRUME= 'Canon EOS 600D'     / camera"},
      {"NIKON CORPORATION", "NIKON D5300", "INSTRUME= 'NIKON D5300'        / camera"},
      {std::string("NIKON CORPORATION   \0\0", 22), std::string("   NIKON D5300      \0", 21),
       "INSTRUME= 'NIKON D5300'        / camera"},
      {"canon", "Canon EOS R", "INSTRUME= 'Canon EOS R'        / camera"},
      {"SONY", "ILCE-7M3", "INSTRUME= 'SONY ILCE-7M3'      / camera"},
      {"Can", "Canon EOS 600D", "INSTRUME= 'Can Canon EOS 600D' / camera"},
      {"Apple", std::nullopt, "INSTRUME= 'Apple   '           / camera"},
      {"   ", "X-T3", "INSTRUME= 'X-T3    '           / camera"},
      {"Caf\xc3\xa9", "A", "INSTRUME= 'Caf?? A '           / camera"},
      {"O'Neil", "Scope", "INSTRUME= 'O''Neil Scope'      / camera"},
      {std::nullopt, std::nullopt, ""},
      {"  ", std::string("\0\0", 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    CameraData camera = FullCamera();
    camera.make = c.make;
    camera.model = c.model;
    EXPECT_EQ(CardOf(Make(camera), "INSTRUME"), c.card);
  }
  // A long name is cut to the 68 characters a FITS string holds, a quote
  // counting twice.
  CameraData camera = FullCamera();
  camera.make = std::string(40, 'M');
  camera.model = std::string(20, 'x') + "'" + std::string(20, 'y');
  // The sum is 40 + 1 blank + 20 + 2 for the doubled quote + 5 = 68, so 15 of the 20 letters y are
  // lost. Cutting before the quote is doubled would make the card too long.
  const std::string card = CardOf(Make(camera), "INSTRUME");
  EXPECT_EQ(card, "INSTRUME= '" + std::string(40, 'M') + " " + std::string(20, 'x') + "''" +
                      std::string(5, 'y') + "'");
}

TEST(CameraCards, IsoAndFocalLengthOnlyWhenThere) {
  CameraData camera = FullCamera();
  // 0 and 0/0 are taken as values the camera did not know, so they give no card.
  camera.isoSpeed = 0;
  camera.focalLength = ExifFraction{0, 0};
  CameraCards made = Make(camera);
  EXPECT_EQ(CardOf(made, "ISOSPEED"), "");
  EXPECT_EQ(CardOf(made, "FOCALLEN"), "");
  // Beyond what a 16-bit number holds, so the value has to be carried in a wider type all the way
  // to the card.
  camera.isoSpeed = 102400;
  camera.focalLength = ExifFraction{185, 10};
  made = Make(camera);
  EXPECT_EQ(CardOf(made, "ISOSPEED"), "ISOSPEED=               102400 / ISO sensitivity");
  EXPECT_EQ(CardOf(made, "FOCALLEN"), "FOCALLEN=                 18.5 / [mm] focal length");
}

// The value of `key`'s card as CFITSIO wrote it, or "" when there is none.
std::string ValueOf(const CameraCards& made, const std::string& key) {
  const std::string card = CardOf(made, key);
  if (card.empty()) return "";
  // In the fixed format of FITS a number stands right-aligned in columns 11 to 30, which is index
  // 10 and a length of 20 here. This suits numbers only; a string starts at column 11 and may be
  // longer. The blanks before the number are taken off, so the tests compare the digits alone.
  std::string value = card.substr(10, 20);
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

using Dms = std::array<ExifFraction, 3>;

// Degrees, minutes and seconds become decimal degrees, negative in the south and west, and the
// altitude becomes negative below sea level. Values that are missing or unknown are left out
// silently; values that contradict their range or reference give a message and cost only their own
// card.
TEST(CameraCards, SiteFromGps) {
  struct Case {
    const char* what;
    std::optional<std::string> latitudeRef;
    std::optional<Dms> latitude;
    std::optional<std::string> longitudeRef;
    std::optional<Dms> longitude;
    std::optional<std::uint32_t> altitudeRef;
    std::optional<ExifFraction> altitude;
    std::string sitelat, sitelong, siteelev;  // the values, "" for no card
    // Rows that leave this out expect no message at all, which is checked like any other value.
    std::string problem = {};
  };
  const std::nullopt_t none = std::nullopt;
  const Dms lat{{{47, 1}, {15, 1}, {0, 1}}};
  const Dms lon{{{8, 1}, {30, 1}, {0, 1}}};
  // Worked row: 47 degrees 15 minutes 30.12 seconds is 47 + 0.25 + 0.0083666667 = 47.2583666667.
  // The limits themselves are allowed, 90 and 180 degrees, while a tenth of a second more is not.
  // Minutes and seconds have to stay below 60. One part of 0/0 is enough to drop a coordinate, as
  // in the longitude whose seconds alone are unknown.
  const Case cases[] = {
      {"north and east", "N", lat, "E", lon, 0, ExifFraction{5123, 10}, "47.25", "8.5", "512.3"},
      {"south and west, below sea level", "S", lat, "W", lon, 1, ExifFraction{5123, 10}, "-47.25",
       "-8.5", "-512.3"},
      {"seconds with a fraction", "N", Dms{{{47, 1}, {15, 1}, {3012, 100}}}, "E",
       Dms{{{8, 1}, {3050, 100}, {0, 1}}}, none, none, "47.2583666666667", "8.50833333333333", ""},
      {"decimal degrees", "N", Dms{{{4725, 100}, {0, 1}, {0, 1}}}, "W",
       Dms{{{1234567, 10000}, {0, 1}, {0, 1}}}, none, none, "47.25", "-123.4567", ""},
      {"padded and lower-case references", "s ", lat, std::string("w\0", 2), lon, none, none,
       "-47.25", "-8.5", ""},
      {"the poles and the date line", "S", Dms{{{90, 1}, {0, 1}, {0, 1}}}, "W",
       Dms{{{180, 1}, {0, 1}, {0, 1}}}, none, none, "-90.", "-180.", ""},
      {"zero is never -0", "S", Dms{{{0, 1}, {0, 1}, {0, 1}}}, "W", Dms{{{0, 1}, {0, 1}, {0, 1}}},
       1, ExifFraction{0, 1}, "0.", "0.", "0."},
      {"no references: no card, no word", none, lat, "", lon, none, ExifFraction{5123, 10}, "", "",
       ""},
      {"references without values", "N", none, "E", none, 0, none, "", "", ""},
      {"0/0, as a camera without a fix writes", "N", Dms{{{0, 0}, {0, 0}, {0, 0}}}, "E",
       Dms{{{8, 1}, {30, 1}, {0, 0}}}, 0, ExifFraction{0, 0}, "", "", ""},
      {"a latitude reference that is neither N nor S", "X", lat, "E", lon, 0,
       ExifFraction{5123, 10}, "", "8.5", "512.3",
       "GPSLatitudeRef \"X\" is neither N nor S; the FITS files get no SITELAT."},
      {"a longitude reference of two letters", "N", lat, "EW", lon, none, none, "47.25", "", "",
       "GPSLongitudeRef \"EW\" is neither E nor W; the FITS files get no SITELONG."},
      {"beyond the pole", "N", Dms{{{90, 1}, {0, 1}, {1, 10}}}, "E", lon, none, none, "", "8.5", "",
       "GPSLatitude 90/1 0/1 1/10 is not a possible latitude; the FITS files get no SITELAT."},
      {"beyond the date line", "N", lat, "E", Dms{{{181, 1}, {0, 1}, {0, 1}}}, none, none, "47.25",
       "", "",
       "GPSLongitude 181/1 0/1 0/1 is not a possible longitude; the FITS files get no "
       "SITELONG."},
      {"60 minutes", "N", Dms{{{47, 1}, {60, 1}, {0, 1}}}, "E", lon, none, none, "", "8.5", "",
       "GPSLatitude 47/1 60/1 0/1 is not a possible latitude; the FITS files get no SITELAT."},
      {"60 seconds", "N", lat, "E", Dms{{{8, 1}, {30, 1}, {600, 10}}}, none, none, "47.25", "", "",
       "GPSLongitude 8/1 30/1 600/10 is not a possible longitude; the FITS files get no "
       "SITELONG."},
      {"an altitude without its reference", none, none, none, none, none, ExifFraction{5123, 10},
       "", "", ""},
      {"an altitude reference beyond 1", none, none, none, none, 2, ExifFraction{5123, 10}, "", "",
       "",
       "GPSAltitudeRef 2 is neither 0 (above sea level) nor 1 (below sea level); the FITS files "
       "get no SITEELEV."},
      {"a negative altitude", none, none, none, none, 0, ExifFraction{-5, 1}, "", "", "",
       "GPSAltitude -5/1 is not a possible altitude; the FITS files get no SITEELEV."},
      {"the first of two messages", "X", lat, "E", Dms{{{181, 1}, {0, 1}, {0, 1}}}, 2,
       ExifFraction{1, 1}, "", "", "",
       "GPSLatitudeRef \"X\" is neither N nor S; the FITS files get no SITELAT."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraData camera;
    camera.hasExif = true;
    camera.gpsLatitudeRef = c.latitudeRef;
    camera.gpsLatitude = c.latitude;
    camera.gpsLongitudeRef = c.longitudeRef;
    camera.gpsLongitude = c.longitude;
    camera.gpsAltitudeRef = c.altitudeRef;
    camera.gpsAltitude = c.altitude;
    const CameraCards made = Make(camera);
    EXPECT_EQ(ValueOf(made, "SITELAT"), c.sitelat);
    EXPECT_EQ(ValueOf(made, "SITELONG"), c.sitelong);
    EXPECT_EQ(ValueOf(made, "SITEELEV"), c.siteelev);
    // A photo gets a single message, so where several values are broken, the one whose card comes
    // first is reported: the latitude before the longitude and the altitude.
    EXPECT_EQ(made.problem, c.problem);
  }
}

// The stored numbers are pixels per unit, so the pixel size is the length of the unit in
// micrometres divided by the resolution. X and Y are worked out apart, and one can be written
// without the other.
TEST(CameraCards, PixelSizeFromTheFocalPlaneResolution) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> unit;
    std::optional<ExifFraction> x, y;  // pixels per unit
    std::string xpixsz, ypixsz;        // "" for no card
    std::string problem = {};
  };
  const std::nullopt_t none = std::nullopt;
  // For unit 2 it is 25400 x 907 / 5760000 = 3.9996 micrometres, for unit 3 10000 / 2500 = 4, for
  // unit 4 1000 / 265.9 = 3.7608, and for unit 5 1 / (10/24) = 2.4. Unit 1 names no length and is
  // left out silently. An unknown unit is reported only when there is a resolution it would apply
  // to.
  const Case cases[] = {
      // Resolutions as cameras store them: fractions of large numbers.
      {"inch", 2, ExifFraction{5760000, 907}, ExifFraction{3840000, 605}, "3.99961805555556",
       "4.00182291666667"},
      {"centimetre", 3, ExifFraction{2500, 1}, ExifFraction{2000, 1}, "4.", "5."},
      {"millimetre", 4, ExifFraction{2659, 10}, ExifFraction{2659, 10}, "3.76081233546446",
       "3.76081233546446"},
      {"micrometre", 5, ExifFraction{1, 4}, ExifFraction{10, 24}, "4.", "2.4"},
      {"no absolute unit", 1, ExifFraction{2500, 1}, ExifFraction{2500, 1}, "", ""},
      {"no unit", none, ExifFraction{2500, 1}, ExifFraction{2500, 1}, "", ""},
      {"a resolution of 0 and one of 0/0", 3, ExifFraction{0, 1}, ExifFraction{2500, 0}, "", ""},
      {"one resolution only", 3, none, ExifFraction{2000, 1}, "", "5."},
      {"a unit without a resolution", 7, none, none, "", ""},
      {"no unit of length", 7, ExifFraction{2500, 1}, ExifFraction{2500, 1}, "", "",
       "FocalPlaneResolutionUnit 7 is not a unit of length (2 inch, 3 cm, 4 mm, 5 micrometre); "
       "the FITS files get no XPIXSZ or YPIXSZ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraData camera;
    camera.hasExif = true;
    camera.focalPlaneResolutionUnit = c.unit;
    camera.focalPlaneXResolution = c.x;
    camera.focalPlaneYResolution = c.y;
    const CameraCards made = Make(camera);
    EXPECT_EQ(ValueOf(made, "XPIXSZ"), c.xpixsz);
    EXPECT_EQ(ValueOf(made, "YPIXSZ"), c.ypixsz);
    EXPECT_EQ(made.problem, c.problem);
  }
}

TEST(CameraCards, AmbientTemperature) {
  struct Case {
    std::optional<ExifFraction> stored;
    std::string value;  // "" for no card
    std::string problem = {};
  };
  // Absolute zero itself, -273.15, is still allowed. 0/-1 has to come out as 0. without a minus
  // sign. The fraction -1/-1 would divide to 1 degree, so it has to be recognised as unknown
  // before the division. Its unsigned form needs fields wider than 32 bits, as the same fields
  // also hold negative numbers.
  const Case cases[] = {
      {ExifFraction{-35, 10}, "-3.5"},
      {ExifFraction{215, 10}, "21.5"},
      {ExifFraction{0, 1}, "0."},
      {ExifFraction{0, -1}, "0."},
      {ExifFraction{-27315, 100}, "-273.15"},
      {std::nullopt, ""},
      {ExifFraction{1, 0}, ""},
      {ExifFraction{-1, -1}, ""},                  // every bit set: unknown
      {ExifFraction{0xFFFFFFFF, 0xFFFFFFFF}, ""},  // the same, stored unsigned
      {ExifFraction{-300, 1}, "",
       "AmbientTemperature -300/1 is below absolute zero; the FITS files get no AMB-TEMP."},
  };
  for (const Case& c : cases) {
    CameraData camera;
    camera.hasExif = true;
    camera.ambientTemperature = c.stored;
    const CameraCards made = Make(camera);
    SCOPED_TRACE(c.stored ? std::to_string(c.stored->numerator) + "/" +
                                std::to_string(c.stored->denominator)
                          : "none");
    EXPECT_EQ(ValueOf(made, "AMB-TEMP"), c.value);
    EXPECT_EQ(made.problem, c.problem);
  }
}

TEST(CameraCards, OneMessageAPhotoWhateverIsBroken) {
  // An impossible date, a latitude reference, a unit and a temperature:
  // the date is said, the rest is left out, and the other cards are written.
  CameraData camera = FullCamera();
  camera.dateTimeOriginal = "2024:13:09 22:14:05";
  camera.gpsLatitudeRef = "Q";
  camera.focalPlaneResolutionUnit = 9;
  camera.ambientTemperature = ExifFraction{-500, 1};
  CameraCards made = Make(camera);
  EXPECT_EQ(made.problem,
            "DateTimeOriginal \"2024:13:09 22:14:05\" is not a possible date and time; the FITS "
            "files get no DATE-OBS.");
  // Each broken value costs its own cards, the unit both pixel sizes, even though the message
  // names the date only.
  for (const char* key : {"DATE-OBS", "XPIXSZ", "YPIXSZ", "SITELAT", "AMB-TEMP"}) {
    EXPECT_EQ(CardOf(made, key), "") << key;
  }
  // SITELONG stays although its latitude is gone: the two coordinates are judged apart.
  for (const char* key : {"EXPTIME", "FOCALLEN", "SITELONG", "SITEELEV"}) {
    EXPECT_NE(CardOf(made, key), "") << key;
  }
  // Without the date, the first of the others in the order of the cards.
  camera.dateTimeOriginal = "2024:03:09 22:14:05";
  // The unit is reported before the latitude and the temperature because XPIXSZ and YPIXSZ stand
  // before SITELAT and AMB-TEMP in the header.
  EXPECT_EQ(Make(camera).problem,
            "FocalPlaneResolutionUnit 9 is not a unit of length (2 inch, 3 cm, 4 mm, 5 "
            "micrometre); the FITS files get no XPIXSZ or YPIXSZ.");
  // A damaged block comes before all of them.
  camera.problem = "Short data; only loading 3 entries";
  EXPECT_EQ(Make(camera).problem,
            "The EXIF block is damaged (Short data; only loading 3 entries); the FITS files get "
            "only the camera data that could be read.");
}

TEST(CameraCards, PhotoWithoutExifGetsOnlyTheHistoryCard) {
  CameraData camera;
  // An offset is given, but there is no date to apply it to, so DATE-OBS stays out and the
  // missing-offset flag stays unset. EXPOSURE carries its fallback of 1500.
  const CameraCards made = Make(camera, 60);
  EXPECT_EQ(
      HeaderCardImages(made.header),
      (std::vector<std::string>{"EXPOSURE=                 1500 / Total Exposure Time",
                                "HISTORY Converted from IMG_0001.JPG by orvane-convert 1.0.0.1"}));
  EXPECT_EQ(made.problem, "");
  EXPECT_FALSE(made.noUtcOffset);
}

TEST(CameraCards, BrokenBlockIsSaidOnceBeforeAnythingElse) {
  CameraData camera = FullCamera();
  camera.dateTimeOriginal = "2024:13:09 22:14:05";  // would be a message of its own
  // With unreadable left false, this means that part of the block was read: its message hides the
  // one about the date, but the values that were read still become cards.
  camera.problem = "Tag data goes past end of buffer (70000 > 300)";
  CameraCards made = Make(camera);
  EXPECT_EQ(made.problem,
            "The EXIF block is damaged (Tag data goes past end of buffer (70000 > "
            "300)); the FITS files get only the camera data that could be read.");
  EXPECT_NE(CardOf(made, "EXPTIME"), "");

  // Starts again from an empty camera, as the values of the one before would otherwise still give
  // cards. With unreadable set, the message says that nothing came from the block.
  camera = CameraData{};
  camera.hasExif = true;
  camera.unreadable = true;
  camera.problem = "no entries";
  made = Make(camera);
  EXPECT_EQ(
      made.problem,
      "The EXIF block cannot be read (no entries); the FITS files get no camera data from it.");
  EXPECT_EQ(HeaderCardImages(made.header).size(), 2U);  // EXPOSURE and HISTORY
}

TEST(CameraCards, HistoryNamesTheFileInPrintableCharacters) {
  CameraCardSettings settings;
  settings.program = "orvane-convert 1.0.0.1";
  // The first letter takes two bytes in UTF-8 and becomes two question marks, since a FITS header
  // holds printable ASCII only.
  const std::string name = "\xc3\x89toile_" + std::string(80, 'n') + ".JPG";
  const std::vector<std::string> images =
      HeaderCardImages(MakeCameraCards(CameraData{}, name, settings).header);
  ASSERT_EQ(images.size(), 3U);  // the text goes on in a second HISTORY card
  EXPECT_EQ(images[1], "HISTORY Converted from ??toile_" + std::string(49, 'n'));
  EXPECT_EQ(images[2], "HISTORY " + std::string(31, 'n') + ".JPG by orvane-convert 1.0.0.1");
}

// Decides which keywords a user's own cards may not use. The second argument says whether the
// camera's cards are written too; their keywords are taken only in that case.
TEST(CameraCards, KeywordsTheConverterWritesItself) {
  // NAXIS is reserved together with any number behind it, so NAXIS999 is taken even though these
  // images have two axes.
  for (const char* key : {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "NAXIS999", "EXTEND",
                          "BZERO", "BSCALE", "END", "EXPOSURE"}) {
    EXPECT_TRUE(IsWrittenByConverter(key, false)) << key;
  }
  for (const char* key : {"DATE-OBS", "EXPTIME", "ISOSPEED", "INSTRUME", "FOCALLEN", "XPIXSZ",
                          "YPIXSZ", "SITELAT", "SITELONG", "SITEELEV", "AMB-TEMP"}) {
    EXPECT_TRUE(IsWrittenByConverter(key, true)) << key;
    EXPECT_FALSE(IsWrittenByConverter(key, false)) << key;
  }
  // Asked with the camera's cards on, where the most keywords are taken. NAXISA and NAXIS-1 have
  // no plain number after NAXIS. HISTORY stays free although the converter writes it as well,
  // because FITS allows that card to be repeated.
  for (const char* key : {"NAXISA", "NAXIS-1", "OBJECT", "HISTORY", "COMMENT", "TELESCOP"}) {
    EXPECT_FALSE(IsWrittenByConverter(key, true)) << key;
  }
}

// Only the exact form of a sign, two digits, a colon and two digits is accepted, with hours up to
// 23 and minutes up to 59. Anything else gives no value, which is not the same as an offset of 0.
TEST(CameraCards, UtcOffsets) {
  struct Case {
    const char* text;
    std::optional<int> minutes;
  };
  // The sign applies to the minutes as well: -05:30 is -(5 x 60 + 30) = -330, not -270. The row
  // with two signs has the right length, so the characters have to be checked as digits and not
  // only counted.
  const Case cases[] = {
      {"+01:00", 60},
      {"-05:30", -330},
      {"+00:00", 0},
      {"-00:00", 0},
      {"+23:59", 1439},
      {"+14:00", 840},
      {"+24:00", std::nullopt},
      {"+01:60", std::nullopt},
      {"01:00", std::nullopt},
      {"+1:00", std::nullopt},
      {"+0100", std::nullopt},
      {" +01:00", std::nullopt},
      {"+01:00 ", std::nullopt},
      {"Z", std::nullopt},
      {"", std::nullopt},
      {"+aa:bb", std::nullopt},
      {"++1:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUtcOffset(c.text), c.minutes) << c.text;
}

// --- EXIF blocks read with libexif -------------------------------------------------

TEST(ExifBlock, ReadsTheValuesOfEachIfd) {
  const ExifBlock block = MakeCameraExifBlock();
  CameraData camera;
  // The reader fills the camera it is given and reports trouble in its fields, so the checks for a
  // problem come before those of the values.
  ReadExifBlock(block.bytes.data(), block.bytes.size(), camera);
  EXPECT_TRUE(camera.hasExif);
  EXPECT_EQ(camera.problem, "");
  EXPECT_FALSE(camera.unreadable);
  EXPECT_EQ(camera.make, "Canon");
  EXPECT_EQ(camera.model, "Canon EOS 600D");
  EXPECT_EQ(camera.dateTime, "2024:03:10 08:00:00");
  EXPECT_EQ(camera.dateTimeOriginal, "2024:03:09 22:14:05");
  // Stops the test when the value is missing, as the next lines look into the optional.
  ASSERT_TRUE(camera.exposureTime);
  EXPECT_EQ(camera.exposureTime->numerator, 1);
  EXPECT_EQ(camera.exposureTime->denominator, 4000);
  EXPECT_EQ(camera.isoSpeed, 1600U);
  ASSERT_TRUE(camera.focalLength);
  EXPECT_EQ(camera.focalLength->numerator, 50);
  // Fields the block lacks stay without a value instead of becoming empty texts; the choice
  // between the dates and offsets rests on that difference.
  EXPECT_FALSE(camera.offsetTimeOriginal);
  EXPECT_FALSE(camera.subSecTimeOriginal);
}

TEST(ExifBlock, AddsNoEntryTheCameraDidNotWrite) {
  // libexif would add a DateTime of today to a block that lacks one, were
  // it asked to make the block follow the standard.
  const ExifBlock block =
      MakeExifBlock({ExifField::Ascii(0x010F, "Canon")}, {ExifField::Rational(0x829A, 1, 60)});
  CameraData camera;
  ReadExifBlock(block.bytes.data(), block.bytes.size(), camera);
  EXPECT_FALSE(camera.dateTime);
  EXPECT_FALSE(camera.dateTimeOriginal);
  EXPECT_FALSE(camera.model);
  EXPECT_EQ(camera.problem, "");
}

TEST(ExifBlock, SignedExposureAndTheExactIsoBeyond65535) {
  // The older ISO tag holds 16 bits, so a camera beyond that writes its largest number, 65535, and
  // puts the true one into ISOSpeed. The bytes of that one are in big-endian order: 0x00019000 =
  // 102400. The exact value has to win over the capped one.
  const ExifBlock block = MakeExifBlock(
      {}, {ExifField::SignedRational(0x829A, -1, 100), ExifField::Short(0x8827, 65535),
           ExifField{0x8833, 4, 1, {0, 1, 0x90, 0}}});  // ISOSpeed 102400
  CameraData camera;
  ReadExifBlock(block.bytes.data(), block.bytes.size(), camera);
  ASSERT_TRUE(camera.exposureTime);
  // The sign survives the reading: refusing a negative exposure is left to the making of the
  // cards.
  EXPECT_EQ(camera.exposureTime->numerator, -1);
  EXPECT_EQ(camera.isoSpeed, 102400U);
}

TEST(ExifBlock, ReadsTheGpsIfdAndValuesOutsideTheirIfd) {
  // An all-sky camera: exposure, temperature and focal plane in IFD0, which
  // libexif would drop as unknown there with its default options.
  const ExifBlock block = MakeExifBlock(
      {ExifField::Rational(0x829A, 30, 1), ExifField::SignedRational(0x9400, -35, 10),
       ExifField::Rational(0xA20E, 2659, 10), ExifField::Rational(0xA20F, 2659, 10),
       ExifField::Short(0xA210, 4)},
      {ExifField::Short(0x8827, 800)},
      {ExifField{0x0000, 1, 4, {2, 3, 0, 0}}, ExifField::Ascii(0x0001, "S"),
       ExifField::Rationals(0x0002, {47, 1, 15, 1, 3012, 100}), ExifField::Ascii(0x0003, "W"),
       ExifField::Rationals(0x0004, {8, 1, 30, 1, 0, 1}), ExifField::Byte(0x0005, 1),
       ExifField::Rational(0x0006, 5123, 10)});
  CameraData camera;
  ReadExifBlock(block.bytes.data(), block.bytes.size(), camera);
  EXPECT_EQ(camera.problem, "");
  ASSERT_TRUE(camera.exposureTime);
  EXPECT_EQ(camera.exposureTime->numerator, 30);
  EXPECT_EQ(camera.isoSpeed, 800U);
  ASSERT_TRUE(camera.ambientTemperature);
  EXPECT_EQ(camera.ambientTemperature->numerator, -35);
  EXPECT_EQ(camera.ambientTemperature->denominator, 10);
  ASSERT_TRUE(camera.focalPlaneXResolution && camera.focalPlaneYResolution);
  EXPECT_EQ(camera.focalPlaneXResolution->numerator, 2659);
  EXPECT_EQ(camera.focalPlaneResolutionUnit, 4U);
  EXPECT_EQ(camera.gpsLatitudeRef, "S");
  ASSERT_TRUE(camera.gpsLatitude);
  // The fraction is kept as it was stored, neither divided nor reduced, so that messages can quote
  // it and 0/0 can still be told apart.
  EXPECT_EQ((*camera.gpsLatitude)[2].numerator, 3012);
  EXPECT_EQ((*camera.gpsLatitude)[2].denominator, 100);
  EXPECT_EQ(camera.gpsLongitudeRef, "W");
  ASSERT_TRUE(camera.gpsLongitude);
  EXPECT_EQ((*camera.gpsLongitude)[1].numerator, 30);
  EXPECT_EQ(camera.gpsAltitudeRef, 1U);
  ASSERT_TRUE(camera.gpsAltitude);
  EXPECT_EQ(camera.gpsAltitude->numerator, 5123);
  // Goes on from the block to the cards, to show that the two halves agree on units, references
  // and signs: unit 4 with 265.9 pixels per millimetre gives 3.7608 micrometres, and reference 1
  // makes the altitude negative.
  const CameraCards made = Make(camera, 0);
  EXPECT_EQ(ValueOf(made, "EXPTIME"), "30.");
  EXPECT_EQ(ValueOf(made, "XPIXSZ"), "3.76081233546446");
  EXPECT_EQ(ValueOf(made, "SITELAT"), "-47.2583666666667");
  EXPECT_EQ(ValueOf(made, "SITELONG"), "-8.5");
  EXPECT_EQ(ValueOf(made, "SITEELEV"), "-512.3");
  EXPECT_EQ(ValueOf(made, "AMB-TEMP"), "-3.5");

  // Where both hold a value, the IFD the standard names wins.
  const ExifBlock both = MakeExifBlock(
      {ExifField::Rational(0x829A, 30, 1), ExifField::SignedRational(0x9400, -35, 10)},
      {ExifField::Rational(0x829A, 1, 100), ExifField::SignedRational(0x9400, 12, 1)});
  // Read into the same camera, which still holds the 30 s and the -3.5 degrees of the first block,
  // so the values checked below have to have been stored over them.
  ReadExifBlock(both.bytes.data(), both.bytes.size(), camera);
  ASSERT_TRUE(camera.exposureTime && camera.ambientTemperature);
  // The denominator tells the two apart: 1/100 stands in the Exif IFD, 30/1 in the main one.
  EXPECT_EQ(camera.exposureTime->denominator, 100);
  EXPECT_EQ(camera.ambientTemperature->numerator, 12);
}

TEST(ExifBlock, GpsAndTemperatureOfTheWrongFormAreLeftOut) {
  // Every entry but one has the wrong type or count: text where numbers belong, a number for the
  // latitude reference, and coordinates of two and of four fractions where three are needed.
  const ExifBlock block = MakeExifBlock(
      {},
      {ExifField::Ascii(0x9400, "-3.5 C"), ExifField::Ascii(0xA20E, "2659"),
       ExifField::Ascii(0xA210, "mm")},
      {ExifField::Short(0x0001, 'N'), ExifField::Rationals(0x0002, {47, 1, 15, 1}),
       ExifField::Ascii(0x0003, "E"), ExifField::Rationals(0x0004, {8, 1, 30, 1, 0, 1, 0, 1}),
       ExifField::Ascii(0x0005, "0"), ExifField::Ascii(0x0006, "512 m")});
  CameraData camera;
  ReadExifBlock(block.bytes.data(), block.bytes.size(), camera);
  EXPECT_EQ(camera.problem, "");
  EXPECT_FALSE(camera.ambientTemperature);
  EXPECT_FALSE(camera.focalPlaneXResolution);
  EXPECT_FALSE(camera.focalPlaneResolutionUnit);
  EXPECT_FALSE(camera.gpsLatitudeRef);
  EXPECT_FALSE(camera.gpsLatitude);
  // The one entry of the right form is kept, so a bad neighbour does not spoil the rest of its
  // IFD.
  EXPECT_EQ(camera.gpsLongitudeRef, "E");
  EXPECT_FALSE(camera.gpsLongitude);
  EXPECT_FALSE(camera.gpsAltitudeRef);
  EXPECT_FALSE(camera.gpsAltitude);
  const CameraCards made = Make(camera);
  // A value of the wrong form counts as missing, not as broken, so it gives no message, and the
  // longitude reference left without its value gives no card.
  EXPECT_EQ(made.problem, "");
  EXPECT_EQ(Images(made).size(), 1U);  // EXPOSURE only
}

TEST(ExifBlock, ValuesOfTheWrongTypeAreLeftOut) {
  // Each entry has a tag the reader looks for but a type that does not fit it, such as an exposure
  // written as the text 1/60. It must be left out, not parsed or reinterpreted, which could give a
  // wrong but believable value.
  const ExifBlock block =
      MakeExifBlock({ExifField::Short(0x010F, 7)},  // Make as a number
                    {ExifField::Ascii(0x829A, "1/60"), ExifField::Ascii(0x8827, "ISO 100"),
                     ExifField::Rational(0x9003, 1, 2)});
  CameraData camera;
  ReadExifBlock(block.bytes.data(), block.bytes.size(), camera);
  EXPECT_FALSE(camera.make);
  EXPECT_FALSE(camera.exposureTime);
  EXPECT_FALSE(camera.isoSpeed);
  EXPECT_FALSE(camera.dateTimeOriginal);
}

}  // namespace
