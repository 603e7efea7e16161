#include "jpeg/jpeg_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/memory.h"
#include "platform/messages.h"

constinit thread_local CurrentImageData CurrentImage;

namespace {

// Messages of our own, formatted by libjpeg's format_message like its own.
enum OwnMessageCode {
  kFirstOwnMessage = 1000,
  kImageTooLarge = kFirstOwnMessage,
  kTooManyScans,
  kLastOwnMessage = kTooManyScans,
};

const char* const kOwnMessages[] = {
    "Image of %d x %d pixels is too large to convert (at most 268402689 pixels)",
    "Progressive JPEG file has more than %d scans",
    nullptr,
};

}  // namespace

/// The error record handed to libjpeg for one decode: the library's record
/// first, so that the library's pointer to it also points to the whole.
struct JpegErrorManager {
  jpeg_error_mgr pub;         ///< libjpeg's own record (must stay first)
  std::jmp_buf recoveryPoint; ///< where FatalErrorExit returns to
};

namespace {

// Shows the library's current message in a box. Kept out of FatalErrorExit so
// that every object with a destructor is gone before the jump.
[[gnu::noinline]] void ShowFormattedMessage(j_common_ptr cinfo, platform::WindowHandle owner,
                                            const char* caption, unsigned type) {
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  platform::MessageBoxA(owner, buffer, caption, type);
}

// Stops a progressive file that has more scans than any real encoder writes.
void LimitScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxProgressiveScans) {
    cinfo->err->msg_code = kTooManyScans;
    cinfo->err->msg_parm.i[0] = kMaxProgressiveScans;
    (*cinfo->err->error_exit)(cinfo);
  }
}

}  // namespace

/// error_exit of the decoder: shows the library's message, then returns to
/// the decode's recovery point. Never returns.
[[noreturn]] void FatalErrorExit(j_common_ptr cinfo) {
  ShowFormattedMessage(cinfo, nullptr, "JPEG Fatal Error", platform::MB_ICONERROR);
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(manager->recoveryPoint, 1);
}

/// output_message of the decoder: shows a warning owned by the active window.
void ShowLibraryMessage(j_common_ptr cinfo) {
  ShowFormattedMessage(cinfo, platform::GetActiveWindow(), "JPEG Error", platform::MB_OK);
}

// Pixel buffers come from the kept large blocks, so that a series of photos
// of one size reuses memory that is already faulted in.
unsigned char* JpegFile::AllocatePixels(std::uint64_t bytes) {
  if (bytes > static_cast<std::uint64_t>(PTRDIFF_MAX)) return nullptr;
  return static_cast<unsigned char*>(platform::AllocateLargeBlock(static_cast<std::size_t>(bytes)));
}

void JpegFile::ReleasePixels(unsigned char* pixels) { platform::ReleaseLargeBlock(pixels); }

unsigned char* JpegFile::DecodeToRgb(const std::string& path, std::int32_t& width,
                                     std::int32_t& height) {
  width = 0;
  height = 0;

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
    return nullptr;
  }

  jpeg_create_decompress(&cinfo);
  progress.progress_monitor = LimitScans;
  cinfo.progress = &progress;
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  if (static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxDecodedPixels) {
    // Refused before any image-sized allocation or decoding work.
    jerr.pub.msg_code = kImageTooLarge;
    jerr.pub.msg_parm.i[0] = static_cast<int>(cinfo.image_width);
    jerr.pub.msg_parm.i[1] = static_cast<int>(cinfo.image_height);
    FatalErrorExit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  jpeg_start_decompress(&cinfo);

  const std::uint64_t bytes =
      static_cast<std::uint64_t>(cinfo.output_height) * cinfo.output_width * 3U;
  pixels = AllocatePixels(bytes);
  if (pixels == nullptr) {
    platform::AfxMessageBox("JpegFile :\nOut of memory", platform::MB_ICONERROR);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return nullptr;
  }
  const int components = cinfo.out_color_components;
  if (components != 1 && components != 3 && components != 4) {
    std::memset(pixels, 0, static_cast<std::size_t>(bytes));  // nothing to convert: black
  }
  width = static_cast<std::int32_t>(cinfo.output_width);
  height = static_cast<std::int32_t>(cinfo.output_height);

  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, rows, 1);
    const auto rowIndex = static_cast<std::int32_t>(cinfo.output_scanline) - 1;
    if (components == 3) {
      CopyRgbRow(rows[0], width, pixels, rowIndex);
    } else if (components == 1) {
      ExpandGrayRow(rows[0], width, pixels, rowIndex);
    } else if (components == 4) {
      ConvertCmykRow(rows[0], width, pixels, rowIndex);
    }
  }

  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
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

void LoadCurrentImage(const std::string& path) {
  static_cast<void>(&t_releaser);  // makes sure this thread's releaser exists
  if (CurrentImage.pixels != nullptr) {
    JpegFile::ReleasePixels(CurrentImage.pixels);
    CurrentImage.pixels = nullptr;
  }
  CurrentImage.pixels = JpegFile::DecodeToRgb(path, CurrentImage.width, CurrentImage.height);
  JpegFile::FlipRows(CurrentImage.pixels, static_cast<std::uint32_t>(CurrentImage.width) * 3U,
                     static_cast<std::uint32_t>(CurrentImage.height));
}
