// Fuzz target: arbitrary file contents through the decoder (LoadCurrentImage,
// which decodes and flips, reading the file's EXIF block), the four plane
// fills and the row flip; and arbitrary EXIF blocks (inputs that start with
// "Exif\0\0") through libexif and the making of the camera's header cards.
//
// Checked on every input: a failed load leaves the current image empty after
// one failure message (at most one warning before it); a successful load has
// a size of at least 1 x 1, shows at most one warning and nothing else; every
// luminance value lies in 0..255; flipping twice restores the buffer. The
// camera's cards of whatever EXIF block there is are cards CFITSIO writes:
// 80 printable characters each, at most one message about them.
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "convert/convert.h"
#include "convert/header_cards.h"
#include "fuzz_support.h"
#include "jpeg/camera_data.h"
#include "jpeg/jpeg_file.h"
#include "platform/memory.h"

namespace {

// Images of more pixels than this are not decoded here: libFuzzer would spend
// its time on large clean decodes, and buffers stay below the size at which
// pixel blocks are mapped rather than allocated, so AddressSanitizer sees
// every overrun. Files above the decoder's own limit are still passed on,
// since refusing them is cheap and is behaviour to check.
constexpr std::uint64_t kMaxFuzzPixels = 1U << 18;

fuzz::QuietSink g_sink;
std::string g_path;

struct HeaderError {
  jpeg_error_mgr pub;
  std::jmp_buf failed;
};

[[noreturn]] void HeaderErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<HeaderError*>(cinfo->err)->failed, 1);
}
void HeaderSilence(j_common_ptr) {}

// The size the file declares, or 0 when libjpeg cannot read its header.
// Nothing with a destructor lives here because of the jump.
std::uint64_t DeclaredPixels(const std::uint8_t* data, std::size_t size) {
  jpeg_decompress_struct cinfo;
  HeaderError jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = HeaderErrorExit;
  jerr.pub.output_message = HeaderSilence;
  if (setjmp(jerr.failed) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const std::uint64_t pixels = static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

std::string Messages() {
  std::string all;
  for (std::size_t i = 0; i < g_sink.captions.size(); ++i) {
    all += "[" + g_sink.captions[i] + "|" + g_sink.texts[i] + "]";
  }
  return all;
}

// The camera's cards of `camera`, written into a header in memory by
// CFITSIO, whatever the block held.
void CheckCameraCards(const CameraData& camera) {
  for (const std::optional<int> offset : {std::optional<int>(), std::optional<int>(-90)}) {
    const CameraCards made = MakeCameraCards(camera, "fuzz.jpg", {offset, "orvane-fuzz"});
    FUZZ_CHECK(!camera.unreadable || made.header.cards.size() == 1, made.problem);
    FUZZ_CHECK(made.problem.find('\n') == std::string::npos, made.problem);
    std::vector<std::string> images;
    try {
      images = HeaderCardImages(made.header);
    } catch (const std::exception& error) {
      fuzz::Fail("CFITSIO refused a camera card", error.what());
    }
    FUZZ_CHECK(images.size() >= 2, "no EXPOSURE or HISTORY card");
    for (const std::string& image : images) {
      FUZZ_CHECK(image.size() <= 80, image);
      for (char c : image) FUZZ_CHECK(c >= ' ' && c <= '~', image);
    }
    for (const HeaderCard& card : made.header.cards) {
      if (card.key != "DATE-OBS") continue;
      FUZZ_CHECK(card.text.size() == 19 || card.text.size() == 23, card.text);
      FUZZ_CHECK(card.text[4] == '-' && card.text[10] == 'T', card.text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetMessageSink(&g_sink);
  const char* tmp = std::getenv("TMPDIR");
  g_path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvane-fuzz-decode-" +
           std::to_string(::getpid()) + ".jpg";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (IsExifBlock(data, size)) {
    // An EXIF block on its own, as the decoder hands it on.
    if (size > 65533) return -1;  // more than a marker holds
    CameraData camera;
    ReadExifBlock(data, size, camera);
    FUZZ_CHECK(camera.hasExif, "an EXIF block not seen as one");
    FUZZ_CHECK(!camera.unreadable || !camera.problem.empty(), "unreadable without a reason");
    CheckCameraCards(camera);
    return 0;
  }
  const std::uint64_t declared = DeclaredPixels(data, size);
  if (declared > kMaxFuzzPixels && declared <= kMaxDecodedPixels) return -1;  // not kept

  std::FILE* file = std::fopen(g_path.c_str(), "wb");
  if (file == nullptr) fuzz::Fail("cannot write the input file", g_path);
  if (size > 0 && std::fwrite(data, 1, size, file) != size) fuzz::Fail("short write", g_path);
  std::fclose(file);

  g_sink.Clear();
  CameraData camera;
  LoadCurrentImage(g_path, &camera);
  const std::size_t shown = g_sink.captions.size();

  if (CurrentImage.pixels == nullptr) {
    FUZZ_CHECK(CurrentImage.width == 0 && CurrentImage.height == 0, Messages());
    // One failure message, possibly after one warning.
    FUZZ_CHECK(shown == 1 || (shown == 2 && g_sink.captions[0] == "JPEG Error"), Messages());
    FUZZ_CHECK(g_sink.captions.back() != "JPEG Error", Messages());
    if (declared > kMaxDecodedPixels) {
      FUZZ_CHECK(g_sink.texts.back().rfind("Image of ", 0) == 0, Messages());
    }
  } else {
    FUZZ_CHECK(CurrentImage.width >= 1 && CurrentImage.height >= 1, Messages());
    FUZZ_CHECK(static_cast<std::uint64_t>(CurrentImage.width) * CurrentImage.height <=
                   kMaxDecodedPixels,
               Messages());
    FUZZ_CHECK(shown <= 1, Messages());
    FUZZ_CHECK(shown == 0 || g_sink.captions[0] == "JPEG Error", Messages());
    CheckCameraCards(camera);

    ChannelPlane plane;
    if (AllocateChannelPlane(plane, CurrentImage.width, CurrentImage.height)) {
      const std::size_t count = static_cast<std::size_t>(plane.width) * plane.height;
      for (std::uint16_t channel = 0; channel < 4; ++channel) {
        FillChannelPlane(plane, CurrentImage, channel);
        for (std::size_t k = 0; k < count; ++k) {
          const unsigned expected = channel < 3 ? CurrentImage.pixels[k * 3 + channel] : 255U;
          if (channel < 3) {
            FUZZ_CHECK(plane.values[k] == expected, "plane fill of a colour channel");
          } else {
            FUZZ_CHECK(plane.values[k] <= expected, "luminance above 255");
          }
        }
      }
      ReleaseChannelPlane(plane);
    }

    const std::uint32_t rowBytes = static_cast<std::uint32_t>(CurrentImage.width) * 3U;
    const std::uint32_t rows = static_cast<std::uint32_t>(CurrentImage.height);
    const std::size_t bytes = static_cast<std::size_t>(rowBytes) * rows;
    std::vector<unsigned char> before(CurrentImage.pixels, CurrentImage.pixels + bytes);
    FUZZ_CHECK(JpegFile::FlipRows(CurrentImage.pixels, rowBytes, rows), "flip");
    if (rows > 0) {
      FUZZ_CHECK(std::memcmp(CurrentImage.pixels, before.data() + (rows - 1) * rowBytes, rowBytes) == 0,
                 "the last row did not become the first");
    }
    FUZZ_CHECK(JpegFile::FlipRows(CurrentImage.pixels, rowBytes, rows), "flip back");
    FUZZ_CHECK(std::memcmp(CurrentImage.pixels, before.data(), bytes) == 0,
               "two flips changed the buffer");
  }

  ReleaseCurrentImage();
  platform::TrimLargeBlocks();
  std::remove(g_path.c_str());
  return 0;
}
