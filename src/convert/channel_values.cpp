#include <bit>

#include "convert/channels.h"

namespace orvane {

namespace {

// The fills are built for AVX2 as well as for the baseline processor, the
// luminance also for AVX-512 (eight doubles at a time; the colour copies gain
// nothing from it); the loader picks the clone the processor runs, where it
// can (ORVANE_HAVE_TARGET_CLONES; elsewhere the baseline alone). All
// compute the same values: the conversions are exact and, with contraction
// off, every product and sum is rounded on its own as in the scalar
// definition.
#if defined(__x86_64__) && defined(ORVANE_HAVE_TARGET_CLONES) && !defined(__clang_analyzer__)
#define ORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define ORVANE_WIDE_VECTOR_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ORVANE_VECTOR_CLONES
#define ORVANE_WIDE_VECTOR_CLONES
#endif

// A value as a FITS file of unsigned 16-bit data stores it: minus 32768
// (BZERO), as a big-endian signed integer. Reinterpreted as a host integer.
inline std::uint16_t FitsStored(std::uint16_t value) {
  const auto offset = static_cast<std::uint16_t>(value ^ 0x8000U);
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::uint16_t>((offset >> 8) | (offset << 8));
  } else {
    return offset;
  }
}

ORVANE_VECTOR_CLONES
void FillColourAsFits(std::uint16_t* __restrict out, const unsigned char* __restrict pixel,
                      std::size_t count, unsigned channel) {
  for (std::size_t k = 0; k < count; ++k) out[k] = FitsStored(pixel[k * 3 + channel]);
}

ORVANE_WIDE_VECTOR_CLONES
void FillLuminanceAsFits(std::uint16_t* __restrict out, const unsigned char* __restrict pixel,
                         std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = FitsStored(Luminance(pixel[k * 3], pixel[k * 3 + 1], pixel[k * 3 + 2]));
  }
}

ORVANE_VECTOR_CLONES
void FillColourBytes(std::uint8_t* __restrict out, const unsigned char* __restrict pixel,
                     std::size_t count, unsigned channel) {
  for (std::size_t k = 0; k < count; ++k) out[k] = pixel[k * 3 + channel];
}

ORVANE_WIDE_VECTOR_CLONES
void FillLuminanceBytes(std::uint8_t* __restrict out, const unsigned char* __restrict pixel,
                        std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = static_cast<std::uint8_t>(Luminance(pixel[k * 3], pixel[k * 3 + 1], pixel[k * 3 + 2]));
  }
}

}  // namespace

void FillFitsBytes(std::uint8_t* out, const RgbImage& image, ChannelIndex channel,
                   std::size_t first, std::size_t count) {
  if (count == 0) return;
  const unsigned char* pixels = image.pixels() + first * 3;
  if (channel < 3) {
    FillColourBytes(out, pixels, count, channel);
  } else {
    FillLuminanceBytes(out, pixels, count);
  }
}

void FillFitsData(std::uint16_t* out, const RgbImage& image, ChannelIndex channel,
                  std::size_t first, std::size_t count) {
  if (count == 0) return;
  const unsigned char* pixels = image.pixels() + first * 3;
  if (channel < 3) {
    FillColourAsFits(out, pixels, count, channel);
  } else {
    FillLuminanceAsFits(out, pixels, count);
  }
}

}  // namespace orvane
