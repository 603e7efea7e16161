// The four channels of a converted photo and how their values are made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/image.h"

namespace orvane {

/// The channels, in the order in which their files are written.
enum ChannelIndex : std::uint16_t {
  kRed = 0,
  kGreen = 1,
  kBlue = 2,
  kLuminance = 3,
};

/// The channels in the order in which their files are written.
inline constexpr ChannelIndex kChannelsInOrder[] = {kRed, kGreen, kBlue, kLuminance};

/// The channels in the order in which their folders are made and checked.
inline constexpr ChannelIndex kChannelFolderOrder[] = {kLuminance, kRed, kGreen, kBlue};

/// Luminance of one pixel: (G x 0.587 + B x 0.114) + R x 0.299 in double
/// precision, each product and sum rounded, then cut to its integer part.
/// (Signed conversions both ways, so that the fill vectorises.)
inline std::uint16_t Luminance(int red, int green, int blue) {
  const double sum = (green * 0.587 + blue * 0.114) + red * 0.299;
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(sum));
}

/// Writes `count` values of one channel of `image` from pixel `first` on (in
/// storage order, bottom row first) to `out` as a FITS file stores them: each
/// value minus 32768 as a big-endian signed 16-bit integer, so that the
/// bytes are those of the file's data unit.
void FillFitsData(std::uint16_t* out, const RgbImage& image, ChannelIndex channel,
                  std::size_t first, std::size_t count);

/// The same values as FillFitsData, one byte each, as a FITS file of 8-bit
/// data stores them (unsigned, no offset): the bytes of an 8-bit data unit.
void FillFitsBytes(std::uint8_t* out, const RgbImage& image, ChannelIndex channel,
                   std::size_t first, std::size_t count);

}  // namespace orvane
