// Writes the sample photographs that the demo converts:
//   orvane-make-samples OUTPUT_FOLDER
#include <cstdio>
#include <string>

#include "support/jpeg_encoder.h"
#include "support/synthetic.h"

namespace {

// Renders synthetic star fields and a grey moon in memory, encodes each as a JPEG and writes it to
// the folder named on the command line. The exit status is 1 when one of the files failed and 2 on
// wrong usage.
bool Write(const std::string& path, const SyntheticImage& image, int quality) {
  JpegEncodeOptions options;
  options.quality = quality;
  const auto bytes =
      EncodeJpeg(image.samples.data(), image.width, image.height, image.components, options);
  if (bytes.empty() || !WriteBytes(path, bytes)) {
    std::fprintf(stderr, "orvane-make-samples: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s  %d x %d, %d component(s), %zu bytes\n", path.c_str(), image.width, image.height,
              image.components, bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-make-samples OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  // The &= runs Write even when ok is already false, where && would skip it, so one failure does
  // not hold back the later files.
  ok &= Write(folder + "/Starfield_0001.JPG", MakeStarField(640, 427, 900, 1), 90);
  ok &= Write(folder + "/starfield_0002.jpg", MakeStarField(640, 427, 900, 2), 90);
  ok &= Write(folder + "/moon_grey.jpg", MakeGreyMoon(320, 240, 3), 90);
  ok &= Write(folder + "/odd_size_331x97.jpg", MakeStarField(331, 97, 60, 4), 92);
  return ok ? 0 : 1;
}
