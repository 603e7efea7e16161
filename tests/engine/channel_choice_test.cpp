// Writing only some channels (live stacking wants the luminance only): the
// files asked for, byte for byte those of a run of all four, no other file
// or folder; an update run that looks at those files only; the list as typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/output_paths.h"
#include "support/problem_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"
#include "test_helpers.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane;

// For lists that a test means to be valid. It uses EXPECT because an ASSERT cannot stand in a
// function that returns a value; a refused list fails the test but still returns.
ChannelSet Channels(const std::string& text) {
  ChannelSet channels;
  std::string why;
  EXPECT_TRUE(ParseChannelList(text, channels, why)) << text << ": " << why;
  return channels;
}

// Each list is read and then written out again by ChannelListText, which shows what was understood
// whatever the typing looked like.
TEST(ChannelListTest, LettersAsTypedOrWhyNot) {
  struct Case {
    const char* text;
    const char* read;  // ChannelListText of what was read; null: refused
    const char* why;   // the start of the reason
  };
  // Letter case, blanks and order are not kept: "B, g ,r" comes back as "R,G,B". A comma always
  // calls for a letter on both sides, so "L," lacks its second one, and "L,l" names one channel
  // twice.
  const Case cases[] = {
      {"L", "L", nullptr},
      {"l", "L", nullptr},
      {"R,G,B", "R,G,B", nullptr},
      {"B, g ,r", "R,G,B", nullptr},
      {"L,R,G,B", "L,R,G,B", nullptr},
      {"", nullptr, "a channel letter is missing"},
      {"L,", nullptr, "a channel letter is missing"},
      {"L,,R", nullptr, "a channel letter is missing"},
      {"LR", nullptr, "\"LR\" is no channel"},
      {"X", nullptr, "\"X\" is no channel"},
      {"lum", nullptr, "\"lum\" is no channel"},
      {"L,l", nullptr, "the channel L is named twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ChannelSet channels;
    std::string why;
    const bool read = ParseChannelList(c.text, channels, why);
    // Must stop the test on a wrong verdict: `why` is null in the rows that are to be read, and
    // the refusal branch below would use it.
    ASSERT_EQ(read, c.read != nullptr) << why;
    if (read) {
      EXPECT_EQ(ChannelListText(channels), c.read);
    } else {
      EXPECT_TRUE(why.starts_with(c.why)) << why;
    }
  }
}

class ChannelChoiceTest : public ::testing::Test {
 protected:
  // Converts both photos to all four channels first, as the reference that the narrower runs are
  // compared with.
  void SetUp() override {
    photos = scratch.MakeFolder("photos");
    scratch.WriteJpeg("photos/a.jpg", MakeStarField(48, 32, 6, 1));
    scratch.WriteJpeg("photos/b.jpg", MakeStarField(40, 30, 6, 2));
    ConversionJob all(photos, OutputLayout(scratch / "all"));
    // The reference is made with one job and Run uses two, so equal bytes also show that the
    // number of jobs does not alter the files.
    all.options.jobs = 1;
    ASSERT_TRUE(ConvertFolder(all, nullptr).AllConverted());
  }

  ConversionSummary Run(const std::string& fits, const std::string& channels, bool update,
                        ProblemRecorder* recorder = nullptr) {
    ConversionJob job(photos, OutputLayout(fits));
    job.options.jobs = 2;
    job.options.update = update;
    job.options.channels = Channels(channels);
    return ConvertFolder(job, recorder);
  }

  ScratchFolder scratch;
  std::string photos;
};

TEST_F(ChannelChoiceTest, OnlyTheChannelsAskedForAreWrittenAsAFullRunWritesThem) {
  for (const char* channels : {"L", "R,G,B", "G,L", "B"}) {
    SCOPED_TRACE(channels);
    // A folder of its own for each list, since channel folders left by the list before would spoil
    // the check for absent ones.
    const std::string fits = scratch / (std::string("fits-") + channels);
    const ChannelSet set = Channels(channels);
    const ConversionSummary summary = Run(fits, channels, false);
    EXPECT_TRUE(summary.AllConverted());
    EXPECT_EQ(summary.converted, 2);
    EXPECT_EQ(summary.fitsWritten, 2 * set.Count());
    // Goes over all four channels, as those not asked for are checked too: their folders must not
    // exist.
    for (ChannelIndex channel : kChannelFolderOrder) {
      const std::string folder = ChannelFolder(fits, channel);
      EXPECT_EQ(fs::exists(folder), set.Has(channel)) << folder;
      if (!set.Has(channel)) continue;
      // Exactly the two photos' files, so no leftover may lie beside them.
      EXPECT_EQ(SortedEntryNames(folder).size(), 2U) << folder;
      for (const char* name : {"a.jpg", "b.jpg"}) {
        const std::string path = ChannelFitsPath(fits, std::string("F_") + name, channel);
        EXPECT_EQ(ReadBytes(path),
                  ReadBytes(ChannelFitsPath(scratch / "all", std::string("F_") + name, channel)))
            << path;
      }
    }
  }
}

TEST_F(ChannelChoiceTest, AnUpdateRunLooksAtTheChannelsAskedForOnly) {
  const std::string fits = scratch / "fits";
  ASSERT_TRUE(Run(fits, "L", false).AllConverted());
  // The other channels' files are missing, but not asked for.
  ConversionSummary again = Run(fits, "L", true);
  EXPECT_TRUE(again.AllConverted());
  EXPECT_EQ(again.upToDate, 2);
  EXPECT_EQ(again.converted, 0);
  // Asking for one more converts the photos again.
  again = Run(fits, "L,R", true);
  // The L files are still good, but each photo lacks its R file. A photo is converted as a whole,
  // so L is written again as well: 2 photos x 2 channels = 4 files.
  EXPECT_EQ(again.upToDate, 0);
  EXPECT_EQ(again.converted, 2);
  EXPECT_EQ(again.fitsWritten, 4);
  // A damaged file of a channel not asked for does not matter.
  scratch.WriteText("fits/R/R_F_a.fit", "not a FITS file");
  // This run must come first: the next one asks for R and replaces the damaged file. Only a.jpg is
  // converted there, as both files of b.jpg are in order.
  EXPECT_EQ(Run(fits, "L", true).upToDate, 2);
  EXPECT_EQ(Run(fits, "L,R", true).converted, 1);
}

TEST_F(ChannelChoiceTest, SameOutputNamesAreNamedForTheChannelsAskedFor) {
  if (fs::exists(scratch / "photos/A.JPG")) {
    GTEST_SKIP() << "names that differ only in case are one file here: A.JPG would be a.jpg";
  }
  // Output names are lower-cased, so A.JPG and a.jpg both lead to L_F_a.fit, and one of them has
  // to be left out.
  scratch.WriteJpeg("photos/A.JPG", MakeStarField(40, 30, 6, 3));
  ProblemRecorder recorder;
  const ConversionSummary summary = Run(scratch / "fits", "L", false, &recorder);
  EXPECT_EQ(summary.sameOutput, 1);
  ASSERT_EQ(recorder.problems().size(), 1U);
  // The parentheses are part of the search: they show that L_F_a.fit is the only name listed,
  // where a run of all channels would list four.
  EXPECT_NE(recorder.problems()[0].text.find("(L_F_a.fit)"), std::string::npos)
      << recorder.problems()[0].text;
}

}  // namespace
