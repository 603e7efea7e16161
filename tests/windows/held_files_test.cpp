// Files that another program holds open without sharing them (a viewer
// showing a FITS file, an editor saving a photo): the run names the file and
// the reason once, loses nothing and goes on with the other photos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/fits_reader.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

namespace {

const char* const kLetters[] = {"L", "R", "G", "B"};

// Opens `path` as a program does that lets no other open it meanwhile.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path)
      : handle_(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() {
    if (held()) ::CloseHandle(handle_);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

class HeldFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photos = scratch.MakeFolder("photos");
    fits = photos + "/FITS";
  }

  // The photos a, b and c, made anew from `seed`.
  void WritePhotos(std::uint32_t seed) {
    for (const char* name : {"a", "b", "c"}) {
      scratch.WriteJpeg(std::string("photos/") + name + ".jpg", MakeStarField(64, 48, 5, seed++));
    }
  }

  std::string FitsFile(const char* letter, const std::string& base) const {
    return fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
  }

  void ExpectNoTemporaryFiles() const {
    for (const char* letter : kLetters) {
      for (const std::string& name : NamesIn(fits + "/" + letter)) {
        EXPECT_FALSE(name.ends_with(".part")) << "left behind: " << letter << "/" << name;
      }
    }
  }

  ScratchFolder scratch;
  std::string photos;
  std::string fits;
};

// The file is replaced by renaming a new one over it, which the holder's
// handle refuses; it stays as it was, the photo's other files and the other
// photos are converted.
TEST_F(HeldFilesTest, FitsFileHeldOpenIsNamedAndKept) {
  WritePhotos(1);
  const ProgramResult first = RunProgram(ConvertProgram(), {"-q", photos});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  std::vector<std::vector<unsigned char>> before;
  for (const char* base : {"a", "b", "c"}) {
    for (const char* letter : kLetters) before.push_back(ReadBytes(FitsFile(letter, base)));
  }

  WritePhotos(11);
  const std::string heldPath = FitsFile("R", "b");
  ProgramResult second;
  {
    const HeldOpen held(heldPath);
    ASSERT_TRUE(held.held());
    second = RunProgram(ConvertProgram(), {"-q", photos});
  }
  EXPECT_EQ(second.status, 1) << second.out << second.err;
  // The photo, the file and the reason, as for any file that cannot be
  // replaced.
  EXPECT_EQ(second.err, "orvane-convert: " + photos + "/b.jpg: Fail: rename (" + heldPath +
                            ": cannot replace the file: The file is open in another program, "
                            "which keeps it from being replaced)\n");
  EXPECT_EQ(second.out, "Converted 2 of 3 JPEG files (1 not converted), 11 FITS files written to " +
                            fits + "\n");
  std::size_t i = 0;
  for (const char* base : {"a", "b", "c"}) {
    for (const char* letter : kLetters) {
      SCOPED_TRACE(std::string(letter) + "_F_" + base);
      const std::string path = FitsFile(letter, base);
      const FitsContents contents = ReadFits(path);
      EXPECT_TRUE(contents.ok) << contents.error;
      if (path == heldPath) {
        EXPECT_EQ(ReadBytes(path), before[i]) << "the held file was changed";
      } else {
        EXPECT_NE(ReadBytes(path), before[i]) << "not converted again";
      }
      ++i;
    }
  }
  ExpectNoTemporaryFiles();
}

// A photo that another program holds open cannot be read: it is named with
// the reason, the others are converted.
TEST_F(HeldFilesTest, PhotoHeldOpenIsNamedAndTheOthersGoOn) {
  WritePhotos(1);
  ProgramResult run;
  {
    const HeldOpen held(photos + "/b.jpg");
    ASSERT_TRUE(held.held());
    run = RunProgram(ConvertProgram(), {"-q", "--jobs", "2", photos});
  }
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  // The words of any photo that cannot be opened.
  EXPECT_EQ(run.err,
            "orvane-convert: " + photos + "/b.jpg: JPEG : Can't open " + photos + "/b.jpg\n");
  EXPECT_EQ(run.out, "Converted 2 of 3 JPEG files (1 not converted), 8 FITS files written to " +
                         fits + "\n");
  for (const char* letter : kLetters) {
    EXPECT_TRUE(ReadFits(FitsFile(letter, "a")).ok);
    EXPECT_FALSE(ExistsAnyName(FitsFile(letter, "b")));
    EXPECT_TRUE(ReadFits(FitsFile(letter, "c")).ok);
  }
  ExpectNoTemporaryFiles();
}

}  // namespace
