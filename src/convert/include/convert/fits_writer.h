// Writes one channel of an image as a FITS file. The writer (fits_writer.cpp
// and its file driver) is the only place that calls CFITSIO.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/channels.h"
#include "convert/header_cards.h"
#include "convert/job.h"
#include "jpeg/image.h"
#include "platform/files.h"

namespace orvane {

/// Why a FITS file could not be written.
struct WriteFailure {
  /// The call that failed, as a "Fail" message names it: CFITSIO's
  /// "fits_create_file", "fits_create_img", "fits_write_img",
  /// "fits_update_key", "fits_write_key", "fits_write_comment",
  /// "fits_write_history" or "fits_close_file" (which also stands for the
  /// check that the closed file is whole), or the system's "rename" that
  /// gives the finished file its name.
  std::string operation;
  /// What CFITSIO and the system said.
  std::string why;
  /// errno of the system call that failed (ENOSPC, EACCES, ...); 0 when none did.
  int error = 0;
};

/// Writes FITS files, one at a time; one writer per thread. It keeps the
/// buffer in which the data is made, band by band, for all its files.
class FitsWriter {
 public:
  FitsWriter();
  ~FitsWriter();
  FitsWriter(const FitsWriter&) = delete;
  FitsWriter& operator=(const FitsWriter&) = delete;

  /// Writes channel `channel` of `image` as a FITS file at `path`: a
  /// two-axis image of the image's size in sample format `format`, bottom
  /// row first,
  /// with EXPOSURE (1500 unless `header` gives another value) and the cards
  /// of `header` after it. Any file of that path is replaced: the new file is
  /// written whole under a temporary name of its own (TemporaryFitsPath) and
  /// then renamed, so an earlier file stays whole until the new one is
  /// complete, a failed write leaves nothing behind, and writers at once
  /// never touch each other's files. Nothing on success.
  std::optional<WriteFailure> Write(const RgbImage& image, ChannelIndex channel,
                                    const std::string& path, const HeaderAdditions& header = {},
                                    SampleFormat format = SampleFormat::kUnsigned16);

 private:
  std::unique_ptr<std::uint16_t[]> band_;  // the values of one band of the data unit
};

/// Why no FITS file can be written into `folder` (a file can be neither made
/// nor removed there), with the system's words and error number; nothing
/// when one can. Leaves nothing behind.
std::optional<WriteFailure> CheckFolderIsWritable(const std::string& folder);

/// True when `path` is a regular file holding one complete FITS image as the
/// writer makes them: a two-axis image whose file is
/// exactly as long as its header and its data unit padded to whole
/// 2880-byte records, of sample format `format`; with `width` and `height`
/// above 0, of that size. Reads
/// the file's first bytes itself (a file that does not begin as a FITS file
/// does, a compressed one say, goes no further), then the header, never the
/// data.
bool FitsFileIsComplete(const std::string& path, std::int32_t width = 0, std::int32_t height = 0,
                        SampleFormat format = SampleFormat::kUnsigned16);

/// The header records (80 characters each, trailing blanks removed, END
/// left out) of the FITS file at `path` when it is one complete image as
/// FitsFileIsComplete says; nothing otherwise. Reads the header only.
std::optional<std::vector<std::string>> ReadCompleteFitsHeader(
    const std::string& path, std::int32_t width = 0, std::int32_t height = 0,
    SampleFormat format = SampleFormat::kUnsigned16);

/// The header records that the writer gives a file of `width` x `height`
/// pixels in `format` with `header`, as ReadCompleteFitsHeader reads them.
/// Throws std::runtime_error with CFITSIO's words when they cannot be made.
std::vector<std::string> WrittenHeader(const HeaderAdditions& header, SampleFormat format,
                                       std::int32_t width, std::int32_t height);

/// True when CFITSIO reads `text` as a date, or a date and a time, as it
/// (and fitsverify) read the value of a DATE card.
bool FitsReadsAsDate(std::string_view text);

/// True when CFITSIO was built thread-safe; otherwise runs convert one file
/// at a time whatever their options say.
bool FitsWriterIsThreadSafe();

}  // namespace orvane
