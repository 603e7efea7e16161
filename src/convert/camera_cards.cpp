// The camera's header cards, made from the values of a photo's EXIF block.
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

}  // namespace

const std::vector<std::string>& CameraKeywords() {
  static const std::vector<std::string> keywords = {"DATE-OBS", "EXPTIME", "ISOSPEED", "INSTRUME",
                                                    "FOCALLEN"};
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
  HeaderCard history = Card(HeaderCard::Kind::kHistory, "HISTORY", "");
  history.text = "Converted from " + Printable(fileName) + " by " + settings.program;
  cards.push_back(std::move(history));
  return result;
}

}  // namespace orvane
