// Makes the benchmark photographs photo_0001.jpg ... photo_NNNN.jpg in a
// folder, skipping those already there:
//   orvane-bench-photos FOLDER COUNT [WIDTH HEIGHT [STARS [QUALITY [NOISE [COLOUR_NOISE]]]]]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_photos.h"

namespace {

// Accepts text that is a decimal number as a whole: "12x" stops at the x and "" has no digits, so
// both fail. On failure value keeps what it held.
bool ParseCount(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseSigma(const char* text, double& value) {
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  // The range test is negated so that "nan", which strtod accepts, is refused too: its comparisons
  // are all false.
  if (end == text || *end != '\0' || !(parsed >= 0.0 && parsed <= 100.0)) return false;
  value = parsed;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: orvane-bench-photos FOLDER COUNT [WIDTH HEIGHT [STARS [QUALITY [NOISE "
               "[COLOUR_NOISE]]]]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // An argc of 4 is refused because it would be a width without a height.
  if (argc != 3 && (argc < 5 || argc > 9)) return Usage();
  const std::string folder = argv[1];
  BenchPhotoSettings settings;
  int count = 0;
  if (!ParseCount(argv[2], 1, 9999, count)) return Usage();
  if (argc >= 5 && (!ParseCount(argv[3], 1, 16383, settings.width) ||
                    !ParseCount(argv[4], 1, 16383, settings.height))) {
    return Usage();
  }
  if (argc >= 6 && !ParseCount(argv[5], 0, 1000000, settings.stars)) return Usage();
  if (argc >= 7 && !ParseCount(argv[6], 1, 100, settings.quality)) return Usage();
  if (argc >= 8 && !ParseSigma(argv[7], settings.noise)) return Usage();
  if (argc >= 9 && !ParseSigma(argv[8], settings.colourNoise)) return Usage();

  // One photograph per processor at a time (each needs about 17 bytes per pixel).
  const unsigned workers =
      std::clamp(std::thread::hardware_concurrency(), 1U, static_cast<unsigned>(count));
  // The next photograph to take. Each increment hands its number to one thread, so no two threads
  // write the same temporary file.
  std::atomic<int> next{1};
  std::atomic<bool> ok{true};
  std::mutex outputLock;
  std::vector<std::thread> threads;
  // There is at least one worker even where hardware_concurrency reports 0, and never more than
  // photographs: 8 processors and a count of 3 give 3.
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // After a failure the other threads finish the photograph they are on and take no more.
      for (int index = next++; index <= count && ok; index = next++) {
        const std::string path = folder + "/" + BenchPhotoName(index);
        std::string error;
        if (!EnsureBenchPhoto(path, settings, index, error)) {
          const std::lock_guard lock(outputLock);
          std::fprintf(stderr, "orvane-bench-photos: %s\n", error.c_str());
          ok = false;
        }
      }
    });
  }
  // The threads use main's locals by reference, so they must end before it returns; only then is
  // ok final.
  for (std::thread& thread : threads) thread.join();
  return ok ? 0 : 1;
}
