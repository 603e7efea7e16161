/*
 * Compresses packed 8-bit samples into a JPEG held in memory, and writes byte vectors to disk.
 * EncodeJpeg checks the arguments and copies the result into a vector, while Compress makes the
 * libjpeg calls that set up and run the compressor. A fatal libjpeg error jumps back into
 * Compress, which then reports false, and the caller gets an empty vector.
 */
#include "support/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// Callbacks receive only cinfo, whose err points at pub. As the first member, pub shares its
// address with the whole record, so a cast from err reaches the jump target.
struct EncoderError {
  jpeg_error_mgr pub;   ///< libjpeg's record (must stay first)
  std::jmp_buf failed;  ///< where a fatal error returns to
};

// libjpeg does not expect error_exit to return, and its default handler ends the process; the jump
// keeps the test program running.
[[noreturn]] void EncoderErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<EncoderError*>(cinfo->err)->failed, 1);
}

void IgnoreMessage(j_common_ptr) {}

// Fills the compressor; returns false when libjpeg raised an error. Kept free of
// objects with destructors because of the jump.
bool Compress(jpeg_compress_struct& cinfo, EncoderError& jerr, const unsigned char* samples,
              int width, int height, int components, const JpegEncodeOptions& options,
              unsigned char** buffer, unsigned long* size) {
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = EncoderErrorExit;
  jerr.pub.output_message = IgnoreMessage;
  // setjmp gives 0 when the target is set and 1 when EncoderErrorExit jumps here. It has to come
  // before the first libjpeg call that can fail.
  if (setjmp(jerr.failed) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1   ? JCS_GRAYSCALE
                         : components == 3 ? JCS_RGB
                         : components == 4 ? JCS_CMYK
                                           : JCS_UNKNOWN;
  jpeg_set_defaults(&cinfo);
  // The defaults pick a JPEG colour space themselves, so the choice for four components must
  // follow them.
  if (components == 4) jpeg_set_colorspace(&cinfo, options.ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (components == 3) {
    const int factor = options.subsample420 ? 2 : 1;
    // Factor 2 against chroma's 1 stores one chroma sample for each 2x2 pixels; factor 1 keeps
    // full chroma.
    cinfo.comp_info[0].h_samp_factor = factor;
    cinfo.comp_info[0].v_samp_factor = factor;
    for (int c = 1; c < 3; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
  if (options.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
  cinfo.restart_in_rows = options.restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
  if (!options.app1.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.app1.data(),
                      static_cast<unsigned int>(options.app1.size()));
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(samples) + cinfo.next_scanline * rowBytes;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<unsigned char> EncodeJpeg(const unsigned char* samples, int width, int height,
                                      int components, const JpegEncodeOptions& options) {
  std::vector<unsigned char> bytes;
  if (components < 1 || components > 10 || width <= 0 || height <= 0) return bytes;
  // A marker's 16-bit length counts its own two bytes: 65535 - 2 = 65533.
  if (options.app1.size() > 65533) return bytes;  // more than one marker holds
  jpeg_compress_struct cinfo;
  EncoderError jerr;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok =
      Compress(cinfo, jerr, samples, width, height, components, options, &buffer, &size);
  if (ok && buffer != nullptr) bytes.assign(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first in the expression so that it happens even after a short write; it also
  // flushes, so a full disk may show only here.
  return std::fclose(file) == 0 && written;
}
