// Synthetic photographs for tests, samples and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

/// Packed pixels, top row first, `components` bytes per pixel.
struct SyntheticImage {
  int width = 0;
  int height = 0;
  int components = 3;
  std::vector<unsigned char> samples;
};

/// A night-sky photograph: a sky gradient with light pollution near the
/// horizon, sensor noise and `stars` stars of varied brightness and colour.
/// The same seed gives the same image.
SyntheticImage MakeStarField(int width, int height, int stars, std::uint32_t seed);

/// The same with sensor noise of the given strength (standard deviations in
/// 8-bit steps): `noiseSigma` alike in all three channels (MakeStarField:
/// 2.5), `colourNoiseSigma` drawn for each channel on its own, as a frame
/// taken at high sensitivity has.
SyntheticImage MakeNoisyStarField(int width, int height, int stars, std::uint32_t seed,
                                  float noiseSigma, float colourNoiseSigma);

/// A greyscale image: a lit disc (a moon with a few craters) on a dark sky.
SyntheticImage MakeGreyMoon(int width, int height, std::uint32_t seed);

/// Every pixel different where the size allows: red from x, green from y,
/// blue from x + y, so that misplaced rows or channels show.
SyntheticImage MakeCoordinatePattern(int width, int height, int components = 3);
