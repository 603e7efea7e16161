// The engine's watch with its times shortened: a photo cut short that stays
// so is reported once and never written, and converted once it is whole; a
// photo left whole beside it is converted once; the observer ends the watch.
// Each condition is waited for with a generous timeout; no duration is
// asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "convert/output_paths.h"
#include "convert/watch.h"
#include "support/jpeg_encoder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"
#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane;
using namespace std::chrono_literals;

// Records each photo's end and stops the watch when asked to.
class Recorder final : public WatchObserver {
 public:
  void OnFileFinished(int, const std::string& path, bool converted) override {
    std::lock_guard lock(mutex_);
    finished_.push_back(fs::path(path).filename().string() + (converted ? " converted" : " not"));
  }
  void OnProblem(const Problem& problem) override {
    std::lock_guard lock(mutex_);
    problems_.push_back(problem.text);
  }
  void OnWatching(const WatchedFolder&) override { watching = true; }
  bool StopRequested() override { return stop; }

  std::vector<std::string> Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  std::vector<std::string> Problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
  }

  std::atomic<bool> stop{false};
  std::atomic<bool> watching{false};

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> finished_;
  std::vector<std::string> problems_;
};

// Waits until `condition` holds; false after a minute.
template <typename Condition>
bool WaitUntil(Condition condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

std::vector<unsigned char> Jpeg(const SyntheticImage& image) {
  return EncodeJpeg(image.samples.data(), image.width, image.height, image.components);
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

class WatchTest : public ::testing::TestWithParam<bool> {
 protected:
  WatchSettings Settings() const {
    WatchSettings settings;
    if (GetParam()) settings.poll = 50ms;
    settings.settle = 100ms;
    settings.giveUp = 400ms;
    settings.check = 100ms;
    return settings;
  }
  ScratchFolder scratch;
};

TEST_P(WatchTest, CutPhotoIsReportedOnceAndConvertedWhenWhole) {
  const std::string photos = scratch.MakeFolder("photos");
  const std::string fits = scratch / "fits";
  const std::vector<unsigned char> whole = Jpeg(MakeStarField(64, 48, 8, 5));
  const std::vector<unsigned char> other = Jpeg(MakeStarField(48, 40, 8, 6));
  ConversionJob job(photos, OutputLayout(fits));
  job.options.jobs = 1;
  Recorder recorder;
  std::vector<ConversionSummary> summaries;
  std::thread watch([&] { summaries = WatchFolders({job}, &recorder, Settings()); });
  ASSERT_TRUE(WaitUntil([&] { return recorder.watching.load(); }));

  // Cut short, and left so: once reported, nothing written.
  scratch.WriteFile("photos/cut.jpg",
                    std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2));
  scratch.WriteFile("photos/ok.jpg", other);
  EXPECT_TRUE(WaitUntil([&] { return Holds(recorder.Finished(), "cut.jpg not"); }));
  EXPECT_TRUE(WaitUntil([&] { return Holds(recorder.Finished(), "ok.jpg converted"); }));
  const std::string cutFits = ChannelFitsPath(fits, "F_cut.jpg", kLuminance);
  EXPECT_FALSE(fs::exists(cutFits));
  // Made whole: converted, byte for byte as a run converts it.
  scratch.WriteFile("photos/cut.jpg", whole);
  EXPECT_TRUE(WaitUntil([&] { return Holds(recorder.Finished(), "cut.jpg converted"); }));
  recorder.stop = true;
  watch.join();

  // Each arrival once (the two photos may end in either order).
  std::vector<std::string> finished = recorder.Finished();
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished,
            (std::vector<std::string>{"cut.jpg converted", "cut.jpg not", "ok.jpg converted"}))
      << ::testing::PrintToString(finished);
  int giveUps = 0;
  for (const std::string& text : recorder.Problems()) {
    if (text.find("has not decoded whole") != std::string::npos) ++giveUps;
  }
  EXPECT_EQ(giveUps, 1) << ::testing::PrintToString(recorder.Problems());
  ASSERT_EQ(summaries.size(), 1U);
  EXPECT_TRUE(summaries[0].stopped);
  EXPECT_EQ(summaries[0].converted, 2);
  EXPECT_EQ(summaries[0].failed, 1);

  ScratchFolder reference;
  reference.WriteFile("photos/cut.jpg", whole);
  reference.WriteFile("photos/ok.jpg", other);
  ConversionJob normal(reference / "photos", OutputLayout(reference / "fits"));
  ASSERT_TRUE(ConvertFolder(normal, nullptr).AllConverted());
  for (ChannelIndex channel : kChannelFolderOrder) {
    for (const char* name : {"F_cut.jpg", "F_ok.jpg"}) {
      EXPECT_EQ(ReadBytes(ChannelFitsPath(fits, name, channel)),
                ReadBytes(ChannelFitsPath(reference / "fits", name, channel)))
          << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Notified, WatchTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Polled, WatchTest, ::testing::Values(true));

}  // namespace
