// The camera's header cards, made from the values of a photo's EXIF block.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "convert/header_cards.h"
#include "jpeg/camera_data.h"
#include "platform/text.h"

namespace orvane {
namespace {

using namespace std::chrono;

// The longest FITS string value.
constexpr std::size_t kMaxStringValue = 68;

// Drops the blanks and NULs that cameras pad their texts with.
std::string WithoutPadding(const std::string& text) {
  return std::string(platform::Trimmed(text, std::string_view(" \0", 2)));
}

// Printable ASCII only (FITS allows nothing else), each other byte as '?'.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (c < ' ' || c > '~') c = '?';
  }
  return text;
}

// The longest start of `text` that fits a FITS string value, in which each
// quote is written twice.
std::string FitsString(const std::string& text) {
  std::size_t room = kMaxStringValue;
  std::size_t length = 0;
  while (length < text.size()) {
    const std::size_t needs = text[length] == '\'' ? 2 : 1;
    if (needs > room) break;
    room -= needs;
    ++length;
  }
  return text.substr(0, length);
}

// A value from the photo as a message quotes it: printable, and not endless.
std::string Quoted(const std::string& raw) {
  std::string text = Printable(raw);
  if (text.size() > 40) text = text.substr(0, 40) + "...";
  return "\"" + text + "\"";
}

// A time field that the camera left empty: blanks (and colons) only.
bool Unknown(const std::string& text) {
  return WithoutPadding(text).find_first_not_of(" :") == std::string::npos;
}

bool Digits(const std::string& text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Reads "YYYY:MM:DD HH:MM:SS" as a point on the camera clock's time line;
// false when it is not a possible date and time.
bool ReadDateTime(const std::string& raw, sys_seconds& clock) {
  const std::string text = WithoutPadding(raw);
  if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!Digits(text, 0, 4, y) || !Digits(text, 5, 2, mo) || !Digits(text, 8, 2, d) ||
      !Digits(text, 11, 2, h) || !Digits(text, 14, 2, mi) || !Digits(text, 17, 2, s)) {
    return false;
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  if (y < 1 || !date.ok() || h > 23 || mi > 59 || s > 59) return false;
  clock = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
  return true;
}

// Milliseconds from SubSecTime digits ("63" is 0.63 s, "1234" 0.123 s: cut,
// never rounded into the next second); false when they are not digits.
bool ReadSubSeconds(const std::string& raw, int& milliseconds) {
  const std::string text = WithoutPadding(raw);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::string digits = (text + "00").substr(0, 3);
  milliseconds = std::stoi(digits);
  return true;
}

std::string OffsetText(int minutes) {
  char text[16];
  const int size = minutes < 0 ? -minutes : minutes;
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

HeaderCard Card(HeaderCard::Kind kind, const char* key, const char* comment) {
  HeaderCard card;
  card.kind = kind;
  card.key = key;
  card.comment = comment;
  return card;
}

// "Canon" and "Canon EOS 600D" make "Canon EOS 600D"; "NIKON CORPORATION"
// and "NIKON D5300" make "NIKON D5300": the make once, not twice.
std::string Instrument(const std::string& make, const std::string& model) {
  if (make.empty()) return model;
  if (model.empty()) return make;
  auto startsWithWord = [&](const std::string& word) {
    return model.size() >= word.size() &&
           platform::AsciiLower(model.substr(0, word.size())) == platform::AsciiLower(word) &&
           (model.size() == word.size() || model[word.size()] == ' ');
  };
  const std::string firstWord = make.substr(0, make.find(' '));
  if (startsWithWord(make) || startsWithWord(firstWord)) return model;
  return make + " " + model;
}

// The date and time card, or why there is none.
struct DateCard {
  std::optional<HeaderCard> card;
  bool noUtcOffset = false;
  std::string problem;
};

DateCard MakeDateCard(const CameraData& camera, const CameraCardSettings& settings) {
  DateCard result;
  const bool original = camera.dateTimeOriginal && !Unknown(*camera.dateTimeOriginal);
  const bool modified = !original && camera.dateTime && !Unknown(*camera.dateTime);
  if (!original && !modified) return result;
  const char* tag = original ? "DateTimeOriginal" : "DateTime";
  const std::string& text = original ? *camera.dateTimeOriginal : *camera.dateTime;
  sys_seconds clock;
  if (!ReadDateTime(text, clock)) {
    result.problem = std::string(tag) + " " + Quoted(text) +
                     " is not a possible date and time; the FITS files get no DATE-OBS.";
    return result;
  }

  // The clock's offset: the photo's own (the one stored with this time
  // first), else the one given for the camera.
  const char* offsetTags[2] = {original ? "OffsetTimeOriginal" : "OffsetTime",
                               original ? "OffsetTime" : "OffsetTimeOriginal"};
  const std::optional<std::string>* offsets[2] = {
      original ? &camera.offsetTimeOriginal : &camera.offsetTime,
      original ? &camera.offsetTime : &camera.offsetTimeOriginal};
  std::optional<int> offset;
  int unreadable = -1;  // the first stored offset that is no offset
  for (int i = 0; i < 2 && !offset; ++i) {
    const std::optional<std::string>& stored = *offsets[i];
    if (!stored || Unknown(*stored)) continue;
    offset = ParseUtcOffset(WithoutPadding(*stored));
    if (!offset && unreadable < 0) unreadable = i;
  }
  if (!offset && unreadable >= 0) {
    result.problem =
        std::string(offsetTags[unreadable]) + " " + Quoted(**offsets[unreadable]) +
        " is not a UTC offset (+HH:MM or -HH:MM); " +
        (settings.utcOffsetMinutes ? "DATE-OBS uses the offset given for the camera clock instead."
                                   : "the FITS files get no DATE-OBS.");
  }
  if (!offset) offset = settings.utcOffsetMinutes;
  if (!offset) {
    result.noUtcOffset = true;  // never a local time as if it were UTC
    return result;
  }

  int milliseconds = -1;
  const std::optional<std::string>& subSeconds =
      original ? camera.subSecTimeOriginal : camera.subSecTime;
  if (subSeconds && !WithoutPadding(*subSeconds).empty() &&
      !ReadSubSeconds(*subSeconds, milliseconds)) {
    milliseconds = -1;
    if (result.problem.empty()) {
      result.problem = std::string(original ? "SubSecTimeOriginal" : "SubSecTime") + " " +
                       Quoted(*subSeconds) +
                       " is not a fraction of a second; DATE-OBS is written to the whole second.";
    }
  }

  const sys_seconds utc = clock - minutes{*offset};
  const sys_days day = floor<days>(utc);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{utc - day};
  const int y = static_cast<int>(date.year());
  if (y < 0 || y > 9999) {
    result.problem = std::string(tag) + " " + Quoted(text) +
                     " is not a possible date and time; the FITS files get no DATE-OBS.";
    return result;
  }
  char value[32];
  std::snprintf(value, sizeof value, "%04d-%02u-%02uT%02d:%02d:%02d", y,
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string stamp = value;
  if (milliseconds >= 0) {
    std::snprintf(value, sizeof value, ".%03d", milliseconds);
    stamp += value;
  }
  HeaderCard card = Card(HeaderCard::Kind::kString, "DATE-OBS", "");
  card.text = stamp;
  card.comment = std::string("UTC, from ") + tag + " at " + OffsetText(*offset);
  result.card = std::move(card);
  return result;
}

// A positive, finite fraction as a double; empty otherwise.
std::optional<double> Positive(const std::optional<ExifFraction>& fraction) {
  if (!fraction || fraction->denominator == 0) return std::nullopt;
  const double value =
      static_cast<double>(fraction->numerator) / static_cast<double>(fraction->denominator);
  if (!std::isfinite(value) || value <= 0.0) return std::nullopt;
  return value;
}

// A fraction's value; empty when its denominator is 0, the way a camera
// writes a value it does not know.
std::optional<double> Known(const ExifFraction& fraction) {
  if (fraction.denominator == 0) return std::nullopt;
  const double value =
      static_cast<double>(fraction.numerator) / static_cast<double>(fraction.denominator);
  if (!std::isfinite(value)) return std::nullopt;
  return value == 0.0 ? 0.0 : value;  // never "-0."
}

// "95/1" as a message quotes a stored fraction.
std::string FractionText(const ExifFraction& fraction) {
  return std::to_string(fraction.numerator) + "/" + std::to_string(fraction.denominator);
}

HeaderCard RealCard(const char* key, double value, const char* comment) {
  HeaderCard card = Card(HeaderCard::Kind::kReal, key, comment);
  card.real = value;
  return card;
}

// The pixel size on the sensor, from the focal plane's resolution: the
// length of the resolution's unit over the pixels in it. Nothing is written
// without a unit of length, and nothing for a resolution of 0.
void AddPixelSize(const CameraData& camera, std::vector<HeaderCard>& cards, std::string& problem) {
  if (!camera.focalPlaneResolutionUnit ||
      (!camera.focalPlaneXResolution && !camera.focalPlaneYResolution)) {
    return;
  }
  double micrometres = 0.0;
  switch (*camera.focalPlaneResolutionUnit) {
    case 1:  // no absolute unit
      return;
    case 2:
      micrometres = 25400.0;  // inch
      break;
    case 3:
      micrometres = 10000.0;  // centimetre
      break;
    case 4:
      micrometres = 1000.0;  // millimetre
      break;
    case 5:
      micrometres = 1.0;
      break;
    default:
      if (!problem.empty()) return;
      problem = "FocalPlaneResolutionUnit " + std::to_string(*camera.focalPlaneResolutionUnit) +
                " is not a unit of length (2 inch, 3 cm, 4 mm, 5 micrometre); the FITS files "
                "get no XPIXSZ or YPIXSZ.";
      return;
  }
  if (const std::optional<double> perUnit = Positive(camera.focalPlaneXResolution)) {
    cards.push_back(RealCard("XPIXSZ", micrometres / *perUnit, "[um] pixel size along X"));
  }
  if (const std::optional<double> perUnit = Positive(camera.focalPlaneYResolution)) {
    cards.push_back(RealCard("YPIXSZ", micrometres / *perUnit, "[um] pixel size along Y"));
  }
}

// One GPS coordinate in signed degrees: empty when the photo does not give
// it whole (the value and its reference), with `problem` set when what it
// gives is no coordinate.
struct CoordinateTags {
  const char* refTag;  // "GPSLatitudeRef"
  const char* tag;     // "GPSLatitude"
  const char* key;     // "SITELAT"
  const char* what;    // "latitude"
  char positive;       // 'N'
  char negative;       // 'S'
  double largest;      // 90
};

std::optional<double> Coordinate(const std::optional<std::string>& ref,
                                 const std::optional<std::array<ExifFraction, 3>>& stored,
                                 const CoordinateTags& tags, std::string& problem) {
  if (!stored || !ref || WithoutPadding(*ref).empty()) return std::nullopt;
  const std::optional<double> degrees = Known((*stored)[0]);
  const std::optional<double> minutes = Known((*stored)[1]);
  const std::optional<double> seconds = Known((*stored)[2]);
  if (!degrees || !minutes || !seconds) return std::nullopt;
  const std::string side = WithoutPadding(*ref);
  const char letter = side.size() == 1 && side[0] >= 'a' && side[0] <= 'z'
                          ? static_cast<char>(side[0] - 'a' + 'A')
                          : side[0];
  if (side.size() != 1 || (letter != tags.positive && letter != tags.negative)) {
    problem = std::string(tags.refTag) + " " + Quoted(*ref) + " is neither " + tags.positive +
              " nor " + tags.negative + "; the FITS files get no " + tags.key + ".";
    return std::nullopt;
  }
  const double value = *degrees + *minutes / 60.0 + *seconds / 3600.0;
  if (*minutes >= 60.0 || *seconds >= 60.0 || value > tags.largest) {
    problem = std::string(tags.tag) + " " + FractionText((*stored)[0]) + " " +
              FractionText((*stored)[1]) + " " + FractionText((*stored)[2]) +
              " is not a possible " + tags.what + "; the FITS files get no " + tags.key + ".";
    return std::nullopt;
  }
  return letter == tags.negative && value != 0.0 ? -value : value;
}

// The site from the GPS IFD: latitude (north positive) and longitude (east
// positive) in decimal degrees, as Siril writes and reads them, and
// the elevation in metres.
void AddSite(const CameraData& camera, std::vector<HeaderCard>& cards, std::string& problem) {
  static const CoordinateTags kLatitude = {
      "GPSLatitudeRef", "GPSLatitude", "SITELAT", "latitude", 'N', 'S', 90.0};
  static const CoordinateTags kLongitude = {
      "GPSLongitudeRef", "GPSLongitude", "SITELONG", "longitude", 'E', 'W', 180.0};
  std::string why;
  if (const std::optional<double> latitude =
          Coordinate(camera.gpsLatitudeRef, camera.gpsLatitude, kLatitude, why)) {
    cards.push_back(RealCard("SITELAT", *latitude, "[deg] site latitude, north positive"));
  }
  if (problem.empty()) problem = why;
  why.clear();
  if (const std::optional<double> longitude =
          Coordinate(camera.gpsLongitudeRef, camera.gpsLongitude, kLongitude, why)) {
    cards.push_back(RealCard("SITELONG", *longitude, "[deg] site longitude, east positive"));
  }
  if (problem.empty()) problem = why;

  if (!camera.gpsAltitude || !camera.gpsAltitudeRef) return;
  const std::optional<double> altitude = Known(*camera.gpsAltitude);
  if (!altitude) return;
  if (*camera.gpsAltitudeRef > 1) {
    if (problem.empty()) {
      problem = "GPSAltitudeRef " + std::to_string(*camera.gpsAltitudeRef) +
                " is neither 0 (above sea level) nor 1 (below sea level); the FITS files get no "
                "SITEELEV.";
    }
    return;
  }
  if (*altitude < 0.0) {
    if (problem.empty()) {
      problem = "GPSAltitude " + FractionText(*camera.gpsAltitude) +
                " is not a possible altitude; the FITS files get no SITEELEV.";
    }
    return;
  }
  const double elevation = *camera.gpsAltitudeRef == 1 && *altitude != 0.0 ? -*altitude : *altitude;
  cards.push_back(RealCard("SITEELEV", elevation, "[m] site elevation above sea level"));
}

// The air's temperature where the photo was taken.
void AddTemperature(const CameraData& camera, std::vector<HeaderCard>& cards,
                    std::string& problem) {
  if (!camera.ambientTemperature) return;
  const ExifFraction& stored = *camera.ambientTemperature;
  // Every bit set, in the numerator and the denominator, marks an unknown value.
  const bool allBits = (stored.numerator == -1 && stored.denominator == -1) ||
                       (stored.numerator == 0xFFFFFFFF && stored.denominator == 0xFFFFFFFF);
  const std::optional<double> celsius = Known(stored);
  if (allBits || !celsius) return;
  if (*celsius < -273.15) {
    if (problem.empty()) {
      problem = "AmbientTemperature " + FractionText(stored) +
                " is below absolute zero; the FITS files get no AMB-TEMP.";
    }
    return;
  }
  cards.push_back(RealCard("AMB-TEMP", *celsius, "[degC] ambient temperature"));
}

}  // namespace

const std::vector<std::string>& CameraKeywords() {
  static const std::vector<std::string> keywords = {"DATE-OBS", "EXPTIME",  "ISOSPEED", "INSTRUME",
                                                    "FOCALLEN", "XPIXSZ",   "YPIXSZ",   "SITELAT",
                                                    "SITELONG", "SITEELEV", "AMB-TEMP"};
  return keywords;
}

bool IsWrittenByConverter(const std::string& key, bool cameraData) {
  for (const char* own :
       {"SIMPLE", "BITPIX", "NAXIS", "EXTEND", "BZERO", "BSCALE", "END", "EXPOSURE"}) {
    if (key == own) return true;
  }
  if (key.size() > 5 && key.compare(0, 5, "NAXIS") == 0 &&
      key.find_first_not_of("0123456789", 5) == std::string::npos) {
    return true;
  }
  if (cameraData) {
    for (const std::string& own : CameraKeywords()) {
      if (key == own) return true;
    }
  }
  return false;
}

std::optional<int> ParseUtcOffset(const std::string& text) {
  int hoursValue = 0;
  int minutesValue = 0;
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
      !Digits(text, 1, 2, hoursValue) || !Digits(text, 4, 2, minutesValue) || hoursValue > 23 ||
      minutesValue > 59) {
    return std::nullopt;
  }
  const int total = hoursValue * 60 + minutesValue;
  return text[0] == '-' ? -total : total;
}

CameraCards MakeCameraCards(const CameraData& camera, const std::string& fileName,
                            const CameraCardSettings& settings) {
  CameraCards result;
  std::vector<HeaderCard>& cards = result.header.cards;
  if (camera.unreadable) {
    result.problem = "The EXIF block cannot be read (" + camera.problem +
                     "); the FITS files get no camera data from it.";
  } else if (!camera.problem.empty()) {
    result.problem = "The EXIF block is damaged (" + camera.problem +
                     "); the FITS files get only the camera data that could be read.";
  }

  DateCard date = MakeDateCard(camera, settings);
  if (date.card) cards.push_back(std::move(*date.card));
  result.noUtcOffset = date.noUtcOffset;
  if (result.problem.empty()) result.problem = std::move(date.problem);

  if (const std::optional<double> exposure = Positive(camera.exposureTime)) {
    HeaderCard card = Card(HeaderCard::Kind::kReal, "EXPTIME", "[s] exposure time");
    card.real = *exposure;
    cards.push_back(std::move(card));
    result.header.exposure = *exposure;
  }
  if (camera.isoSpeed && *camera.isoSpeed > 0) {
    HeaderCard card = Card(HeaderCard::Kind::kInteger, "ISOSPEED", "ISO sensitivity");
    card.integer = *camera.isoSpeed;
    cards.push_back(std::move(card));
  }
  const std::string instrument = Printable(Instrument(WithoutPadding(camera.make.value_or("")),
                                                      WithoutPadding(camera.model.value_or(""))));
  if (!instrument.empty()) {
    HeaderCard card = Card(HeaderCard::Kind::kString, "INSTRUME", "camera");
    card.text = FitsString(instrument);
    cards.push_back(std::move(card));
  }
  if (const std::optional<double> focalLength = Positive(camera.focalLength)) {
    HeaderCard card = Card(HeaderCard::Kind::kReal, "FOCALLEN", "[mm] focal length");
    card.real = *focalLength;
    cards.push_back(std::move(card));
  }
  std::string valueProblem;
  AddPixelSize(camera, cards, valueProblem);
  AddSite(camera, cards, valueProblem);
  AddTemperature(camera, cards, valueProblem);
  if (result.problem.empty()) result.problem = std::move(valueProblem);
  HeaderCard history = Card(HeaderCard::Kind::kHistory, "HISTORY", "");
  history.text = "Converted from " + Printable(fileName) + " by " + settings.program;
  cards.push_back(std::move(history));
  return result;
}

}  // namespace orvane
