// Reads FITS files back for checks, and runs fitsverify on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// What a FITS file holds, as CFITSIO reads it.
struct FitsContents {
  bool ok = false;                  ///< the file could be read
  std::string error;                ///< CFITSIO's words when not ok
  int hduCount = 0;                 ///< number of header-data units
  int bitpix = 0;                   ///< BITPIX as stored
  std::vector<long> axes;           ///< NAXISn values
  std::vector<std::string> cards;   ///< the primary header's cards, in order (80 chars each)
  std::vector<std::uint16_t> data;  ///< the values with BZERO applied, NAXIS1 fastest
  long exposure = -1;               ///< EXPOSURE, or -1 when absent
  std::string exposureComment;      ///< its comment
  long long fileSize = 0;           ///< bytes on disk
};

/// Reads the primary image of `path`.
FitsContents ReadFits(const std::string& path);

/// Keyword names of the header cards, in order ("COMMENT" for comment cards).
std::vector<std::string> CardKeywords(const FitsContents& contents);

/// A header card's value as CFITSIO reads it: the text of a number or logical
/// as written, a string without its quotes and trailing blanks.
struct FitsKey {
  bool found = false;
  std::string value;
  std::string comment;
};

/// Reads `key` of the primary header of `path`.
FitsKey ReadFitsKey(const std::string& path, const std::string& key);

/// A date and time as CFITSIO reads it (fits_str2time).
struct FitsTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
};

/// True when CFITSIO reads `text` as a valid FITS date and time.
bool ParseFitsTime(const std::string& text, FitsTime& time);

/// Runs fitsverify on `path`; true when it reports no error and no warning.
/// `report` receives its output. Where fitsverify does not run (Windows:
/// FitsVerifyRuns()), true when CFITSIO reads the whole file back; the
/// Windows build's files are checked by comparing them byte for byte with
/// the Linux build's (tests/cross).
bool FitsVerifyClean(const std::string& path, std::string* report = nullptr);

/// False where FitsVerifyClean cannot run fitsverify (Windows).
bool FitsVerifyRuns();
