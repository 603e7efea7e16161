// orvane-convert with a signal at an exact point of the writing: the test of
// interrupted runs starts it as a process of its own.
//
//   orvane-interrupted-run POINT FILE SIGNAL[x2[@MS]] -- ARGS...
//
// runs `orvane-convert ARGS...` and raises SIGNAL (a number) on itself when
// the FITS file whose final path ends in FILE reaches POINT (created,
// half, before-rename or after-rename). With "x2" it raises the signal a
// second time, at once or MS milliseconds later.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/convert_command.h"
#include "convert/test_hooks.h"

namespace {

using convert_testing::WritePoint;

WritePoint g_point = WritePoint::kTemporaryCreated;
std::string g_file;
int g_signal = 0;
bool g_twice = false;
int g_secondAfterMs = 0;

void RaiseAtPoint(WritePoint point, const std::string& finalPath) {
  if (point != g_point || g_signal == 0) return;
  if (finalPath.size() < g_file.size() ||
      finalPath.compare(finalPath.size() - g_file.size(), g_file.size(), g_file) != 0) {
    return;
  }
  const int signal = g_signal;
  g_signal = 0;  // once
  std::raise(signal);
  if (!g_twice) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(g_secondAfterMs));
  std::raise(signal);
}

bool ParsePoint(const char* text, WritePoint& point) {
  const struct {
    const char* name;
    WritePoint point;
  } points[] = {{"created", WritePoint::kTemporaryCreated},
                {"half", WritePoint::kHalfTheData},
                {"before-rename", WritePoint::kBeforeRename},
                {"after-rename", WritePoint::kAfterRename}};
  for (const auto& p : points) {
    if (std::strcmp(text, p.name) == 0) {
      point = p.point;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[4], "--") != 0 || !ParsePoint(argv[1], g_point)) {
    std::fprintf(stderr, "usage: %s POINT FILE SIGNAL -- ARGS...\n", argv[0]);
    return 2;
  }
  g_file = argv[2];
  g_signal = std::atoi(argv[3]);
  if (const char* twice = std::strstr(argv[3], "x2")) {
    g_twice = true;
    if (twice[2] == '@') g_secondAfterMs = std::atoi(twice + 3);
  }
  convert_testing::SetWriteHook(RaiseAtPoint);
  std::vector<const char*> args = {"orvane-convert"};
  for (int i = 5; i < argc; ++i) args.push_back(argv[i]);
  const int status = RunConvertCommand(static_cast<int>(args.size()), args.data(), stdout, stderr);
  std::fflush(nullptr);
  return status;
}
