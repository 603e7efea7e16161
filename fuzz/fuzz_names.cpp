// Fuzz target: the file list text through TakeNextJpegName until it is used
// up, each name through BuildChannelFitsPath, and arbitrary texts through
// CFolderScanner::StripTrailingSeparators.
//
// Checked: every call takes at least one byte off the list and no more than
// one line; a name is empty or lower-case ASCII ending in ".jpg", with no
// '/' or line feed in it, and it is the lower-cased last part of the line it
// came from; the channel path is the FITS path ("." when empty), the channel
// part, the base name and ".fit"; stripping only removes trailing '/' and
// blanks, leaves no trailing '/' behind the blanks, and a second strip
// changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "convert/convert.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "scan/folder_scanner.h"

namespace {

fuzz::QuietSink g_sink;

constexpr const char* kWhite = " \t\n\v\f\r";

bool HasUpperAscii(const std::string& text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void CheckStrip(const std::string& input) {
  std::string text = input;
  CFolderScanner::StripTrailingSeparators(text);
  FUZZ_CHECK(input.compare(0, text.size(), text) == 0, "strip kept no prefix of its input");
  FUZZ_CHECK(input.find_first_not_of(std::string(kWhite) + "/", text.size()) == std::string::npos,
             "strip removed more than separators and blanks");
  const std::size_t last = text.find_last_not_of(kWhite);
  FUZZ_CHECK(last == std::string::npos || text[last] != '/', "a separator is left at the end");
  if (text != input) {
    // Something was taken away, so the input ended in a separator, blanks aside.
    const std::size_t inputLast = input.find_last_not_of(kWhite);
    FUZZ_CHECK(inputLast != std::string::npos && input[inputLast] == '/', "stripped a text without separator");
  }
  std::string again = text;
  CFolderScanner::StripTrailingSeparators(again);
  FUZZ_CHECK(again == text, "a second strip changed the text");
}

void CheckPath(const std::string& fitsPath, const std::string& outName, ChannelIndex channel) {
  static constexpr const char* kParts[] = {"/R/R_", "/G/G_", "/B/B_", "/L/L_"};
  std::string channelPath;
  BuildChannelFitsPath(fitsPath, outName, channel, channelPath);
  std::string base = outName;
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".jpg") == 0) base.resize(base.size() - 4);
  const std::string expected =
      (fitsPath.empty() ? std::string(".") : fitsPath) + kParts[channel] + base + ".fit";
  FUZZ_CHECK(channelPath == expected, channelPath + " instead of " + expected);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetMessageSink(&g_sink);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto channel = static_cast<ChannelIndex>(provider.ConsumeIntegralInRange<int>(0, 3));
  const std::string fitsPath = provider.ConsumeRandomLengthString(300);
  const std::string prefix = provider.ConsumeRandomLengthString(64);
  std::string list = provider.ConsumeRemainingBytesAsString();

  CheckStrip(fitsPath);
  CheckStrip(prefix);
  CheckStrip(list);

  const std::string original = list;
  std::size_t consumed = 0;
  while (!list.empty()) {
    const std::size_t before = list.size();
    const std::size_t lineEnd = original.find('\n', consumed);
    const std::string line =
        original.substr(consumed, lineEnd == std::string::npos ? std::string::npos : lineEnd - consumed);
    std::string listed;
    const std::string name = TakeNextJpegName(list, &listed);
    FUZZ_CHECK(list.size() < before, "the list did not shrink");
    // Exactly the line and its line feed were taken.
    consumed += line.size() + (lineEnd == std::string::npos ? 0 : 1);
    FUZZ_CHECK(list == original.substr(std::min(consumed, original.size())), "more or less than one line taken");
    if (name.empty()) {
      FUZZ_CHECK(listed.empty(), "a line without a name was given as listed");
      continue;
    }
    FUZZ_CHECK(listed == line, "listed path is not the line");
    FUZZ_CHECK(name.size() >= 4 && name.compare(name.size() - 4, 4, ".jpg") == 0, name);
    FUZZ_CHECK(!HasUpperAscii(name), name);
    FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\n') == std::string::npos, name);
    const std::size_t slash = line.rfind('/');
    const std::string fileName = slash == std::string::npos ? line : line.substr(slash + 1);
    FUZZ_CHECK(name == Trimmed(platform::AsciiLower(fileName)), name + " from " + line);
    // Without the out-parameter the same name comes back.
    std::string copy = line + "\n";
    FUZZ_CHECK(TakeNextJpegName(copy) == name, "name differs without the listed path");
    CheckPath(fitsPath, prefix + name, channel);
  }
  CheckPath(fitsPath, prefix, channel);
  return 0;
}
