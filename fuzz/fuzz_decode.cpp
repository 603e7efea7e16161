// Fuzz target: arbitrary file contents through the decoder (DecodeJpegFile,
// reading the file's EXIF block) and the making of the four channels'
// values; and arbitrary EXIF blocks (inputs that start with "Exif\0\0")
// through libexif and the making of the camera's header cards.
//
// Checked on every input: a failed decode gives no image and one problem
// that says why (at most one warning before it); a successful decode has a
// size of at least 1 x 1 and at most one warning; every colour value is the
// pixel's byte and every luminance value lies in 0..255. The camera's cards
// of whatever EXIF block there is are cards CFITSIO writes: 80 printable
// characters each, at most one problem about them.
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

#include "convert/channels.h"
#include "convert/convert.h"
#include "convert/header_cards.h"
#include "fuzz_support.h"
#include "jpeg/camera_data.h"
#include "jpeg/decoder.h"
#include "platform/memory.h"

using namespace orvane;

namespace {

// Images of more pixels than this are not decoded here: libFuzzer would spend
// its time on large clean decodes, and buffers stay below the size at which
// pixel blocks are mapped rather than allocated, so AddressSanitizer sees
// every overrun. Files above the decoder's own limit are still passed on,
// since refusing them is cheap and is behaviour to check.
constexpr std::uint64_t kMaxFuzzPixels = 1U << 18;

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

std::string Problems(const DecodedPhoto& photo) {
  std::string all;
  for (const DecoderMessage& message : photo.messages) {
    const Problem problem = DecoderProblem(g_path, message);
    all += "[" + std::string(ProblemLabel(problem.kind)) + "|" + problem.text + "]";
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

  {
    const DecodedPhoto photo = DecodeJpegFile(g_path, true);
    const std::size_t count = photo.messages.size();
    const std::string said = Problems(photo);
    if (photo.image.empty()) {
      FUZZ_CHECK(photo.image.width() == 0 && photo.image.height() == 0, said);
      // One failure, possibly after one warning.
      FUZZ_CHECK(
          count == 1 || (count == 2 && photo.messages[0].kind == DecoderMessage::Kind::kWarning),
          said);
      FUZZ_CHECK(photo.messages.back().kind != DecoderMessage::Kind::kWarning, said);
      if (declared > kMaxDecodedPixels) {
        FUZZ_CHECK(photo.messages.back().text.rfind("Image of ", 0) == 0, said);
      }
    } else {
      FUZZ_CHECK(photo.image.width() >= 1 && photo.image.height() >= 1, said);
      FUZZ_CHECK(photo.image.pixelCount() <= kMaxDecodedPixels, said);
      FUZZ_CHECK(count <= 1, said);
      FUZZ_CHECK(count == 0 || photo.messages[0].kind == DecoderMessage::Kind::kWarning, said);
      CheckCameraCards(photo.camera);

      // The values as a FITS data unit holds them: big-endian, minus 32768.
      const std::size_t pixels = photo.image.pixelCount();
      std::vector<std::uint16_t> values(pixels);
      for (ChannelIndex channel : kChannelsInOrder) {
        FillFitsData(values.data(), photo.image, channel, 0, pixels);
        for (std::size_t k = 0; k < pixels; ++k) {
          const auto* bytes = reinterpret_cast<const unsigned char*>(&values[k]);
          const unsigned value = ((bytes[0] << 8) | bytes[1]) ^ 0x8000U;
          if (channel < 3) {
            FUZZ_CHECK(value == photo.image.pixels()[k * 3 + channel], "a colour channel's value");
          } else {
            FUZZ_CHECK(value <= 255U, "luminance above 255");
          }
        }
      }
    }
  }

  platform::TrimLargeBlocks();
  std::remove(g_path.c_str());
  return 0;
}
