// The JPEG decoder over libjpeg. The only place that calls libjpeg.
#include "jpeg/decoder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>

#include <stdio.h>

// jpeglib.h first: jerror.h's messages depend on its configuration.
#include <jpeglib.h>

#include <jerror.h>

namespace orvane {
namespace {

// Messages of our own, formatted by libjpeg's format_message like its own.
enum OwnMessageCode {
  kFirstOwnMessage = 1000,
  kImageTooLarge = kFirstOwnMessage,
  kTooManyScans,
  kUnsupportedComponents,
  kTooShort,
  kLastOwnMessage = kTooShort,
};

const char* const kOwnMessages[] = {
    "Image of %d x %d pixels is too large to convert (at most 268402689 pixels)",
    "Progressive JPEG file has more than %d scans",
    "JPEG file has %d colour components; only files with 1, 3 or 4 can be converted",
    "JPEG file of %d bytes is too short for an image of %d x %d pixels (it needs at least %d); "
    "it is cut short",
    nullptr,
};

// The error record handed to libjpeg for one decode: the library's record
// first, so that the library's pointer to it also points to the whole.
//
// The routines that libjpeg calls back only format their message into this
// record (fixed storage, nothing allocated) and return or jump; the messages
// become problems once control is back in the decoder, so that nothing of
// C++ (an allocation that throws) runs inside libjpeg's frames.
struct JpegErrorManager {
  jpeg_error_mgr pub;                       // libjpeg's own record (must stay first)
  std::jmp_buf recoveryPoint;               // where FatalErrorExit returns to
  char fatal[JMSG_LENGTH_MAX];              // the fatal error's text
  char warning[JMSG_LENGTH_MAX];            // the first warning, or the first that cost data
  bool warned;                              // warning holds a text
  bool dataMissing;                         // a warning said that image data was missing
  bool outOfMemory;                         // the pixel buffer could not be had
  void (*standardEmit)(j_common_ptr, int);  // jpeg_std_error's emit_message
};

// error_exit: keeps the library's message, then returns to the decode's
// recovery point. Never returns.
[[noreturn]] void FatalErrorExit(j_common_ptr cinfo) noexcept {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->fatal);
  std::longjmp(manager->recoveryPoint, 1);
}

// True for the library's warnings after which it makes up image data: the
// file or a segment of its data ended early, or its data is damaged. Other
// warnings (extraneous bytes before a marker, which many cameras write, an
// unknown JFIF revision) lose nothing.
bool CostsImageData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || \
    defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

// output_message: keeps the file's first warning; the first that cost image
// data takes its place, since that is the one that tells what happened.
void KeepWarning(j_common_ptr cinfo) noexcept {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  const bool costly = CostsImageData(cinfo->err->msg_code);
  if (manager->warned && (!costly || manager->dataMissing)) return;
  (*cinfo->err->format_message)(cinfo, manager->warning);
  manager->warned = true;
  manager->dataMissing = manager->dataMissing || costly;
}

// emit_message: notes a warning that cost image data, whichever warning
// comes first (the library shows only the first of each kind), then counts
// and passes on as the library does.
void NoteWarning(j_common_ptr cinfo, int level) noexcept {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (level < 0 && CostsImageData(cinfo->err->msg_code) && !manager->dataMissing) {
    // Shown even when an earlier warning was: it is the one that matters.
    KeepWarning(cinfo);
  }
  manager->standardEmit(cinfo, level);
}

// Readies `manager` for one decode and hands it to `cinfo`.
void InstallErrorManager(jpeg_decompress_struct& cinfo, JpegErrorManager& manager) {
  cinfo.err = jpeg_std_error(&manager.pub);
  manager.fatal[0] = '\0';
  manager.warning[0] = '\0';
  manager.warned = false;
  manager.dataMissing = false;
  manager.outOfMemory = false;
  manager.standardEmit = manager.pub.emit_message;
  manager.pub.emit_message = NoteWarning;
  manager.pub.error_exit = FatalErrorExit;
  manager.pub.output_message = KeepWarning;
  manager.pub.addon_message_table = kOwnMessages;
  manager.pub.first_addon_message = kFirstOwnMessage;
  manager.pub.last_addon_message = kLastOwnMessage;
}

// Stops a progressive file that has more scans than any real encoder writes.
void LimitScans(j_common_ptr cinfo) noexcept {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxProgressiveScans) {
    cinfo->err->msg_code = kTooManyScans;
    cinfo->err->msg_parm.i[0] = kMaxProgressiveScans;
    (*cinfo->err->error_exit)(cinfo);
  }
}

// The APP1 marker that holds an EXIF block is kept while the header is read
// (a marker holds at most 65533 bytes).
void KeepExifMarker(j_decompress_ptr cinfo) { jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF); }

// Reads the first EXIF block of the header just read, if there is one.
// Returns normally whatever the block holds (ReadExifBlock never throws), so
// that it may run between libjpeg's calls of a decode.
void ReadKeptExifBlock(j_decompress_ptr cinfo, CameraData& camera) noexcept {
  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && IsExifBlock(marker->data, marker->data_length)) {
      ReadExifBlock(marker->data, marker->data_length, camera);
      return;
    }
  }
}

// Writes each grey sample of `row` three times into `out`.
void ExpandGrayRow(const unsigned char* row, std::int32_t width, unsigned char* out) {
  for (std::int32_t x = 0; x < width; ++x) {
    out[x * 3] = row[x];
    out[x * 3 + 1] = row[x];
    out[x * 3 + 2] = row[x];
  }
}

// Converts one row of inverted CMYK samples, as libjpeg delivers Adobe CMYK
// and YCCK files, to RGB: R = round(C x K / 255), and so on.
void ConvertCmykRow(const unsigned char* row, std::int32_t width, unsigned char* out) {
  for (std::int32_t x = 0; x < width; ++x) {
    const unsigned k = row[x * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // x / 255 rounded to nearest; never a tie, since 255 is odd.
      out[x * 3 + c] = static_cast<unsigned char>((row[x * 4 + c] * k + 127U) / 255U);
    }
  }
}

// Refuses the file being decoded with one of our own messages.
[[noreturn]] void Refuse(jpeg_decompress_struct& cinfo, OwnMessageCode code, int first,
                         int second = 0, int third = 0, int fourth = 0) {
  cinfo.err->msg_code = code;
  cinfo.err->msg_parm.i[0] = first;
  cinfo.err->msg_parm.i[1] = second;
  cinfo.err->msg_parm.i[2] = third;
  cinfo.err->msg_parm.i[3] = fourth;
  FatalErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
}

// The fewest bytes that a Huffman-coded file can hold the image of `cinfo`
// in: every block of every component takes at least one bit for its DC
// value, in a sequential file and in a progressive one's first scan. (An
// arithmetic-coded file has no such floor: 0 then.)
std::uint64_t FewestBytes(const jpeg_decompress_struct& cinfo) {
  if (cinfo.arith_code) return 0;
  std::uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    blocks += static_cast<std::uint64_t>(component.width_in_blocks) * component.height_in_blocks;
  }
  return blocks / 8;
}

// Decodes the stream into `image`, bottom row first; false when it could not
// (the error record says why). A fatal error of the library jumps back into
// this function's recovery path, skipping only libjpeg's frames; the objects
// it changes live in the caller's frame.
bool DecodeStream(std::FILE* file, long long fileBytes, JpegErrorManager& jerr, CameraData* camera,
                  RgbImage& image) {
  jpeg_decompress_struct cinfo;
  jpeg_progress_mgr progress;
  InstallErrorManager(cinfo, jerr);
  if (setjmp(jerr.recoveryPoint) != 0) {
    jpeg_destroy_decompress(&cinfo);
    image = RgbImage();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = LimitScans;
  cinfo.progress = &progress;
  jpeg_stdio_src(&cinfo, file);
  if (camera != nullptr) KeepExifMarker(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxDecodedPixels) {
    // Refused before any image-sized allocation or decoding work.
    Refuse(cinfo, kImageTooLarge, static_cast<int>(cinfo.image_width),
           static_cast<int>(cinfo.image_height));
  }
  if (cinfo.num_components != 1 && cinfo.num_components != 3 && cinfo.num_components != 4) {
    // Neither grey, nor a colour image, nor CMYK: no RGB picture to be had.
    Refuse(cinfo, kUnsupportedComponents, cinfo.num_components);
  }
  // A file far too short for its image (a header with the rest cut off, or
  // a forged size) would give an image of made-up rows: none is made.
  if (const std::uint64_t fewest = FewestBytes(cinfo);
      fileBytes >= 0 && static_cast<std::uint64_t>(fileBytes) < fewest) {
    Refuse(cinfo, kTooShort, static_cast<int>(fileBytes), static_cast<int>(cinfo.image_width),
           static_cast<int>(cinfo.image_height), static_cast<int>(fewest));
  }
  if (camera != nullptr) ReadKeptExifBlock(&cinfo, *camera);
  jpeg_start_decompress(&cinfo);

  image = RgbImage::Allocate(static_cast<std::int32_t>(cinfo.output_width),
                             static_cast<std::int32_t>(cinfo.output_height));
  if (image.empty()) {
    jpeg_destroy_decompress(&cinfo);
    jerr.outOfMemory = true;
    return false;
  }
  const std::int32_t width = image.width();
  const std::int32_t height = image.height();
  unsigned char* const pixels = image.pixels();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3U;
  // Scanline y of the file goes to row height - 1 - y: bottom row first.
  if (cinfo.out_color_components == 3) {
    // RGB rows are decoded straight into their place.
    constexpr JDIMENSION kRowsPerCall = 16;
    JSAMPROW places[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
      const JDIMENSION first = cinfo.output_scanline;
      const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
      for (JDIMENSION i = 0; i < count; ++i) {
        places[i] = pixels + (cinfo.output_height - 1 - (first + i)) * rowBytes;
      }
      jpeg_read_scanlines(&cinfo, places, count);
    }
  } else {
    JSAMPARRAY rows =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                   cinfo.output_width * cinfo.output_components, 1);
    const bool grey = cinfo.out_color_components == 1;
    while (cinfo.output_scanline < cinfo.output_height) {
      jpeg_read_scanlines(&cinfo, rows, 1);
      const auto scanline = static_cast<std::int32_t>(cinfo.output_scanline) - 1;
      unsigned char* out = pixels + static_cast<std::size_t>(height - 1 - scanline) * rowBytes;
      if (grey) {
        ExpandGrayRow(rows[0], width, out);
      } else {
        ConvertCmykRow(rows[0], width, out);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Reads the header of the stream: the image's size, and with `camera` the
// EXIF block too; false when the library gave up on it (the error record
// says why).
bool ReadHeaderOf(std::FILE* file, JpegErrorManager& jerr, CameraData* camera, std::int32_t& width,
                  std::int32_t& height) {
  jpeg_decompress_struct cinfo;
  InstallErrorManager(cinfo, jerr);
  jerr.warned = true;  // warnings are not kept
  if (setjmp(jerr.recoveryPoint) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  if (camera != nullptr) KeepExifMarker(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  if (camera != nullptr) ReadKeptExifBlock(&cinfo, *camera);
  width = static_cast<std::int32_t>(cinfo.image_width);
  height = static_cast<std::int32_t>(cinfo.image_height);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

namespace {

// How long after a file's modification time a change to it may still go
// unseen: its time is cut to the step of its file system (TimeStepOf), so
// the change itself may have come up to one step later, and a writer
// (a copy, an editor) may pause a little between its writes. Within that
// span of its time, a read may have met the file between two writes.
std::chrono::nanoseconds UnsettledSpan(const platform::FileStamp& stamp) {
  return std::chrono::nanoseconds(platform::TimeStepOf(stamp)) + std::chrono::milliseconds(100);
}

// Nanoseconds since 1970 of a file's modification time.
std::int64_t ModifiedNs(const platform::FileStamp& stamp) {
  return stamp.modifiedSeconds * 1'000'000'000 + stamp.modifiedNanoseconds;
}

// How long to wait before the file at `stamp`, read at `readAt` (ns since
// 1970), can be read again so that a change would show in its time; zero
// when the read was late enough. Never more than three seconds: a time far
// ahead of this machine's clock (another machine's, a wrong one) is not
// waited for.
std::chrono::nanoseconds RacyWait(const platform::FileStamp& stamp, std::int64_t readAt) {
  const std::int64_t settled = ModifiedNs(stamp) + UnsettledSpan(stamp).count();
  if (readAt >= settled) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(std::min<std::int64_t>(settled - readAt, 3'000'000'000));
}

// One read of the file: the photo, and when the read started.
DecodedPhoto DecodeOnce(const std::string& path, bool readCameraData, std::int64_t& readAt) {
  using Kind = DecoderMessage::Kind;
  DecodedPhoto photo;
  readAt = platform::NowNanoseconds();
  std::FILE* file = platform::OpenForReading(path);
  if (file == nullptr) {
    photo.messages.push_back({Kind::kCannotOpen, platform::ErrorText(errno)});
    return photo;
  }
  // The file as it is when the decode starts, to be compared with the file
  // at that path when it ends.
  const bool stamped = platform::GetOpenFileStamp(file, photo.source);
  JpegErrorManager jerr;
  const bool decoded = DecodeStream(file, stamped ? photo.source.size : -1, jerr,
                                    readCameraData ? &photo.camera : nullptr, photo.image);
  std::fclose(file);
  platform::FileStamp after;
  photo.changed = stamped && (!platform::GetFileStamp(path, after) || !(after == photo.source));
  if (photo.changed) {
    // Whatever the library said of it was said of a file in between.
    photo.image = RgbImage();
    photo.messages.push_back({Kind::kChanged, {}});
    return photo;
  }
  photo.incomplete = decoded && jerr.dataMissing;
  if (jerr.warned) photo.messages.push_back({Kind::kWarning, jerr.warning});
  if (jerr.outOfMemory) {
    photo.messages.push_back({Kind::kOutOfMemory, {}});
  } else if (!decoded) {
    photo.messages.push_back({Kind::kFatal, jerr.fatal});
  }
  return photo;
}

}  // namespace

std::int64_t SettledAt(const platform::FileStamp& stamp) {
  return ModifiedNs(stamp) + UnsettledSpan(stamp).count();
}

DecodedPhoto DecodeJpegFile(const std::string& path, bool readCameraData) {
  std::int64_t readAt = 0;
  DecodedPhoto photo = DecodeOnce(path, readCameraData, readAt);
  if (photo.image.empty()) return photo;
  // Modified so shortly before the read that its writer may not have been
  // done: read it again once that span has passed. Written to again by
  // then, it is still being written: left for a later run.
  if (const std::chrono::nanoseconds wait = RacyWait(photo.source, readAt); wait.count() > 0) {
    photo = DecodedPhoto();
    std::this_thread::sleep_for(wait);
    photo = DecodeOnce(path, readCameraData, readAt);
    if (!photo.image.empty() && RacyWait(photo.source, readAt).count() > 0) {
      photo.image = RgbImage();
      photo.incomplete = false;
      photo.messages = {{DecoderMessage::Kind::kStillChanging, {}}};
    }
  }
  return photo;
}

bool ReadImageSize(const std::string& path, std::int32_t& width, std::int32_t& height) {
  width = 0;
  height = 0;
  std::FILE* file = platform::OpenForReading(path);
  if (file == nullptr) return false;
  JpegErrorManager jerr;
  const bool read = ReadHeaderOf(file, jerr, nullptr, width, height);
  std::fclose(file);
  return read;
}

bool ReadCameraData(const std::string& path, CameraData& camera) {
  camera = CameraData{};
  std::FILE* file = platform::OpenForReading(path);
  if (file == nullptr) {
    camera.problem = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  JpegErrorManager jerr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  const bool read = ReadHeaderOf(file, jerr, &camera, width, height);
  std::fclose(file);
  if (!read) {
    camera = CameraData{};
    camera.problem = jerr.fatal;
  }
  return read;
}

}  // namespace orvane
