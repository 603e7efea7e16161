// The check behind an update run: which FITS files count as complete output,
// and which photos a run then leaves alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "jpeg/decoder.h"
#include "support/problem_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

// A header of 80-character cards, padded with blanks to whole 2880-byte
// records, followed by `dataBytes` zero bytes padded likewise.
std::vector<unsigned char> HandMadeFits(const std::vector<std::string>& cards,
                                        std::size_t dataBytes) {
  std::string header;
  for (std::string card : cards) {
    card.resize(80, ' ');
    header += card;
  }
  std::string end = "END";
  end.resize(80, ' ');
  header += end;
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');
  std::vector<unsigned char> bytes(header.begin(), header.end());
  bytes.resize(bytes.size() + (dataBytes + 2879) / 2880 * 2880, 0);
  return bytes;
}

std::string Card(const std::string& keyword, const std::string& value) {
  std::string card = keyword;
  card.resize(8, ' ');
  card += "= ";
  std::string field(20 - std::min<std::size_t>(20, value.size()), ' ');
  return card + field + value;
}

class FitsCompletenessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One real output file (30 x 20 pixels: 1200 data bytes, one record).
    scratch.WriteJpeg("photos/p.jpg", MakeStarField(30, 20, 3, 1));
    const std::string fits = scratch / "FITS";
    ASSERT_TRUE(CreateChannelFolders(fits));
    ASSERT_EQ(ConvertFolder("F_", fits, scratch / "photos", &recorder).fitsWritten, 4);
    good = ReadBytes(fits + "/R/R_F_p.fit");
    ASSERT_EQ(good.size(), 2U * 2880U);
  }

  ScratchFolder scratch;
  ProblemRecorder recorder;
  std::vector<unsigned char> good;
};

TEST_F(FitsCompletenessTest, OnlyAWholeTwoAxisSixteenBitFileIsComplete) {
  auto cut = [&](std::size_t size) {
    return std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(size));
  };
  std::vector<unsigned char> longer = good;
  longer.push_back(0);
  std::vector<unsigned char> twoUnits = good;
  twoUnits.insert(twoUnits.end(), good.begin(), good.end());
  const std::string garbage = "this is no FITS file at all";
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    bool complete;
  } cases[] = {
      {"as written", good, true},
      {"one byte short", cut(good.size() - 1), false},
      {"the header alone", cut(2880), false},
      {"cut inside the header", cut(1000), false},
      {"empty", {}, false},
      {"one byte more", longer, false},
      {"a second image after it", twoUnits, false},
      {"text", std::vector<unsigned char>(garbage.begin(), garbage.end()), false},
      {"8-bit image of the right size",
       HandMadeFits({Card("SIMPLE", "T"), Card("BITPIX", "8"), Card("NAXIS", "2"),
                     Card("NAXIS1", "30"), Card("NAXIS2", "20")},
                    600),
       false},
      {"three axes", HandMadeFits({Card("SIMPLE", "T"), Card("BITPIX", "16"), Card("NAXIS", "3"),
                                   Card("NAXIS1", "30"), Card("NAXIS2", "20"),
                                   Card("NAXIS3", "1")},
                                  1200),
       false},
      {"16-bit, two axes, by hand",
       HandMadeFits({Card("SIMPLE", "T"), Card("BITPIX", "16"), Card("NAXIS", "2"),
                     Card("NAXIS1", "30"), Card("NAXIS2", "20")},
                    1200),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.WriteFile("check/R_F_p.fit", c.bytes);
    EXPECT_EQ(FitsFileIsComplete(path), c.complete);
  }
}

TEST_F(FitsCompletenessTest, OnlyARegularFileOfThatExactNameCounts) {
  EXPECT_FALSE(FitsFileIsComplete(scratch / "missing.fit"));
  EXPECT_FALSE(FitsFileIsComplete(scratch.MakeFolder("folder.fit")));
  // A named pipe is never opened: that would wait for a writer.
  const std::string pipe = scratch / "pipe.fit";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_FALSE(FitsFileIsComplete(pipe));
  // Characters that CFITSIO's file-name syntax would read as filters or
  // options name the file as spelt.
  for (const char* name : {"a[1].fit", "b(2).fit", "!c.fit", "d.fit[0]"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FitsFileIsComplete(scratch.WriteFile(std::string("odd/") + name, good)));
  }
  EXPECT_TRUE(recorder.problems().empty());
}

// An update run over a folder of three photos: which are left alone.
class UpdateRunTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    photos = scratch.MakeFolder("photos");
    fits = scratch / "FITS";
    for (const char* name : {"a", "b", "c"}) {
      scratch.WriteJpeg(std::string("photos/") + name + ".jpg", MakeStarField(16, 12, 3, 7));
      // The photos were taken an hour ago: output written now is newer.
      fs::last_write_time(photos + "/" + name + ".jpg",
                          fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    ASSERT_TRUE(CreateChannelFolders(fits));
    ASSERT_EQ(ConvertFolder("F_", fits, photos, &recorder).fitsWritten, 12);
  }

  ConversionSummary Update(int maxFiles = kMaxNamesPerRun) {
    ConversionOptions options;
    options.jobs = GetParam();
    options.update = true;
    options.maxFiles = maxFiles;
    return ConvertFolder("F_", fits, photos, &recorder, options);
  }

  ScratchFolder scratch;
  ProblemRecorder recorder;
  std::string photos;
  std::string fits;
};

INSTANTIATE_TEST_SUITE_P(Jobs, UpdateRunTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("OneJob")
                                                  : std::to_string(info.param) + "Jobs";
                         });

TEST_P(UpdateRunTest, ConvertsOnlyWhatIsNotUpToDate) {
  ConversionSummary summary = Update();
  EXPECT_EQ(summary.upToDate, 3);
  EXPECT_EQ(summary.converted, 0);
  EXPECT_EQ(summary.fitsWritten, 0);
  EXPECT_TRUE(summary.AllConverted());

  // A photo newer than its output by a nanosecond is converted again.
  const fs::file_time_type written = fs::last_write_time(fits + "/B/B_F_b.fit");
  fs::last_write_time(photos + "/b.jpg", written + std::chrono::nanoseconds(1));
  // So is one whose output has a channel file less.
  fs::remove(fits + "/G/G_F_c.fit");
  summary = Update();
  EXPECT_EQ(summary.upToDate, 1);
  EXPECT_EQ(summary.converted, 2);
  EXPECT_EQ(summary.fitsWritten, 8);
  EXPECT_TRUE(summary.AllConverted());
  EXPECT_TRUE(recorder.problems().empty());

  // The same time to the nanosecond is not newer.
  const fs::file_time_type same = fs::last_write_time(fits + "/R/R_F_a.fit");
  for (const char* letter : {"R", "G", "B", "L"}) {
    fs::last_write_time(fits + "/" + letter + "/" + letter + "_F_a.fit", same);
  }
  fs::last_write_time(photos + "/a.jpg", same);
  summary = Update();
  EXPECT_EQ(summary.upToDate, 2);
  EXPECT_EQ(summary.converted, 1);
}

// Photos up to date are neither taken toward the limit nor passed over
// beyond it, so each run takes the next photos to convert.
TEST_P(UpdateRunTest, PhotosUpToDateDoNotCountTowardTheLimit) {
  for (const char* name : {"a2", "b2"}) {  // between a, b and c
    scratch.WriteJpeg(std::string("photos/") + name + ".jpg", MakeStarField(16, 12, 3, 8));
  }
  ConversionSummary summary = Update(1);
  EXPECT_EQ(summary.listed, 5);
  EXPECT_EQ(summary.upToDate, 3);
  EXPECT_EQ(summary.converted, 1);
  EXPECT_EQ(summary.passedOver, 1);
  EXPECT_TRUE(fs::exists(fits + "/R/R_F_a2.fit"));
  EXPECT_FALSE(fs::exists(fits + "/R/R_F_b2.fit"));
  // The next run takes the next one.
  summary = Update(1);
  EXPECT_EQ(summary.upToDate, 4);
  EXPECT_EQ(summary.converted, 1);
  EXPECT_EQ(summary.passedOver, 0);
  EXPECT_TRUE(summary.AllConverted());
}

}  // namespace
