// EXIF data for tests: real layouts written and read by exiftool, and small
// hand-made blocks whose offsets a test can bend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// False where the tests do not run exiftool: on Windows, where there is
/// none (the Windows build's camera data is compared byte for byte with the
/// Linux build's instead, by tests/cross/same_bytes.sh).
bool ExifToolRuns();

/// Runs exiftool with `args` (after -q -overwrite_original -m) on `path`,
/// writing the tags they set; "-TAG#=VALUE" writes a value as it is, which
/// exiftool would otherwise refuse (an impossible date). True on success.
bool WriteExifTags(const std::string& path, const std::vector<std::string>& args);

/// The same for several files in one run of exiftool (which takes a while
/// to start): each file with its own arguments.
bool WriteExifTags(const std::vector<std::pair<std::string, std::vector<std::string>>>& files);

/// What exiftool reads from `path`: tag name to value, numbers as numbers
/// (-n), for the tags named in `tags` (such as "DateTimeOriginal").
std::map<std::string, std::string> ReadExifTags(const std::string& path,
                                                const std::vector<std::string>& tags);

/// One IFD entry of a hand-made EXIF block.
struct ExifField {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;  ///< 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL
  std::uint32_t count = 0;
  std::vector<unsigned char> value;  ///< big-endian; more than 4 bytes go to the data area

  static ExifField Ascii(std::uint16_t tag, const std::string& text);  ///< NUL added
  static ExifField Short(std::uint16_t tag, std::uint16_t value);
  static ExifField Rational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator);
  static ExifField SignedRational(std::uint16_t tag, std::int32_t numerator,
                                  std::int32_t denominator);
  static ExifField Byte(std::uint16_t tag, std::uint8_t value);
  /// Several RATIONALs: numerator, denominator, numerator, ...
  static ExifField Rationals(std::uint16_t tag, const std::vector<std::uint32_t>& parts);
};

/// A hand-made big-endian EXIF block ("Exif\0\0", then the TIFF structure)
/// and where its parts lie, as offsets from the TIFF header (which starts at
/// byte 6), the way the block's own offsets count.
struct ExifBlock {
  std::vector<unsigned char> bytes;
  std::size_t ifd0 = 0;                          ///< IFD0
  std::size_t exifIfd = 0;                       ///< the Exif IFD
  std::size_t gpsIfd = 0;                        ///< the GPS IFD (0: none)
  std::size_t exifPointer = 0;                   ///< IFD0's entry that points to the Exif IFD
  std::size_t nextIfdLink = 0;                   ///< IFD0's link to the next IFD (0: none)
  std::map<std::uint16_t, std::size_t> entries;  ///< each field's entry, by tag

  /// Overwrites 4 bytes (big-endian) at `offset` from the TIFF header.
  void PutLong(std::size_t offset, std::uint32_t value);
};

/// Lays out IFD0 (`main`, then a pointer to the Exif IFD and, with `gps`, one
/// to the GPS IFD), the Exif IFD (`exif`) and the GPS IFD (`gps`), followed
/// by the values longer than 4 bytes.
ExifBlock MakeExifBlock(const std::vector<ExifField>& main, const std::vector<ExifField>& exif,
                        const std::vector<ExifField>& gps = {});

/// A block as a camera writes one: Make "Canon", Model "Canon EOS 600D",
/// DateTime; ExposureTime 1/4000, ISO 1600, DateTimeOriginal
/// "2024:03:09 22:14:05", FocalLength 50.
ExifBlock MakeCameraExifBlock();
