// Reads a photo's EXIF block with libexif. The only place that calls libexif.
//
// The block comes from outside: it may be cut, loop, declare huge counts or
// point anywhere. libexif checks every offset and count against the block
// and skips what it cannot read; it says so only in its log, which is
// watched here to tell the user that part of the block was lost.
#include "jpeg/camera_data.h"

#include <libexif/exif-data.h>
#include <libexif/exif-log.h>
#include <libexif/exif-utils.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace orvane {
namespace {

constexpr unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// What libexif's loader said: the first sign that part of the block was
// skipped, in fixed storage (the log callback runs inside libexif).
struct LoadLog {
  char words[160];
  bool damaged;
};

// Debug messages of the loader that mean it skipped a part of the block as
// broken (it logs most of these as debug output, not as corrupt data).
constexpr const char* kSkippedParts[] = {
    "past end of buffer", "Short data", "Recursive entry", "multiple times", "Bogus",
};

void RecordDamage(ExifLog*, ExifLogCode code, const char* domain, const char* format, va_list args,
                  void* data) {
  auto* log = static_cast<LoadLog*>(data);
  // The maker note is not read: what libexif says about it does not matter.
  if (log->damaged || format == nullptr || domain == nullptr ||
      std::strcmp(domain, "ExifData") != 0) {
    return;
  }
  bool damage = code == EXIF_LOG_CODE_CORRUPT_DATA || code == EXIF_LOG_CODE_NO_MEMORY;
  for (const char* part : kSkippedParts) {
    if (!damage && std::strstr(format, part) != nullptr) damage = true;
  }
  if (!damage) return;
  std::vsnprintf(log->words, sizeof log->words, format, args);
  // "Recursive entry in IFD 'EXIF' detected. Skipping..." -> "... detected"
  char* end = log->words + std::strlen(log->words);
  if (char* skipping = std::strstr(log->words, " Skipping")) end = skipping;
  while (end > log->words && (end[-1] == '.' || end[-1] == ' ' || end[-1] == '\n')) --end;
  *end = '\0';
  log->damaged = true;
}

// Owns what libexif made for one block.
class LoadedBlock {
 public:
  LoadedBlock() : data_(exif_data_new()), log_(exif_log_new()) {}
  ~LoadedBlock() {
    if (data_ != nullptr) exif_data_unref(data_);
    if (log_ != nullptr) exif_log_unref(log_);
  }
  LoadedBlock(const LoadedBlock&) = delete;
  LoadedBlock& operator=(const LoadedBlock&) = delete;

  // Loads the block; false when libexif could not even start.
  bool Load(const unsigned char* block, std::size_t size, LoadLog& log) {
    if (data_ == nullptr || log_ == nullptr) return false;
    // As stored: every option libexif has is off, so that no entry is made
    // up for a missing one (that would invent a date) and none is dropped
    // for standing in an unexpected place. The maker-note option, the last
    // one, matters only when a block is written.
    constexpr auto kEveryOption =
        static_cast<ExifDataOption>((EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE << 1) - 1);
    exif_data_unset_option(data_, kEveryOption);
    exif_log_set_func(log_, RecordDamage, &log);
    exif_data_log(data_, log_);
    exif_data_load_data(data_, block, static_cast<unsigned int>(size));
    return true;
  }

  // The entry of `tag`, looked for in `first` and then in `second`; null
  // when neither holds it with data.
  const ExifEntry* Find(ExifTag tag, ExifIfd first, ExifIfd second) const {
    for (ExifIfd ifd : {first, second}) {
      const ExifEntry* entry = exif_content_get_entry(data_->ifd[ifd], tag);
      if (entry != nullptr && entry->data != nullptr && entry->size > 0) return entry;
    }
    return nullptr;
  }

  bool Empty() const {
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
      if (data_->ifd[i] != nullptr && data_->ifd[i]->count > 0) return false;
    }
    return true;
  }

  ExifByteOrder Order() const { return exif_data_get_byte_order(data_); }

 private:
  ExifData* data_;
  ExifLog* log_;
};

// Bytes one value of `entry` takes, checked against what it holds.
bool Holds(const ExifEntry& entry, unsigned valueBytes) {
  return exif_format_get_size(entry.format) == valueBytes && entry.components >= 1 &&
         entry.size >= valueBytes;
}

std::optional<std::string> Text(const ExifEntry* entry) {
  if (entry == nullptr) return std::nullopt;
  if (entry->format != EXIF_FORMAT_ASCII && entry->format != EXIF_FORMAT_UNDEFINED &&
      entry->format != EXIF_FORMAT_BYTE) {
    return std::nullopt;
  }
  const char* text = reinterpret_cast<const char*>(entry->data);
  return std::string(text, strnlen(text, entry->size));
}

std::optional<ExifFraction> Fraction(const ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr) return std::nullopt;
  if (entry->format == EXIF_FORMAT_RATIONAL && Holds(*entry, 8)) {
    const ExifRational value = exif_get_rational(entry->data, order);
    return ExifFraction{value.numerator, value.denominator};
  }
  if (entry->format == EXIF_FORMAT_SRATIONAL && Holds(*entry, 8)) {
    const ExifSRational value = exif_get_srational(entry->data, order);
    return ExifFraction{value.numerator, value.denominator};
  }
  return std::nullopt;
}

// Three rationals: degrees, minutes and seconds of a GPS coordinate.
std::optional<std::array<ExifFraction, 3>> Fractions3(const ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr || entry->format != EXIF_FORMAT_RATIONAL || entry->components != 3 ||
      entry->size < 24) {
    return std::nullopt;
  }
  std::array<ExifFraction, 3> values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ExifRational value = exif_get_rational(entry->data + 8 * i, order);
    values[i] = ExifFraction{value.numerator, value.denominator};
  }
  return values;
}

std::optional<std::uint32_t> Unsigned(const ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr) return std::nullopt;
  if (entry->format == EXIF_FORMAT_BYTE && Holds(*entry, 1)) return entry->data[0];
  if (entry->format == EXIF_FORMAT_SHORT && Holds(*entry, 2)) {
    return exif_get_short(entry->data, order);
  }
  if (entry->format == EXIF_FORMAT_LONG && Holds(*entry, 4)) {
    return exif_get_long(entry->data, order);
  }
  return std::nullopt;
}

// AmbientTemperature, of EXIF 2.31, which this libexif does not name (it
// keeps the entry all the same, as every option is off).
constexpr auto kAmbientTemperature = static_cast<ExifTag>(0x9400);

// Copies the values this program uses out of the loaded block. A value is
// taken from the IFD the standard puts it in, else from the other of IFD0
// and the Exif IFD, where some cameras write it.
void TakeValues(const LoadedBlock& block, CameraData& camera) {
  const ExifByteOrder order = block.Order();
  auto inMain = [&](ExifTag tag) { return block.Find(tag, EXIF_IFD_0, EXIF_IFD_EXIF); };
  auto inExif = [&](ExifTag tag) { return block.Find(tag, EXIF_IFD_EXIF, EXIF_IFD_0); };
  auto inGps = [&](ExifTag tag) { return block.Find(tag, EXIF_IFD_GPS, EXIF_IFD_GPS); };
  camera.make = Text(inMain(EXIF_TAG_MAKE));
  camera.model = Text(inMain(EXIF_TAG_MODEL));
  camera.dateTime = Text(inMain(EXIF_TAG_DATE_TIME));
  camera.subSecTime = Text(inExif(EXIF_TAG_SUB_SEC_TIME));
  camera.offsetTime = Text(inExif(EXIF_TAG_OFFSET_TIME));
  camera.dateTimeOriginal = Text(inExif(EXIF_TAG_DATE_TIME_ORIGINAL));
  camera.subSecTimeOriginal = Text(inExif(EXIF_TAG_SUB_SEC_TIME_ORIGINAL));
  camera.offsetTimeOriginal = Text(inExif(EXIF_TAG_OFFSET_TIME_ORIGINAL));
  camera.exposureTime = Fraction(inExif(EXIF_TAG_EXPOSURE_TIME), order);
  camera.focalLength = Fraction(inExif(EXIF_TAG_FOCAL_LENGTH), order);
  camera.isoSpeed = Unsigned(inExif(EXIF_TAG_ISO_SPEED_RATINGS), order);
  if (camera.isoSpeed == 65535U) {
    // 65535 stands for "65535 or more"; the exact value is in one of these.
    for (ExifTag exact : {EXIF_TAG_ISO_SPEED, EXIF_TAG_RECOMMENDED_EXPOSURE_INDEX}) {
      if (const std::optional<std::uint32_t> value = Unsigned(inExif(exact), order)) {
        camera.isoSpeed = value;
        break;
      }
    }
  }
  camera.focalPlaneXResolution = Fraction(inExif(EXIF_TAG_FOCAL_PLANE_X_RESOLUTION), order);
  camera.focalPlaneYResolution = Fraction(inExif(EXIF_TAG_FOCAL_PLANE_Y_RESOLUTION), order);
  camera.focalPlaneResolutionUnit = Unsigned(inExif(EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT), order);
  camera.ambientTemperature = Fraction(inExif(kAmbientTemperature), order);
  camera.gpsLatitudeRef = Text(inGps(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF)));
  camera.gpsLatitude = Fractions3(inGps(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE)), order);
  camera.gpsLongitudeRef = Text(inGps(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF)));
  camera.gpsLongitude = Fractions3(inGps(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE)), order);
  camera.gpsAltitudeRef = Unsigned(inGps(static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE_REF)), order);
  camera.gpsAltitude = Fraction(inGps(static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE)), order);
}

}  // namespace

bool IsExifBlock(const unsigned char* data, std::size_t size) noexcept {
  return data != nullptr && size >= sizeof kExifHeader &&
         std::memcmp(data, kExifHeader, sizeof kExifHeader) == 0;
}

void ReadExifBlock(const unsigned char* data, std::size_t size, CameraData& camera) noexcept {
  camera = CameraData{};
  camera.hasExif = true;
  // A JPEG marker holds at most 65533 bytes; libexif reads no more either.
  if (size > 0xFFFF) size = 0xFFFF;
  try {
    LoadLog log{};
    LoadedBlock block;
    if (!block.Load(data, size, log)) {
      camera.unreadable = true;
      camera.problem = "out of memory";
      return;
    }
    if (block.Empty()) {
      camera.unreadable = true;
      camera.problem = log.damaged ? log.words : "no entries";
      return;
    }
    TakeValues(block, camera);
    if (log.damaged) camera.problem = log.words;
  } catch (...) {
    // Memory ran out for a text: the block counts as unreadable. (Both
    // texts are short enough to need no allocation.)
    camera = CameraData{};
    camera.hasExif = true;
    camera.unreadable = true;
    camera.problem = "out of memory";
  }
}

}  // namespace orvane
