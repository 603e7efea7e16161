// Writes the seed corpora of the fuzz targets, made by the project's own
// encoder: small JPEG files of every kind the decoder meets (baseline,
// progressive, arithmetic, restart markers, grey, CMYK, YCCK, odd sizes, cut
// and damaged files, files with EXIF blocks), EXIF blocks on their own, file
// names and folder paths.
//
//   orvane-fuzz-seeds DIR    writes DIR/decode, DIR/names and DIR/tree
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/exif.h"
#include "support/jpeg_encoder.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> Pattern(int width, int height, int components) {
  std::vector<unsigned char> samples(static_cast<std::size_t>(width) * height * components);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        noise = noise * 1103515245U + 12345U;
        const int value =
            (x * (7 + c) + y * (11 - c) + static_cast<int>((noise >> 16) & 15U)) & 255;
        samples[(static_cast<std::size_t>(y) * width + x) * components + c] =
            static_cast<unsigned char>(value);
      }
    }
  }
  return samples;
}

bool Write(const fs::path& path, const std::vector<unsigned char>& bytes) {
  if (!WriteBytes(path.string(), bytes)) {
    std::fprintf(stderr, "orvane-fuzz-seeds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WriteText(const fs::path& path, const std::string& text) {
  return Write(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-fuzz-seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  std::error_code ec;
  for (const char* sub : {"decode", "names", "tree"}) fs::create_directories(root / sub, ec);
  bool ok = true;

  struct Kind {
    const char* name;
    int width, height, components;
    JpegEncodeOptions options;
  };
  JpegEncodeOptions baseline;
  JpegEncodeOptions full;
  full.quality = 100;
  full.subsample420 = false;
  JpegEncodeOptions progressive;
  progressive.progressive = true;
  JpegEncodeOptions arithmetic;
  arithmetic.arithmetic = true;
  JpegEncodeOptions arithmeticProgressive = progressive;
  arithmeticProgressive.arithmetic = true;
  JpegEncodeOptions restarts;
  restarts.restartRows = 1;
  JpegEncodeOptions lowQuality;
  lowQuality.quality = 5;
  JpegEncodeOptions ycck;
  ycck.ycck = true;
  const Kind kinds[] = {
      {"baseline", 32, 24, 3, baseline},
      {"full_444", 17, 9, 3, full},
      {"progressive", 24, 16, 3, progressive},
      {"arithmetic", 16, 16, 3, arithmetic},
      {"arithmetic_progressive", 20, 12, 3, arithmeticProgressive},
      {"restarts", 24, 40, 3, restarts},
      {"low_quality", 33, 7, 3, lowQuality},
      {"grey", 23, 13, 1, baseline},
      {"grey_progressive", 16, 16, 1, progressive},
      {"cmyk", 12, 10, 4, full},
      {"ycck", 12, 10, 4, ycck},
      {"one_pixel", 1, 1, 3, baseline},
      {"one_row", 31, 1, 3, baseline},
      {"one_column", 1, 29, 1, baseline},
  };
  for (const Kind& kind : kinds) {
    const std::vector<unsigned char> bytes =
        EncodeJpeg(Pattern(kind.width, kind.height, kind.components).data(), kind.width,
                   kind.height, kind.components, kind.options);
    if (bytes.empty()) {
      std::fprintf(stderr, "orvane-fuzz-seeds: the encoder refused %s\n", kind.name);
      ok = false;
      continue;
    }
    ok &= Write(root / "decode" / (std::string(kind.name) + ".jpg"), bytes);
    if (std::string(kind.name) == "baseline") {
      std::vector<unsigned char> cut(bytes.begin(),
                                     bytes.begin() + static_cast<long>(bytes.size() / 2));
      ok &= Write(root / "decode" / "cut_in_data.jpg", cut);
      std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 100);
      ok &= Write(root / "decode" / "cut_in_header.jpg", header);
    }
  }
  ok &= Write(root / "decode" / "start_marker_only.jpg", {0xFF, 0xD8});

  // EXIF blocks: on their own, and in a photo. The camera's block, one with
  // every time tag and an offset, and one whose Exif IFD loops.
  ExifBlock camera = MakeCameraExifBlock();
  const ExifBlock times = MakeExifBlock(
      {ExifField::Ascii(0x0132, "2024:03:10 08:00:00")},
      {ExifField::Ascii(0x9003, "2024:03:09 22:14:05"), ExifField::Ascii(0x9010, "+02:00"),
       ExifField::Ascii(0x9011, "-05:30"), ExifField::Ascii(0x9290, "5"),
       ExifField::Ascii(0x9291, "63"), ExifField::SignedRational(0x829A, -1, 100),
       ExifField::Short(0x8827, 65535), ExifField{0x8833, 4, 1, {0, 1, 0x90, 0}}});
  ExifBlock looping = MakeCameraExifBlock();
  looping.PutLong(looping.exifPointer + 8, static_cast<std::uint32_t>(looping.ifd0));
  const std::pair<const char*, const ExifBlock*> blocks[] = {
      {"camera", &camera}, {"times", &times}, {"looping", &looping}};
  for (const auto& [name, block] : blocks) {
    ok &= Write(root / "decode" / (std::string("exif_") + name + ".bin"), block->bytes);
    JpegEncodeOptions withExif;
    withExif.app1 = block->bytes;
    ok &= Write(root / "decode" / (std::string("exif_") + name + ".jpg"),
                EncodeJpeg(Pattern(8, 8, 3).data(), 8, 8, 3, withExif));
  }

  const char* names[] = {
      "IMG_0001.JPG",
      "a.jpg",
      ".jpg",
      "1.jpg",
      "frame 01 .jpg",
      "a.jpg.jpg",
      "Z.JPG",
      "\xC3\x89toile.jpg",
      "with\\backslash.jpg",
      "a\nb.jpg",
      "img_0001.jpg\nimg_0005.jpg",
      " lead.jpg",
      "notes.txt",
      "img_10.jpg",
  };
  int n = 0;
  for (const char* name : names) {
    // A FITS path, a prefix and another name as FuzzedDataProvider reads
    // them (each ended by a backslash and a byte that is not one), the name,
    // and last the channel byte (integers are taken from the end).
    const std::string seed =
        std::string("FITS/\\x") + "F_\\x" + "img_9.jpg\\x" + name + static_cast<char>(n % 4);
    ok &= WriteText(root / "names" / ("name_" + std::to_string(n++)), seed);
  }

  const char* paths[] = {"FITS/L", "./FITS//R/", "a/b/c/d/e", "out/FITS/", "x", "deep/./L"};
  n = 0;
  for (const char* path : paths) {
    // An empty file path, the folder path, and last the flag byte: no file.
    ok &= WriteText(root / "tree" / ("path_" + std::to_string(n++)),
                    std::string("\\x") + path + std::string(1, '\0'));
  }
  // A file standing where a folder of the path belongs.
  ok &= WriteText(root / "tree" / "file_in_the_way", std::string("FITS/R\\x") + "FITS/R/sub\1");
  return ok ? 0 : 1;
}
