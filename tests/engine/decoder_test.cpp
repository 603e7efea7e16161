// The JPEG decoder on generated files: pixels against an independent decode
// by djpeg, row order, the 4-component conversion, and the exact messages of
// every kind of failure, handed back with the image.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg/decoder.h"
#include "support/jpeg_encoder.h"
#include "support/problem_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"
#include "test_helpers.h"

using namespace orvane;

namespace {

using Kind = DecoderMessage::Kind;

// gtest builds a new fixture object for each test, so every test has its own scratch folder and
// may reuse simple file names. The usual path is Write, then DecodeJpegFile on the returned path,
// then ImageIs or ExpectEmpty on the result.
class DecoderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const SyntheticImage& image,
                    const JpegEncodeOptions& options = {}) {
    std::vector<unsigned char> bytes =
        EncodeJpeg(image.samples.data(), image.width, image.height, image.components, options);
    // An EXPECT and not an ASSERT, because ASSERT macros return without a value and do not compile
    // in a function that returns a string. After a refusal the test goes on with a file of no
    // bytes.
    EXPECT_FALSE(bytes.empty()) << "the encoder refused " << name;
    return scratch.WriteFile(name, bytes);
  }

  // A refused file must leave no trace of a half-built image: a null buffer and both sizes back at
  // zero.
  static void ExpectEmpty(const RgbImage& image) {
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.pixels(), nullptr);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
  }

  // The image, bottom row first, against djpeg's decode, top row first.
  static ::testing::AssertionResult ImageIs(const RgbImage& image,
                                            const ReferenceImage& reference) {
    // The order of these checks matters. A djpeg failure is reported as such and not as a decoder
    // fault, and the sizes must agree before the loops, which index the image's buffer with the
    // reference's width and height.
    if (!reference.ok) return ::testing::AssertionFailure() << reference.error;
    if (image.empty()) return ::testing::AssertionFailure() << "no image decoded";
    if (image.width() != reference.width || image.height() != reference.height) {
      return ::testing::AssertionFailure()
             << "size " << image.width() << " x " << image.height() << ", expected "
             << reference.width << " x " << reference.height;
    }
    const int w = reference.width;
    const int h = reference.height;
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          // Rows are packed without padding, and h - 1 - y turns a top-first row into its place in
          // the buffer. With w = 4 and h = 3, the top row's first sample is at (2 x 4 + 0) x 3 =
          // 24.
          const int got = image.pixels()[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3 + c];
          const int want = reference.At(x, y, c);
          // The increment runs only for samples that differ, so the count covers all of them while
          // the text is built just for the first.
          if (got != want && mismatches++ == 0) {
            first = "top row " + std::to_string(y) + ", column " + std::to_string(x) +
                    ", channel " + std::to_string(c) + ": " + std::to_string(got) + " instead of " +
                    std::to_string(want);
          }
        }
      }
    }
    if (mismatches != 0) {
      return ::testing::AssertionFailure() << mismatches << " samples differ; first at " << first;
    }
    return ::testing::AssertionSuccess();
  }

  ScratchFolder scratch;
};

TEST_F(DecoderTest, ColourFilesMatchAnIndependentDecode) {
  struct Case {
    const char* what;
    SyntheticImage image;
    JpegEncodeOptions options;
  };
  JpegEncodeOptions full;
  full.quality = 100;
  full.subsample420 = false;
  JpegEncodeOptions progressive;
  progressive.progressive = true;
  JpegEncodeOptions arithmetic;
  arithmetic.arithmetic = true;
  JpegEncodeOptions restarts;
  restarts.restartRows = 1;
  // The odd size leaves partial blocks at the right and bottom edges: with 16 x 16 units, 37 is 2
  // x 16 + 5 and 23 is 16 + 7. One pixel and three rows are the small cases of the row flip, where
  // a single or a middle row stays in place.
  const Case cases[] = {
      {"baseline 4:2:0", MakeStarField(64, 48, 30, 1), {}},
      {"quality 100 4:4:4", MakeStarField(40, 24, 20, 2), full},
      {"progressive", MakeStarField(48, 40, 25, 3), progressive},
      {"arithmetic", MakeStarField(32, 32, 10, 4), arithmetic},
      {"restart markers", MakeStarField(48, 48, 10, 5), restarts},
      {"odd size", MakeCoordinatePattern(37, 23), {}},
      {"one pixel", MakeCoordinatePattern(1, 1), {}},
      {"three rows", MakeCoordinatePattern(9, 3), full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round writes the same name, so both decoders have to read the file before the next
    // round starts.
    const std::string path = Write("colour.jpg", c.image, c.options);
    const DecodedPhoto photo = DecodeJpegFile(path);
    EXPECT_TRUE(ImageIs(photo.image, DecodeWithDjpeg(path)));
    // Compared with the source image too, so that the size does not rest on djpeg's decode alone.
    EXPECT_EQ(photo.image.width(), c.image.width);
    EXPECT_EQ(photo.image.height(), c.image.height);
    EXPECT_TRUE(photo.messages.empty());
  }
}

TEST_F(DecoderTest, RowsEndUpBottomFirst) {
  // Quality 100 without subsampling keeps the coordinate pattern close enough
  // to tell every row apart (its green sample is 11 x row).
  JpegEncodeOptions full;
  full.quality = 100;
  full.subsample420 = false;
  for (int height : {1, 2, 3, 4}) {
    SCOPED_TRACE("height " + std::to_string(height));
    const DecodedPhoto photo =
        DecodeJpegFile(Write("rows.jpg", MakeCoordinatePattern(4, height), full));
    // The loop below reads through pixels(), which is null for an empty image, so the test must
    // stop here.
    ASSERT_FALSE(photo.image.empty());
    ASSERT_EQ(photo.image.height(), height);
    for (int row = 0; row < height; ++row) {
      // Four pixels of three bytes make a row, and + 1 picks green. For height 3, buffer row 0 is
      // read at offset 1 and should be near 22, row 2 at offset 25 and near 0. Neighbouring rows
      // differ by 11, so a tolerance of 2 cannot confuse them.
      const int green = photo.image.pixels()[static_cast<std::size_t>(row) * 4 * 3 + 1];
      EXPECT_NEAR(green, 11 * (height - 1 - row), 2) << "buffer row " << row;
    }
  }
}

TEST_F(DecoderTest, GreyscaleGivesEqualChannels) {
  const std::string path = Write("moon.jpg", MakeGreyMoon(45, 30, 7));
  const DecodedPhoto photo = DecodeJpegFile(path);
  const ReferenceImage reference = DecodeWithDjpeg(path);
  EXPECT_TRUE(ImageIs(photo.image, reference));  // djpeg's grey samples, widened
  ASSERT_FALSE(photo.image.empty());
  for (std::size_t k = 0; k < photo.image.pixelCount(); ++k) {
    const unsigned char* p = photo.image.pixels() + k * 3;
    // ASSERT ends the test at the first coloured pixel instead of reporting up to 45 x 30 of them.
    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << k;
  }
  EXPECT_TRUE(photo.messages.empty());
}

TEST_F(DecoderTest, FourComponentFilesBecomeRgb) {
  // R = round(C x K / 255) and so on, on the samples as the library delivers
  // them. djpeg turns CMYK output into RGB by the same rule, so its decode is
  // the exact reference; the encoded samples give a second, rough one.
  const SyntheticImage cmyk = MakeCoordinatePattern(24, 16, 4);
  for (bool ycck : {false, true}) {
    SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
    JpegEncodeOptions options;
    options.quality = 100;
    options.subsample420 = false;
    options.ycck = ycck;
    const std::string path = Write("cmyk.jpg", cmyk, options);
    const DecodedPhoto photo = DecodeJpegFile(path);
    EXPECT_TRUE(ImageIs(photo.image, DecodeWithDjpeg(path)));
    ASSERT_FALSE(photo.image.empty());
    EXPECT_TRUE(photo.messages.empty());
    int worst = 0;
    for (int y = 0; y < cmyk.height; ++y) {
      for (int x = 0; x < cmyk.width; ++x) {
        // The source has its top row first and four samples per pixel, the decoded image its
        // bottom row first and three, hence the two different index formulas.
        const unsigned char* in = &cmyk.samples[(static_cast<std::size_t>(y) * cmyk.width + x) * 4];
        const unsigned char* out =
            &photo.image
                 .pixels()[(static_cast<std::size_t>(cmyk.height - 1 - y) * cmyk.width + x) * 3];
        for (int c = 0; c < 3; ++c) {
          // Adding 127 before the division rounds to the nearest integer: 200 x 90 = 18000 gives
          // 18127 / 255 = 71, where plain division would give 70. A K of 255 leaves the colour
          // sample unchanged.
          const int expected = (in[c] * in[3] + 127) / 255;
          worst = std::max(worst, std::abs(out[c] - expected));
        }
      }
    }
    // YCCK goes through one more colour conversion on the way in and out, each with its own
    // rounding, so it is allowed a larger error than plain CMYK.
    EXPECT_LE(worst, ycck ? 6 : 2);
  }
}

TEST_F(DecoderTest, FilesWithoutAColourMeaningAreRefused) {
  // Two components, or more than four, have no RGB interpretation: the file
  // is refused with a problem that says why.
  for (int components : {2, 5, 10}) {
    SCOPED_TRACE(components);
    SyntheticImage image{13, 7, components, {}};
    image.samples.assign(static_cast<std::size_t>(13 * 7 * components), 200);
    JpegEncodeOptions options;
    options.subsample420 = false;
    // One scan holds at most four components; progressive files scan the
    // components one by one.
    options.progressive = components > 4;
    const DecodedPhoto photo = DecodeJpegFile(Write("odd.jpg", image, options));
    ExpectEmpty(photo.image);
    // DecoderLines gives one string per message, the box title and the text parted by a bar.
    // Comparing the whole vector also proves that no warning came along.
    EXPECT_EQ(
        DecoderLines({}, photo),
        std::vector<std::string>{"JPEG Fatal Error|JPEG file has " + std::to_string(components) +
                                 " colour components; only files with 1, 3 or 4 can be "
                                 "converted"});
  }
}

TEST_F(DecoderTest, PngNamedJpgIsRefused) {
  // The PNG signature and the start of its first chunk. The content decides and not the .jpg name,
  // and the message quotes the first two bytes.
  const std::string path = scratch.WriteFile(
      "picture.jpg",
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  const DecodedPhoto photo = DecodeJpegFile(path);
  ExpectEmpty(photo.image);
  EXPECT_EQ(
      photo.messages,
      (std::vector<DecoderMessage>{{Kind::kFatal, "Not a JPEG file: starts with 0x89 0x50"}}));
}

TEST_F(DecoderTest, EmptyFileIsRefused) {
  const DecodedPhoto photo = DecodeJpegFile(scratch.WriteFile("empty.jpg", {}));
  ExpectEmpty(photo.image);
  // The file exists and opens, so this is a fatal decoding error and not kCannotOpen.
  EXPECT_EQ(photo.messages, (std::vector<DecoderMessage>{{Kind::kFatal, "Empty input file"}}));
}

TEST_F(DecoderTest, MissingFileNamesTheWholePath) {
  // The second path has a folder name of 300 characters, longer than the 255 bytes common file
  // systems allow. Opening it fails for another reason, and the message must still hold the path
  // uncut.
  for (const std::string& path :
       {scratch / "missing.jpg", scratch / (std::string(300, 'p') + "/missing.jpg")}) {
    SCOPED_TRACE(path.size());
    const DecodedPhoto photo = DecodeJpegFile(path);
    ExpectEmpty(photo.image);
    ASSERT_EQ(photo.messages.size(), 1U);
    EXPECT_EQ(photo.messages[0].kind, Kind::kCannotOpen);
    // A run names the file by its whole path.
    EXPECT_EQ(DecoderLines(path, photo),
              std::vector<std::string>{"orvane|JPEG :\nCan't open " + path + "\n"});
  }
}

TEST_F(DecoderTest, FileCutInItsDataWarnsOnceAndLoadsFullSize) {
  std::vector<unsigned char> bytes =
      EncodeJpeg(MakeStarField(64, 48, 20, 9).samples.data(), 64, 48, 3);
  // Keeps six tenths of the file, enough for the headers and part of the picture data. The size is
  // therefore known, and the image loads in full size despite the warning.
  bytes.resize(bytes.size() * 6 / 10);
  const std::string path = scratch.WriteFile("cut.jpg", bytes);
  const DecodedPhoto photo = DecodeJpegFile(path);
  EXPECT_FALSE(photo.image.empty());
  EXPECT_EQ(photo.image.width(), 64);
  EXPECT_EQ(photo.image.height(), 48);
  EXPECT_EQ(photo.messages,
            (std::vector<DecoderMessage>{{Kind::kWarning, "Premature end of JPEG file"}}));
}

TEST_F(DecoderTest, OneWarningBoxPerFile) {
  // Garbage before each restart marker makes the library warn at every one.
  JpegEncodeOptions options;
  options.restartRows = 1;
  std::vector<unsigned char> bytes =
      EncodeJpeg(MakeStarField(32, 96, 10, 3).samples.data(), 32, 96, 3, options);
  int inserted = 0;
  // At 4:2:0 the 96 rows form six rows of 16 x 16 units, so a restart after each one gives five
  // markers, of which the first three get garbage.
  for (std::size_t i = 0; i + 1 < bytes.size() && inserted < 3; ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7) {
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), {0x12, 0x34});
      // The insertion moves the marker two bytes on, and without this skip the loop would find it
      // again. A marker at 100 moves to 102 and 103; i becomes 103, and the loop's own step goes
      // on at 104.
      i += 3;
      ++inserted;
    }
  }
  ASSERT_EQ(inserted, 3);
  const std::string path = scratch.WriteFile("warns.jpg", bytes);
  for (int decode = 0; decode < 2; ++decode) {  // each decode has a fresh count
    const DecodedPhoto photo = DecodeJpegFile(path);
    EXPECT_FALSE(photo.image.empty());
    ASSERT_EQ(photo.messages.size(), 1U);
    EXPECT_EQ(photo.messages[0].kind, Kind::kWarning);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the library's text open.
    EXPECT_EQ(photo.messages[0].text.rfind("Corrupt JPEG data", 0), 0U) << photo.messages[0].text;
  }
}

// A warning and then the end of the file's decode: both, in that order.
TEST_F(DecoderTest, WarningComesBeforeTheFatalError) {
  SyntheticImage twoComponents{13, 7, 2, {}};
  twoComponents.samples.assign(13 * 7 * 2, 200);
  JpegEncodeOptions options;
  options.subsample420 = false;
  std::vector<unsigned char> bytes = EncodeJpeg(twoComponents.samples.data(), 13, 7, 2, options);
  ASSERT_FALSE(bytes.empty());
  // Garbage before the frame header: the library warns, then refuses the frame.
  bool inserted = false;
  // Starts at 2 to pass over the start-of-image marker, which has to stay the first thing in the
  // file. The inserted bytes contain no 0xFF, so the library counts both as extraneous.
  for (std::size_t i = 2; i + 1 < bytes.size() && !inserted; ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), {0x12, 0x34});
      inserted = true;
    }
  }
  ASSERT_TRUE(inserted);
  const DecodedPhoto photo = DecodeJpegFile(scratch.WriteFile("both.jpg", bytes));
  ExpectEmpty(photo.image);
  EXPECT_EQ(DecoderLines({}, photo),
            (std::vector<std::string>{
                "JPEG Error|Corrupt JPEG data: 2 extraneous bytes before marker 0xc0",
                "JPEG Fatal Error|JPEG file has 2 colour components; only files with 1, 3 or 4 "
                "can be converted"}));
}

TEST_F(DecoderTest, HugeDeclaredSizeFailsWithoutLoading) {
  std::vector<unsigned char> bytes =
      EncodeJpeg(MakeStarField(16, 16, 3, 1).samples.data(), 16, 16, 3);
  // Height and width of the frame header: 60000 x 60000.
  bool patched = false;
  // The frame header holds the marker, two length bytes and one precision byte, then height and
  // width, high byte first. 60000 is 0xEA60. The bound i + 8 keeps the last patched byte inside
  // the file.
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = 0xEA;
      bytes[i + 6] = 0x60;
      bytes[i + 7] = 0xEA;
      bytes[i + 8] = 0x60;
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  const DecodedPhoto photo = DecodeJpegFile(scratch.WriteFile("huge.jpg", bytes));
  ExpectEmpty(photo.image);
  EXPECT_EQ(
      DecoderLines({}, photo),
      std::vector<std::string>{"JPEG Fatal Error|Image of 60000 x 60000 pixels is too large to "
                               "convert (at most 268402689 pixels)"});
}

// A frame header of the given size over the data of a small image.
std::vector<unsigned char> WithDeclaredSize(std::vector<unsigned char> bytes, unsigned width,
                                            unsigned height) {
  // Works on its own copy of the bytes and returns an empty vector when there is no baseline frame
  // header, which the caller must check. A height of 16000 is 0x3E80 and is stored as 0x3E, 0x80.
  for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = static_cast<unsigned char>(height >> 8);
      bytes[i + 6] = static_cast<unsigned char>(height & 0xFF);
      bytes[i + 7] = static_cast<unsigned char>(width >> 8);
      bytes[i + 8] = static_cast<unsigned char>(width & 0xFF);
      return bytes;
    }
  }
  return {};
}

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ADDRESS_LIMIT_WORKS 0  // the sanitizer reserves terabytes of address space
#define ORVANE_ADDRESS_LIMIT_FAILS "address-space limits do not work with ASan"
#elif defined(ORVANE_TESTS_UNDER_EMULATOR)
#define ORVANE_ADDRESS_LIMIT_WORKS 0  // the limit would bind qemu itself
#define ORVANE_ADDRESS_LIMIT_FAILS "qemu-user does not pass address-space limits on (RLIMIT_AS)"
#else
// Both macros are defined in every branch, because the skip is an ordinary if statement and the
// whole test is compiled even where it does not run.
#define ORVANE_ADDRESS_LIMIT_WORKS 1
#define ORVANE_ADDRESS_LIMIT_FAILS ""
#endif

TEST_F(DecoderTest, PixelBufferThatCannotBeAllocatedIsReported) {
  if (!ORVANE_ADDRESS_LIMIT_WORKS) GTEST_SKIP() << ORVANE_ADDRESS_LIMIT_FAILS;
  // 16000 x 16000 is within the size limit but needs 768 MB for its pixels;
  // a child process with 256 MB of address space to spare cannot have them.
  // (A megabyte after the end of the image makes the file long enough for
  // its declared size to pass.)
  std::vector<unsigned char> bytes = WithDeclaredSize(
      EncodeJpeg(MakeStarField(16, 16, 3, 1).samples.data(), 16, 16, 3), 16000, 16000);
  ASSERT_FALSE(bytes.empty());
  bytes.resize(bytes.size() + (1U << 20), 0);
  const std::string path = scratch.WriteFile("large.jpg", bytes);
  const std::string result = scratch / "result.txt";
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit is set only in the child, so the test process keeps its memory. The child must leave
  // through _exit: returning would run the fixture's clean-up and the remaining tests a second
  // time.
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    // The first number in statm is the size of the whole address space in pages. If it cannot be
    // read, this stays 0 and the limit becomes 256 MB in total.
    std::size_t inUse = 0;
    if (FILE* status = std::fopen("/proc/self/statm", "r")) {
      unsigned long pages = 0;
      if (std::fscanf(status, "%lu", &pages) == 1)
        inUse = pages * static_cast<std::size_t>(::getpagesize());
      std::fclose(status);
    }
    // RLIMIT_AS counts everything already mapped, so the present use is added to the 256 MB to
    // spare. The decoder can still open and read the file, but not get 16000 x 16000 x 3 =
    // 768000000 bytes.
    limit.rlim_cur = inUse + (256U << 20);
    ::setrlimit(RLIMIT_AS, &limit);
    const DecodedPhoto photo = DecodeJpegFile(path);
    // A failed EXPECT in the child would not reach the parent's test result, so the outcome
    // travels as text through a file.
    std::string text = photo.image.empty() && photo.image.width() == 0 ? "empty\n" : "loaded\n";
    for (const std::string& line : DecoderLines(path, photo)) text += line + "\n";
    if (FILE* out = std::fopen(result.c_str(), "w")) {
      std::fputs(text.c_str(), out);
      std::fclose(out);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False when a signal ended the child, as after an allocation failure that nobody caught.
  ASSERT_TRUE(WIFEXITED(status));
  const std::vector<unsigned char> written = ReadBytes(result);
  EXPECT_EQ(std::string(written.begin(), written.end()),
            "empty\norvane|JpegFile :\nOut of memory\n");
}

}  // namespace
