/*
 * Reads FITS files back through CFITSIO and judges them with fitsverify. ReadFits gathers the
 * cards, shape, pixels and exposure of the HDU it opens on, and CardKeywords works on the cards it
 * collected. ReadFitsKey opens the file anew for a single keyword. CFITSIO calls share a running
 * status, so a lookup that may fail harmlessly needs a status of its own.
 */
#include "support/fits_reader.h"
#include "support/scratch_folder.h"

#include <fitsio.h>

#include <array>
#include <cstdio>
#include <filesystem>

FitsContents ReadFits(const std::string& path) {
  FitsContents contents;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) contents.fileSize = static_cast<decltype(contents.fileSize)>(size);
  fitsfile* file = nullptr;
  int status = 0;
  // Captures by reference, so the text describes the status at the moment of failure. What was
  // read before that stays in the returned copy, and ok is not set.
  auto fail = [&]() {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    contents.error = text;
    int ignored = 0;
    if (file != nullptr) fits_close_file(file, &ignored);
    return contents;
  };
  // The diskfile variant takes the name literally, so brackets in a path are not parsed as CFITSIO
  // filters.
  if (fits_open_diskfile(&file, path.c_str(), READONLY, &status) != 0) return fail();
  if (fits_get_num_hdus(file, &contents.hduCount, &status) != 0) return fail();
  int cardCount = 0;
  if (fits_get_hdrspace(file, &cardCount, nullptr, &status) != 0) return fail();
  // CFITSIO numbers header records from 1, and the count leaves out the END card.
  for (int i = 1; i <= cardCount; ++i) {
    char card[FLEN_CARD] = {};
    if (fits_read_record(file, i, card, &status) != 0) return fail();
    contents.cards.emplace_back(card);
  }
  int naxis = 0;
  if (fits_get_img_equivtype(file, &contents.bitpix, &status) != 0) return fail();
  if (fits_read_key(file, TINT, "BITPIX", &contents.bitpix, nullptr, &status) != 0) return fail();
  if (fits_get_img_dim(file, &naxis, &status) != 0) return fail();
  contents.axes.resize(static_cast<std::size_t>(naxis));
  if (naxis > 0 && fits_get_img_size(file, naxis, contents.axes.data(), &status) != 0)
    return fail();
  // Without axes there are no pixels, so the product must not start at 1 then. Axes 3 and 2 give
  // 6; an axis of 0 gives 0 and skips the read.
  long count = naxis > 0 ? 1 : 0;
  for (long axis : contents.axes) count *= axis;
  contents.data.resize(static_cast<std::size_t>(count));
  if (count > 0) {
    int anyNull = 0;
    if (fits_read_img(file, TUSHORT, 1, count, nullptr, contents.data.data(), &anyNull, &status) !=
        0) {
      return fail();
    }
  }
  char comment[FLEN_COMMENT] = {};
  // A missing EXPOSURE is no error: the separate status keeps it from making the close below fail.
  int keyStatus = 0;
  long exposure = 0;
  if (fits_read_key(file, TLONG, "EXPOSURE", &exposure, comment, &keyStatus) == 0) {
    contents.exposure = exposure;
    contents.exposureComment = comment;
  }
  if (fits_close_file(file, &status) != 0) return fail();
  contents.ok = true;
  return contents;
}

std::vector<std::string> CardKeywords(const FitsContents& contents) {
  std::vector<std::string> names;
  for (const std::string& card : contents.cards) {
    // A keyword fills the first 8 columns, padded with blanks: "NAXIS1  =" gives "NAXIS1". A blank
    // card gives an empty name, which is kept so that names and cards share indexes.
    std::string name = card.substr(0, 8);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    names.push_back(name);
  }
  return names;
}

FitsKey ReadFitsKey(const std::string& path, const std::string& key) {
  FitsKey result;
  fitsfile* file = nullptr;
  int status = 0;
  // A file that cannot be opened gives the same result as an absent keyword.
  if (fits_open_diskfile(&file, path.c_str(), READONLY, &status) != 0) return result;
  char value[FLEN_VALUE] = {};
  char comment[FLEN_COMMENT] = {};
  if (fits_read_keyword(file, key.c_str(), value, comment, &status) == 0) {
    result.found = true;
    result.value = value;
    result.comment = comment;
    // The raw value of a string keeps its quotes and padding; reading it again as TSTRING turns
    // 'Light   ' into Light. Other values stay spelt as in the header.
    if (value[0] == '\'') {
      char text[FLEN_VALUE] = {};
      fits_read_key(file, TSTRING, key.c_str(), text, nullptr, &status);
      result.value = text;
    }
  }
  int ignored = 0;
  fits_close_file(file, &ignored);
  return result;
}

bool ParseFitsTime(const std::string& text, FitsTime& time) {
  int status = 0;
  std::string copy = text;
  return fits_str2time(copy.data(), &time.year, &time.month, &time.day, &time.hour, &time.minute,
                       &time.second, &status) == 0;
}

bool FitsVerifyRuns() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

bool FitsVerifyClean(const std::string& path, std::string* report) {
#ifdef _WIN32
  // No fitsverify for Windows: the Windows build's FITS files are compared
  // byte for byte with the Linux build's, which fitsverify checks
  // (tests/cross/same_bytes.sh).
  if (report != nullptr) *report = "fitsverify is not run on Windows";
  return ReadFits(path).error.empty();
#else
  // fitsverify reads its arguments with CFITSIO's extended file-name syntax,
  // so a name holding brackets, parentheses, '!' or the like is checked as a
  // copy with a plain name.
  std::string checked = path;
  std::string linkFolder;
  // The length test must come before compare, since size() - 4 would wrap round for a shorter
  // path. "m31.fits" is copied too, as its last four characters are "fits".
  if (path.find_first_of("[]()!'\"$`\\ ") != std::string::npos || path.size() < 4 ||
      path.compare(path.size() - 4, 4, ".fit") != 0) {
    try {
      linkFolder = MakeTemporaryFolder("orvane-verify-");
    } catch (const std::exception&) {
      return false;
    }
    checked = linkFolder + "/checked.fit";
    std::error_code ec;
    std::filesystem::copy_file(path, checked, ec);
    if (ec) {
      std::filesystem::remove_all(linkFolder, ec);
      return false;
    }
  }
  const std::string command = "fitsverify '" + checked + "' 2>&1";
  std::string output;
  // Stays -1 when popen fails, so the result is then false with an empty report.
  int status = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    status = ::pclose(pipe);
  }
  if (!linkFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(linkFolder, ec);
  }
  if (report != nullptr) *report = output;
  // Both the exit status and the summary line must agree, so a file with warnings alone is also
  // refused.
  return status == 0 && output.find("**** Verification found 0 warning(s) and 0 error(s). ****") !=
                            std::string::npos;
#endif
}
