// The check behind an update run: which FITS files count as complete output,
// and which photos a run then leaves alone.
#include <fitsio.h>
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
#include "convert/folder_tree.h"
#include "jpeg/decoder.h"
#include "platform/files.h"
#include "support/exif.h"
#include "support/fits_reader.h"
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
    ASSERT_EQ(ConvertFolder(ConversionJob{scratch / "photos", {fits, "F_"}}, &recorder).fitsWritten,
              4);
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
      {"three axes",
       HandMadeFits({Card("SIMPLE", "T"), Card("BITPIX", "16"), Card("NAXIS", "3"),
                     Card("NAXIS1", "30"), Card("NAXIS2", "20"), Card("NAXIS3", "1")},
                    1200),
       false},
      {"16-bit, two axes, by hand",
       HandMadeFits({Card("SIMPLE", "T"), Card("BITPIX", "16"), Card("NAXIS", "2"),
                     Card("NAXIS1", "30"), Card("NAXIS2", "20")},
                    1200),
       true},
      // CFITSIO would unpack a gzip file whole (or read a file that starts
      // otherwise by a driver of its own): the first bytes are checked first.
      {"gzip",
       {0x1f, 0x8b, 0x08, 0x00, 0, 0, 0, 0, 0, 0x03, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       false},
      {"SIMPLE = F",
       HandMadeFits({Card("SIMPLE", "F"), Card("BITPIX", "16"), Card("NAXIS", "2"),
                     Card("NAXIS1", "30"), Card("NAXIS2", "20")},
                    1200),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.WriteFile("check/R_F_p.fit", c.bytes);
    EXPECT_EQ(FitsFileIsComplete(path), c.complete);
    // Of the photo's size, and of no other.
    EXPECT_EQ(FitsFileIsComplete(path, 30, 20), c.complete);
    EXPECT_FALSE(FitsFileIsComplete(path, 20, 30));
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
    ASSERT_EQ(ConvertFolder(ConversionJob{photos, {fits, "F_"}}, &recorder).fitsWritten, 12);
  }

  ConversionSummary Update(int maxFiles = kMaxNamesPerRun) {
    ConversionOptions options;
    options.jobs = GetParam();
    options.update = true;
    options.maxFiles = maxFiles;
    return ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);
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
  EXPECT_TRUE(recorder.problems().empty());
}

// The files of a photo converted whole carry its modification time, by
// which an update run knows that they were made from it as it is now. Each
// change below makes photo b (or its files) other than what was converted.
TEST_P(UpdateRunTest, AnyChangeOfPhotoOrFilesConvertsAgain) {
  const auto photoTime = [&](const char* name) { return fs::last_write_time(photos + "/" + name); };
  const auto file = [&](const char* letter, const char* base) {
    return fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
  };
  for (const char* letter : {"R", "G", "B", "L"}) {
    EXPECT_EQ(fs::last_write_time(file(letter, "b")), photoTime("b.jpg")) << letter;
  }
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the photo is a nanosecond newer",
       [&] {
         fs::last_write_time(photos + "/b.jpg", photoTime("b.jpg") + std::chrono::nanoseconds(1));
       }},
      {"the photo is a second older (a copy that kept an older time)",
       [&] {
         fs::last_write_time(photos + "/b.jpg", photoTime("b.jpg") - std::chrono::seconds(1));
       }},
      {"another night's photo of the same name",
       [&] {
         scratch.WriteJpeg("photos/b.jpg", MakeStarField(20, 14, 3, 99));
         fs::last_write_time(photos + "/b.jpg",
                             fs::file_time_type::clock::now() - std::chrono::hours(30));
       }},
      {"FITS files dated in the future (a clock that was wrong)",
       [&] {
         for (const char* letter : {"R", "G", "B", "L"}) {
           fs::last_write_time(file(letter, "b"),
                               fs::file_time_type::clock::now() + std::chrono::hours(24));
         }
       }},
      {"a channel file less", [&] { fs::remove(file("G", "b")); }},
      {"a foreign FITS file of other dimensions, of the photo's time",
       [&] {
         scratch.WriteFile(
             fs::relative(file("R", "b"), scratch.path()).string(),
             HandMadeFits({Card("SIMPLE", "T"), Card("BITPIX", "16"), Card("NAXIS", "2"),
                           Card("NAXIS1", "12"), Card("NAXIS2", "16")},
                          12 * 16 * 2));
         fs::last_write_time(file("R", "b"), photoTime("b.jpg"));
       }},
      {"a gzip file of the photo's time",
       [&] {
         scratch.WriteFile(
             fs::relative(file("L", "b"), scratch.path()).string(),
             {0x1f, 0x8b, 0x08, 0x00, 0, 0, 0, 0, 0, 0x03, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         fs::last_write_time(file("L", "b"), photoTime("b.jpg"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const ConversionSummary summary = Update();
    EXPECT_EQ(summary.upToDate, 2);
    EXPECT_EQ(summary.converted, 1);
    EXPECT_EQ(summary.fitsWritten, 4);
    EXPECT_TRUE(summary.AllConverted());
    // Converted again, the files carry the photo's time once more.
    for (const char* letter : {"R", "G", "B", "L"}) {
      EXPECT_EQ(fs::last_write_time(file(letter, "b")), photoTime("b.jpg")) << letter;
      EXPECT_TRUE(FitsFileIsComplete(file(letter, "b"))) << letter;
    }
    EXPECT_EQ(Update().upToDate, 3);
  }
  EXPECT_TRUE(recorder.problems().empty());
}

// A photo that ends early is converted (its files written, the run reports
// it as incomplete), but its files do not take its time: the next update
// run converts it again, and so again once it has been copied whole, even
// with an older time.
TEST_P(UpdateRunTest, PhotoThatEndedEarlyIsNeverUpToDate) {
  // Large enough that half of it holds the whole header and part of the data.
  scratch.WriteJpeg("photos/c.jpg", MakeStarField(240, 160, 30, 5));
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(photos + "/c.jpg", then);
  ASSERT_EQ(Update().converted, 1);
  const std::vector<unsigned char> whole = ReadBytes(photos + "/c.jpg");
  scratch.WriteFile("photos/c.jpg",
                    std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2));
  ConversionSummary summary = Update();
  EXPECT_EQ(summary.incomplete, 1);
  EXPECT_EQ(summary.converted, 0);
  EXPECT_EQ(summary.fitsWritten, 4);
  EXPECT_FALSE(summary.AllConverted());
  summary = Update();
  EXPECT_EQ(summary.incomplete, 1);
  EXPECT_EQ(summary.upToDate, 2);
  // Copied whole at last, by a copy that keeps the original, older time.
  scratch.WriteFile("photos/c.jpg", whole);
  fs::last_write_time(photos + "/c.jpg", then);
  summary = Update();
  EXPECT_EQ(summary.converted, 1);
  EXPECT_EQ(summary.incomplete, 0);
  EXPECT_TRUE(summary.AllConverted());
  EXPECT_EQ(Update().upToDate, 3);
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

namespace {

// A time kept as exactly as the file system of the copy can: NTFS keeps 100
// ns, exFAT 10 ms (or whole seconds), FAT even seconds, ext4 the nanosecond.
// A copy is less than one of its own steps from the photo, cut or rounded.
TEST(FileTimesTest, KeptAsExactlyAsTheCopysFileSystemCan) {
  const auto at = [](std::int64_t seconds, std::int64_t nanoseconds) {
    platform::FileStamp stamp;
    stamp.modifiedSeconds = seconds;
    stamp.modifiedNanoseconds = nanoseconds;
    return stamp;
  };
  const platform::FileStamp photo = at(1710018845, 123456789);
  const struct {
    const char* what;
    platform::FileStamp copy;
    bool kept;
  } cases[] = {
      {"ext4: the same nanosecond", photo, true},
      {"ext4: a nanosecond apart", at(1710018845, 123456788), false},
      {"NTFS: cut to 100 ns", at(1710018845, 123456700), true},
      {"NTFS: 100 ns apart from the cut", at(1710018845, 123456600), false},
      {"exFAT: cut to 10 ms", at(1710018845, 120000000), true},
      {"exFAT: rounded up to 10 ms", at(1710018845, 130000000), true},
      {"exFAT: 20 ms apart", at(1710018845, 100000000), false},
      {"whole seconds: cut", at(1710018845, 0), true},
      {"whole seconds: a second older", at(1710018844, 0), true},  // even: a FAT time
      {"FAT: cut to even seconds", at(1710018844, 0), true},
      {"FAT: two seconds apart", at(1710018842, 0), false},
      {"whole seconds: another second", at(1710018843, 0), false},
      {"a day later", at(1710018845 + 86400, 123456789), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::KeptTheTimeOf(c.copy, photo), c.kept);
  }
}

// Another program edited a FITS file (a plate solver writing its WCS): an
// update run leaves the photo alone and says so; a run without update
// replaces the files as always.
TEST_P(UpdateRunTest, FileEditedByAnotherProgramIsLeftAloneAndNamed) {
  const std::string edited = fits + "/L/L_F_b.fit";
  fitsfile* file = nullptr;
  int status = 0;
  double crval = 10.684;
  ASSERT_EQ(fits_open_diskfile(&file, edited.c_str(), READWRITE, &status), 0);
  fits_update_key(file, TDOUBLE, "CRVAL1", &crval, "right ascension", &status);
  fits_close_file(file, &status);
  ASSERT_EQ(status, 0);

  ConversionSummary summary = Update();
  EXPECT_EQ(summary.upToDate, 3);
  EXPECT_EQ(summary.converted, 0);
  EXPECT_TRUE(summary.AllConverted());
  EXPECT_EQ(recorder.Lines(),
            std::vector<std::string>{
                "orvane|" + edited +
                " was edited since it was written: it holds the card CRVAL1, which this "
                "conversion does not write. The photo is left alone; a run that does not skip "
                "up-to-date photos replaces its files."});
  EXPECT_EQ(recorder.problems()[0].file, photos + "/b.jpg");
  EXPECT_TRUE(ReadFitsKey(edited, "CRVAL1").found) << "the edit is gone";

  recorder.Clear();
  ConversionOptions options;
  options.jobs = GetParam();
  summary = ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);
  EXPECT_EQ(summary.converted, 3);
  EXPECT_FALSE(ReadFitsKey(edited, "CRVAL1").found);
  EXPECT_EQ(Update().upToDate, 3);
}

// Files whose header is not the one this run would write are not up to
// date: an own card added or changed, camera data asked for, a camera
// clock corrected in the photo's EXIF block without changing its file time.
TEST_P(UpdateRunTest, FilesWithAnotherHeaderAreConvertedAgain) {
  const auto withCard = [](const std::string& key, const std::string& text) {
    HeaderCard card;
    card.key = key;
    card.text = text;
    return card;
  };
  ConversionOptions options;
  options.jobs = GetParam();
  options.update = true;
  const auto update = [&] {
    return ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);
  };
  options.cards = {withCard("OBJECT", "M31")};
  EXPECT_EQ(update().converted, 3);
  EXPECT_EQ(update().upToDate, 3);
  options.cards = {withCard("OBJECT", "M33")};
  EXPECT_EQ(update().converted, 3);
  EXPECT_EQ(update().upToDate, 3);

  // Camera data: the EXIF block of b says when and where it was taken, with
  // what sensor and in what air.
  const std::string b = photos + "/b.jpg";
  const auto then = fs::last_write_time(b);
  ASSERT_TRUE(WriteExifTags(
      b, {"-DateTimeOriginal=2024:03:09 22:14:05", "-GPSLatitude=47.25", "-GPSLatitudeRef=N",
          "-GPSLongitude=8.5", "-GPSLongitudeRef=E", "-GPSAltitude=512", "-GPSAltitudeRef#=0",
          "-FocalPlaneXResolution=2500", "-FocalPlaneYResolution=2500",
          "-FocalPlaneResolutionUnit#=3", "-AmbientTemperature=-3.5"}));
  fs::last_write_time(b, then);
  options.camera = CameraCardSettings{0, "orvane-convert test"};
  EXPECT_EQ(update().converted, 3);
  EXPECT_EQ(update().upToDate, 3);
  // The camera's clock was three hours off: corrected, the file's time kept.
  ASSERT_TRUE(WriteExifTags(b, {"-DateTimeOriginal=2024:03:09 19:14:05"}));
  fs::last_write_time(b, then);
  ConversionSummary summary = update();
  EXPECT_EQ(summary.converted, 1);
  EXPECT_EQ(summary.upToDate, 2);
  EXPECT_EQ(ReadFitsKey(fits + "/L/L_F_b.fit", "DATE-OBS").value, "2024-03-09T19:14:05");
  for (const char* key : {"SITELAT", "SITELONG", "SITEELEV", "XPIXSZ", "YPIXSZ", "AMB-TEMP"}) {
    EXPECT_TRUE(ReadFitsKey(fits + "/L/L_F_b.fit", key).found) << key;
  }
  // Camera data turned off again: the camera cards are this program's own,
  // so the files are stale, not edited by someone else.
  options.camera.reset();
  summary = update();
  EXPECT_EQ(summary.converted, 3);
  for (const char* key : {"DATE-OBS", "SITELAT", "XPIXSZ", "AMB-TEMP"}) {
    EXPECT_FALSE(ReadFitsKey(fits + "/L/L_F_b.fit", key).found) << key;
  }
  EXPECT_TRUE(recorder.problems().empty()) << ::testing::PrintToString(recorder.Lines());
}

}  // namespace
