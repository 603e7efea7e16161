// Faults the fuzz targets found, each kept as a test named after it, with
// its input made here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/channels.h"
#include "convert/convert.h"
#include "jpeg/decoder.h"
#include "malformed_jpeg.h"
#include "platform/memory.h"
#include "support/jpeg_encoder.h"
#include "support/problem_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

using namespace orvane;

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

  // The same through the decoder and the channel values, as the fuzzer met it.
  ScratchFolder scratch;
  const SyntheticImage pattern = MakeCoordinatePattern(5, 3);
  const std::string path = scratch.WriteFile(
      "small.jpg",
      EncodeJpeg(pattern.samples.data(), pattern.width, pattern.height, pattern.components));
  const DecodedPhoto photo = DecodeJpegFile(path);
  ASSERT_FALSE(photo.image.empty());
  EXPECT_TRUE(photo.messages.empty());
  std::vector<std::uint16_t> values(photo.image.pixelCount());
  for (ChannelIndex channel : kChannelsInOrder) {
    FillFitsData(values.data(), photo.image, channel, 0, values.size());
  }
}

}  // namespace
