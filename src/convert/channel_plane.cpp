#include <bit>
#include <cstdlib>

#include "convert/convert.h"
#include "jpeg/jpeg_file.h"
#include "platform/memory.h"

bool AllocateChannelPlane(ChannelPlane& plane, std::int32_t width, std::int32_t height) {
  plane = ChannelPlane{};
  if (width < 0 || height < 0) return false;
  const std::size_t rowCount = static_cast<std::size_t>(height);
  const std::size_t valueCount = static_cast<std::size_t>(width) * rowCount;
  // malloc(0) may give null; keep at least one byte so that null means failure.
  auto** rows = static_cast<std::uint16_t**>(std::malloc(rowCount * sizeof(std::uint16_t*) + 1));
  if (rows == nullptr) return false;
  // The values come from the kept large blocks: the next image of the same
  // size reuses memory that is already faulted in.
  auto* values = static_cast<std::uint16_t*>(
      platform::AllocateLargeBlock(valueCount * sizeof(std::uint16_t) + 1));
  if (values == nullptr) {
    std::free(rows);
    return false;
  }
  for (std::size_t i = 0; i < rowCount; ++i) rows[i] = values + i * static_cast<std::size_t>(width);
  plane.rows = rows;
  plane.values = values;
  plane.width = width;
  plane.height = height;
  return true;
}

void ReleaseChannelPlane(ChannelPlane& plane) {
  platform::ReleaseLargeBlock(plane.values);
  std::free(plane.rows);
  plane = ChannelPlane{};
}

namespace {

// The fills are built for AVX2 as well as for the baseline processor, the
// luminance also for AVX-512 (eight doubles at a time; the colour copies gain
// nothing from it); the loader picks the clone the processor runs. All
// compute the same values: the conversions are exact and, with contraction
// off, every product and sum is rounded on its own as in the scalar
// definition.
#if defined(__x86_64__) && !defined(__clang_analyzer__)
#define ORVANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define ORVANE_WIDE_VECTOR_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ORVANE_VECTOR_CLONES
#define ORVANE_WIDE_VECTOR_CLONES
#endif

ORVANE_VECTOR_CLONES
void FillColour(std::uint16_t* __restrict out, const unsigned char* __restrict pixel,
                std::size_t count, unsigned channel) {
  for (std::size_t k = 0; k < count; ++k) out[k] = pixel[k * 3 + channel];
}

ORVANE_WIDE_VECTOR_CLONES
void FillLuminance(std::uint16_t* __restrict out, const unsigned char* __restrict pixel,
                   std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = Luminance(pixel[k * 3], pixel[k * 3 + 1], pixel[k * 3 + 2]);
  }
}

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

}  // namespace

void FillFitsData(std::uint16_t* out, const CurrentImageData& image, std::uint16_t channel,
                  std::size_t first, std::size_t count) {
  if (count == 0) return;
  const unsigned char* pixels = image.pixels + first * 3;
  if (channel < 3) {
    FillColourAsFits(out, pixels, count, channel);
  } else {
    FillLuminanceAsFits(out, pixels, count);
  }
}

void FillChannelPlane(const ChannelPlane& plane, const CurrentImageData& image,
                      std::uint16_t channel) {
  const std::size_t count =
      static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height);
  if (count == 0) return;
  if (channel < 3) {
    FillColour(plane.values, image.pixels, count, channel);
  } else {
    FillLuminance(plane.values, image.pixels, count);
  }
}
