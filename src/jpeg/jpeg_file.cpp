#include "jpeg/jpeg_file.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "jpeg/camera_data.h"
#include "platform/memory.h"
#include "platform/messages.h"

constinit thread_local CurrentImageData CurrentImage;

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

}  // namespace

/// The error record handed to libjpeg for one decode: the library's record
/// first, so that the library's pointer to it also points to the whole.
///
/// The routines that libjpeg calls back only format their message into this
/// record (fixed storage, nothing allocated) and return or jump; the message
/// is shown once control is back in the decoder, so that nothing of C++
/// (an allocation that throws, a box that waits) runs inside libjpeg's frames.
struct JpegErrorManager {
  jpeg_error_mgr pub;               ///< libjpeg's own record (must stay first)
  std::jmp_buf recoveryPoint;       ///< where FatalErrorExit returns to
  char fatal[JMSG_LENGTH_MAX];      ///< the fatal error's text
  char warning[JMSG_LENGTH_MAX];    ///< the file's first warning, not yet shown
  bool warningPending;              ///< warning holds a text to show
};

namespace {

// Shows the file's first warning, if it has one that was not shown yet. The
// warning box is owned by the window active when it is shown.
void ShowPendingWarning(JpegErrorManager& manager) {
  if (!manager.warningPending) return;
  manager.warningPending = false;
  platform::ActiveWindowMessageBox(manager.warning, "JPEG Error", platform::MB_OK);
}

// Shows what ended a decode: the pending warning first, then the fatal error.
void ShowFatalError(JpegErrorManager& manager) {
  ShowPendingWarning(manager);
  platform::MessageBoxA(nullptr, manager.fatal, "JPEG Fatal Error", platform::MB_ICONERROR);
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

}  // namespace

/// error_exit of the decoder: keeps the library's message for the recovery
/// path to show, then returns to the decode's recovery point. Never returns.
[[noreturn]] void FatalErrorExit(j_common_ptr cinfo) noexcept {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->fatal);
  std::longjmp(manager->recoveryPoint, 1);
}

/// output_message of the decoder: keeps the file's first warning, to be shown
/// when the library has returned.
void ShowLibraryMessage(j_common_ptr cinfo) noexcept {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (manager->warningPending) return;
  (*cinfo->err->format_message)(cinfo, manager->warning);
  manager->warningPending = true;
}

// Pixel buffers come from the kept large blocks, so that a series of photos
// of one size reuses memory that is already faulted in.
unsigned char* JpegFile::AllocatePixels(std::uint64_t bytes) {
  if (bytes > static_cast<std::uint64_t>(PTRDIFF_MAX)) return nullptr;
  return static_cast<unsigned char*>(platform::AllocateLargeBlock(static_cast<std::size_t>(bytes)));
}

void JpegFile::ReleasePixels(unsigned char* pixels) { platform::ReleaseLargeBlock(pixels); }

unsigned char* JpegFile::DecodeToRgb(const std::string& path, std::int32_t& width,
                                     std::int32_t& height, RowOrder order, CameraData* camera) {
  width = 0;
  height = 0;
  if (camera != nullptr) *camera = CameraData{};

  // Values that change after setjmp and are read after longjmp are volatile.
  std::FILE* volatile file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    char prefix[] = "JPEG :\nCan't open ";
    platform::AfxMessageBox(prefix + path + "\n", platform::MB_OK);
    return nullptr;
  }

  // From here to the end of the decode nothing has a destructor: the jump
  // from FatalErrorExit would skip it.
  jpeg_decompress_struct cinfo;
  JpegErrorManager jerr;
  jpeg_progress_mgr progress;
  unsigned char* volatile pixels = nullptr;

  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.fatal[0] = '\0';
  jerr.warning[0] = '\0';
  jerr.warningPending = false;
  jerr.pub.error_exit = FatalErrorExit;
  jerr.pub.output_message = ShowLibraryMessage;
  jerr.pub.addon_message_table = kOwnMessages;
  jerr.pub.first_addon_message = kFirstOwnMessage;
  jerr.pub.last_addon_message = kLastOwnMessage;

  if (setjmp(jerr.recoveryPoint) != 0) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    ReleasePixels(pixels);
    width = 0;
    height = 0;
    // Everything of the decode is released: the message may now be shown.
    ShowFatalError(jerr);
    return nullptr;
  }

  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = LimitScans;
  cinfo.progress = &progress;
  jpeg_stdio_src(&cinfo, file);
  if (camera != nullptr) KeepExifMarker(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxDecodedPixels) {
    // Refused before any image-sized allocation or decoding work.
    jerr.pub.msg_code = kImageTooLarge;
    jerr.pub.msg_parm.i[0] = static_cast<int>(cinfo.image_width);
    jerr.pub.msg_parm.i[1] = static_cast<int>(cinfo.image_height);
    FatalErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  if (cinfo.num_components != 1 && cinfo.num_components != 3 && cinfo.num_components != 4) {
    // Neither grey, nor a colour image, nor CMYK: no RGB picture to be had.
    jerr.pub.msg_code = kUnsupportedComponents;
    jerr.pub.msg_parm.i[0] = cinfo.num_components;
    FatalErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  if (camera != nullptr) ReadKeptExifBlock(&cinfo, *camera);
  jpeg_start_decompress(&cinfo);

  const std::uint64_t bytes =
      static_cast<std::uint64_t>(cinfo.output_height) * cinfo.output_width * 3U;
  pixels = AllocatePixels(bytes);
  if (pixels == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    ShowPendingWarning(jerr);
    platform::AfxMessageBox("JpegFile :\nOut of memory", platform::MB_ICONERROR);
    return nullptr;
  }
  const int components = cinfo.out_color_components;
  width = static_cast<std::int32_t>(cinfo.output_width);
  height = static_cast<std::int32_t>(cinfo.output_height);

  // Where scanline y goes: row y, or row height - 1 - y for bottom row first.
  const bool bottomFirst = order == RowOrder::kBottomFirst;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3U;
  if (components == 3) {
    // RGB rows are decoded straight into their place in the buffer.
    constexpr JDIMENSION kRowsPerCall = 16;
    JSAMPROW places[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
      const JDIMENSION first = cinfo.output_scanline;
      const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
      for (JDIMENSION i = 0; i < count; ++i) {
        const std::size_t y = bottomFirst ? cinfo.output_height - 1 - (first + i) : first + i;
        places[i] = pixels + y * rowBytes;
      }
      jpeg_read_scanlines(&cinfo, places, count);
    }
  } else {
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE,
                                                 cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
      jpeg_read_scanlines(&cinfo, rows, 1);
      const auto scanline = static_cast<std::int32_t>(cinfo.output_scanline) - 1;
      const std::int32_t rowIndex = bottomFirst ? height - 1 - scanline : scanline;
      if (components == 1) {
        ExpandGrayRow(rows[0], width, pixels, rowIndex);
      } else {
        ConvertCmykRow(rows[0], width, pixels, rowIndex);
      }
    }
  }

  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  try {
    ShowPendingWarning(jerr);
  } catch (...) {
    ReleasePixels(pixels);  // the caller never gets the buffer
    width = 0;
    height = 0;
    throw;
  }
  return pixels;
}

void JpegFile::CopyRgbRow(const unsigned char* row, std::int32_t width, unsigned char* pixels,
                          std::int32_t rowIndex) {
  if (width <= 0) return;
  std::memcpy(pixels + static_cast<std::size_t>(rowIndex) * width * 3, row,
              static_cast<std::size_t>(width) * 3);
}

void JpegFile::ExpandGrayRow(const unsigned char* row, std::int32_t width, unsigned char* pixels,
                             std::int32_t rowIndex) {
  unsigned char* out = pixels + static_cast<std::size_t>(rowIndex) * width * 3;
  for (std::int32_t x = 0; x < width; ++x) {
    out[x * 3] = row[x];
    out[x * 3 + 1] = row[x];
    out[x * 3 + 2] = row[x];
  }
}

void JpegFile::ConvertCmykRow(const unsigned char* row, std::int32_t width, unsigned char* pixels,
                              std::int32_t rowIndex) {
  unsigned char* out = pixels + static_cast<std::size_t>(rowIndex) * width * 3;
  for (std::int32_t x = 0; x < width; ++x) {
    const unsigned k = row[x * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // x / 255 rounded to nearest; never a tie, since 255 is odd.
      out[x * 3 + c] = static_cast<unsigned char>((row[x * 4 + c] * k + 127U) / 255U);
    }
  }
}

bool JpegFile::FlipRows(unsigned char* pixels, std::uint32_t rowBytes, std::uint32_t rowCount) {
  if (pixels == nullptr) return false;
  unsigned char* rowA = new (std::nothrow) unsigned char[rowBytes];
  if (rowA == nullptr) return false;
  unsigned char* rowB = new (std::nothrow) unsigned char[rowBytes];
  if (rowB == nullptr) {
    delete[] rowA;
    return false;
  }
  const std::uint32_t half = rowCount / 2U + rowCount % 2U;  // rounded up, no overflow
  for (std::uint32_t i = 0; i < half; ++i) {
    unsigned char* top = pixels + static_cast<std::size_t>(i) * rowBytes;
    unsigned char* bottom = pixels + static_cast<std::size_t>(rowCount - 1U - i) * rowBytes;
    std::memcpy(rowA, top, rowBytes);
    std::memcpy(rowB, bottom, rowBytes);
    std::memcpy(top, rowB, rowBytes);
    std::memcpy(bottom, rowA, rowBytes);
  }
  delete[] rowA;
  delete[] rowB;
  return true;
}

void ReleaseCurrentImage() {
  JpegFile::ReleasePixels(CurrentImage.pixels);
  CurrentImage.pixels = nullptr;
  CurrentImage.width = 0;
  CurrentImage.height = 0;
}

namespace {

// Releases a thread's current image when the thread ends, so that a
// conversion thread leaves no buffer behind.
struct CurrentImageReleaser {
  ~CurrentImageReleaser() { ReleaseCurrentImage(); }
};
thread_local CurrentImageReleaser t_releaser;

}  // namespace

void LoadCurrentImage(const std::string& path, CameraData* camera) {
  static_cast<void>(&t_releaser);  // makes sure this thread's releaser exists
  if (CurrentImage.pixels != nullptr) {
    JpegFile::ReleasePixels(CurrentImage.pixels);
    CurrentImage.pixels = nullptr;
  }
  // Decoded bottom row first: the same buffer as a top-first decode turned
  // by FlipRows, without another pass over it.
  CurrentImage.pixels = JpegFile::DecodeToRgb(path, CurrentImage.width, CurrentImage.height,
                                              JpegFile::RowOrder::kBottomFirst, camera);
}

bool ReadCameraData(const std::string& path, CameraData& camera) {
  camera = CameraData{};
  std::FILE* volatile file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    camera.problem = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  // As in DecodeToRgb: nothing with a destructor from here to the end.
  jpeg_decompress_struct cinfo;
  JpegErrorManager jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.fatal[0] = '\0';
  jerr.warningPending = true;  // warnings are not kept: nothing is shown
  jerr.pub.error_exit = FatalErrorExit;
  jerr.pub.output_message = ShowLibraryMessage;
  if (setjmp(jerr.recoveryPoint) != 0) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    camera = CameraData{};
    camera.problem = jerr.fatal;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  KeepExifMarker(&cinfo);
  jpeg_read_header(&cinfo, TRUE);
  ReadKeptExifBlock(&cinfo, camera);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return true;
}
