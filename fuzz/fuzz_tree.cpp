// Fuzz target: CreateDirectoryTree with arbitrary relative paths inside a
// scratch folder, optionally with a plain file standing somewhere on the way.
//
// Inputs that could reach outside the scratch folder (a leading '/', a ".."
// component, a NUL byte) are refused before the call. The scratch folder is
// the working directory, so every path is taken exactly as given.
//
// Checked: the result is true exactly when the whole path exists afterwards;
// a true result over a path with no file on it gives a folder; the working
// directory stays the scratch folder.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/convert.h"
#include "convert/folder_tree.h"
#include "fuzz_support.h"
#include "platform/files.h"

using namespace orvane;

namespace {

namespace fs = std::filesystem;

std::string g_scratch;

// True when `path` stays inside the working directory.
bool StaysInside(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

void EmptyScratch() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_scratch, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvane-fuzz-tree-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fuzz::Fail("mkdtemp", pattern);
  g_scratch = pattern;
  if (::chdir(g_scratch.c_str()) != 0) fuzz::Fail("chdir", g_scratch);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_scratch, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool plantFile = provider.ConsumeBool();
  const std::string filePath = provider.ConsumeRandomLengthString(200);
  const std::string path = provider.ConsumeRemainingBytesAsString();
  if (!StaysInside(path) || (plantFile && !StaysInside(filePath))) return -1;

  EmptyScratch();
  bool planted = false;
  if (plantFile) {
    // Make the file's folders first when they are plain, so that it stands
    // on the way more often.
    std::error_code ec;
    fs::create_directories(fs::path(filePath).parent_path(), ec);
    std::FILE* file = std::fopen(filePath.c_str(), "wb");
    if (file != nullptr) {
      std::fclose(file);
      planted = true;
    }
  }

  const bool result = CreateDirectoryTree(path);
  const bool exists = platform::PathExists(path);
  FUZZ_CHECK(result == exists, std::string(result ? "true" : "false") + " for " + path);
  if (result && !planted) {
    struct stat info {};
    FUZZ_CHECK(::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode), "not a folder: " + path);
  }
  FUZZ_CHECK(fs::current_path() == fs::path(g_scratch), "the working directory changed");
  EmptyScratch();
  return 0;
}
