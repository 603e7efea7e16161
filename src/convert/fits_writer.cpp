// Writes one channel of an image as a FITS file through CFITSIO.
//
// A file is written completely under a hidden temporary name in its channel
// folder and then renamed over its final name, so that at every moment the
// final name holds either the earlier file or the complete new one: a run
// that is killed, or a disk that fills up, never leaves a cut-off FITS file
// or loses the file of an earlier run.
#include "convert/fits_writer.h"

#include <fitsio.h>
extern "C" {
#include <fitsio2.h>  // ffpbyt: writes bytes as they are
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "convert/output_paths.h"
#include "fits_file_driver.h"
#include "platform/files.h"
#include "platform/output_file.h"

namespace orvane {
namespace {

// CFITSIO's status and, when a system call failed, what the system said.
std::string StatusText(int status, const fits_output::DriverFile& output) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  std::string why = "CFITSIO status " + std::to_string(status) + ": " + text;
  const std::string system = output.SystemError();
  if (!system.empty()) why += " (" + system + ")";
  return why;
}

// Releases the handle of an unfinished file and deletes the file.
void Abandon(fitsfile* file, const std::string& temporaryPath) {
  int status = 0;
  if (fits_delete_file(file, &status) != 0) {
    platform::RemoveFile(temporaryPath);
  }
}

// Values in one band of the data unit: 91 FITS records (256 KiB), small
// enough to stay in the processor's second-level cache from being made to
// being copied by the kernel, and whole records, so that CFITSIO hands each
// band to the file driver in one piece.
constexpr std::size_t kBandValues = 2880 / 2 * 91;

// Writes the channel's data unit band by band: each band is made in FITS
// form in `band` (16-bit: big-endian, offset by 32768; 8-bit: the bytes as
// they are, half the size) and handed to CFITSIO as it is, to be written
// without conversion or copy.
bool WriteDataUnit(fitsfile* file, const RgbImage& image, ChannelIndex channel, SampleFormat format,
                   std::uint16_t* band, int* status) {
  LONGLONG headerStart = 0;
  LONGLONG dataStart = 0;
  LONGLONG dataEnd = 0;
  if (fits_set_hdustruc(file, status) != 0 ||
      fits_get_hduaddrll(file, &headerStart, &dataStart, &dataEnd, status) != 0 ||
      ffmbyt(file, dataStart, IGNORE_EOF, status) != 0) {
    return false;
  }
  const std::size_t total = image.pixelCount();
  const std::size_t bytesPerValue = format == SampleFormat::kBytes ? 1 : 2;
  for (std::size_t first = 0; first < total; first += kBandValues) {
    const std::size_t count = std::min(total - first, kBandValues);
    if (bytesPerValue == 1) {
      FillFitsBytes(reinterpret_cast<std::uint8_t*>(band), image, channel, first, count);
    } else {
      FillFitsData(band, image, channel, first, count);
    }
    if (ffpbyt(file, static_cast<LONGLONG>(count * bytesPerValue), band, status) != 0) return false;
  }
  return true;
}

// Writes EXPOSURE and the cards that follow it, each with CFITSIO's routine
// for its kind. Returns the name of the call that failed, or null.
const char* WriteHeaderCards(fitsfile* file, const HeaderAdditions& additions, int* status) {
  char exposureKey[] = "EXPOSURE";
  char exposureComment[] = "Total Exposure Time";
  if (additions.exposure) {
    double exposure = *additions.exposure;
    if (fits_update_key(file, TDOUBLE, exposureKey, &exposure, exposureComment, status) != 0) {
      return "fits_update_key";
    }
  } else {
    long exposure = 1500;
    if (fits_update_key(file, TLONG, exposureKey, &exposure, exposureComment, status) != 0) {
      return "fits_update_key";
    }
  }
  for (const HeaderCard& card : additions.cards) {
    const char* comment = card.comment.empty() ? nullptr : card.comment.c_str();
    switch (card.kind) {
      case HeaderCard::Kind::kInteger: {
        LONGLONG value = card.integer;
        fits_write_key(file, TLONGLONG, card.key.c_str(), &value, comment, status);
        break;
      }
      case HeaderCard::Kind::kReal: {
        double value = card.real;
        fits_write_key(file, TDOUBLE, card.key.c_str(), &value, comment, status);
        break;
      }
      case HeaderCard::Kind::kLogical: {
        int value = card.logical ? 1 : 0;
        fits_write_key(file, TLOGICAL, card.key.c_str(), &value, comment, status);
        break;
      }
      case HeaderCard::Kind::kString:
        fits_write_key(file, TSTRING, card.key.c_str(), const_cast<char*>(card.text.c_str()),
                       comment, status);
        break;
      // An empty text is a card of its keyword and blanks, which
      // fits_write_comment and fits_write_history would leave out.
      case HeaderCard::Kind::kComment:
        if (card.text.empty() ? fits_write_record(file, "COMMENT", status) != 0
                              : fits_write_comment(file, card.text.c_str(), status) != 0) {
          return "fits_write_comment";
        }
        break;
      case HeaderCard::Kind::kHistory:
        if (card.text.empty() ? fits_write_record(file, "HISTORY", status) != 0
                              : fits_write_history(file, card.text.c_str(), status) != 0) {
          return "fits_write_history";
        }
        break;
    }
    if (*status != 0) return "fits_write_key";
  }
  return nullptr;
}

// The records of a header as the writer makes it, written into a file in
// memory exactly as into a file on disk; `fromExposure` keeps only those
// from EXPOSURE on.
std::vector<std::string> MadeHeader(const HeaderAdditions& additions, SampleFormat format,
                                    std::int32_t width, std::int32_t height, bool fromExposure) {
  fitsfile* file = nullptr;
  int status = 0;
  long axes[2] = {width, height};
  int before = 0;
  std::vector<std::string> images;
  auto failed = [&](const char* operation) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    int ignored = 0;
    if (file != nullptr) fits_close_file(file, &ignored);
    return std::runtime_error(std::string(operation) + ": CFITSIO status " +
                              std::to_string(status) + ": " + text);
  };
  if (fits_create_file(&file, "mem://", &status) != 0) throw failed("fits_create_file");
  if (fits_create_img(file, format == SampleFormat::kBytes ? BYTE_IMG : USHORT_IMG, 2, axes,
                      &status) != 0 ||
      fits_get_hdrspace(file, &before, nullptr, &status) != 0) {
    throw failed("fits_create_img");
  }
  if (const char* operation = WriteHeaderCards(file, additions, &status)) throw failed(operation);
  int after = 0;
  if (fits_get_hdrspace(file, &after, nullptr, &status) != 0) throw failed("fits_get_hdrspace");
  for (int i = fromExposure ? before + 1 : 1; i <= after; ++i) {
    char card[FLEN_CARD] = {};
    if (fits_read_record(file, i, card, &status) != 0) throw failed("fits_read_record");
    std::string image = card;
    image.erase(image.find_last_not_of(' ') + 1);
    images.push_back(std::move(image));
  }
  int ignored = 0;
  fits_close_file(file, &ignored);
  return images;
}

}  // namespace

std::vector<std::string> HeaderCardImages(const HeaderAdditions& additions) {
  return MadeHeader(additions, SampleFormat::kUnsigned16, 1, 1, true);
}

std::vector<std::string> WrittenHeader(const HeaderAdditions& header, SampleFormat format,
                                       std::int32_t width, std::int32_t height) {
  return MadeHeader(header, format, width, height, false);
}

bool FitsReadsAsDate(std::string_view text) {
  std::string copy(text);
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  double second = 0.0;
  int status = 0;
  // What the reading leaves on CFITSIO's message stack is not wanted.
  fits_write_errmark();
  fits_str2time(copy.data(), &year, &month, &day, &hour, &minute, &second, &status);
  fits_clear_errmark();
  return status == 0;
}

bool FitsWriterIsThreadSafe() { return fits_is_reentrant() != 0; }

FitsWriter::FitsWriter() = default;
FitsWriter::~FitsWriter() = default;

std::optional<WriteFailure> FitsWriter::Write(const RgbImage& image, ChannelIndex channel,
                                              const std::string& path,
                                              const HeaderAdditions& header, SampleFormat format) {
  // A folder where the file belongs could never be replaced by it.
  if (platform::IsFolder(path)) {
    return WriteFailure{"fits_create_file", "a folder of that name is in the way", EISDIR};
  }
  if (!band_) band_ = std::make_unique_for_overwrite<std::uint16_t[]>(kBandValues);
  // A name of this writer's own: no other writer, of this run or another,
  // ever opens it.
  const std::string temporaryPath = TemporaryFitsPath(path);

  fitsfile* file = nullptr;
  int status = 0;
  // CFITSIO creates the file through the converter's own driver, under a
  // name of digits that stands for the temporary path: the path is used
  // exactly as spelt (no extended file-name syntax) and written in large
  // pieces.
  fits_output::DriverFile output(temporaryPath);
  auto failed = [&](const char* operation) {
    return WriteFailure{operation, StatusText(status, output), output.ErrorNumber()};
  };
  if (output.CfitsioName().empty())
    return WriteFailure{"fits_create_file", output.SystemError(), 0};
  if (fits_create_file(&file, output.CfitsioName().c_str(), &status) != 0) {
    return failed("fits_create_file");
  }
  long axes[2] = {image.width(), image.height()};
  if (fits_create_img(file, format == SampleFormat::kBytes ? BYTE_IMG : USHORT_IMG, 2, axes,
                      &status) != 0) {
    Abandon(file, temporaryPath);
    return failed("fits_create_img");
  }
  // The whole header before the data unit: however many records the cards
  // take, the data is then written once, in its place.
  if (const char* operation = WriteHeaderCards(file, header, &status)) {
    Abandon(file, temporaryPath);
    return failed(operation);
  }
  if (!WriteDataUnit(file, image, channel, format, band_.get(), &status)) {
    Abandon(file, temporaryPath);
    return failed("fits_write_img");
  }
  // Where the file must end: the end of the padded data unit.
  LONGLONG headerStart = 0;
  LONGLONG dataStart = 0;
  LONGLONG dataEnd = 0;
  if (fits_get_hduaddrll(file, &headerStart, &dataStart, &dataEnd, &status) != 0) {
    Abandon(file, temporaryPath);
    return failed("fits_close_file");
  }
  if (fits_close_file(file, &status) != 0) {
    // The library has released the handle; the file on disk may be incomplete.
    platform::RemoveFile(temporaryPath);
    return failed("fits_close_file");
  }
  // A last check that the whole file reached the disk: a file shorter than
  // its data unit is a failed write that went unreported.
  platform::FileStamp written;
  if (!platform::GetFileStamp(temporaryPath, written)) {
    const int error = errno;
    platform::RemoveFile(temporaryPath);
    return WriteFailure{"fits_close_file",
                        "the file written is not there any more: " + platform::ErrorText(error),
                        error};
  }
  if (written.size != dataEnd) {
    platform::RemoveFile(temporaryPath);
    return WriteFailure{"fits_close_file",
                        std::to_string(written.size) + " of " +
                            std::to_string(static_cast<long long>(dataEnd)) +
                            " bytes on disk (disk full?)",
                        0};
  }
  // The complete file takes the place of the earlier one in one step.
  if (const int error = platform::RenameOver(temporaryPath, path); error != 0) {
    platform::RemoveFile(temporaryPath);
    return WriteFailure{"rename", "cannot replace the file: " + platform::ErrorText(error), error};
  }
  return std::nullopt;
}

std::optional<WriteFailure> CheckFolderIsWritable(const std::string& folder) {
  const std::string probe = TemporaryFitsPath(folder + "/probe");
  platform::FileHandle file = platform::kNoFile;
  if (const int error = platform::CreateNewFile(probe, file); error != 0) {
    return WriteFailure{"fits_create_file", platform::ErrorText(error), error};
  }
  platform::CloseFile(file);
  if (!platform::RemoveFile(probe)) {
    const int error = errno;
    return WriteFailure{"fits_close_file", "cannot remove a file: " + platform::ErrorText(error),
                        error};
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> ReadCompleteFitsHeader(const std::string& path,
                                                               std::int32_t width,
                                                               std::int32_t height,
                                                               SampleFormat format) {
  // A regular file only: a folder, a pipe or a device in its place is not
  // output, and opening a pipe could wait for ever.
  platform::FileStamp stamp;
  if (!platform::GetFileStamp(path, stamp)) return std::nullopt;
  // The first card, read here: CFITSIO would open a compressed file (or one
  // it takes for a URL) by unpacking it whole.
  {
    std::FILE* opened = platform::OpenForReading(path);
    if (opened == nullptr) return std::nullopt;
    char first[30] = {};
    const std::size_t got = std::fread(first, 1, sizeof first, opened);
    std::fclose(opened);
    if (got != sizeof first ||
        std::memcmp(first, "SIMPLE  =                    T", sizeof first) != 0) {
      return std::nullopt;
    }
  }
  fitsfile* file = nullptr;
  int status = 0;
  // Through the converter's driver, which takes the path as spelt, without
  // CFITSIO's extended file-name syntax ('[', '(', '!').
  fits_output::DriverFile input(path, fits_output::DriverFile::Use::kRead);
  if (input.CfitsioName().empty() ||
      fits_open_file(&file, input.CfitsioName().c_str(), READONLY, &status) != 0) {
    fits_clear_errmsg();
    return std::nullopt;
  }
  int fileBitpix = 0;
  int axisCount = 0;
  long axes[2] = {0, 0};
  LONGLONG headerStart = 0;
  LONGLONG dataStart = 0;
  LONGLONG dataEnd = 0;  // the end of the data unit, padded to whole records
  int records = 0;
  fits_get_img_param(file, 2, &fileBitpix, &axisCount, axes, &status);
  fits_get_hduaddrll(file, &headerStart, &dataStart, &dataEnd, &status);
  fits_get_hdrspace(file, &records, nullptr, &status);
  const bool sized = width <= 0 || height <= 0 || (axes[0] == width && axes[1] == height);
  const int wanted = format == SampleFormat::kBytes ? BYTE_IMG : SHORT_IMG;
  const bool complete = status == 0 && fileBitpix == wanted && axisCount == 2 && sized &&
                        headerStart == 0 && dataEnd == stamp.size;
  std::optional<std::vector<std::string>> header;
  if (complete) {
    header.emplace();
    for (int i = 1; i <= records && status == 0; ++i) {
      char card[FLEN_CARD] = {};
      if (fits_read_record(file, i, card, &status) != 0) break;
      std::string image = card;
      image.erase(image.find_last_not_of(' ') + 1);
      header->push_back(std::move(image));
    }
    if (status != 0) header.reset();
  }
  int closeStatus = 0;
  fits_close_file(file, &closeStatus);
  if (status != 0 || closeStatus != 0) fits_clear_errmsg();
  return header;
}

bool FitsFileIsComplete(const std::string& path, std::int32_t width, std::int32_t height,
                        SampleFormat format) {
  return ReadCompleteFitsHeader(path, width, height, format).has_value();
}

}  // namespace orvane
