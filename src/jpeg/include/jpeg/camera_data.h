// What a photo's EXIF block says about how it was taken: the values a FITS
// header can use, read with libexif.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

/// A rational number as EXIF stores it (signed, so that a negative
/// SRATIONAL keeps its sign).
namespace orvane {

struct ExifFraction {
  std::int64_t numerator = 0;
  std::int64_t denominator = 0;
};

/// The values of one photo's EXIF block. Each is empty when the block does
/// not hold it; texts are as stored, up to their first NUL, padding included.
struct CameraData {
  bool hasExif = false;  ///< the file holds an EXIF block
  /// Why the block could not be read, in full ("unreadable") or in part
  /// ("damaged"), in libexif's words; empty when it was read as it is.
  std::string problem;
  bool unreadable = false;  ///< nothing at all could be read from the block

  std::optional<std::string> make;                ///< Make (IFD0)
  std::optional<std::string> model;               ///< Model (IFD0)
  std::optional<std::string> dateTimeOriginal;    ///< DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"
  std::optional<std::string> subSecTimeOriginal;  ///< SubSecTimeOriginal, digits after the point
  std::optional<std::string> offsetTimeOriginal;  ///< OffsetTimeOriginal, "+HH:MM" (EXIF 2.31)
  std::optional<std::string> dateTime;            ///< DateTime (IFD0), the file's last change
  std::optional<std::string> subSecTime;          ///< SubSecTime
  std::optional<std::string> offsetTime;          ///< OffsetTime
  /// ExposureTime in seconds: the Exif IFD's, else IFD0's (where all-sky
  /// cameras write it); the other values are looked for the same way.
  std::optional<ExifFraction> exposureTime;
  std::optional<ExifFraction> focalLength;  ///< FocalLength in millimetres
  /// ISO sensitivity: PhotographicSensitivity (ISOSpeedRatings), or ISOSpeed
  /// or RecommendedExposureIndex where the first says 65535 ("more").
  std::optional<std::uint32_t> isoSpeed;

  /// FocalPlaneXResolution and FocalPlaneYResolution: pixels per unit of
  /// FocalPlaneResolutionUnit (2 inch, 3 cm, 4 mm, 5 micrometre; 1 none).
  std::optional<ExifFraction> focalPlaneXResolution;
  std::optional<ExifFraction> focalPlaneYResolution;
  std::optional<std::uint32_t> focalPlaneResolutionUnit;
  /// AmbientTemperature (0x9400) in degrees Celsius.
  std::optional<ExifFraction> ambientTemperature;

  /// The GPS IFD's position: each coordinate as degrees, minutes and
  /// seconds, its reference "N" or "S", "E" or "W" (as stored); the altitude
  /// in metres, its reference 0 above sea level, 1 below.
  std::optional<std::string> gpsLatitudeRef;
  std::optional<std::array<ExifFraction, 3>> gpsLatitude;
  std::optional<std::string> gpsLongitudeRef;
  std::optional<std::array<ExifFraction, 3>> gpsLongitude;
  std::optional<std::uint32_t> gpsAltitudeRef;
  std::optional<ExifFraction> gpsAltitude;
};

/// Reads the EXIF block `data` of `size` bytes (the contents of an APP1
/// marker, starting with "Exif\0\0") into `camera`, which it first clears.
/// Never throws and never reads outside the block; a block that is broken in
/// part gives what could be read of it, with `problem` saying what was not.
void ReadExifBlock(const unsigned char* data, std::size_t size, CameraData& camera) noexcept;

/// True when an APP1 marker's contents are an EXIF block ("Exif\0\0" first).
bool IsExifBlock(const unsigned char* data, std::size_t size) noexcept;

}  // namespace orvane
