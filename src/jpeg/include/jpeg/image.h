// A decoded picture, owned as a value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

/// Packed 8-bit R, G, B samples, bottom row of the picture first, rows one
/// after the other without gaps (pixel x of row y at (y x width + x) x 3).
/// Owns its samples; moves, never copies. An empty image has no samples and
/// a size of 0 x 0.
class RgbImage {
 public:
  RgbImage() = default;
  /// An image of `width` x `height` pixels whose samples are not yet set;
  /// empty when memory runs out or the size is not positive.
  static RgbImage Allocate(std::int32_t width, std::int32_t height);

  RgbImage(RgbImage&& other) noexcept;
  RgbImage& operator=(RgbImage&& other) noexcept;
  ~RgbImage();

  bool empty() const { return pixels_ == nullptr; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  /// width x height.
  std::size_t pixelCount() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }
  unsigned char* pixels() { return pixels_; }
  const unsigned char* pixels() const { return pixels_; }

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  unsigned char* pixels_ = nullptr;
};

}  // namespace orvane
