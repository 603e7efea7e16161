/*
 * Draws test images from arithmetic and a seeded generator, without reading any file. The star
 * field is summed in floats, with sky and noise first and stars on top, and becomes bytes only at
 * the end. The moon is computed pixel by pixel, and the coordinate pattern uses no randomness.
 * Because draws come from one sequence, adding, removing or reordering one changes everything
 * drawn after it for the same seed.
 */
#include "support/synthetic.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Limits before rounding, so the result fits a byte: 254.6 gives 255, and -3 gives 0.
unsigned char Clamp(double value) {
  return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

SyntheticImage MakeStarField(int width, int height, int stars, std::uint32_t seed) {
  return MakeNoisyStarField(width, height, stars, seed, 2.5F, 0.0F);
}

SyntheticImage MakeNoisyStarField(int width, int height, int stars, std::uint32_t seed,
                                  float noiseSigma, float colourNoiseSigma) {
  SyntheticImage image{width, height, 3, {}};
  // Floats let overlapping stars add up beyond 255 without wrapping; the excess is cut once, at
  // the end.
  std::vector<float> sky(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0F, noiseSigma);
  // A normal distribution needs a positive deviation. The 1.0 only satisfies that, as nothing is
  // drawn from it when colour noise is off.
  std::normal_distribution<float> colourNoise(0.0F, colourNoiseSigma > 0 ? colourNoiseSigma : 1.0F);
  for (int y = 0; y < height; ++y) {
    // Runs from 0 in the top row to 1 in the bottom one; max avoids dividing by zero in an image
    // one row high.
    const float horizon = static_cast<float>(y) / static_cast<float>(std::max(1, height - 1));
    const float glow = horizon * horizon;
    for (int x = 0; x < width; ++x) {
      float* p = &sky[(static_cast<std::size_t>(y) * width + x) * 3];
      // One draw shared by the three channels makes the noise grey.
      const float n = noise(random);
      p[0] = 12.0F + 38.0F * glow + n;
      p[1] = 14.0F + 26.0F * glow + n;
      p[2] = 26.0F + 12.0F * glow + n;
      if (colourNoiseSigma > 0) {
        for (int c = 0; c < 3; ++c) p[c] += colourNoise(random);
      }
    }
  }
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  for (int s = 0; s < stars; ++s) {
    const float cx = unit(random) * static_cast<float>(width);
    const float cy = unit(random) * static_cast<float>(height);
    // The fourth power makes bright stars rare: a draw of 0.5 gives 40 + 215 * 0.0625, about 53,
    // and only draws near 1 approach 255.
    const float brightness = 40.0F + 215.0F * std::pow(unit(random), 4.0F);
    // Brighter stars may spread wider; sigma stays between 0.6 and 2.4 pixels.
    const float sigma = 0.6F + 1.8F * unit(random) * (brightness / 255.0F);
    const float warmth = unit(random) - 0.5F;  // red giants to blue stars
    const float tint[3] = {1.0F + 0.4F * warmth, 1.0F, 1.0F - 0.4F * warmth};
    // At three sigma the light has fallen to exp(-4.5), about 1% of the peak, so the square can
    // stop there.
    const int reach = static_cast<int>(std::ceil(sigma * 3.0F));
    // The bounds clip the square to the image, as a star near an edge reaches beyond it.
    for (int y = std::max(0, static_cast<int>(cy) - reach);
         y <= std::min(height - 1, static_cast<int>(cy) + reach); ++y) {
      for (int x = std::max(0, static_cast<int>(cx) - reach);
           x <= std::min(width - 1, static_cast<int>(cx) + reach); ++x) {
        const float dx = static_cast<float>(x) - cx;
        const float dy = static_cast<float>(y) - cy;
        const float light = brightness * std::exp(-(dx * dx + dy * dy) / (2.0F * sigma * sigma));
        float* p = &sky[(static_cast<std::size_t>(y) * width + x) * 3];
        for (int c = 0; c < 3; ++c) p[c] += light * tint[c];
      }
    }
  }
  image.samples.resize(sky.size());
  for (std::size_t i = 0; i < sky.size(); ++i) image.samples[i] = Clamp(sky[i]);
  return image;
}

SyntheticImage MakeGreyMoon(int width, int height, std::uint32_t seed) {
  SyntheticImage image{width, height, 1, {}};
  image.samples.resize(static_cast<std::size_t>(width) * height);
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0F, 2.0F);
  const float cx = width * 0.5F;
  const float cy = height * 0.5F;
  const float radius = std::min(width, height) * 0.38F;
  struct Crater {
    float x, y, r;
  };
  std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
  std::vector<Crater> craters;
  for (int i = 0; i < 9; ++i) {
    // Braces evaluate left to right, which fixes the order of the draws: x, y, then size.
    craters.push_back({cx + unit(random) * radius * 0.6F, cy + unit(random) * radius * 0.6F,
                       radius * (0.08F + 0.1F * std::abs(unit(random)))});
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float dx = x - cx;
      const float dy = y - cy;
      float value = 8.0F;
      if (dx * dx + dy * dy < radius * radius) {
        // Falls from 1 at the centre to 0 at the rim, so the disc darkens from 230 to 90. The
        // strict test above keeps the root's argument from going negative.
        const float limb = std::sqrt(1.0F - (dx * dx + dy * dy) / (radius * radius));
        value = 90.0F + 140.0F * limb;
        for (const Crater& c : craters) {
          const float d = std::hypot(x - c.x, y - c.y);
          // A crater is 45 darker at its middle and fades to nothing at its edge; where craters
          // overlap, the darkening adds up.
          if (d < c.r) value -= 45.0F * (1.0F - d / c.r);
        }
      }
      image.samples[static_cast<std::size_t>(y) * width + x] = Clamp(value + noise(random));
    }
  }
  return image;
}

SyntheticImage MakeCoordinatePattern(int width, int height, int components) {
  SyntheticImage image{width, height, components, {}};
  image.samples.resize(static_cast<std::size_t>(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &image.samples[(static_cast<std::size_t>(y) * width + x) * components];
      // The casts wrap modulo 256: x = 37 gives 259, stored as 3. As 7 and 11 are odd, red and
      // green each repeat only after 256 columns or rows.
      const unsigned char values[4] = {
          static_cast<unsigned char>(x * 7), static_cast<unsigned char>(y * 11),
          static_cast<unsigned char>((x + y) * 5), static_cast<unsigned char>(255 - x * 3)};
      for (int c = 0; c < components; ++c) p[c] = values[c];
    }
  }
  return image;
}
