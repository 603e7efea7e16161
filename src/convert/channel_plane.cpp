#include <cstdlib>

#include "convert/convert.h"
#include "jpeg/jpeg_file.h"

bool AllocateChannelPlane(ChannelPlane& plane, std::int32_t width, std::int32_t height) {
  plane = ChannelPlane{};
  if (width < 0 || height < 0) return false;
  const std::size_t rowCount = static_cast<std::size_t>(height);
  const std::size_t valueCount = static_cast<std::size_t>(width) * rowCount;
  // malloc(0) may give null; keep at least one byte so that null means failure.
  auto** rows = static_cast<std::uint16_t**>(std::malloc(rowCount * sizeof(std::uint16_t*) + 1));
  if (rows == nullptr) return false;
  auto* values = static_cast<std::uint16_t*>(std::malloc(valueCount * sizeof(std::uint16_t) + 1));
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
  std::free(plane.values);
  std::free(plane.rows);
  plane = ChannelPlane{};
}

void FillChannelPlane(const ChannelPlane& plane, const CurrentImageData& image,
                      std::uint16_t channel) {
  const std::size_t count =
      static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(plane.height);
  const unsigned char* __restrict pixel = image.pixels;
  std::uint16_t* __restrict out = plane.values;
  if (channel < 3) {
    for (std::size_t k = 0; k < count; ++k) out[k] = pixel[k * 3 + channel];
    return;
  }
  for (std::size_t k = 0; k < count; ++k) {
    out[k] = Luminance(pixel[k * 3], pixel[k * 3 + 1], pixel[k * 3 + 2]);
  }
}
