// Writes one channel of an image as a FITS file. The writer (fits_writer.cpp
// and its file driver) is the only place that calls CFITSIO.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert/channels.h"
#include "convert/header_cards.h"
#include "jpeg/image.h"

namespace orvane {

/// Why a FITS file could not be written.
struct WriteFailure {
  /// The library call that failed, as the "Fail" box names it:
  /// "fits_create_file", "fits_create_img", "fits_write_img",
  /// "fits_update_key", "fits_write_key", "fits_write_comment",
  /// "fits_write_history" or "fits_close_file".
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
  /// two-axis unsigned 16-bit image of the image's size, bottom row first,
  /// with EXPOSURE (1500 unless `header` gives another value) and the cards
  /// of `header` after it. Any file of that path is replaced: the new file is
  /// written whole under its temporary name (TemporaryFitsPath) and then
  /// renamed, so an earlier file stays whole until the new one is complete,
  /// and a failed write leaves nothing behind. Nothing on success.
  std::optional<WriteFailure> Write(const RgbImage& image, ChannelIndex channel,
                                    const std::string& path, const HeaderAdditions& header = {});

 private:
  std::unique_ptr<std::uint16_t[]> band_;  // the values of one band of the data unit
};

/// True when `path` is a regular file holding one complete FITS image as the
/// writer makes them: a two-axis 16-bit image whose file is exactly as long
/// as its header and its data unit padded to whole 2880-byte records. Reads
/// the header only, never the data.
bool FitsFileIsComplete(const std::string& path);

/// True when CFITSIO was built thread-safe; otherwise runs convert one file
/// at a time whatever their options say.
bool FitsWriterIsThreadSafe();

}  // namespace orvane
