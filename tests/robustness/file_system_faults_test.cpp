// File-system faults during a conversion: something standing where output
// belongs, folders that cannot be written, a full disk, input files that
// vanish between the listing and their decode. In every case each fault is
// reported once for what it hits, everything else is still converted, and
// nothing is lost that was not asked to be replaced.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/folder_tree.h"
#include "jpeg/decoder.h"
#include "support/fits_reader.h"
#include "support/jpeg_encoder.h"
#include "support/problem_recorder.h"
#include "support/scratch_folder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

constexpr const char* kLetters[4] = {"R", "G", "B", "L"};

std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

class FileSystemFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photos = scratch.MakeFolder("photos");
    fits = scratch / "FITS";
  }

  std::string Output(const std::string& letter, const std::string& base) const {
    return fits + "/" + letter + "/" + letter + "_F_" + base + ".fit";
  }

  // Writes photo `base`.jpg of the given size.
  std::string Photo(const std::string& base, int width, int height) {
    return scratch.WriteJpeg("photos/" + base + ".jpg", MakeStarField(width, height, 4, 9));
  }

  // Converts photos a (20 x 12) and b (12 x 20) once, as earlier output.
  void MakeEarlierOutput() {
    Photo("a", 20, 12);
    Photo("b", 12, 20);
    ASSERT_TRUE(CreateChannelFolders(fits));
    ASSERT_EQ(ConvertFolder(ConversionJob{photos, {fits, "F_"}}, &recorder).fitsWritten, 8);
    recorder.Clear();
  }

  // Every FITS file below the output folder with its bytes.
  std::map<std::string, std::vector<unsigned char>> Snapshot() const {
    std::map<std::string, std::vector<unsigned char>> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(fits, ec)) {
      if (entry.is_regular_file()) files[entry.path().string()] = ReadBytes(entry.path().string());
    }
    return files;
  }

  // The photo's four channel files hold a complete image of the given size.
  void ExpectWritten(const std::string& base, const std::string& letter, int width, int height) {
    const FitsContents contents = ReadFits(Output(letter, base));
    ASSERT_TRUE(contents.ok) << "half-written file left: " << Output(letter, base) << " ("
                             << contents.fileSize << " bytes): " << contents.error;
    EXPECT_EQ(contents.axes, (std::vector<long>{width, height})) << Output(letter, base);
    EXPECT_EQ(contents.exposure, 1500);
  }

  // "photo file name|caption|text" of every message.
  std::vector<std::string> MessageLines() const {
    std::vector<std::string> lines;
    for (const Problem& message : recorder.problems()) {
      lines.push_back(fs::path(message.file).filename().string() + "|" + CaptionOf(message) + "|" +
                      message.text);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  ScratchFolder scratch;
  ProblemRecorder recorder;
  std::string photos;
  std::string fits;
};

// Something in the way of the output that even root cannot write through.
// A file where a channel folder belongs stops the run before any photo is
// decoded, with one message: every photo would meet it. A folder where one
// output file belongs costs that file only.
TEST_F(FileSystemFaultTest, OutputInTheWay) {
  struct Case {
    const char* what;
    const char* blocked;  // "letter" or "letter/base": where the fault stands
    void (*apply)(const std::string& where);
    std::vector<std::string> messages;
    int written;
  };
  const Case cases[] = {
      {"a file where the channel folder belongs",
       "R",
       [](const std::string& where) {
         fs::remove_all(where);
         std::FILE* file = std::fopen(where.c_str(), "wb");
         std::fputs("not a folder", file);
         std::fclose(file);
       },
       {"R|orvane|The FITS files cannot be written into this folder (Not a directory); no JPEG "
        "file was converted."},
       0},
      {"a folder where an output file belongs",
       "G/a",
       [](const std::string& where) {
         fs::remove(where);
         fs::create_directories(where + "/inside");
       },
       {"a.jpg|Fail|fits_create_file"},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fits);
    for (const char* base : {"a", "b"}) fs::remove(photos + "/" + base + ".jpg");
    MakeEarlierOutput();
    const std::string blocked(c.blocked);
    const std::string letter = blocked.substr(0, 1);
    const std::string where =
        blocked.size() == 1 ? fits + "/" + letter : Output(letter, blocked.substr(2));
    c.apply(where);
    const auto before = Snapshot();
    // New pictures under the same names: every output file is to be replaced.
    Photo("a", 24, 16);
    Photo("b", 16, 24);

    EXPECT_TRUE(CreateChannelFolders(fits));  // what stands there passes for present
    const ConversionSummary summary = ConvertFolder(ConversionJob{photos, {fits, "F_"}}, &recorder);

    EXPECT_EQ(MessageLines(), c.messages);
    for (const Problem& message : recorder.problems()) {
      if (message.kind != ProblemKind::kWriteFailed) continue;
      EXPECT_NE(message.detail.find(fits), std::string::npos)
          << "no output path in " << message.detail;
    }
    EXPECT_EQ(summary.fitsWritten, c.written);
    if (c.written == 0) {
      EXPECT_TRUE(summary.outputUnwritable);
      EXPECT_EQ(Snapshot(), before) << "earlier output changed";
    }
    for (const auto& [base, width, height] : {std::tuple{"a", 24, 16}, std::tuple{"b", 16, 24}}) {
      for (const char* l : kLetters) {
        const bool hit = l == letter && (blocked.size() == 1 || blocked.substr(2) == base);
        if (!hit && c.written != 0) ExpectWritten(base, l, width, height);
      }
    }
    // What stood in the way is still there, as it was.
    if (blocked.size() == 1) {
      EXPECT_EQ(ReadBytes(where), Bytes("not a folder"));
    } else {
      EXPECT_TRUE(fs::is_directory(where + "/inside"));
    }
    EXPECT_EQ(before.count(where), blocked.size() == 1 ? 1U : 0U);
  }
}

// Folders that cannot be written: only a user that permissions apply to can
// be refused.
TEST_F(FileSystemFaultTest, OutputWithoutWritePermission) {
  if (!PermissionsApply()) {
    GTEST_SKIP() << "running as root, whom file permissions do not refuse; run as another user";
  }
  MakeEarlierOutput();
  Photo("a", 24, 16);
  Photo("b", 16, 24);

  // The blue channel folder is read-only: nothing is converted, the run
  // says so once and before any photo is decoded, and every earlier file
  // stays as it was.
  ASSERT_EQ(::chmod((fits + "/B").c_str(), 0555), 0);
  const auto before = Snapshot();
  ConversionSummary summary = ConvertFolder(ConversionJob{photos, {fits, "F_"}}, &recorder);
  ::chmod((fits + "/B").c_str(), 0755);
  EXPECT_EQ(MessageLines(),
            (std::vector<std::string>{"B|orvane|The FITS files cannot be written into this folder "
                                      "(Permission denied); no JPEG file was converted."}));
  EXPECT_TRUE(summary.outputUnwritable);
  EXPECT_EQ(summary.fitsWritten, 0);
  EXPECT_EQ(summary.notStarted, 2);
  EXPECT_EQ(Snapshot(), before);

  // An output root that cannot be made below a read-only folder: the one
  // message gives the reason it cannot be made, not that it is missing.
  recorder.Clear();
  const std::string locked = scratch.MakeFolder("locked");
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  fits = locked + "/FITS";
  FolderFailure failure;
  EXPECT_FALSE(CreateChannelFolders(fits, &failure));
  EXPECT_EQ(failure.folder, fits + "/L");
  EXPECT_EQ(failure.error, EACCES);
  summary = ConvertFolder(ConversionJob{photos, {fits, "F_"}}, &recorder);
  EXPECT_EQ(summary.fitsWritten, 0);
  EXPECT_EQ(MessageLines(),
            (std::vector<std::string>{"R|orvane|The FITS files cannot be written into this folder "
                                      "(Permission denied); no JPEG file was converted."}));
  EXPECT_FALSE(fs::exists(fits));
}

// A small tmpfs as the output disk, mounted for the test when it runs as root.
// Where it can, the process first takes a mount namespace of its own, so
// that the mount goes away with the process even if the test dies.
class SmallDisk {
 public:
  SmallDisk(const std::string& where, const char* size) : where_(where) {
    fs::create_directories(where);
    if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    const std::string options = std::string("size=") + size + ",mode=0755";
    if (::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_ && ::umount2(where_.c_str(), 0) != 0) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string where_;
  bool mounted_ = false;
  std::string error_;
};

// Hidden temporary files (".NAME.part") anywhere below `root`.
std::vector<std::string> TemporaryFilesBelow(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 5 && name.front() == '.' && name.ends_with(".part")) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// A full disk ends the run with one message: the file under way is given up
// (its temporary file removed, its earlier output whole), no further file
// starts, and what was written stays.
TEST_F(FileSystemFaultTest, FullDiskEndsTheRunWithOneMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  fits = scratch / "disk/FITS";
  SmallDisk disk(scratch / "disk", "64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
  // 100 x 100 pixels make files of 23040 bytes (six pages of the sixteen);
  // 8 x 8 pixels need two pages. In name order: big, then small.
  Photo("big", 100, 100);
  Photo("small", 8, 8);

  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    fs::remove_all(fits);
    recorder.Clear();
    ASSERT_TRUE(CreateChannelFolders(fits));
    // Earlier output: of a photo no longer there, and of big's blue channel.
    const std::string old = scratch.WriteText("disk/FITS/R/R_F_old.fit", "earlier output");
    const std::string oldBlue = scratch.WriteText("disk/FITS/B/B_F_big.fit", "earlier blue");

    ConversionOptions options;
    options.jobs = jobs;
    const ConversionSummary summary =
        ConvertFolder(ConversionJob{photos, {fits, "F_"}, options}, &recorder);

    EXPECT_TRUE(summary.diskFull);
    EXPECT_FALSE(summary.AllConverted());
    ASSERT_EQ(recorder.problems().size(), 1U) << ::testing::PrintToString(recorder.Lines());
    const Problem message = recorder.problems()[0];
    EXPECT_EQ(CaptionOf(message), std::string("orvane"));
    EXPECT_EQ(message.text.rfind("The disk is full: ", 0), 0U) << message.text;
    EXPECT_NE(message.detail.find("No space left on device"), std::string::npos) << message.detail;
    EXPECT_NE(message.detail.find(fits), std::string::npos) << message.detail;
    if (jobs == 1) {
      // Red and green of big fit, blue does not; small never starts.
      EXPECT_EQ(message.file, photos + "/big.jpg");
      EXPECT_EQ(message.text,
                "The disk is full: big.jpg could not be converted, and the run stops here.\n"
                "2 JPEG files of this run were not converted; the FITS files written before "
                "stay.");
      EXPECT_NE(message.detail.find(Output("B", "big")), std::string::npos) << message.detail;
      EXPECT_EQ(summary.fitsWritten, 2);
      EXPECT_EQ(summary.converted, 0);
      EXPECT_EQ(summary.notStarted, 1);
      EXPECT_TRUE(fs::exists(Output("R", "big")));
      EXPECT_TRUE(fs::exists(Output("G", "big")));
      EXPECT_FALSE(fs::exists(Output("L", "big")));
      EXPECT_FALSE(fs::exists(Output("R", "small")));
    }
    int written = 0;
    for (const auto& [base, size] : {std::pair{"big", 100}, std::pair{"small", 8}}) {
      for (const char* letter : kLetters) {
        const std::string path = Output(letter, base);
        if (!fs::exists(path) || path == oldBlue) continue;
        // A file that is there is whole: CFITSIO reads all of it back.
        ExpectWritten(base, letter, size, size);
        std::string report;
        EXPECT_TRUE(FitsVerifyClean(path, &report)) << report;
        ++written;
      }
    }
    EXPECT_EQ(summary.fitsWritten, written);
    EXPECT_EQ(TemporaryFilesBelow(fits), std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(old), Bytes("earlier output"));
    if (ReadBytes(oldBlue) != Bytes("earlier blue")) ExpectWritten("big", "B", 100, 100);
  }
}

// The input changes after the folder was listed: the observer does it to the
// other photo as soon as the first one starts.
class BreakTheOtherPhoto : public ProblemRecorder {
 public:
  explicit BreakTheOtherPhoto(void (*fault)(const std::string&)) : fault_(fault) {}
  void OnFileStarted(int index, int, const std::string& path) override {
    if (index != 1) return;
    first = path;
    other = fs::path(path).filename() == "a.jpg" ? fs::path(path).parent_path() / "b.jpg"
                                                 : fs::path(path).parent_path() / "a.jpg";
    fault_(other.string());
  }
  std::string first;
  fs::path other;

 private:
  void (*fault_)(const std::string&);
};

TEST_F(FileSystemFaultTest, InputVanishesBetweenListingAndDecode) {
  struct Case {
    const char* what;
    void (*fault)(const std::string& path);
    bool needsPermissions;
    std::string message;  // caption|text; "%s" stands for the photo's path
  };
  const Case cases[] = {
      {"deleted", [](const std::string& path) { fs::remove(path); }, false,
       std::string("orvane") + "|JPEG :\nCan't open %s\n"},
      {"emptied", [](const std::string& path) { fs::resize_file(path, 0); }, false,
       "JPEG Fatal Error|Empty input file"},
      {"replaced by a folder",
       [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
       },
       false, "JPEG Fatal Error|Empty input file"},
      {"made unreadable", [](const std::string& path) { ::chmod(path.c_str(), 0); }, true,
       std::string("orvane") + "|JPEG :\nCan't open %s\n"},
  };
  MakeEarlierOutput();
  const auto earlier = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsPermissions && !PermissionsApply()) {
      std::printf("[   NOTE   ] \"%s\" not tried: root reads every file\n", c.what);
      continue;
    }
    fs::remove_all(photos + "/a.jpg");
    fs::remove_all(photos + "/b.jpg");
    Photo("a", 20, 12);
    Photo("b", 12, 20);
    BreakTheOtherPhoto observer(c.fault);
    const ConversionSummary summary = ConvertFolder(ConversionJob{photos, {fits, "F_"}}, &observer);

    ASSERT_FALSE(observer.first.empty());
    std::string expected = c.message;
    const std::size_t slot = expected.find("%s");
    if (slot != std::string::npos) expected.replace(slot, 2, observer.other.string());
    ASSERT_EQ(observer.problems().size(), 1U);
    EXPECT_EQ(observer.Lines()[0], expected);
    EXPECT_EQ(observer.problems()[0].file, observer.other.string());
    EXPECT_EQ(summary.converted, 1);
    EXPECT_EQ(summary.failed, 1);
    // Nothing of the earlier output changed: the first photo was rewritten
    // with the same picture, the broken one was not touched.
    EXPECT_EQ(Snapshot(), earlier);
    ::chmod(observer.other.c_str(), 0644);
  }
}

}  // namespace
