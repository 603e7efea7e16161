// Writes the large photographs of the X-server test: one colour image of
// WIDTH x HEIGHT pixels, encoded once, written under every FILE given. A FILE
// written as PATH@PERCENT gets only the first PERCENT of the encoded bytes,
// as a transfer that broke off would leave it.
//   orvane-desktop-photos WIDTH HEIGHT FILE...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/jpeg_encoder.h"
#include "support/synthetic.h"

namespace {

bool ParseNumber(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0;
  int height = 0;
  if (argc < 4 || !ParseNumber(argv[1], 1, 16383, width) ||
      !ParseNumber(argv[2], 1, 16383, height)) {
    std::fprintf(stderr, "usage: orvane-desktop-photos WIDTH HEIGHT FILE[@PERCENT]...\n");
    return 2;
  }
  // A coordinate pattern: cheap to make at any size, also in a sanitizer
  // build, and every row and channel differs.
  const SyntheticImage image = MakeCoordinatePattern(width, height);
  const std::vector<unsigned char> bytes =
      EncodeJpeg(image.samples.data(), image.width, image.height, image.components);
  if (bytes.empty()) {
    std::fprintf(stderr, "orvane-desktop-photos: the encoder refused the image\n");
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    std::string path = argv[i];
    std::size_t size = bytes.size();
    const std::size_t at = path.rfind('@');
    if (at != std::string::npos) {
      int percent = 0;
      if (!ParseNumber(path.c_str() + at + 1, 1, 99, percent)) {
        std::fprintf(stderr, "orvane-desktop-photos: bad cut in %s\n", path.c_str());
        return 2;
      }
      size = size * static_cast<std::size_t>(percent) / 100;
      path.erase(at);
    }
    if (!WriteBytes(path, std::vector<unsigned char>(bytes.begin(), bytes.begin() + size))) {
      std::fprintf(stderr, "orvane-desktop-photos: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
