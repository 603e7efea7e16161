/*
 * Ties each picture to one large block: allocation gives a full-size image or an empty one, moves
 * hand the block on, and the final holder releases it.
 */
#include "jpeg/image.h"

#include <utility>

#include "platform/memory.h"

namespace orvane {

RgbImage RgbImage::Allocate(std::int32_t width, std::int32_t height) {
  RgbImage image;
  if (width <= 0 || height <= 0) return image;
  // Widened before multiplying: 40000 x 30000 x 3 is 3600000000, too big for 32 bits, while even
  // the largest int32 sizes fit in 64.
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3U;
  if (bytes > static_cast<std::uint64_t>(PTRDIFF_MAX)) return image;
  // From the kept large blocks: the next photo of the same size reuses
  // memory that is already faulted in.
  image.pixels_ =
      static_cast<unsigned char*>(platform::AllocateLargeBlock(static_cast<std::size_t>(bytes)));
  // The size is set only once the block exists, so a failed allocation stays 0 x 0.
  if (image.pixels_ != nullptr) {
    image.width_ = width;
    image.height_ = height;
  }
  return image;
}

// The source is emptied so that two destructors never release the same block.
RgbImage::RgbImage(RgbImage&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pixels_(std::exchange(other.pixels_, nullptr)) {}

RgbImage& RgbImage::operator=(RgbImage&& other) noexcept {
  // Without this test, a self-move would release the block and then keep the stale pointer.
  if (this != &other) {
    platform::ReleaseLargeBlock(pixels_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pixels_ = std::exchange(other.pixels_, nullptr);
  }
  return *this;
}

RgbImage::~RgbImage() { platform::ReleaseLargeBlock(pixels_); }

}  // namespace orvane
