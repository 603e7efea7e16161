// The folder listing: how trailing separators are stripped, the order of
// names, and which entries of a real folder are listed, each name whole.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan/jpeg_listing.h"
#include "support/scratch_folder.h"
#include "test_helpers.h"

using namespace orvane;

namespace {

struct StripCase {
  const char* text;
  const char* expected;
};

TEST(StripTrailingSeparators, RemovesOnlyTrailingSlashes) {
  const StripCase cases[] = {
      {"photos/", "photos"},
      {"/data/photos//", "/data/photos"},
      {"/data/photos///", "/data/photos"},
      {"photos/ ", "photos"},  // blanks after the separator go with it
      {"photos/\t\n", "photos"},
      {"photos/ / ", "photos"},
      {"/", ""},
      {"//", ""},
      {"", ""},
      {"photos", "photos"},
      {"photos ", "photos "},  // no separator at the end: kept as it is, blank included
      {"/data/photos", "/data/photos"},
      {"a\\", "a\\"},  // a backslash is an ordinary character here
      {"a\\/", "a\\"},
      {"/data/ph/otos ", "/data/ph/otos "},
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    std::string text = c.text;
    StripTrailingSeparators(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(NameOrder, ReadsNumbersAsNumbersAndIgnoresLetterCase) {
  // Each name comes before the next one.
  const std::vector<std::string> ordered = {
      "",
      "1.jpg",
      "2.jpg",
      "10.jpg",
      "a.jpg",
      "A_1.jpg",
      "a_2.jpg",
      "A_10.jpg",
      "img_9.jpg",
      "img_10.jpg",
      "IMG_010.jpg",
      "img_0011.jpg",
      "img_11a",
      "img_11b.jpg",
      "img_99999999999999999999.jpg",
      "img_100000000000000000000.jpg",
      "img_a",
      "IMG_B",
      "\xc3\xa9.jpg",
  };
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(NameOrderLess(ordered[i], ordered[j]), i < j)
          << "\"" << ordered[i] << "\" before \"" << ordered[j] << "\"";
    }
  }
  // Names equal but for letter case still have an order: byte order.
  EXPECT_TRUE(NameOrderLess("A.jpg", "a.JPG"));
  EXPECT_FALSE(NameOrderLess("a.JPG", "A.jpg"));
}

// The names of a listing, and what each entry is that is no regular file.
std::vector<std::string> Names(const FolderListing& listing) {
  std::vector<std::string> names;
  for (const ListedFile& file : listing.files) {
    names.push_back(file.notAFile.empty() ? file.name : file.name + " (" + file.notAFile + ")");
  }
  return names;
}

class ListJpegFilesTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
};

TEST_F(ListJpegFilesTest, ListsJpgFilesInAnyLetterCaseAndNothingElse) {
  const std::string folder = scratch.MakeFolder("photos");
  for (const char* name :
       {"a.jpg", "B.JPG", "c.Jpg", ".jpg", "d.jpeg", "e.png", "f.jpg.txt", "gjpg", "h.jpG"}) {
    scratch.WriteText(std::string("photos/") + name, "x");
  }
  scratch.MakeFolder("photos/x.jpg");  // a folder, even if named like a photo
  scratch.WriteText("photos/x.jpg/inner.jpg", "x");
  scratch.WriteText("photos/sub/deep.jpg", "x");  // sub-folders are never entered

  const FolderListing listing = ListJpegFiles(folder);
  EXPECT_EQ(listing.error, "");
  EXPECT_EQ(Names(listing), (std::vector<std::string>{".jpg", "a.jpg", "B.JPG", "c.Jpg", "h.jpG"}));
}

TEST_F(ListJpegFilesTest, ListsInNameOrderWhateverTheFileSystemKeeps) {
  const std::string folder = scratch.MakeFolder("series");
  std::vector<std::string> names;
  for (int i = 1; i <= 140; ++i) names.push_back("img_" + std::to_string(i) + ".jpg");
  // Made in a scrambled order, as a copy from several cards would make them.
  for (std::size_t i = 0; i < names.size(); ++i) {
    scratch.WriteText("series/" + names[(i * 37) % names.size()], "x");
  }
  EXPECT_EQ(Names(ListJpegFiles(folder)), names);
}

// Every name the file system allows is one name: a line break, a blank at
// either end, a backslash, bytes of no encoding.
TEST_F(ListJpegFilesTest, EveryNameIsTakenWhole) {
  const std::string folder = scratch.MakeFolder("odd");
  const std::vector<std::string> names = {" lead.jpg",    "a\nb.jpg",  "img_0001.jpg\nimg_0005.jpg",
                                          "img_0005.jpg", "tab\t.jpg", "x\\y.JPG",
                                          "\xff\xfe.jpg", "trail .jpg"};
  for (const std::string& name : names) scratch.WriteText("odd/" + name, "x");
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end(), NameOrderLess);
  EXPECT_EQ(Names(ListJpegFiles(folder)), expected);
}

TEST_F(ListJpegFilesTest, EntriesThatAreNoRegularFileAreNamedForWhatTheyAre) {
  const std::string folder = scratch.MakeFolder("kinds");
  scratch.WriteText("kinds/good.jpg", "x");
  ASSERT_EQ(::mkfifo((folder + "/pipe.jpg").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("missing.jpg", (folder + "/dangling.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("loop2.jpg", (folder + "/loop1.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("loop1.jpg", (folder + "/loop2.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("good.jpg", (folder + "/link.jpg").c_str()), 0);  // followed: a file
  ASSERT_EQ(::symlink("/dev/null", (folder + "/null.jpg").c_str()), 0);
  ASSERT_EQ(::symlink(".", (folder + "/here.jpg").c_str()), 0);  // a folder: not listed
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder + "/socket.jpg";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  EXPECT_EQ(Names(ListJpegFiles(folder)),
            (std::vector<std::string>{"dangling.jpg (a link to nothing)", "good.jpg", "link.jpg",
                                      "loop1.jpg (a link that loops)",
                                      "loop2.jpg (a link that loops)", "null.jpg (a device)",
                                      "pipe.jpg (a named pipe)", "socket.jpg (a socket)"}));
  ::close(sock);
}

TEST_F(ListJpegFilesTest, FolderThatCannotBeListedSaysWhy) {
  scratch.WriteText("a.jpg", "x");
  EXPECT_EQ(ListJpegFiles(scratch / "missing").error, "No such file or directory");
  EXPECT_EQ(ListJpegFiles(scratch / "a.jpg").error, "Not a directory");
  if (PermissionsApply()) {
    const std::string locked = scratch.MakeFolder("locked");
    scratch.WriteText("locked/b.jpg", "x");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const FolderListing listing = ListJpegFiles(locked);
    EXPECT_EQ(listing.error, "Permission denied");
    EXPECT_TRUE(listing.files.empty());
  }
  // Nothing to list is no error.
  EXPECT_EQ(ListJpegFiles(scratch.MakeFolder("empty")).error, "");
  const FolderListing none = ListJpegFiles("");
  EXPECT_EQ(none.error, "");
  EXPECT_TRUE(none.files.empty());
}

TEST_F(ListJpegFilesTest, OneSeparatorBetweenFolderAndNameWhateverTheFolderEndsIn) {
  const std::string folder = scratch.MakeFolder("one");
  scratch.WriteText("one/Only.JPG", "x");
  for (const std::string& given : {folder, folder + "/", folder + "//", folder + "/ "}) {
    SCOPED_TRACE("folder given as \"" + given + "\"");
    EXPECT_EQ(Names(ListJpegFiles(given)), std::vector<std::string>{"Only.JPG"});
    EXPECT_EQ(ListedPath(given, "Only.JPG"), folder + "/Only.JPG");
  }
}

TEST_F(ListJpegFilesTest, RelativeFolderGivesRelativePaths) {
  scratch.WriteText("photos/a.jpg", "x");
  CurrentDirectoryGuard cwd(scratch.path());
  EXPECT_EQ(Names(ListJpegFiles("photos/")), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(ListedPath("photos", "a.jpg"), "photos/a.jpg");
  EXPECT_EQ(ListedPath("photos/", "a.jpg"), "photos/a.jpg");
  EXPECT_EQ(ListedPath("./photos", "a.jpg"), "./photos/a.jpg");
}

}  // namespace
