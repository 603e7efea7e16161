// The folder scanner: how trailing separators are stripped, and which entries
// of a real folder make up the file list text.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/files.h"
#include "test_helpers.h"
#include "scan/folder_scanner.h"
#include "support/scratch_folder.h"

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
      {"photos/ ", "photos"},             // blanks after the separator go with it
      {"photos/\t\n", "photos"},
      {"photos/ / ", "photos"},
      {"/", ""},
      {"//", ""},
      {"", ""},
      {"photos", "photos"},
      {"photos ", "photos "},             // no separator at the end: kept as it is, blank included
      {"/data/photos", "/data/photos"},
      {"a\\", "a\\"},                     // a backslash is an ordinary character here
      {"a\\/", "a\\"},
      {"/data/ph/otos ", "/data/ph/otos "},
  };
  for (const StripCase& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    std::string text = c.text;
    CFolderScanner::StripTrailingSeparators(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(NameOrder, ReadsNumbersAsNumbersAndIgnoresLetterCase) {
  // Each name comes before the next one.
  const std::vector<std::string> ordered = {
      "",        "1.jpg",       "2.jpg",       "10.jpg",      "a.jpg",       "A_1.jpg",
      "a_2.jpg", "A_10.jpg",    "img_9.jpg",   "img_10.jpg",  "IMG_010.jpg", "img_0011.jpg",
      "img_11a", "img_11b.jpg", "img_99999999999999999999.jpg",
      "img_100000000000000000000.jpg", "img_a",  "IMG_B",      "\xc3\xa9.jpg",
  };
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(platform::NameOrderLess(ordered[i], ordered[j]), i < j)
          << "\"" << ordered[i] << "\" before \"" << ordered[j] << "\"";
    }
  }
  // Names equal but for letter case still have an order: byte order.
  EXPECT_TRUE(platform::NameOrderLess("A.jpg", "a.JPG"));
  EXPECT_FALSE(platform::NameOrderLess("a.JPG", "A.jpg"));
}

class ListFilesTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  CFolderScanner scanner;
};

TEST_F(ListFilesTest, ListsJpgFilesInAnyLetterCaseAndNothingElse) {
  const std::string folder = scratch.MakeFolder("photos");
  for (const char* name : {"a.jpg", "B.JPG", "c.Jpg", ".jpg", "d.jpeg", "e.png", "f.jpg.txt",
                           "gjpg", "h.jpG"}) {
    scratch.WriteText(std::string("photos/") + name, "x");
  }
  scratch.MakeFolder("photos/x.jpg");             // a folder, even if named like a photo
  scratch.WriteText("photos/x.jpg/inner.jpg", "x");
  scratch.WriteText("photos/sub/deep.jpg", "x");  // sub-folders are never entered

  const std::string text = scanner.ListFiles(folder);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::vector<std::string> lines = SplitLines(text);
  std::sort(lines.begin(), lines.end());
  const std::vector<std::string> expected = {folder + "/.jpg", folder + "/B.JPG", folder + "/a.jpg",
                                             folder + "/c.Jpg", folder + "/h.jpG"};
  EXPECT_EQ(lines, expected);
}

TEST_F(ListFilesTest, ListsInNameOrderWhateverTheFileSystemKeeps) {
  const std::string folder = scratch.MakeFolder("series");
  std::vector<std::string> names;
  for (int i = 1; i <= 140; ++i) names.push_back("img_" + std::to_string(i) + ".jpg");
  // Made in a scrambled order, as a copy from several cards would make them.
  for (std::size_t i = 0; i < names.size(); ++i) {
    scratch.WriteText("series/" + names[(i * 37) % names.size()], "x");
  }
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(folder + "/" + name);
  EXPECT_EQ(SplitLines(scanner.ListFiles(folder)), expected);
}

TEST_F(ListFilesTest, MissingOrEmptyFolderGivesEmptyText) {
  scratch.WriteText("a.jpg", "x");
  EXPECT_EQ(scanner.ListFiles(scratch / "missing"), "");
  EXPECT_EQ(scanner.ListFiles(""), "");
  EXPECT_EQ(scanner.ListFiles(scratch.MakeFolder("empty")), "");
  // A file given as the folder lists nothing either.
  EXPECT_EQ(scanner.ListFiles(scratch / "a.jpg"), "");
}

TEST_F(ListFilesTest, OneSeparatorBetweenFolderAndNameWhateverTheFolderEndsIn) {
  const std::string folder = scratch.MakeFolder("one");
  scratch.WriteText("one/Only.JPG", "x");
  for (const std::string& given : {folder, folder + "/", folder + "//", folder + "/ "}) {
    SCOPED_TRACE("folder given as \"" + given + "\"");
    EXPECT_EQ(scanner.ListFiles(given), folder + "/Only.JPG\n");
    // Each call starts afresh: nothing is left over from the call before.
    EXPECT_TRUE(scanner.entries().empty());
    EXPECT_TRUE(scanner.folders().empty());
  }
}

TEST_F(ListFilesTest, RelativeFolderGivesRelativePaths) {
  scratch.WriteText("photos/a.jpg", "x");
  CurrentDirectoryGuard cwd(scratch.path());
  EXPECT_EQ(scanner.ListFiles("photos"), "photos/a.jpg\n");
  EXPECT_EQ(scanner.ListFiles("photos/"), "photos/a.jpg\n");
  EXPECT_EQ(scanner.ListFiles("./photos"), "./photos/a.jpg\n");
}

TEST_F(ListFilesTest, ScanFolderReportsKindAndSizeAndSkipsDotEntries) {
  scratch.WriteFile("f/ten.jpg", std::vector<unsigned char>(10, 0x41));
  scratch.MakeFolder("f/sub");
  ASSERT_TRUE(scanner.ScanFolder(scratch / "f", "*", true, true));
  std::vector<FolderEntry> entries = scanner.entries();
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].path, scratch / "f/sub");
  EXPECT_TRUE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].path, scratch / "f/ten.jpg");
  EXPECT_FALSE(entries[1].isDirectory);
  EXPECT_EQ(entries[1].size, 10U);

  // Folders only, then files only.
  CFolderScanner folders;
  ASSERT_TRUE(folders.ScanFolder(scratch / "f", "*", false, true));
  ASSERT_EQ(folders.entries().size(), 1U);
  EXPECT_EQ(folders.entries()[0].path, scratch / "f/sub");
  CFolderScanner files;
  ASSERT_TRUE(files.ScanFolder(scratch / "f", "*", true, false));
  ASSERT_EQ(files.entries().size(), 1U);
  EXPECT_EQ(files.entries()[0].path, scratch / "f/ten.jpg");
}

// Runs out of room after a given number of entries, as an allocation failure
// while the list grows would.
class ScannerRunningOutOfRoom : public CFolderScanner {
 public:
  explicit ScannerRunningOutOfRoom(std::size_t room) : room_(room) {}

 protected:
  void AppendEntry(FolderEntry entry) override {
    if (entries().size() >= room_) throw std::bad_alloc();
    CFolderScanner::AppendEntry(std::move(entry));
  }

 private:
  std::size_t room_;
};

TEST_F(ListFilesTest, FailureWhileListingKeepsWhatWasFound) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) scratch.WriteText(std::string("one/") + name, "x");
  scratch.WriteText("two/d.jpg", "x");

  ScannerRunningOutOfRoom direct(2);
  EXPECT_FALSE(direct.ScanFolder(scratch / "one", "*.jpg", true, false));
  EXPECT_EQ(direct.entries().size(), 2U);

  // The folders after the failing one are not scanned.
  ScannerRunningOutOfRoom several(1);
  several.SetRoot(scratch / "one");
  several.SetRoot(scratch / "two");
  EXPECT_FALSE(several.ScanAllFolders("*.jpg", true, false));
  ASSERT_EQ(several.entries().size(), 1U);
  EXPECT_EQ(several.entries()[0].path.rfind(scratch / "one/", 0), 0U);

  // ListFiles gives the text of what was found before the failure.
  ScannerRunningOutOfRoom listing(2);
  const std::vector<std::string> lines = SplitLines(listing.ListFiles(scratch / "one"));
  ASSERT_EQ(lines.size(), 2U);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind(scratch / "one/", 0), 0U) << line;
}

}  // namespace
