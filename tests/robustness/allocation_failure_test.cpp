// Memory that runs out at the worst moment: inside libjpeg's error callbacks,
// while a message is built or shown, while a FITS file is being written. Each
// allocation of a decode or a write is made to fail in turn; every time the
// program must go on (with a message, or with std::bad_alloc in C++ code for
// the file's converter to catch) and hold nothing: no open file, no buffer,
// no temporary file. The sanitizer build adds LeakSanitizer's verdict.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "convert/channels.h"
#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "convert/folder_tree.h"
#include "convert/output_paths.h"
#include "fits_file_driver.h"
#include "jpeg/camera_data.h"
#include "jpeg/decoder.h"
#include "malformed_jpeg.h"
#include "support/problem_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

// Allocations on this thread until one fails: -1 never fails.
thread_local long t_allocationsBeforeFailure = -1;
// Allocations made on this thread while counting.
thread_local long t_allocationsCounted = 0;

}  // namespace

// Every allocation of this program passes here; the test arms a failure.
// (GCC takes the malloc and free below for a mismatch with new and delete.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t bytes) {
  if (t_allocationsBeforeFailure == 0) {
    t_allocationsBeforeFailure = -1;  // one failure per arming
    throw std::bad_alloc();
  }
  if (t_allocationsBeforeFailure > 0) --t_allocationsBeforeFailure;
  ++t_allocationsCounted;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t bytes) { return ::operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
  return ::operator new(bytes, tag);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  void* block = std::aligned_alloc(align, (bytes + align - 1) / align * align);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  return ::operator new(bytes, alignment);
}
// Every form of delete frees what one of the forms above allocated.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace {

namespace fs = std::filesystem;

// Open file descriptors of this process.
int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Runs `work` once to count its allocations, then once more for each of
// them with that one failing. `check` sees each run's outcome.
template <typename Work, typename Check>
void FailEachAllocation(Work work, Check check) {
  t_allocationsCounted = 0;
  work();
  const long total = t_allocationsCounted;
  check(false);  // nothing failed (a good file's decode allocates nothing of C++)
  for (long n = 0; n < total; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n + 1) + " of " + std::to_string(total) + " fails");
    bool threw = false;
    t_allocationsBeforeFailure = n;
    try {
      work();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    t_allocationsBeforeFailure = -1;
    check(threw);
  }
}

class AllocationFailureTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  ProblemRecorder recorder;
};

TEST_F(AllocationFailureTest, DecodeGoesOnOrThrowsInItsOwnCodeAndHoldsNothing) {
  std::vector<MalformedCase> cases = MalformedCases();
  cases.push_back({"missing.jpg", {}, {}});  // never written: cannot be opened
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        c.name == "missing.jpg" ? scratch / "missing.jpg" : scratch.WriteFile(c.name, c.bytes);
    const int descriptors = OpenDescriptors();
    DecodedPhoto photo;
    FailEachAllocation([&] { photo = DecodeJpegFile(path); },
                       [&](bool threw) {
                         if (!threw) {
                           EXPECT_EQ(photo.image.width(), c.width);
                           EXPECT_EQ(photo.image.empty(), c.width == 0);
                         }
                         photo = DecodedPhoto{};
                         EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open";
                       });
  }
}

TEST_F(AllocationFailureTest, CameraDataGoesOnOrThrowsAndHoldsNothing) {
  // Reading a photo's EXIF block allocates its texts: a failure there never
  // leaves the decode, which goes on without the camera data; making the
  // cards throws in the converter's own code.
  CameraCardSettings settings{0, "orvane-convert test"};
  for (const MalformedCase& c : MalformedCases()) {
    if (c.name.rfind("exif_", 0) != 0) continue;
    SCOPED_TRACE(c.name);
    const std::string path = scratch.WriteFile(c.name, c.bytes);
    const int descriptors = OpenDescriptors();
    int width = -1;
    FailEachAllocation(
        [&] {
          const DecodedPhoto photo = DecodeJpegFile(path, true);
          width = photo.image.width();
          const CameraCards cards = MakeCameraCards(photo.camera, c.name, settings);
          EXPECT_FALSE(cards.header.cards.empty());
        },
        [&](bool threw) {
          if (!threw) {
            EXPECT_EQ(width, c.width);
          }
          EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open";
        });
    FailEachAllocation(
        [&] {
          CameraData camera;
          ReadCameraData(path, camera);
        },
        [&](bool) { EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open"; });
  }
}

// The program runs out of memory while it presents the decoder's problems:
// the run goes on, and with one job as with several one short problem says
// that one about the file was lost; the file itself is converted when it
// could be decoded.
class ThrowingOnDecoderProblems final : public ConversionObserver {
 public:
  void OnProblem(const Problem& problem) override {
    if (problem.kind == ProblemKind::kJpegFatalError || problem.kind == ProblemKind::kJpegWarning) {
      throw std::bad_alloc();
    }
    shown.push_back(fs::path(problem.file).filename().string() + "|" + problem.text);
  }
  std::vector<std::string> shown;
};

TEST_F(AllocationFailureTest, MessageThatCannotBeShownLosesNoOtherFile) {
  const std::string photos = scratch.MakeFolder("photos");
  scratch.WriteText("photos/a_fatal.jpg", "not a JPEG file");
  for (const MalformedCase& c : MalformedCases()) {
    // Decoded all the same, after a warning.
    if (c.name == "truncated_midway_in_data.jpg")
      scratch.WriteFile("photos/b_warning.jpg", c.bytes);
  }
  scratch.WriteFile("photos/c_good.jpg", BaselineJpeg(48, 32));
  const std::string fits = scratch / "FITS";
  ASSERT_TRUE(CreateChannelFolders(fits));
  fits_output::SetWriteBehindThreshold(1LL << 62);
  for (int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    fs::remove(fits + "/L/L_F_b_warning.fit");
    ThrowingOnDecoderProblems observer;
    const int descriptors = OpenDescriptors();
    ConversionOptions options;
    options.jobs = jobs;
    const ConversionSummary summary =
        ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &observer);
    EXPECT_FALSE(summary.interrupted);
    EXPECT_TRUE(fs::exists(fits + "/L/L_F_c_good.fit"));
    EXPECT_TRUE(fs::exists(fits + "/L/L_F_b_warning.fit"));
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(summary.converted, 1);
    EXPECT_EQ(summary.incomplete, 1);  // b ends early
    EXPECT_EQ(summary.failed, 1);
    const std::string lost = "Out of memory: a message about this file could not be shown.";
    EXPECT_EQ(observer.shown,
              (std::vector<std::string>{"a_fatal.jpg|" + lost, "b_warning.jpg|" + lost}));
  }
  fits_output::SetWriteBehindThreshold(0);
}

TEST_F(AllocationFailureTest, WriteFailsCleanlyAtEachAllocation) {
  const std::string fits = scratch / "FITS";
  ASSERT_TRUE(CreateChannelFolders(fits));
  const DecodedPhoto photo = DecodeJpegFile(scratch.WriteFile("photo.jpg", BaselineJpeg(40, 30)));
  ASSERT_FALSE(photo.image.empty());
  // Written-behind files keep a descriptor for a while: not here.
  fits_output::SetWriteBehindThreshold(1LL << 62);
  const int descriptors = OpenDescriptors();
  FailEachAllocation(
      [&] {
        FitsWriter writer;
        writer.Write(photo.image, kLuminance, ChannelFitsPath(fits, "F_photo.jpg", kLuminance));
      },
      [&](bool threw) {
        (void)threw;
        EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open";
        EXPECT_FALSE(fs::exists(fits + "/L/.L_F_photo.fit.part")) << "temporary file left";
      });
  // The same with a header of two records.
  HeaderAdditions additions;
  additions.exposure = 0.5;
  for (int i = 0; i < 40; ++i) {
    HeaderCard card;
    card.key = "CARD" + std::to_string(i);
    card.text = "text " + std::to_string(i);
    additions.cards.push_back(card);
  }
  FailEachAllocation(
      [&] {
        FitsWriter writer;
        writer.Write(photo.image, kRed, ChannelFitsPath(fits, "F_photo.jpg", kRed), additions);
      },
      [&](bool threw) {
        (void)threw;
        EXPECT_EQ(OpenDescriptors(), descriptors) << "a file was left open";
        EXPECT_FALSE(fs::exists(fits + "/R/.R_F_photo.fit.part")) << "temporary file left";
      });
  fits_output::SetWriteBehindThreshold(0);
  EXPECT_TRUE(fs::exists(fits + "/L/L_F_photo.fit"));
  EXPECT_TRUE(fs::exists(fits + "/R/R_F_photo.fit"));
}

}  // namespace
