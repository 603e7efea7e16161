// The JPEG decoder on generated files: pixels against an independent decode
// by djpeg, row order, the 4-component conversion, and the exact messages of
// every kind of failure.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/jpeg_encoder.h"
#include "jpeg/jpeg_file.h"
#include "platform/messages.h"
#include "test_helpers.h"
#include "support/message_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

using platform::MessageOwner;

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseCurrentImage(); }
  void TearDown() override { ReleaseCurrentImage(); }

  std::string Write(const std::string& name, const SyntheticImage& image,
                    const JpegEncodeOptions& options = {}) {
    std::vector<unsigned char> bytes =
        EncodeJpeg(image.samples.data(), image.width, image.height, image.components, options);
    EXPECT_FALSE(bytes.empty()) << "the encoder refused " << name;
    return scratch.WriteFile(name, bytes);
  }

  static void ExpectCurrentImageEmpty() {
    EXPECT_EQ(CurrentImage.pixels, nullptr);
    EXPECT_EQ(CurrentImage.width, 0);
    EXPECT_EQ(CurrentImage.height, 0);
  }

  // The current image, bottom row first, against djpeg's decode, top row first.
  static ::testing::AssertionResult CurrentImageIs(const ReferenceImage& reference) {
    if (!reference.ok) return ::testing::AssertionFailure() << reference.error;
    if (CurrentImage.pixels == nullptr) return ::testing::AssertionFailure() << "no image loaded";
    if (CurrentImage.width != reference.width || CurrentImage.height != reference.height) {
      return ::testing::AssertionFailure()
             << "size " << CurrentImage.width << " x " << CurrentImage.height << ", expected "
             << reference.width << " x " << reference.height;
    }
    const int w = reference.width;
    const int h = reference.height;
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          const int got = CurrentImage.pixels[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3 + c];
          const int want = reference.At(x, y, c);
          if (got != want && mismatches++ == 0) {
            first = "top row " + std::to_string(y) + ", column " + std::to_string(x) +
                    ", channel " + std::to_string(c) + ": " + std::to_string(got) +
                    " instead of " + std::to_string(want);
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
  MessageRecorder recorder;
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
    const std::string path = Write("colour.jpg", c.image, c.options);
    LoadCurrentImage(path);
    EXPECT_TRUE(CurrentImageIs(DecodeWithDjpeg(path)));
    EXPECT_EQ(CurrentImage.width, c.image.width);
    EXPECT_EQ(CurrentImage.height, c.image.height);
  }
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(DecoderTest, RowsEndUpBottomFirst) {
  // Quality 100 without subsampling keeps the coordinate pattern close enough
  // to tell every row apart (its green sample is 11 x row).
  JpegEncodeOptions full;
  full.quality = 100;
  full.subsample420 = false;
  for (int height : {1, 2, 3, 4}) {
    SCOPED_TRACE("height " + std::to_string(height));
    LoadCurrentImage(Write("rows.jpg", MakeCoordinatePattern(4, height), full));
    ASSERT_NE(CurrentImage.pixels, nullptr);
    ASSERT_EQ(CurrentImage.height, height);
    for (int row = 0; row < height; ++row) {
      const int green = CurrentImage.pixels[static_cast<std::size_t>(row) * 4 * 3 + 1];
      EXPECT_NEAR(green, 11 * (height - 1 - row), 2) << "buffer row " << row;
    }
  }
}

TEST_F(DecoderTest, GreyscaleGivesEqualChannels) {
  const std::string path = Write("moon.jpg", MakeGreyMoon(45, 30, 7));
  LoadCurrentImage(path);
  const ReferenceImage reference = DecodeWithDjpeg(path);
  EXPECT_TRUE(CurrentImageIs(reference));  // djpeg's grey samples, widened
  ASSERT_NE(CurrentImage.pixels, nullptr);
  const std::size_t count = static_cast<std::size_t>(CurrentImage.width) * CurrentImage.height;
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned char* p = CurrentImage.pixels + k * 3;
    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "pixel " << k;
  }
  EXPECT_TRUE(recorder.messages().empty());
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
    LoadCurrentImage(path);
    EXPECT_TRUE(CurrentImageIs(DecodeWithDjpeg(path)));
    ASSERT_NE(CurrentImage.pixels, nullptr);
    int worst = 0;
    for (int y = 0; y < cmyk.height; ++y) {
      for (int x = 0; x < cmyk.width; ++x) {
        const unsigned char* in = &cmyk.samples[(static_cast<std::size_t>(y) * cmyk.width + x) * 4];
        const unsigned char* out =
            &CurrentImage.pixels[(static_cast<std::size_t>(cmyk.height - 1 - y) * cmyk.width + x) * 3];
        for (int c = 0; c < 3; ++c) {
          const int expected = (in[c] * in[3] + 127) / 255;
          worst = std::max(worst, std::abs(out[c] - expected));
        }
      }
    }
    EXPECT_LE(worst, ycck ? 6 : 2);
  }
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(DecoderTest, FilesWithoutAColourMeaningAreRefused) {
  // Two components, or more than four, have no RGB interpretation: the file
  // is refused with a message that says why, after a good image too.
  for (int components : {2, 5, 10}) {
    SCOPED_TRACE(components);
    recorder.Clear();
    SyntheticImage image{13, 7, components, {}};
    image.samples.assign(static_cast<std::size_t>(13 * 7 * components), 200);
    JpegEncodeOptions options;
    options.subsample420 = false;
    // One scan holds at most four components; progressive files scan the
    // components one by one.
    options.progressive = components > 4;
    LoadCurrentImage(Write("bright.jpg", MakeCoordinatePattern(13, 7)));
    LoadCurrentImage(Write("odd.jpg", image, options));
    EXPECT_EQ(CurrentImage.pixels, nullptr);
    EXPECT_EQ(CurrentImage.width, 0);
    EXPECT_EQ(CurrentImage.height, 0);
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"JPEG Fatal Error|JPEG file has " +
                                       std::to_string(components) +
                                       " colour components; only files with 1, 3 or 4 can be "
                                       "converted"});
  }
}

TEST(FlipRows, ReversesTheRowOrderInPlace) {
  for (std::uint32_t rows = 0; rows <= 5; ++rows) {
    SCOPED_TRACE("rows " + std::to_string(rows));
    std::vector<unsigned char> buffer;
    for (std::uint32_t r = 0; r < rows; ++r) {
      buffer.push_back(static_cast<unsigned char>(10 * r));
      buffer.push_back(static_cast<unsigned char>(10 * r + 1));
    }
    buffer.push_back(0xEE);  // a guard byte after the last row
    EXPECT_TRUE(JpegFile::FlipRows(buffer.data(), 2, rows));
    for (std::uint32_t r = 0; r < rows; ++r) {
      EXPECT_EQ(buffer[r * 2], 10 * (rows - 1 - r));
      EXPECT_EQ(buffer[r * 2 + 1], 10 * (rows - 1 - r) + 1);
    }
    EXPECT_EQ(buffer.back(), 0xEE);
  }
  EXPECT_FALSE(JpegFile::FlipRows(nullptr, 3, 2));
}

TEST_F(DecoderTest, PngNamedJpgIsRefused) {
  const std::string path = scratch.WriteFile(
      "picture.jpg", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  LoadCurrentImage(path);
  ExpectCurrentImageEmpty();
  const auto messages = recorder.messages();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].caption, "JPEG Fatal Error");
  EXPECT_EQ(messages[0].text, "Not a JPEG file: starts with 0x89 0x50");
  EXPECT_EQ(messages[0].owner, MessageOwner::kNone);
  EXPECT_EQ(messages[0].type, platform::MB_ICONERROR);
}

TEST_F(DecoderTest, EmptyFileIsRefused) {
  LoadCurrentImage(scratch.WriteFile("empty.jpg", {}));
  ExpectCurrentImageEmpty();
  EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"JPEG Fatal Error|Empty input file"});
  ASSERT_EQ(recorder.messages().size(), 1U);
  EXPECT_EQ(recorder.messages()[0].owner, MessageOwner::kNone);
  EXPECT_EQ(recorder.messages()[0].type, platform::MB_ICONERROR);
}

TEST_F(DecoderTest, MissingFileNamesTheWholePath) {
  for (const std::string& path :
       {scratch / "missing.jpg", scratch / (std::string(300, 'p') + "/missing.jpg")}) {
    SCOPED_TRACE(path.size());
    recorder.Clear();
    LoadCurrentImage(path);
    ExpectCurrentImageEmpty();
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].text, "JPEG :\nCan't open " + path + "\n");
    EXPECT_EQ(messages[0].owner, MessageOwner::kMainWindow);
    EXPECT_EQ(messages[0].caption, platform::ApplicationName());
    EXPECT_EQ(messages[0].type, platform::MB_OK);
  }
}

TEST_F(DecoderTest, FileCutInItsDataWarnsOnceAndLoadsFullSize) {
  std::vector<unsigned char> bytes = EncodeJpeg(MakeStarField(64, 48, 20, 9).samples.data(), 64, 48, 3);
  bytes.resize(bytes.size() * 6 / 10);
  const std::string path = scratch.WriteFile("cut.jpg", bytes);
  LoadCurrentImage(path);
  EXPECT_NE(CurrentImage.pixels, nullptr);
  EXPECT_EQ(CurrentImage.width, 64);
  EXPECT_EQ(CurrentImage.height, 48);
  const auto messages = recorder.messages();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].caption, "JPEG Error");
  EXPECT_EQ(messages[0].text, "Premature end of JPEG file");
  EXPECT_EQ(messages[0].owner, MessageOwner::kActiveWindow);
  EXPECT_EQ(messages[0].type, platform::MB_OK);
}

TEST_F(DecoderTest, OneWarningBoxPerFile) {
  // Garbage before each restart marker makes the library warn at every one.
  JpegEncodeOptions options;
  options.restartRows = 1;
  std::vector<unsigned char> bytes = EncodeJpeg(MakeStarField(32, 96, 10, 3).samples.data(), 32, 96, 3, options);
  int inserted = 0;
  for (std::size_t i = 0; i + 1 < bytes.size() && inserted < 3; ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7) {
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), {0x12, 0x34});
      i += 3;
      ++inserted;
    }
  }
  ASSERT_EQ(inserted, 3);
  const std::string path = scratch.WriteFile("warns.jpg", bytes);
  LoadCurrentImage(path);
  EXPECT_NE(CurrentImage.pixels, nullptr);
  ASSERT_EQ(recorder.messages().size(), 1U);
  EXPECT_EQ(recorder.messages()[0].caption, "JPEG Error");
  EXPECT_EQ(recorder.messages()[0].text.rfind("Corrupt JPEG data", 0), 0U) << recorder.messages()[0].text;
  // The next file has a fresh count.
  LoadCurrentImage(path);
  EXPECT_EQ(recorder.messages().size(), 2U);
}

TEST_F(DecoderTest, FailedLoadAfterAGoodOneLeavesTheImageEmpty) {
  LoadCurrentImage(Write("good.jpg", MakeStarField(16, 8, 3, 1)));
  ASSERT_NE(CurrentImage.pixels, nullptr);
  LoadCurrentImage(scratch.WriteText("bad.jpg", "no JPEG here"));
  ExpectCurrentImageEmpty();
  EXPECT_EQ(recorder.Lines(),
            std::vector<std::string>{"JPEG Fatal Error|Not a JPEG file: starts with 0x6e 0x6f"});
  LoadCurrentImage(scratch / "gone.jpg");
  ExpectCurrentImageEmpty();
}

TEST_F(DecoderTest, HugeDeclaredSizeFailsWithoutLoading) {
  std::vector<unsigned char> bytes = EncodeJpeg(MakeStarField(16, 16, 3, 1).samples.data(), 16, 16, 3);
  // Height and width of the frame header: 60000 x 60000.
  bool patched = false;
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
  LoadCurrentImage(scratch.WriteFile("huge.jpg", bytes));
  ExpectCurrentImageEmpty();
  ASSERT_EQ(recorder.messages().size(), 1U);
  EXPECT_EQ(recorder.messages()[0].caption, "JPEG Fatal Error");
  EXPECT_EQ(recorder.messages()[0].type, platform::MB_ICONERROR);
}

// A frame header of the given size over the data of a small image.
std::vector<unsigned char> WithDeclaredSize(std::vector<unsigned char> bytes, unsigned width,
                                            unsigned height) {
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
#else
#define ORVANE_ADDRESS_LIMIT_WORKS 1
#endif

TEST_F(DecoderTest, PixelBufferThatCannotBeAllocatedIsReported) {
  if (!ORVANE_ADDRESS_LIMIT_WORKS) GTEST_SKIP() << "address-space limits do not work with ASan";
  // 16000 x 16000 is within the size limit but needs 768 MB for its pixels;
  // a child process with 256 MB of address space to spare cannot have them.
  const std::vector<unsigned char> bytes = WithDeclaredSize(
      EncodeJpeg(MakeStarField(16, 16, 3, 1).samples.data(), 16, 16, 3), 16000, 16000);
  ASSERT_FALSE(bytes.empty());
  const std::string path = scratch.WriteFile("large.jpg", bytes);
  const std::string result = scratch / "result.txt";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    std::size_t inUse = 0;
    if (FILE* status = std::fopen("/proc/self/statm", "r")) {
      unsigned long pages = 0;
      if (std::fscanf(status, "%lu", &pages) == 1) inUse = pages * static_cast<std::size_t>(::getpagesize());
      std::fclose(status);
    }
    limit.rlim_cur = inUse + (256U << 20);
    ::setrlimit(RLIMIT_AS, &limit);
    recorder.Clear();
    LoadCurrentImage(path);
    std::string text = CurrentImage.pixels == nullptr && CurrentImage.width == 0 ? "empty\n" : "loaded\n";
    for (const std::string& line : recorder.Lines()) text += line + "\n";
    if (FILE* out = std::fopen(result.c_str(), "w")) {
      std::fputs(text.c_str(), out);
      std::fclose(out);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const std::vector<unsigned char> written = ReadBytes(result);
  EXPECT_EQ(std::string(written.begin(), written.end()),
            "empty\n" + platform::ApplicationName() + "|JpegFile :\nOut of memory\n");
}

}  // namespace
