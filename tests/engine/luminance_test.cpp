// The luminance formula, bit for bit, and the filling of a channel plane from
// the current image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "convert/convert.h"
#include "jpeg/jpeg_file.h"

namespace {

// An image of its own (not the shared current image) with the plane that the
// batch would allocate for it.
class PlaneFixture : public ::testing::Test {
 protected:
  void Make(int width, int height, const std::vector<unsigned char>& rgb) {
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
    image.pixels = JpegFile::AllocatePixels(rgb.size());
    ASSERT_NE(image.pixels, nullptr);
    std::copy(rgb.begin(), rgb.end(), image.pixels);
    image.width = width;
    image.height = height;
    ASSERT_TRUE(AllocateChannelPlane(plane, width, height));
  }
  void TearDown() override {
    ReleaseChannelPlane(plane);
    JpegFile::ReleasePixels(image.pixels);
  }
  CurrentImageData image;
  ChannelPlane plane;
};

// Grey values whose sum (g * 0.587 + g * 0.114) + g * 0.299 falls just below g.
const std::set<int> kGreysOneLower = {23,  46,  57,  59,  92,  114, 118, 127,
                                      184, 205, 223, 228, 236, 241, 249, 254};

TEST(Luminance, GreyValuesAreKeptExceptSixteen) {
  for (int g = 0; g < 256; ++g) {
    const int expected = kGreysOneLower.count(g) != 0 ? g - 1 : g;
    EXPECT_EQ(Luminance(g, g, g), expected) << "grey " << g;
  }
}

TEST(Luminance, WorkedValues) {
  struct Case { unsigned r, g, b, l; };
  const Case cases[] = {{23, 23, 23, 22},  {255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 149},
                        {0, 0, 255, 29},   {10, 20, 30, 18},     {200, 100, 50, 124},
                        {0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Luminance(c.r, c.g, c.b), c.l) << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
}

// The batch fills its planes with FillChannelPlane, compiled apart from this
// test: check the whole grey range there too.
TEST_F(PlaneFixture, LuminancePlaneOfAllGreys) {
  std::vector<unsigned char> rgb;
  for (int g = 0; g < 256; ++g) rgb.insert(rgb.end(), 3, static_cast<unsigned char>(g));
  Make(16, 16, rgb);
  FillChannelPlane(plane, image, kLuminance);
  for (int g = 0; g < 256; ++g) {
    const int expected = kGreysOneLower.count(g) != 0 ? g - 1 : g;
    EXPECT_EQ(plane.values[g], expected) << "grey " << g;
  }
  for (int c = kRed; c <= kBlue; ++c) {
    FillChannelPlane(plane, image, static_cast<std::uint16_t>(c));
    for (int g = 0; g < 256; ++g) ASSERT_EQ(plane.values[g], g) << "channel " << c;
  }
}

// The plane fill is vectorised (with clones for wider instruction sets); each
// product and sum must still be rounded on its own, in the defined order.
// The reference goes through volatile doubles so that it stays scalar.
TEST_F(PlaneFixture, VectorisedLuminanceEqualsTheFormulaForEveryColour) {
  constexpr int kSide = 4096;  // 4096 x 4096 pixels: every RGB triple once
  std::vector<unsigned char> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
  for (std::size_t k = 0; k < rgb.size() / 3; ++k) {
    rgb[k * 3] = static_cast<unsigned char>(k >> 16);
    rgb[k * 3 + 1] = static_cast<unsigned char>(k >> 8);
    rgb[k * 3 + 2] = static_cast<unsigned char>(k);
  }
  Make(kSide, kSide, rgb);
  FillChannelPlane(plane, image, kLuminance);
  int mismatches = 0;
  for (std::size_t k = 0; k < rgb.size() / 3; ++k) {
    volatile double green = rgb[k * 3 + 1] * 0.587;
    volatile double blue = rgb[k * 3 + 2] * 0.114;
    volatile double partial = green + blue;
    volatile double red = rgb[k * 3] * 0.299;
    volatile double sum = partial + red;
    const auto expected = static_cast<std::uint16_t>(static_cast<int>(sum));
    if (plane.values[k] != expected && mismatches++ < 5) {
      ADD_FAILURE() << "RGB " << int{rgb[k * 3]} << ", " << int{rgb[k * 3 + 1]} << ", "
                    << int{rgb[k * 3 + 2]} << ": " << plane.values[k] << " instead of " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(PlaneFixture, EachChannelTakesItsByteInStorageOrder) {
  // Two rows of four pixels: the worked luminance values and black.
  Make(4, 2, {23,  23, 23,  255, 255, 255, 255, 0,  0,  0, 255, 0,    //
              0,   0,  255, 10,  20,  30,  200, 100, 50, 0, 0,  0});
  const std::vector<std::uint16_t> expected[4] = {
      {23, 255, 255, 0, 0, 10, 200, 0},
      {23, 255, 0, 255, 0, 20, 100, 0},
      {23, 255, 0, 0, 255, 30, 50, 0},
      {22, 255, 76, 149, 29, 18, 124, 0},
  };
  ASSERT_NE(plane.rows, nullptr);
  EXPECT_EQ(plane.rows[0], plane.values);
  EXPECT_EQ(plane.rows[1], plane.values + 4);
  for (std::uint16_t channel = 0; channel < 4; ++channel) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    std::fill(plane.values, plane.values + 8, 0xFFFF);
    FillChannelPlane(plane, image, channel);
    EXPECT_EQ(std::vector<std::uint16_t>(plane.values, plane.values + 8), expected[channel]);
    EXPECT_EQ(plane.rows[1][2], expected[channel][6]);
  }
}

}  // namespace
