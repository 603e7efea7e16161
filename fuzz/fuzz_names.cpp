// Fuzz target: file names and paths. Arbitrary texts through
// StripTrailingSeparators, ChannelFitsPath and the order of names; and an
// arbitrary file name made in an empty scratch folder and listed again.
//
// Checked: stripping only removes trailing '/' and blanks, leaves no
// trailing '/' behind the blanks, and a second strip changes nothing; the
// channel path is the FITS path ("." when empty), the channel part, the base
// name and ".fit"; the name order is a strict weak order; a file whose name
// ends in ".jpg" (any letter case) is listed as exactly that one name, and a
// run would open it by the folder and that name and name its output after
// the name lower-cased, whatever bytes it holds; any other name is not listed.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/channels.h"
#include "convert/convert.h"
#include "convert/output_paths.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/text.h"
#include "scan/jpeg_listing.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

constexpr const char* kWhite = " \t\n\v\f\r";

std::string g_scratch;

void CheckStrip(const std::string& input) {
  std::string text = input;
  StripTrailingSeparators(text);
  FUZZ_CHECK(input.compare(0, text.size(), text) == 0, "strip kept no prefix of its input");
  FUZZ_CHECK(input.find_first_not_of(std::string(kWhite) + "/", text.size()) == std::string::npos,
             "strip removed more than separators and blanks");
  const std::size_t last = text.find_last_not_of(kWhite);
  FUZZ_CHECK(last == std::string::npos || text[last] != '/', "a separator is left at the end");
  if (text != input) {
    // Something was taken away, so the input ended in a separator, blanks aside.
    const std::size_t inputLast = input.find_last_not_of(kWhite);
    FUZZ_CHECK(inputLast != std::string::npos && input[inputLast] == '/',
               "stripped a text without separator");
  }
  std::string again = text;
  StripTrailingSeparators(again);
  FUZZ_CHECK(again == text, "a second strip changed the text");
}

void CheckPath(const std::string& fitsPath, const std::string& outName, ChannelIndex channel) {
  static constexpr const char* kParts[] = {"/R/R_", "/G/G_", "/B/B_", "/L/L_"};
  std::string base = outName;
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".jpg") == 0)
    base.resize(base.size() - 4);
  const std::string expected =
      (fitsPath.empty() ? std::string(".") : fitsPath) + kParts[channel] + base + ".fit";
  const std::string path = ChannelFitsPath(fitsPath, outName, channel);
  FUZZ_CHECK(path == expected, path + " instead of " + expected);
}

void CheckOrder(const std::string& a, const std::string& b, const std::string& c) {
  FUZZ_CHECK(!NameOrderLess(a, a), "a name before itself: " + a);
  FUZZ_CHECK(!(NameOrderLess(a, b) && NameOrderLess(b, a)),
             "both before each other: " + a + ", " + b);
  if (NameOrderLess(a, b) && NameOrderLess(b, c)) {
    FUZZ_CHECK(NameOrderLess(a, c), "not transitive: " + a + ", " + b + ", " + c);
  }
  // Equal names in reading order are ordered all the same: only equal
  // bytes tie.
  FUZZ_CHECK(a == b || NameOrderLess(a, b) || NameOrderLess(b, a), "a tie: " + a + ", " + b);
}

bool EndsWithJpgInAnyCase(const std::string& name) {
  return name.size() >= 4 && platform::AsciiLower(name.substr(name.size() - 4)) == ".jpg";
}

void CheckListing(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == ".." ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return;
  }
  const std::string path = g_scratch + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fclose(file);
  const FolderListing listing = ListJpegFiles(g_scratch);
  FUZZ_CHECK(listing.error.empty(), listing.error);
  if (!EndsWithJpgInAnyCase(name)) {
    FUZZ_CHECK(listing.files.empty(), "listed although not a .jpg: " + name);
  } else {
    FUZZ_CHECK(listing.files.size() == 1 && listing.files[0].name == name &&
                   listing.files[0].notAFile.empty(),
               "not listed as itself: " + name);
    ConversionJob job{g_scratch, {g_scratch + "/FITS", "F_"}};
    job.options.maxFiles = 0;
    const ConversionPlan plan = PlanConversion(job);
    FUZZ_CHECK(plan.files.size() == 1, "planned other than once: " + name);
    FUZZ_CHECK(plan.files[0].listed == path, plan.files[0].listed);
    FUZZ_CHECK(plan.files[0].name == platform::AsciiLower(name), plan.files[0].name);
  }
  std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvane-fuzz-names-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fuzz::Fail("mkdtemp", pattern);
  g_scratch = pattern;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto channel = static_cast<ChannelIndex>(provider.ConsumeIntegralInRange<int>(0, 3));
  const std::string fitsPath = provider.ConsumeRandomLengthString(300);
  const std::string prefix = provider.ConsumeRandomLengthString(64);
  const std::string other = provider.ConsumeRandomLengthString(64);
  const std::string name = provider.ConsumeRemainingBytesAsString();

  CheckStrip(fitsPath);
  CheckStrip(prefix);
  CheckStrip(name);
  CheckPath(fitsPath, prefix + platform::AsciiLower(name), channel);
  CheckPath(fitsPath, prefix, channel);
  CheckOrder(name, other, prefix);
  CheckListing(name);
  return 0;
}
