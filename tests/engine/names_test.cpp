// The names a run takes from a folder, and the paths of their channel files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/channels.h"
#include "convert/convert.h"
#include "convert/output_paths.h"
#include "support/scratch_folder.h"

using namespace orvane;

namespace {

// How a run names a photo: the name as stored, lower-cased (ASCII letters
// only), opened by its folder and that name, whatever bytes the name holds.
TEST(PlannedNames, EachListedNameIsLoweredAndOpenedWhole) {
  struct Case {
    std::string stored;
    std::string name;  // as the run names its output
    PlannedFile::Action action;
    // A name that Windows cannot store (not UTF-8, '\\', a line break):
    // written on POSIX systems only.
    bool posixOnly = false;
  };
  const Case cases[] = {
      {"IMG_0001.JPG", "img_0001.jpg", PlannedFile::Action::kConvert},
      // Only the final ".jpg" ends the name; earlier ones stay part of it.
      {"a.JPG.jpg", "a.jpg.jpg", PlannedFile::Action::kConvert},
      // ASCII letters only are lowered; other bytes stay as they are.
      {"\xC4\x42.JPG",
       "\xC4"
       "b.jpg",
       PlannedFile::Action::kConvert, true},
      {"\xC3\x84Z.JPG", "\xC3\x84z.jpg", PlannedFile::Action::kConvert},
      // A backslash, brackets and blanks are ordinary characters of the name.
      {"a\\B.JPG", "a\\b.jpg", PlannedFile::Action::kConvert, true},
      {"Img[1] (2).Jpg", "img[1] (2).jpg", PlannedFile::Action::kConvert},
      {" lead.jpg", " lead.jpg", PlannedFile::Action::kConvert},
      // A line break is part of the name, never the end of a list entry.
      {"a\nB.jpg", "a\nb.jpg", PlannedFile::Action::kConvert, true},
      {"img_0002.jpg\nimg_0003.jpg", "img_0002.jpg\nimg_0003.jpg", PlannedFile::Action::kConvert,
       true},
      // Short names are names like any other; nothing before ".jpg" is none.
      {"1.jpg", "1.jpg", PlannedFile::Action::kConvert},
      {".JPG", ".jpg", PlannedFile::Action::kNoBaseName},
  };
#ifdef _WIN32
  constexpr bool kPosixNames = false;
#else
  constexpr bool kPosixNames = true;
#endif
  std::vector<Case> written;
  for (const Case& c : cases) {
    if (kPosixNames || !c.posixOnly) written.push_back(c);
  }
  ScratchFolder scratch;
  const std::string folder = scratch.MakeFolder("photos");
  for (const Case& c : written) scratch.WriteText("photos/" + c.stored, "x");
  // The real img_0003.jpg is no duplicate of the name that holds it after a line break.
  scratch.WriteText("photos/img_0003.jpg", "x");

  ConversionJob job{folder + "/", {scratch / "FITS", "F_"}};
  job.options.maxFiles = 0;
  const ConversionPlan plan = PlanConversion(job);
  ASSERT_EQ(plan.files.size(), written.size() + 1);
  for (const Case& c : written) {
    SCOPED_TRACE("stored as \"" + c.stored + "\"");
    const auto found = std::find_if(plan.files.begin(), plan.files.end(),
                                    [&](const PlannedFile& f) { return f.name == c.name; });
    ASSERT_NE(found, plan.files.end());
    EXPECT_EQ(found->listed, folder + "/" + c.stored);
    EXPECT_EQ(found->action, c.action);
  }
  const auto real = std::find_if(plan.files.begin(), plan.files.end(),
                                 [](const PlannedFile& f) { return f.name == "img_0003.jpg"; });
  ASSERT_NE(real, plan.files.end());
  EXPECT_EQ(real->action, PlannedFile::Action::kConvert);
}

struct PathCase {
  const char* fitsPath;
  const char* outName;
  ChannelIndex channel;
  const char* expected;
};

TEST(ChannelFitsPath, JoinsFitsPathChannelAndBaseName) {
  const PathCase cases[] = {
      {"./FITS", "F_img_0001.jpg", kRed, "./FITS/R/R_F_img_0001.fit"},
      {"./FITS", "F_img_0001.jpg", kGreen, "./FITS/G/G_F_img_0001.fit"},
      {"./FITS", "F_img_0001.jpg", kBlue, "./FITS/B/B_F_img_0001.fit"},
      {"./FITS", "F_img_0001.jpg", kLuminance, "./FITS/L/L_F_img_0001.fit"},
      {"/data/out", "img_0001.jpg", kRed, "/data/out/R/R_img_0001.fit"},  // empty prefix
      {"FITS", "Run1_img.jpg", kLuminance, "FITS/L/L_Run1_img.fit"},      // prefix keeps its case
      // A prefix holding ".jpg" is never searched.
      {"FITS", "x.jpg_a.jpg", kRed, "FITS/R/R_x.jpg_a.fit"},
      {"FITS", "x.jpg_b.jpg", kRed, "FITS/R/R_x.jpg_b.fit"},
      {"FITS", ".jpg.jpg", kBlue, "FITS/B/B_.jpg.fit"},
      // Only the name's own final ".jpg" goes.
      {"FITS", "F_a.jpg.jpg", kRed, "FITS/R/R_F_a.jpg.fit"},
      {"FITS", "F_1.jpg", kRed, "FITS/R/R_F_1.fit"},
      // The FITS path is used as given ...
      {"FITS/", "F_a.jpg", kGreen, "FITS//G/G_F_a.fit"},
      {"a\\b", "F_a.jpg", kGreen, "a\\b/G/G_F_a.fit"},
      // ... but an empty one means the current folder, not the root.
      {"", "F_img_0001.jpg", kRed, "./R/R_F_img_0001.fit"},
      {"", "F_img_0001.jpg", kLuminance, "./L/L_F_img_0001.fit"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.fitsPath) + " + " + c.outName + " channel " +
                 std::to_string(c.channel));
    EXPECT_EQ(ChannelFitsPath(c.fitsPath, c.outName, c.channel), c.expected);
  }
}

TEST(ChannelFitsPath, LongPathsAreNotCut) {
  const std::string fitsPath = "/" + std::string(300, 'f');
  const std::string outName = "F_" + std::string(200, 'n') + ".jpg";
  EXPECT_EQ(ChannelFitsPath(fitsPath, outName, kBlue),
            fitsPath + "/B/B_F_" + std::string(200, 'n') + ".fit");
}

TEST(OutputFileName, IsTheNameAfterTheChannelLetter) {
  EXPECT_EQ(OutputFileName("F_", "img_0001.jpg"), "F_img_0001.fit");
  EXPECT_EQ(OutputFileName("M31_R_", "a.jpg"), "M31_R_a.fit");
  EXPECT_EQ(OutputFileName("", "a\nb.jpg"), "a\nb.fit");
}

}  // namespace

namespace {

// Only names of exactly the form the writer gives its temporary files are
// ever removed as stale; a user's own hidden ".part" files never are.
TEST(TemporaryNamesTest, OnlyNamesOfTheWritersOwnFormAreEverStale) {
  const std::time_t now = 1'800'000'000;
  const std::time_t twoDaysAgo = now - 2 * 24 * 60 * 60;
  const struct {
    const char* name;
    bool stale;
  } cases[] = {
      {".R_F_img_0001.fit.1a2b3c4d-4711-3.part", true},
      {".probe.1a2b3c4d-1-ff.part", true},
      {".backup.2023-12-25.part", false},
      {".draft.12-31-2023.part", false},
      {".R_F_img_0001.fit.1A2B3C4D-4711-3.part", false},   // capitals: not written so
      {".R_F_img_0001.fit.1a2b3c4d-04711-3.part", false},  // a leading zero
      {".R_F_img_0001.fit.1a2b3c4d--3.part", false},
      {".R_F_img_0001.fit.1a2b3c4d-4711-.part", false},
      {".R_F_img_0001.fit.1a2b3c4-4711-3.part", false},  // seven digits
      {".R_F_img_0001.fit.1a2b3c4d-4711-3-1.part", false},
      {"R_F_img_0001.fit.1a2b3c4d-4711-3.part", false},  // not hidden
      {".1a2b3c4d-4711-3.part", false},                  // no name before the tag
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsStaleTemporaryFile(c.name, twoDaysAgo, now), c.stale);
  }
  // The writer's own names are of that form.
  const std::string made = TemporaryFitsPath("FITS/R/R_F_img_0001.fit");
  EXPECT_TRUE(IsStaleTemporaryFile(made.substr(made.rfind('/') + 1), twoDaysAgo, now)) << made;
}

}  // namespace
