// Cards added to a FITS file's header after EXPOSURE: the camera's (from the
// photo's EXIF block) and the observer's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct CameraData;

/// One header card, written with CFITSIO's routine for its kind.
struct HeaderCard {
  enum class Kind {
    kInteger,  ///< `integer`
    kReal,     ///< `real`
    kLogical,  ///< `logical`: T or F
    kString,   ///< `text`, a quoted string
    kComment,  ///< a COMMENT card holding `text`
    kHistory,  ///< a HISTORY card holding `text`
  };
  Kind kind = Kind::kString;
  std::string key;  ///< the keyword, upper case; COMMENT or HISTORY for those kinds
  long long integer = 0;
  double real = 0.0;
  bool logical = false;
  std::string text;
  std::string comment;  ///< the card's comment (not for kComment and kHistory)
};

/// What one FITS file's header gets beyond the cards every file has.
struct HeaderAdditions {
  /// EXPOSURE's value when it is not 1500 (the photo's exposure in seconds).
  std::optional<double> exposure;
  /// Cards written after EXPOSURE, in this order.
  std::vector<HeaderCard> cards;

  /// True when the header is the one every file has.
  bool Empty() const { return !exposure && cards.empty(); }
};

/// How the camera's cards are made.
struct CameraCardSettings {
  /// The camera clock's offset from UTC in minutes (east positive), used for
  /// photos that do not state their own; without it, such photos get no
  /// DATE-OBS.
  std::optional<int> utcOffsetMinutes;
  /// The program and its version, named in the HISTORY card.
  std::string program;
};

/// The camera's cards for one photo.
struct CameraCards {
  HeaderAdditions header;    ///< EXPOSURE's value and the cards, in their order
  bool noUtcOffset = false;  ///< a date and time, but no offset to make it UTC: no DATE-OBS
  std::string problem;       ///< the one message about the photo's camera data, or empty
};

/// Keywords of the camera's cards, in the order they are written (HISTORY,
/// which may repeat, not included).
const std::vector<std::string>& CameraKeywords();

/// True when the converter writes `key` into every file itself (SIMPLE,
/// BITPIX, NAXIS, NAXISn, EXTEND, BZERO, BSCALE, END, EXPOSURE), or, with
/// `cameraData`, among the camera's cards.
bool IsWrittenByConverter(const std::string& key, bool cameraData);

/// Makes the camera's cards from a photo's EXIF values: DATE-OBS, EXPTIME
/// (and EXPOSURE's value), ISOSPEED, INSTRUME, FOCALLEN, XPIXSZ, YPIXSZ,
/// SITELAT, SITELONG, SITEELEV, AMB-TEMP, each only where the photo has the
/// value, and a HISTORY card naming `fileName` and the program.
CameraCards MakeCameraCards(const CameraData& camera, const std::string& fileName,
                            const CameraCardSettings& settings);

/// Reads "+HH:MM" or "-HH:MM" (hours 00 to 23, minutes 00 to 59) as minutes
/// east of UTC; empty when `text` is anything else.
std::optional<int> ParseUtcOffset(const std::string& text);

/// The header cards of `additions` as CFITSIO writes them, from EXPOSURE on:
/// 80 characters each, trailing blanks removed. Throws std::runtime_error
/// with CFITSIO's words when a card cannot be made.
std::vector<std::string> HeaderCardImages(const HeaderAdditions& additions);

}  // namespace orvane
