// A CFITSIO file driver for the files the converter writes, and for reading
// their headers back.
//
// CFITSIO's own disk driver writes through a stdio stream whose buffer is one
// file-system block and which is flushed at every seek; a 48 MB image then
// reaches the kernel in thousands of small writes, and those cost more than
// converting the values. This driver keeps a buffer of its own per open file
// and hands the kernel large contiguous writes instead. The bytes on disk are
// the same.
//
// Finished files are written behind: see SetWriteBehindThreshold.
//
// The file's path never passes through CFITSIO's file-name parser: CFITSIO is
// given a short name of digits that stands for the path, so a path holding
// '[', '(', '!' or "://" is created exactly as spelt. Every file is opened
// through src/platform, so a path is taken whole on every system (CFITSIO's
// own disk driver would read it in the system's code page on Windows).
#pragma once

#include <string>

namespace orvane::fits_output {

/// Stands for one file while it is being written or read. Construct it with
/// the file's path, create the FITS file (or open an existing one, read
/// only, with `Use::kRead`) with `CfitsioName()` in place of the path, and
/// keep this object alive until the file is closed or deleted.
class DriverFile {
 public:
  enum class Use { kCreate, kRead };

  /// Reserves a slot for the file at `path`; throws std::bad_alloc when
  /// memory runs out.
  explicit DriverFile(const std::string& path, Use use = Use::kCreate);
  ~DriverFile();
  DriverFile(const DriverFile&) = delete;
  DriverFile& operator=(const DriverFile&) = delete;

  /// The name to hand to fits_create_file; empty when no slot was free.
  const std::string& CfitsioName() const { return name_; }

  /// What the operating system said about the first failed call on this
  /// file ("No space left on device"), or empty when nothing failed.
  std::string SystemError() const;
  /// The errno of the first failed call on this file (ENOSPC, ...), or 0.
  int ErrorNumber() const;

 private:
  int slot_ = -1;     // index in the driver's table, -1 when none was free
  std::string name_;  // prefix and slot number
};

/// Finished files are written behind: handed to the kernel for writing at
/// once and dropped from the page cache a few files later (see the .cpp).
/// This sets how many bytes of output are first left to the kernel alone,
/// counted from now: 0 (the default) writes behind from the first file; tests
/// set a huge value to turn it off.
void SetWriteBehindThreshold(long long bytes);

/// With true, each file's data is flushed to the disk (fdatasync) before the
/// file is closed, and so before it takes its final name. Off by default;
/// the benchmark measures what it costs.
void SetFlushToDiskOnClose(bool flush);

}  // namespace orvane::fits_output
