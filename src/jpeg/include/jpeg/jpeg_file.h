// The JPEG decoder: turns one JPEG file into the current image, a packed
// 8-bit RGB buffer stored bottom row first.
#pragma once

#include <cstdint>
#include <string>

struct CameraData;

/// The image decoded last. Empty (null, 0, 0) at start and after a failed load.
struct CurrentImageData {
  std::int32_t width = 0;            ///< pixels per row
  std::int32_t height = 0;           ///< rows
  unsigned char* pixels = nullptr;   ///< width x height x 3 bytes, R G B, bottom row first
};

/// The current image of the calling thread; written only by LoadCurrentImage.
/// A conversion runs on one thread, so it sees exactly one current image;
/// parallel conversions each have their own. Constant-initialised, so that
/// reading it needs no per-thread initialisation check.
extern constinit thread_local CurrentImageData CurrentImage;

/// Largest number of pixels a file may declare (16383 x 16383); larger files
/// are refused right after their header is read.
inline constexpr std::uint64_t kMaxDecodedPixels = 16383ULL * 16383ULL;
/// Largest number of scans a progressive file may have.
inline constexpr int kMaxProgressiveScans = 500;

/// Releases the previous image, decodes `path` into CurrentImage and turns it
/// bottom row first. Every failure is shown as a message and leaves the
/// current image empty. With `camera`, the file's EXIF block is read as well
/// (see JpegFile::DecodeToRgb); without, it is not even kept.
void LoadCurrentImage(const std::string& path, CameraData* camera = nullptr);

/// Reads the header of the JPEG file at `path` and the EXIF block in it,
/// decoding no pixels and showing nothing. False, with `camera.problem`
/// saying why, when the file cannot be read as a JPEG file.
bool ReadCameraData(const std::string& path, CameraData& camera);

/// Releases the current image's buffer and leaves it empty.
void ReleaseCurrentImage();

/// Static decoding operations over libjpeg.
class JpegFile {
 public:
  JpegFile() = delete;

  /// Order of the rows in a decoded buffer.
  enum class RowOrder {
    kTopFirst,     ///< as the file stores them
    kBottomFirst,  ///< as a FITS image stores them
  };

  /// Decodes `path` into a new buffer of width x height x 3 bytes, top row
  /// first unless asked otherwise; null (with width and height 0) after
  /// showing a message on failure. Release the buffer with ReleasePixels.
  /// With `camera`, the first EXIF block of the file is read into it on the
  /// way (cleared first; a file without one leaves it empty); a broken block
  /// never makes the decode fail.
  static unsigned char* DecodeToRgb(const std::string& path, std::int32_t& width,
                                    std::int32_t& height, RowOrder order = RowOrder::kTopFirst,
                                    CameraData* camera = nullptr);

  /// Copies one decoded RGB row into row `rowIndex` of `pixels`.
  static void CopyRgbRow(const unsigned char* row, std::int32_t width, unsigned char* pixels,
                         std::int32_t rowIndex);

  /// Writes each grey sample of `row` three times into row `rowIndex` of `pixels`.
  static void ExpandGrayRow(const unsigned char* row, std::int32_t width, unsigned char* pixels,
                            std::int32_t rowIndex);

  /// Converts one row of inverted CMYK samples, as libjpeg delivers Adobe
  /// CMYK and YCCK files, to RGB: R = round(C x K / 255), and so on.
  static void ConvertCmykRow(const unsigned char* row, std::int32_t width, unsigned char* pixels,
                             std::int32_t rowIndex);

  /// Reverses the order of `rowCount` rows of `rowBytes` bytes in place.
  /// False when pixels is null or a temporary row cannot be allocated.
  static bool FlipRows(unsigned char* pixels, std::uint32_t rowBytes, std::uint32_t rowCount);

  /// Allocates a pixel buffer of `bytes` bytes; null when memory runs out.
  static unsigned char* AllocatePixels(std::uint64_t bytes);
  /// Releases a buffer from AllocatePixels (null is allowed).
  static void ReleasePixels(unsigned char* pixels);
};
