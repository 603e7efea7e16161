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

/// The channels whose files a run writes for each photo: all four unless
/// asked otherwise (live stacking may want the luminance only).
class ChannelSet {
 public:
  /// All four channels.
  constexpr ChannelSet() = default;
  /// No channel; Add puts them in.
  static constexpr ChannelSet None() {
    ChannelSet none;
    none.bits_ = 0;
    return none;
  }
  constexpr void Add(ChannelIndex channel) { bits_ |= 1U << channel; }
  constexpr bool Has(ChannelIndex channel) const { return (bits_ >> channel & 1U) != 0; }
  constexpr int Count() const {
    return static_cast<int>((bits_ & 1U) + (bits_ >> 1 & 1U) + (bits_ >> 2 & 1U) +
                            (bits_ >> 3 & 1U));
  }
  constexpr bool All() const { return bits_ == kAll; }
  constexpr bool operator==(const ChannelSet&) const = default;

 private:
  static constexpr unsigned kAll = 0xFU;
  unsigned bits_ = kAll;
};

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
