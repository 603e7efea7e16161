// The JPEG decoder over libjpeg. The only place that calls libjpeg.
#include "jpeg/decoder.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <stdio.h>

#include <jerror.h>
#include <jpeglib.h>

namespace orvane {
namespace {

// Messages of our own, formatted by libjpeg's format_message like its own.
enum OwnMessageCode {
  kFirstOwnMessage = 1000,
  kImageTooLarge = kFirstOwnMessage,
  kTooManyScans,
  kUnsupportedComponents,
  kLastOwnMessage = kUnsupportedComponents,
};

const char* const kOwnMessages[] = {
    "Image of %d x %d pixels is too large to convert (at most 268402689 pixels)",
    "Progressive JPEG file has more than %d scans",
    "JPEG file has %d colour components; only files with 1, 3 or 4 can be converted",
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
  char warning[JMSG_LENGTH_MAX];            // the file's first warning
  bool warned;                              // warning holds a text
  bool endedEarly;                          // the library warned that the file ended early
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

// output_message: keeps the file's first warning.
void KeepFirstWarning(j_common_ptr cinfo) noexcept {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (manager->warned) return;
  (*cinfo->err->format_message)(cinfo, manager->warning);
  manager->warned = true;
}

// emit_message: notes a file that ends before its image does, whichever
// warning comes first, then counts and passes on as the library does.
void NoteWarning(j_common_ptr cinfo, int level) noexcept {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) manager->endedEarly = true;
  manager->standardEmit(cinfo, level);
}

// Readies `manager` for one decode and hands it to `cinfo`.
void InstallErrorManager(jpeg_decompress_struct& cinfo, JpegErrorManager& manager) {
  cinfo.err = jpeg_std_error(&manager.pub);
  manager.fatal[0] = '\0';
  manager.warning[0] = '\0';
  manager.warned = false;
  manager.endedEarly = false;
  manager.outOfMemory = false;
  manager.standardEmit = manager.pub.emit_message;
  manager.pub.emit_message = NoteWarning;
  manager.pub.error_exit = FatalErrorExit;
  manager.pub.output_message = KeepFirstWarning;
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
                         int second = 0) {
  cinfo.err->msg_code = code;
  cinfo.err->msg_parm.i[0] = first;
  cinfo.err->msg_parm.i[1] = second;
  FatalErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
}

// Decodes the stream into `image`, bottom row first; false when it could not
// (the error record says why). A fatal error of the library jumps back into
// this function's recovery path, skipping only libjpeg's frames; the objects
// it changes live in the caller's frame.
bool DecodeStream(std::FILE* file, JpegErrorManager& jerr, CameraData* camera, RgbImage& image) {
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

DecodedPhoto DecodeJpegFile(const std::string& path, bool readCameraData) {
  using Kind = DecoderMessage::Kind;
  DecodedPhoto photo;
  std::FILE* file = platform::OpenForReading(path);
  if (file == nullptr) {
    photo.messages.push_back({Kind::kCannotOpen, platform::ErrorText(errno)});
    return photo;
  }
  // The file as it is when the decode starts, to be compared with the file
  // at that path when it ends.
  const bool stamped = platform::GetOpenFileStamp(file, photo.source);
  JpegErrorManager jerr;
  const bool decoded =
      DecodeStream(file, jerr, readCameraData ? &photo.camera : nullptr, photo.image);
  std::fclose(file);
  photo.endedEarly = decoded && jerr.endedEarly;
  platform::FileStamp after;
  photo.changed = stamped && (!platform::GetFileStamp(path, after) || !(after == photo.source));
  if (jerr.warned) photo.messages.push_back({Kind::kWarning, jerr.warning});
  if (jerr.outOfMemory) {
    photo.messages.push_back({Kind::kOutOfMemory, {}});
  } else if (!decoded) {
    photo.messages.push_back({Kind::kFatal, jerr.fatal});
  } else if (photo.changed) {
    photo.image = RgbImage();
    photo.endedEarly = false;
    photo.messages.push_back({Kind::kChanged, {}});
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
