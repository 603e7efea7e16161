// Writes a folder of JPEG photos of every kind the converter reads, for
// comparing the FITS files of two builds of orvane-convert (say one for this
// machine and one for arm64, run under qemu) byte for byte:
//   orvane-make-corpus OUTPUT_FOLDER
// Colour photos in every chroma layout, progressive, arithmetic-coded and
// with restart markers; grey, CMYK and YCCK; sizes that fill no whole block;
// a pattern with every channel value; a photo cut short; camera EXIF blocks
// with times, offsets, sub-seconds and texts outside ASCII (written by
// exiftool); file names with upper-case letters and bytes outside ASCII.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/exif.h"
#include "support/jpeg_encoder.h"
#include "support/synthetic.h"

namespace {

struct Photo {
  std::string name;
  SyntheticImage image;
  JpegEncodeOptions options;
  std::size_t keepBytes = 0;  // cut the file to this many bytes (0: whole)
};

JpegEncodeOptions Options(int quality, bool subsample420 = true) {
  JpegEncodeOptions options;
  options.quality = quality;
  options.subsample420 = subsample420;
  return options;
}

// A 4-component image (CMYK as Adobe stores it) from a colour one.
SyntheticImage Cmyk(const SyntheticImage& rgb) {
  SyntheticImage cmyk{rgb.width, rgb.height, 4, {}};
  for (std::size_t i = 0; i + 2 < rgb.samples.size(); i += 3) {
    const unsigned char r = rgb.samples[i], g = rgb.samples[i + 1], b = rgb.samples[i + 2];
    const unsigned char k = static_cast<unsigned char>(255 - std::max({r, g, b}));
    cmyk.samples.insert(cmyk.samples.end(), {r, g, b, static_cast<unsigned char>(255 - k)});
  }
  return cmyk;
}

std::vector<Photo> Photos() {
  std::vector<Photo> photos;
  photos.push_back({"baseline_420.jpg", MakeStarField(640, 427, 900, 11), Options(90)});
  photos.push_back({"baseline_444.jpg", MakeStarField(400, 300, 500, 12), Options(97, false)});
  JpegEncodeOptions progressive = Options(88);
  progressive.progressive = true;
  photos.push_back({"progressive.jpg", MakeStarField(512, 341, 600, 13), progressive});
  JpegEncodeOptions arithmetic = Options(92);
  arithmetic.arithmetic = true;
  photos.push_back({"arithmetic.jpg", MakeStarField(300, 200, 300, 14), arithmetic});
  JpegEncodeOptions restarts = Options(85);
  restarts.restartRows = 1;
  photos.push_back({"restarts.jpg", MakeStarField(333, 222, 300, 15), restarts});
  // Every red, green and blue value, unsampled and subsampled.
  photos.push_back({"pattern_256x256_444.jpg", MakeCoordinatePattern(256, 256), Options(100, false)});
  photos.push_back({"pattern_257x129_420.jpg", MakeCoordinatePattern(257, 129), Options(75)});
  photos.push_back({"tiny_1x1.jpg", MakeCoordinatePattern(1, 1), Options(90)});
  photos.push_back({"thin_1x333.jpg", MakeStarField(1, 333, 2, 16), Options(90)});
  photos.push_back({"odd_17x9.jpg", MakeStarField(17, 9, 3, 17), Options(60)});
  photos.push_back({"high_iso.jpg", MakeNoisyStarField(480, 320, 400, 18, 9.0F, 6.0F), Options(95)});
  photos.push_back({"grey_moon.jpg", MakeGreyMoon(320, 240, 19), Options(90)});
  photos.push_back({"cmyk.jpg", Cmyk(MakeStarField(160, 120, 80, 20)), Options(90)});
  JpegEncodeOptions ycck = Options(90);
  ycck.ycck = true;
  photos.push_back({"ycck.jpg", Cmyk(MakeStarField(161, 119, 80, 21)), ycck});
  // Ends in the middle of its image: the missing rows as libjpeg fills them.
  photos.push_back({"cut_short.jpg", MakeStarField(320, 240, 200, 22), Options(90), 6000});
  // Names: upper case and bytes outside ASCII (UTF-8) in the output names
  // and in the HISTORY card.
  photos.push_back({"IMG_0042.JPG", MakeStarField(200, 150, 100, 23), Options(90)});
  photos.push_back({"n\xc3\xa9" "buleuse_\xe2\x98\x85.jpg", MakeStarField(210, 140, 100, 24),
                    Options(90)});
  // Camera data: a hand-made block as a camera writes it, and blocks written
  // by exiftool below.
  JpegEncodeOptions camera = Options(90);
  camera.app1 = MakeCameraExifBlock().bytes;
  photos.push_back({"camera_canon.jpg", MakeStarField(240, 160, 100, 25), camera});
  photos.push_back({"camera_offset.jpg", MakeStarField(240, 160, 100, 26), Options(90)});
  photos.push_back({"camera_texts.jpg", MakeStarField(240, 160, 100, 27), Options(90)});
  photos.push_back({"camera_no_time.jpg", MakeStarField(240, 160, 100, 28), Options(90)});
  return photos;
}

// The EXIF blocks exiftool writes into the photos above.
std::vector<std::pair<std::string, std::vector<std::string>>> ExifTags(const std::string& folder) {
  return {
      {folder + "/camera_offset.jpg",
       {"-Make=NIKON CORPORATION", "-Model=NIKON D850", "-DateTimeOriginal=2025:01:31 23:59:59",
        "-SubSecTimeOriginal=987", "-OffsetTimeOriginal=-05:30", "-ExposureTime=30",
        "-ISO=3200", "-FocalLength=135"}},
      {folder + "/camera_texts.jpg",
       {"-Make=\xc3\x91ikon \xe2\x98\x85 'quoted'", "-Model=Model\twith\x7f" "controls",
        "-DateTimeOriginal=2024:02:29 12:00:00", "-SubSecTimeOriginal=5", "-ExposureTime=0.0125",
        "-ISO=100", "-FocalLength=18.5"}},
      {folder + "/camera_no_time.jpg",
       {"-Make=ZWO", "-Model=ASI294MC", "-ExposureTime=1/3", "-ISO=65535", "-FocalLength=400"}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-make-corpus OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  bool ok = true;
  for (const Photo& photo : Photos()) {
    std::vector<unsigned char> bytes = EncodeJpeg(photo.image.samples.data(), photo.image.width,
                                                  photo.image.height, photo.image.components,
                                                  photo.options);
    if (photo.keepBytes != 0 && photo.keepBytes < bytes.size()) bytes.resize(photo.keepBytes);
    const std::string path = folder + "/" + photo.name;
    if (bytes.empty() || !WriteBytes(path, bytes)) {
      std::fprintf(stderr, "orvane-make-corpus: cannot write %s\n", path.c_str());
      ok = false;
    }
  }
  if (ok && !WriteExifTags(ExifTags(folder))) {
    std::fprintf(stderr, "orvane-make-corpus: exiftool could not write the EXIF blocks\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
