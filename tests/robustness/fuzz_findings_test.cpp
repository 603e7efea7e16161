// Faults the fuzz targets found, each kept as a test named after it, with
// its input made here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "support/jpeg_encoder.h"
#include "jpeg/jpeg_file.h"
#include "malformed_jpeg.h"
#include "platform/memory.h"
#include "support/message_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

// Blocks below the large-block size came from malloc with their bookkeeping
// header in front, a header declared 64-byte aligned on memory that malloc
// aligns to 16 only: undefined behaviour that UBSan stopped at for the first
// small photo of any run. The fault shows in a sanitizer build; elsewhere
// this checks that small blocks are usable and aligned like malloc's.
TEST(FuzzFindings, MisalignedSmallBlockHeader) {
  for (std::size_t bytes : {std::size_t{1}, std::size_t{3}, std::size_t{100}, std::size_t{4096},
                            platform::kLargeBlockThreshold - 1}) {
    SCOPED_TRACE(bytes);
    void* block = platform::AllocateLargeBlock(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0U);
    std::memset(block, 0xA5, bytes);
    platform::ReleaseLargeBlock(block);
  }

  // The same through the decoder and a channel plane, as the fuzzer met it.
  ScratchFolder scratch;
  MessageRecorder recorder;
  const SyntheticImage pattern = MakeCoordinatePattern(5, 3);
  const std::string path = scratch.WriteFile(
      "small.jpg", EncodeJpeg(pattern.samples.data(), pattern.width, pattern.height, pattern.components));
  LoadCurrentImage(path);
  const CurrentImageData image = LoadedImage();
  ASSERT_NE(image.pixels, nullptr);
  ChannelPlane plane;
  ASSERT_TRUE(AllocateChannelPlane(plane, image.width, image.height));
  for (std::uint16_t channel = 0; channel < 4; ++channel) FillChannelPlane(plane, image, channel);
  ReleaseChannelPlane(plane);
  ReleaseCurrentImage();
  EXPECT_TRUE(recorder.messages().empty());
}

}  // namespace
