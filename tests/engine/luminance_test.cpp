// The luminance formula, bit for bit, and the making of a channel's values
// from an image as a FITS data unit holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "convert/channels.h"
#include "convert/convert.h"
#include "jpeg/image.h"

using namespace orvane;

namespace {

// An image and the values of its channels, made as the writer makes them
// (FillFitsData) and read back as a FITS reader reads them.
class ChannelFixture : public ::testing::Test {
 protected:
  void Make(int width, int height, const std::vector<unsigned char>& rgb) {
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
    image = RgbImage::Allocate(width, height);
    ASSERT_FALSE(image.empty());
    std::copy(rgb.begin(), rgb.end(), image.pixels());
  }
  // `count` values of `channel` from pixel `first` on.
  std::vector<std::uint16_t> Values(ChannelIndex channel, std::size_t first, std::size_t count) {
    std::vector<std::uint16_t> stored(count + 1, 0xABCD);
    FillFitsData(stored.data(), image, channel, first, count);
    EXPECT_EQ(stored[count], 0xABCD) << "written past the band";
    stored.pop_back();
    for (std::uint16_t& value : stored) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
      value =
          static_cast<std::uint16_t>(((bytes[0] << 8) | bytes[1]) ^ 0x8000);  // big-endian, BZERO
    }
    return stored;
  }
  std::vector<std::uint16_t> Values(ChannelIndex channel) {
    return Values(channel, 0, image.pixelCount());
  }
  RgbImage image;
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
  struct Case {
    unsigned r, g, b, l;
  };
  const Case cases[] = {{23, 23, 23, 22},    {255, 255, 255, 255}, {255, 0, 0, 76},
                        {0, 255, 0, 149},    {0, 0, 255, 29},      {10, 20, 30, 18},
                        {200, 100, 50, 124}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Luminance(c.r, c.g, c.b), c.l) << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
}

// The writer makes its values with FillFitsData, compiled apart from this
// test: check the whole grey range there too.
TEST_F(ChannelFixture, LuminanceOfAllGreys) {
  std::vector<unsigned char> rgb;
  for (int g = 0; g < 256; ++g) rgb.insert(rgb.end(), 3, static_cast<unsigned char>(g));
  Make(16, 16, rgb);
  const std::vector<std::uint16_t> luminance = Values(kLuminance);
  for (int g = 0; g < 256; ++g) {
    const int expected = kGreysOneLower.count(g) != 0 ? g - 1 : g;
    EXPECT_EQ(luminance[g], expected) << "grey " << g;
  }
  for (ChannelIndex c : {kRed, kGreen, kBlue}) {
    const std::vector<std::uint16_t> values = Values(c);
    for (int g = 0; g < 256; ++g) ASSERT_EQ(values[g], g) << "channel " << c;
  }
}

// The fill is vectorised (with clones for wider instruction sets); each
// product and sum must still be rounded on its own, in the defined order.
// The reference goes through volatile doubles so that it stays scalar.
TEST_F(ChannelFixture, VectorisedLuminanceEqualsTheFormulaForEveryColour) {
  constexpr int kSide = 4096;  // 4096 x 4096 pixels: every RGB triple once
  std::vector<unsigned char> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
  for (std::size_t k = 0; k < rgb.size() / 3; ++k) {
    rgb[k * 3] = static_cast<unsigned char>(k >> 16);
    rgb[k * 3 + 1] = static_cast<unsigned char>(k >> 8);
    rgb[k * 3 + 2] = static_cast<unsigned char>(k);
  }
  Make(kSide, kSide, rgb);
  const std::vector<std::uint16_t> luminance = Values(kLuminance);
  int mismatches = 0;
  for (std::size_t k = 0; k < rgb.size() / 3; ++k) {
    volatile double green = rgb[k * 3 + 1] * 0.587;
    volatile double blue = rgb[k * 3 + 2] * 0.114;
    volatile double partial = green + blue;
    volatile double red = rgb[k * 3] * 0.299;
    volatile double sum = partial + red;
    const auto expected = static_cast<std::uint16_t>(static_cast<int>(sum));
    if (luminance[k] != expected && mismatches++ < 5) {
      ADD_FAILURE() << "RGB " << int{rgb[k * 3]} << ", " << int{rgb[k * 3 + 1]} << ", "
                    << int{rgb[k * 3 + 2]} << ": " << luminance[k] << " instead of " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(ChannelFixture, EachChannelTakesItsByteInStorageOrder) {
  // Two rows of four pixels: the worked luminance values and black.
  Make(4, 2, {23, 23, 23,  255, 255, 255, 255, 0,   0,  0, 255, 0,  //
              0,  0,  255, 10,  20,  30,  200, 100, 50, 0, 0,   0});
  const std::vector<std::uint16_t> expected[4] = {
      {23, 255, 255, 0, 0, 10, 200, 0},
      {23, 255, 0, 255, 0, 20, 100, 0},
      {23, 255, 0, 0, 255, 30, 50, 0},
      {22, 255, 76, 149, 29, 18, 124, 0},
  };
  for (ChannelIndex channel : kChannelsInOrder) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    EXPECT_EQ(Values(channel), expected[channel]);
    // A band that starts inside the image takes the values from there on.
    for (std::size_t first = 0; first < 8; ++first) {
      for (std::size_t count = 0; first + count <= 8; ++count) {
        EXPECT_EQ(Values(channel, first, count),
                  std::vector<std::uint16_t>(expected[channel].begin() + first,
                                             expected[channel].begin() + first + count))
            << "from " << first << ", " << count << " values";
      }
    }
  }
}

}  // namespace
