// Taking file names from the file list text, and building channel paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert.h"

namespace {

struct TakeCase {
  std::string list;
  std::string name;       // returned
  std::string listed;     // the line the file is opened by ("" when no name)
  std::string remaining;  // the list afterwards
};

TEST(TakeNextJpegName, TakesOneLineAtATime) {
  const TakeCase cases[] = {
      {"", "", "", ""},
      {"/data/photos/IMG_0001.JPG\n", "img_0001.jpg", "/data/photos/IMG_0001.JPG", ""},
      {"/d/A.jpg\n/d/B.JPG\n", "a.jpg", "/d/A.jpg", "/d/B.JPG\n"},
      // The folder never takes part, even when it looks like a photo.
      {"/data/Sky.JPG.set/IMG_1.JPG\n", "img_1.jpg", "/data/Sky.JPG.set/IMG_1.JPG", ""},
      {"/data/x.jpg/y.jpg\n/data/z.jpg\n", "y.jpg", "/data/x.jpg/y.jpg", "/data/z.jpg\n"},
      // A line whose name is no .jpg gives nothing and takes no other line with it.
      {"/d/readme.txt\n/d/b.jpg\n", "", "", "/d/b.jpg\n"},
      {"/d/photo.jpg.bak\n/d/b.jpg\n", "", "", "/d/b.jpg\n"},
      {"/d/jpg\n", "", "", ""},
      // Short names are names like any other.
      {"/d/1.jpg\n", "1.jpg", "/d/1.jpg", ""},
      {"/d/.jpg\n", ".jpg", "/d/.jpg", ""},
      {"/d/.JPG\n/d/e.jpg\n", ".jpg", "/d/.JPG", "/d/e.jpg\n"},
      // Only the final ".jpg" ends the name; earlier ones stay part of it.
      {"/d/a.JPG.jpg\n", "a.jpg.jpg", "/d/a.JPG.jpg", ""},
      // ASCII letters only are lowered; other bytes stay as they are.
      {"/d/\xC4\x42.JPG\n", "\xC4" "b.jpg", "/d/\xC4\x42.JPG", ""},
      {"/d/\xC3\x84Z.JPG\n", "\xC3\x84z.jpg", "/d/\xC3\x84Z.JPG", ""},
      // A backslash is an ordinary character of the name.
      {"/d/a\\B.JPG\n", "a\\b.jpg", "/d/a\\B.JPG", ""},
      // Relative paths and bare names.
      {"photos/X.jpg\n", "x.jpg", "photos/X.jpg", ""},
      {"X.jpg\n", "x.jpg", "X.jpg", ""},
      // The last line may lack its line feed.
      {"/d/a.jpg", "a.jpg", "/d/a.jpg", ""},
      // Upper-case folder letters are kept in the listed path.
      {"/Data/Photos/Img[1] (2).Jpg\n", "img[1] (2).jpg", "/Data/Photos/Img[1] (2).Jpg", ""},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE("list \"" + c.list + "\"");
    std::string list = c.list;
    std::string listed = "left over";
    EXPECT_EQ(TakeNextJpegName(list, &listed), c.name);
    if (!c.name.empty()) {
      EXPECT_EQ(listed, c.listed);
    }
    EXPECT_EQ(list, c.remaining);
  }
}

TEST(TakeNextJpegName, GivesTheNamesOfAListInOrder) {
  std::string list = "/d/IMG_0001.jpg\n/d/IMG_0002.JPG\n/d/notes.txt\n/d/3.jpg\n";
  std::vector<std::string> names;
  int taken = 0;
  while (!list.empty()) {
    names.push_back(TakeNextJpegName(list));
    ASSERT_LT(++taken, 10) << "the list does not shrink";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"img_0001.jpg", "img_0002.jpg", "", "3.jpg"}));
  EXPECT_EQ(TakeNextJpegName(list), "");
}

struct PathCase {
  const char* fitsPath;
  const char* outName;
  ChannelIndex channel;
  const char* expected;
};

TEST(BuildChannelFitsPath, JoinsFitsPathChannelAndBaseName) {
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
    std::string path = "left over";
    BuildChannelFitsPath(c.fitsPath, c.outName, c.channel, path);
    EXPECT_EQ(path, c.expected);
  }
}

TEST(BuildChannelFitsPath, LongPathsAreNotCut) {
  const std::string fitsPath = "/" + std::string(300, 'f');
  const std::string outName = "F_" + std::string(200, 'n') + ".jpg";
  std::string path;
  BuildChannelFitsPath(fitsPath, outName, kBlue, path);
  EXPECT_EQ(path, fitsPath + "/B/B_F_" + std::string(200, 'n') + ".fit");
}

}  // namespace
