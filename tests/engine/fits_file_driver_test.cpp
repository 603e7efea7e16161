// The FITS writer hands CFITSIO the data unit's bytes ready-made and writes
// them through a file driver of its own. The files must hold exactly the
// bytes that CFITSIO writes when it converts the values itself and writes
// them through its own disk driver, whatever the image size (below, at and
// across record and buffer boundaries) and whether or not finished files
// are written behind. The writer makes the data in bands of 91 records.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/channels.h"
#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "convert/folder_tree.h"
#include "convert/output_paths.h"
#include "fits_file_driver.h"
#include "jpeg/decoder.h"
#include "support/fits_reader.h"
#include "support/jpeg_encoder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same file written the plain way: CFITSIO's disk driver, and CFITSIO's
// own conversion of the values.
std::string WriteWithLibraryDriver(const std::string& path, long width, long height,
                                   std::vector<std::uint16_t>& values) {
  fitsfile* file = nullptr;
  int status = 0;
  long axes[2] = {width, height};
  long exposure = 1500;
  char keyword[] = "EXPOSURE";
  char comment[] = "Total Exposure Time";
  fits_create_diskfile(&file, path.c_str(), &status);
  fits_create_img(file, USHORT_IMG, 2, axes, &status);
  fits_write_img(file, TUSHORT, 1, static_cast<LONGLONG>(width) * height, values.data(), &status);
  fits_update_key(file, TLONG, keyword, &exposure, comment, &status);
  fits_close_file(file, &status);
  return status == 0 ? std::string() : "CFITSIO status " + std::to_string(status);
}

class FitsFileDriverTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { fits_output::SetWriteBehindThreshold(GetParam() ? 0 : (1LL << 62)); }
  void TearDown() override {
    fits_output::SetWriteBehindThreshold(0);  // the default
  }
  ScratchFolder scratch;
};

TEST_P(FitsFileDriverTest, WritesTheBytesOfTheLibraryDiskDriver) {
  struct Case {
    int width, height;
    const char* what;
  };
  const Case cases[] = {
      {1, 1, "one value"},
      {7, 3, "odd size, data shorter than a record"},
      {1440, 1, "data exactly one 2880-byte record"},
      {1441, 1, "data one value past a record"},
      {1440, 2, "data exactly two records"},
      {1440, 91, "data exactly one of the writer's 91-record bands"},
      {1441, 91, "data 91 values past one band"},
      {2880, 91, "data a whole number of records, just short of 512 KiB"},
      {512, 512, "data exactly the driver's 512 KiB buffer"},
      {640, 410, "data just past the driver's 512 KiB buffer"},
      {900, 700, "data across several buffers"},
      {1, 4097, "a single column"},
  };
  const std::string fitsPath = scratch / "FITS";
  ASSERT_TRUE(CreateChannelFolders(fitsPath));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ": " + c.what);
    const SyntheticImage image = MakeStarField(c.width, c.height, 3, 7);
    const std::string jpeg =
        scratch.WriteFile("in.jpg", EncodeJpeg(image.samples.data(), c.width, c.height, 3));
    const DecodedPhoto photo = DecodeJpegFile(jpeg);
    ASSERT_EQ(photo.image.width(), c.width);
    FitsWriter writer;
    for (ChannelIndex channel : kChannelsInOrder) {
      const std::string written = ChannelFitsPath(fitsPath, "img.jpg", channel);
      ASSERT_FALSE(writer.Write(photo.image, channel, written));
      std::vector<std::uint16_t> values;
      for (std::size_t k = 0; k < photo.image.pixelCount(); ++k) {
        const unsigned char* p = photo.image.pixels() + k * 3;
        values.push_back(channel == kLuminance ? Luminance(p[0], p[1], p[2]) : p[channel]);
      }
      const std::string reference = scratch / "reference.fit";
      fs::remove(reference);
      ASSERT_EQ(WriteWithLibraryDriver(reference, c.width, c.height, values), "");
      const std::vector<char> bytes = FileBytes(written);
      EXPECT_EQ(bytes.size() % 2880, 0U);
      EXPECT_TRUE(bytes == FileBytes(reference)) << "channel " << channel;
    }
  }
  std::string report;
  EXPECT_TRUE(FitsVerifyClean(ChannelFitsPath(fitsPath, "img.jpg", kLuminance), &report)) << report;
}

INSTANTIATE_TEST_SUITE_P(WriteBehind, FitsFileDriverTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "FromFirstFile" : "Never";
                         });

}  // namespace
