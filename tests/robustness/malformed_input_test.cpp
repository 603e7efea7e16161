// Broken and hostile JPEG files: each is converted on its own and must give
// exactly the library's own words, named after the file, and either four FITS
// files of full size or none at all. A folder of all of them is converted in
// one run, with one and with two jobs, and earlier output stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "jpeg/jpeg_file.h"
#include "malformed_jpeg.h"
#include "platform/messages.h"
#include "support/fits_reader.h"
#include "support/message_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

std::string BaseName(const std::string& fileName) {
  return fileName.substr(0, fileName.size() - 4);  // without ".jpg"
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class MalformedInputTest : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseCurrentImage(); }
  void TearDown() override { ReleaseCurrentImage(); }

  std::string Output(const char* letter, const std::string& base) const {
    return fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
  }

  ScratchFolder scratch;
  MessageRecorder recorder;
  std::string fits = scratch / "FITS";
};

TEST_F(MalformedInputTest, EachFileGivesTheLibrarysWordsAndFullOutputOrNone) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    const std::string folder = scratch.MakeFolder("in-" + BaseName(c.name));
    const std::string photo = scratch.WriteFile("in-" + BaseName(c.name) + "/" + c.name, c.bytes);
    fs::remove_all(fits);
    ASSERT_TRUE(CreateChannelFolders(fits));

    const ConversionSummary summary = ConvertFolder("F_", fits, folder);

    EXPECT_EQ(recorder.Lines(), c.messages);
    for (const platform::Message& message : recorder.messages()) {
      EXPECT_EQ(message.subject, photo) << "the message does not name the file";
      // A warning goes to the window active when it is shown; the rest have no owner.
      EXPECT_EQ(message.owner, message.caption == "JPEG Error" ? platform::MessageOwner::kActiveWindow
                                                               : platform::MessageOwner::kNone);
      EXPECT_EQ(message.type, message.caption == "JPEG Fatal Error" ? platform::MB_ICONERROR
                                                                    : platform::MB_OK);
    }
    EXPECT_EQ(summary.listed, 1);
    if (c.width == 0) {
      EXPECT_EQ(summary.failed, 1);
      EXPECT_EQ(summary.fitsWritten, 0);
      EXPECT_EQ(FilesBelow(fits), std::vector<std::string>{}) << "output of a file that failed";
      continue;
    }
    EXPECT_EQ(summary.converted, 1);
    for (const char* letter : kLetters) {
      const std::string path = Output(letter, BaseName(c.name));
      const FitsContents contents = ReadFits(path);
      ASSERT_TRUE(contents.ok) << path << ": " << contents.error;
      EXPECT_EQ(contents.axes, (std::vector<long>{c.width, c.height})) << letter;
      EXPECT_EQ(contents.exposure, 1500) << letter;
      EXPECT_TRUE(std::all_of(contents.data.begin(), contents.data.end(),
                              [](std::uint16_t v) { return v <= 255; }))
          << letter;
    }
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(Output("L", BaseName(c.name)), &report)) << report;
  }
}

// The keywords of the cards after EXPOSURE.
std::vector<std::string> CardsAfterExposure(const FitsContents& contents) {
  const std::vector<std::string> all = CardKeywords(contents);
  const auto exposure = std::find(all.begin(), all.end(), "EXPOSURE");
  return exposure == all.end() ? all : std::vector<std::string>(exposure + 1, all.end());
}

ConversionOptions WithCameraData(int jobs = 1) {
  ConversionOptions options;
  options.jobs = jobs;
  options.camera = CameraCardSettings{0, "orvane-convert test"};
  return options;
}

TEST_F(MalformedInputTest, CameraDataAddsAtMostOneMessageAndLosesNothing) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    const std::string folder = scratch.MakeFolder("in-" + BaseName(c.name));
    const std::string photo = scratch.WriteFile("in-" + BaseName(c.name) + "/" + c.name, c.bytes);
    fs::remove_all(fits);
    ASSERT_TRUE(CreateChannelFolders(fits));

    const ConversionSummary summary = ConvertFolder("F_", fits, folder, nullptr, WithCameraData());

    std::vector<std::string> expected = c.messages;
    if (c.width != 0) expected.insert(expected.end(), c.cameraMessages.begin(), c.cameraMessages.end());
    EXPECT_EQ(recorder.Lines(), expected);
    for (const platform::Message& message : recorder.messages()) EXPECT_EQ(message.subject, photo);
    if (c.width == 0) {
      EXPECT_EQ(FilesBelow(fits), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(summary.converted, 1);
    for (const char* letter : kLetters) {
      const FitsContents contents = ReadFits(Output(letter, BaseName(c.name)));
      ASSERT_TRUE(contents.ok) << contents.error;
      EXPECT_EQ(contents.axes, (std::vector<long>{c.width, c.height})) << letter;
      EXPECT_EQ(CardsAfterExposure(contents), c.cameraKeys) << letter;
    }
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(Output("L", BaseName(c.name)), &report)) << report;
  }
}

TEST_F(MalformedInputTest, LoadLeavesTheCurrentImageEmptyOrFull) {
  // The decoder on its own, after a good image each time: a failure leaves
  // nothing of either image behind.
  const std::string goodPath = scratch.WriteFile("good.jpg", BaselineJpeg(24, 16));
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    LoadCurrentImage(goodPath);
    ASSERT_NE(LoadedImage().pixels, nullptr);
    recorder.Clear();
    LoadCurrentImage(scratch.WriteFile(c.name, c.bytes));
    EXPECT_EQ(recorder.Lines(), c.messages);
    const CurrentImageData image = LoadedImage();
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.pixels == nullptr, c.width == 0);
  }
}

// Every malformed file in one folder, next to two good photos whose earlier
// output must be replaced, and beside the earlier output of bad files, which
// must stay. One job and two give the same messages and files.
TEST_F(MalformedInputTest, OneRunOverAllOfThemGoesOnAndLosesNothing) {
  const std::vector<MalformedCase> cases = MalformedCases();
  const std::string folder = scratch.MakeFolder("photos");
  for (const MalformedCase& c : cases) scratch.WriteFile("photos/" + c.name, c.bytes);
  scratch.WriteFile("photos/good_a.jpg", BaselineJpeg(20, 12));
  scratch.WriteFile("photos/good_b.jpg", BaselineJpeg(12, 20));

  int failing = 0;
  for (const MalformedCase& c : cases) failing += c.width == 0 ? 1 : 0;
  ASSERT_GT(failing, 0);

  std::vector<std::string> firstMessages;
  std::vector<std::string> firstFiles;
  for (const auto& [jobs, camera] : {std::pair{1, false}, std::pair{2, false}, std::pair{1, true},
                                     std::pair{2, true}}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs) + (camera ? ", with camera data" : ""));
    fs::remove_all(fits);
    ASSERT_TRUE(CreateChannelFolders(fits));
    // Earlier output: of one good photo (to be replaced) and of every file
    // that fails (to be kept byte for byte).
    std::vector<std::pair<std::string, std::string>> kept;  // path, content
    for (const MalformedCase& c : cases) {
      if (c.width != 0) continue;
      for (const char* letter : kLetters) {
        const std::string text = std::string("earlier ") + letter + " of " + c.name;
        kept.emplace_back(Output(letter, BaseName(c.name)), text);
        scratch.WriteText(fs::relative(kept.back().first, scratch.path()).string(), text);
      }
    }
    scratch.WriteText(fs::relative(Output("R", "good_a"), scratch.path()).string(), "old");

    recorder.Clear();
    const ConversionSummary summary =
        camera ? ConvertFolder("F_", fits, folder, nullptr, WithCameraData(jobs))
               : ConvertFolder("F_", fits, folder, nullptr, jobs);

    EXPECT_EQ(summary.listed, static_cast<int>(cases.size()) + 2);
    EXPECT_EQ(summary.failed, failing);
    EXPECT_EQ(summary.converted, summary.listed - failing);
    EXPECT_EQ(summary.fitsWritten, 4 * summary.converted);
    for (const auto& [path, text] : kept) {
      EXPECT_EQ(ReadBytes(path), std::vector<unsigned char>(text.begin(), text.end())) << path;
    }
    EXPECT_TRUE(ReadFits(Output("R", "good_a")).ok);

    // Each bad file's messages, in the order of the table, whatever the
    // folder order: compare them grouped by file.
    std::vector<std::string> lines;
    for (const platform::Message& message : recorder.messages()) {
      lines.push_back(fs::path(message.subject).filename().string() + "|" + message.caption + "|" +
                      message.text);
    }
    std::vector<std::string> expected;
    for (const MalformedCase& c : cases) {
      for (const std::string& line : c.messages) expected.push_back(c.name + "|" + line);
      if (!camera || c.width == 0) continue;
      for (const std::string& line : c.cameraMessages) expected.push_back(c.name + "|" + line);
    }
    std::vector<std::string> sortedLines = lines;
    std::stable_sort(sortedLines.begin(), sortedLines.end(),
                     [](const std::string& a, const std::string& b) {
                       return a.substr(0, a.find('|')) < b.substr(0, b.find('|'));
                     });
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return a.substr(0, a.find('|')) < b.substr(0, b.find('|'));
    });
    EXPECT_EQ(sortedLines, expected);
    if (jobs == 1) {
      firstMessages = lines;
      firstFiles = FilesBelow(fits);
    } else {
      EXPECT_EQ(lines, firstMessages) << "two jobs show other messages or another order";
      EXPECT_EQ(FilesBelow(fits), firstFiles);
    }
  }
}

}  // namespace
