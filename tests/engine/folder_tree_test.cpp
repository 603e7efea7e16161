// The output folder tree: CreateDirectoryTree and CreateChannelFolders on real
// folders, with files and dangling links standing in the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "convert/convert.h"
#include "convert/folder_tree.h"
#include "support/scratch_folder.h"
#include "test_helpers.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

// symlink_status does not follow links, so a link to a folder fails this check, and a missing path
// gives false instead of throwing.
bool IsFolder(const std::string& path) { return fs::is_directory(fs::symlink_status(path)); }
bool IsFile(const std::string& path) { return fs::is_regular_file(fs::symlink_status(path)); }

class FolderTreeTest : public ::testing::Test {
 protected:
  // The checks are EXPECTs, so one missing channel folder does not hide the others from the
  // report.
  void ExpectChannelFolders(const std::string& root) {
    for (const char* channel : {"L", "R", "G", "B"}) {
      EXPECT_TRUE(IsFolder(root + "/" + channel)) << root << "/" << channel;
    }
  }
  ScratchFolder scratch;
};

TEST_F(FolderTreeTest, MakesEveryMissingFolderAlongThePath) {
  const std::string deep = scratch / "a/b/c";
  EXPECT_TRUE(CreateDirectoryTree(deep));
  EXPECT_TRUE(IsFolder(deep));
  EXPECT_TRUE(CreateDirectoryTree(deep));  // all there already
  // The trailing slash leaves an empty last component, which must not turn an existing tree into a
  // failure.
  EXPECT_TRUE(CreateDirectoryTree(scratch / "a/b/c/"));
}

TEST_F(FolderTreeTest, ExistingFileCountsAsPresentButNothingGrowsBelowIt) {
  const std::string file = scratch.WriteText("file", "x");
  EXPECT_TRUE(CreateDirectoryTree(file));
  // The parent here is a regular file, so no folder can be made under it, although the file itself
  // passed as present just above.
  EXPECT_FALSE(CreateDirectoryTree(file + "/below"));
  EXPECT_TRUE(IsFile(file));
}

TEST_F(FolderTreeTest, ChannelFoldersForVariousPathForms) {
  struct Case {
    const char* given;  // below the scratch folder
    const char* made;   // where the channel folders end up, below the scratch folder
  };
  // Repeated slashes and "." must not change where the folders land: "slashes//" has to give
  // slashes/L, and "dot/./FITS" has to give dot/FITS/L.
  const Case cases[] = {
      {"new/nested/FITS", "new/nested/FITS"},
      {"slash/", "slash"},
      {"slashes//", "slashes"},
      {"dot/./FITS", "dot/FITS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_TRUE(CreateChannelFolders(scratch / c.given));
    ExpectChannelFolders(scratch / c.made);
    // The exact listing also catches stray entries, which the folder checks alone would miss; it
    // is in sorted order, not the order of creation.
    EXPECT_EQ(SortedEntryNames(scratch / c.made), (std::vector<std::string>{"B", "G", "L", "R"}));
  }
}

TEST_F(FolderTreeTest, RelativePathIsTakenFromTheCurrentFolder) {
  CurrentDirectoryGuard cwd(scratch.path());
  EXPECT_TRUE(CreateChannelFolders("out/FITS"));
  ExpectChannelFolders(scratch / "out/FITS");
}

TEST_F(FolderTreeTest, EmptyPathMeansTheCurrentFolder) {
  scratch.MakeFolder("here");
  {
    CurrentDirectoryGuard cwd(scratch / "here");
    EXPECT_TRUE(CreateChannelFolders(""));
  }
  ExpectChannelFolders(scratch / "here");
}

TEST_F(FolderTreeTest, AllPresentChangesNothing) {
  const std::string fits = scratch / "FITS";
  ASSERT_TRUE(CreateChannelFolders(fits));
  scratch.WriteText("FITS/R/R_F_old.fit", "kept");
  struct stat before {};
  ASSERT_EQ(::stat((fits + "/R").c_str(), &before), 0);

  EXPECT_TRUE(CreateChannelFolders(fits));
  struct stat after {};
  ASSERT_EQ(::stat((fits + "/R").c_str(), &after), 0);
  // An equal inode number, together with the surviving file, shows that R was left in place and
  // not removed and made again.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(SortedEntryNames(fits + "/R"), std::vector<std::string>{"R_F_old.fit"});
  EXPECT_EQ(SortedEntryNames(fits), (std::vector<std::string>{"B", "G", "L", "R"}));
}

TEST_F(FolderTreeTest, FileWhereAChannelFolderBelongsPassesTheExistenceTest) {
  scratch.WriteText("FITS/R", "not a folder");
  // Success therefore means that each channel name exists, not that each one is a folder that can
  // hold files.
  EXPECT_TRUE(CreateChannelFolders(scratch / "FITS"));
  EXPECT_TRUE(IsFile(scratch / "FITS/R"));
  for (const char* channel : {"L", "G", "B"}) EXPECT_TRUE(IsFolder(scratch / "FITS/" + channel));
}

TEST_F(FolderTreeTest, FileWhereTheFitsFolderBelongsFails) {
  const std::string file = scratch.WriteText("FITS", "not a folder");
  // Unlike a file in the place of R, a file here leaves the channel folders with no parent to be
  // made in.
  EXPECT_FALSE(CreateChannelFolders(file));
  EXPECT_TRUE(IsFile(file));
}

TEST_F(FolderTreeTest, MissingParentBelowAFileFails) {
  scratch.WriteText("file", "x");
  EXPECT_FALSE(CreateChannelFolders(scratch / "file/sub/FITS"));
  // The failed call must leave nothing behind, neither a partial tree nor a changed entry beside
  // the file.
  EXPECT_EQ(SortedEntryNames(scratch.path()), std::vector<std::string>{"file"});
}

TEST_F(FolderTreeTest, FailedChannelDoesNotStopTheOthers) {
  // L is made first; a dangling link in its place fails the existence test
  // and cannot be made into a folder, whoever runs the test.
  scratch.MakeFolder("FITS");
  ASSERT_EQ(::symlink((scratch / "nowhere").c_str(), (scratch / "FITS/L").c_str()), 0);
  EXPECT_FALSE(CreateChannelFolders(scratch / "FITS"));
  // L has already failed by the time these are due, so finding them shows that the failure is
  // remembered for the result without ending the work.
  for (const char* channel : {"R", "G", "B"}) EXPECT_TRUE(IsFolder(scratch / "FITS/" + channel));
}

TEST_F(FolderTreeTest, ReadOnlyParentFails) {
  if (!PermissionsApply()) GTEST_SKIP() << "file permissions do not apply to this user";
  const std::string locked = scratch.MakeFolder("locked");
  // Mode 0555 takes away writing but keeps searching, so making FITS fails while the fs::exists
  // check below can still look inside without a permission error.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  EXPECT_FALSE(CreateChannelFolders(locked + "/FITS"));
  EXPECT_FALSE(fs::exists(locked + "/FITS"));
}

}  // namespace
