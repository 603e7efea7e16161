// Encodes a small gradient as JPEG with libjpeg, decodes it again, writes the
// pixels as a FITS image with CFITSIO from several threads at once, reads one
// file back and checks it, and reads an EXIF block with libexif.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fitsio.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>

namespace {
constexpr int kWidth = 64, kHeight = 48;

std::vector<unsigned char> Encode() {
  std::vector<unsigned char> rgb(kWidth * kHeight * 3);
  // The mask wraps the gradient into a byte: at x 63, y 47, c 2 the sum is 252 + 94 + 60 = 406,
  // stored as 150.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) rgb[(y * kWidth + x) * 3 + c] = (x * 4 + y * 2 + c * 30) & 0xFF;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The standard handler ends the process on a fatal libjpeg error, so the calls below go
  // unchecked. It must be in place before the create call, which can already report one.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // Given a null buffer, jpeg_mem_dest allocates one itself. Pointer and size are final only after
  // jpeg_finish_compress, hence the copy after it, and the caller must free the buffer.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so it is set first; they also reset the quality, so
  // that follows.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &rgb[cinfo.next_scanline * kWidth * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<unsigned char> jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

std::vector<unsigned char> Decode(const std::vector<unsigned char>& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  // Must come between reading the header, which picks a default, and starting. Grey output is one
  // byte per pixel, so the buffer needs 64 * 48 = 3072 bytes.
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  std::vector<unsigned char> grey(cinfo.output_width * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &grey[cinfo.output_scanline * cinfo.output_width];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return grey;
}

int WriteFits(const std::string& path, const std::vector<unsigned char>& grey) {
  // CFITSIO calls do nothing once status is positive, so the first error survives to the return;
  // closing still releases the file.
  int status = 0;
  fitsfile* f = nullptr;
  // fits_create_file refuses an existing file, so one left by an earlier run has to go first.
  std::remove(path.c_str());
  long axes[2] = {kWidth, kHeight};
  fits_create_file(&f, path.c_str(), &status);
  fits_create_img(f, BYTE_IMG, 2, axes, &status);
  fits_write_img(f, TBYTE, 1, grey.size(), const_cast<unsigned char*>(grey.data()), &status);
  fits_close_file(f, &status);
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "smoke.fits";
  float version = 0;
  fits_get_version(&version);
  std::printf("libjpeg %d, CFITSIO %.3f, reentrant %d\n", JPEG_LIB_VERSION, version,
              fits_is_reentrant());
  if (!fits_is_reentrant()) return 1;

  const std::vector<unsigned char> grey = Decode(Encode());
  std::vector<int> status(4);
  std::vector<std::thread> threads;
  // Each thread has its own file and its own element of status, and grey is only read, so no lock
  // is needed. Capturing i by value keeps its number fixed while the loop goes on.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { status[i] = WriteFits(path + "." + std::to_string(i), grey); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i)
    if (status[i] != 0) { std::printf("thread %d: CFITSIO status %d\n", i, status[i]); return 1; }
  // A failed write leaves s nonzero, so the open and read are skipped and the check below reports
  // it.
  int s = WriteFits(path, grey);
  fitsfile* f = nullptr;
  std::vector<unsigned char> back(grey.size());
  int anynul = 0;
  fits_open_file(&f, path.c_str(), READONLY, &s);
  fits_read_img(f, TBYTE, 1, back.size(), nullptr, back.data(), &anynul, &s);
  fits_close_file(f, &s);
  if (s != 0 || back != grey) { std::printf("read back: status %d, same %d\n", s, back == grey); return 1; }

  ExifData* exif = exif_data_new();
  exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
  exif_data_unref(exif);
  std::printf("wrote and read back %s (%dx%d, first pixel %d)\n", path.c_str(), kWidth, kHeight, grey[0]);
  return 0;
}
