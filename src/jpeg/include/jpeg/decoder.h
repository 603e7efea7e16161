// The JPEG decoder: one JPEG file into an RGB image, bottom row first, with
// the photo's camera data and what went wrong, all handed back as values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/camera_data.h"
#include "jpeg/image.h"
#include "platform/files.h"

namespace orvane {

/// Largest number of pixels a file may declare (16383 x 16383); larger files
/// are refused right after their header is read.
inline constexpr std::uint64_t kMaxDecodedPixels = 16383ULL * 16383ULL;
/// Largest number of scans a progressive file may have.
inline constexpr int kMaxProgressiveScans = 500;

/// What the decoder says about a file.
struct DecoderMessage {
  enum class Kind {
    kCannotOpen,   ///< the file could not be opened
    kWarning,      ///< the JPEG library warned about the file and went on
    kFatal,        ///< the JPEG library gave up on the file
    kOutOfMemory,  ///< memory for the image ran out
    kChanged,      ///< the file changed while it was read
    kStillChanging,  ///< the file was written to again moments before it was read again
  };
  Kind kind = Kind::kWarning;
  /// The JPEG library's words for kWarning and kFatal ("Premature end of
  /// JPEG file"); the system's words for kCannotOpen; empty otherwise.
  std::string text;
  bool operator==(const DecoderMessage&) const = default;
};

/// What decoding one file gave.
struct DecodedPhoto {
  /// The picture, bottom row first; empty when the file could not be decoded.
  RgbImage image;
  /// The first EXIF block of the file, when asked for (empty without one; a
  /// broken block never makes the decode fail).
  CameraData camera;
  /// What went wrong, in the order it arose: at most one library warning
  /// (the first that cost image data, else the first), then, for a file that
  /// gave no image, the reason; for a file that changed while it was read,
  /// only that.
  std::vector<DecoderMessage> messages;
  /// The file as it was decoded: its size and modification time, the same
  /// before and after the decode.
  platform::FileStamp source;
  /// Image data was missing and the library made up rows in its place: the
  /// file ends before its image does ("Premature end of JPEG file"), or a
  /// segment of its data is cut or damaged ("Corrupt JPEG data: premature
  /// end of data segment", a bad Huffman code, a lost restart marker). The
  /// image is whole in size, its missing rows as the library makes them.
  bool incomplete = false;
  /// The file changed while it was read (it is still being written, or was
  /// replaced): no image is given, whatever was read.
  bool changed = false;
};

/// Decodes the JPEG file at `path`. Grey files give R = G = B; CMYK and YCCK
/// files are turned into RGB; files of other colour layouts are refused, and
/// so are files far too short for the image they declare. A file whose size,
/// time or identity differs after the decode from before it gives no image,
/// and one message that says so. A file modified so shortly before it was
/// read that its writer may not have been done (within a tenth of a second
/// and the step of its file system's times) is read again once that span
/// has passed, and that read is the one given; written to again by then, it
/// gives no image and one message that says so.
/// With `readCameraData`, the file's EXIF block is read on the way; without,
/// it is not even kept. Never throws for what the file holds; throws
/// std::bad_alloc only when memory runs out for a message.
DecodedPhoto DecodeJpegFile(const std::string& path, bool readCameraData = false);

/// The moment (nanoseconds since 1970, as platform::NowNanoseconds counts)
/// from which a read of the file of `stamp` comes late enough after its last
/// write for DecodeJpegFile to take the first read: its modification time,
/// plus a step of its file system's times and a tenth of a second. A reader
/// that waits until then decodes a photo just written once, not twice.
std::int64_t SettledAt(const platform::FileStamp& stamp);

/// Reads the header of the JPEG file at `path` and the EXIF block in it,
/// decoding no pixels. False, with `camera.problem` saying why, when the file
/// cannot be read as a JPEG file.
bool ReadCameraData(const std::string& path, CameraData& camera);

/// Reads the header of the JPEG file at `path` for the size of the image it
/// holds, decoding nothing; false when it cannot be read as a JPEG file.
bool ReadImageSize(const std::string& path, std::int32_t& width, std::int32_t& height);

}  // namespace orvane
